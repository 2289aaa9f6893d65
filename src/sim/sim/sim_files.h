#pragma once
// The machine's files: a path on a drive letter ("C:\Windows\x.sys") lives in
// memory on the simulated volume, case-insensitively; any other path is a file
// of the real program folder (a relative path is taken under it).
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/files.h"

namespace vk::sim {

class SimFiles final : public platform::Files {
 public:
  // `drives` tells which drive letters are present (bit i = 'A' + i).
  SimFiles(platform::Files& host, std::string programFolder, std::function<std::uint32_t()> drives);

  bool Exists(std::string_view path) override;
  std::uint32_t Delete(std::string_view path) override;
  std::uint32_t Write(std::string_view path, std::span<const std::uint8_t> bytes) override;
  std::uint32_t ReplaceAtomically(std::string_view path, std::span<const std::uint8_t> bytes) override;
  std::optional<std::vector<std::uint8_t>> Read(std::string_view path, std::size_t maxBytes) override;
  using Files::Read;

  // A loaded driver holds its image: while held (counted), a drive-letter file
  // refuses delete and overwrite with 32 and stays there. Host files are not held.
  void Hold(std::string_view path);
  void Release(std::string_view path);

 private:
  // The memory key of a drive-letter path; nullopt for a host path.
  static std::optional<std::string> MemoryKey(std::string_view path);
  bool DrivePresent(const std::string& key) const;
  std::string HostPath(std::string_view path) const;

  platform::Files& host_;
  std::string programFolder_;
  std::function<std::uint32_t()> drives_;
  std::mutex mutex_;
  std::map<std::string, std::vector<std::uint8_t>> memory_;
  std::map<std::string, int> held_;  // memory key -> holders
};

}  // namespace vk::sim
