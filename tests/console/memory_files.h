#pragma once
// Files in memory for the settings tests: counts the accesses and can refuse
// every write, as a read-only folder or a full disk would.
#include <map>
#include <string>

#include "platform/errors.h"
#include "platform/files.h"

namespace vk::console::testing {

class MemoryFiles final : public platform::Files {
 public:
  using Files::Read;
  bool Exists(std::string_view path) override { return files.count(std::string(path)) > 0; }
  std::uint32_t Delete(std::string_view path) override {
    return files.erase(std::string(path)) ? platform::err::kSuccess : platform::err::kFileNotFound;
  }
  std::uint32_t Write(std::string_view path, std::span<const std::uint8_t> bytes) override {
    return ReplaceAtomically(path, bytes);
  }
  std::uint32_t ReplaceAtomically(std::string_view path, std::span<const std::uint8_t> bytes) override {
    ++writes;
    if (refuseWrites || writesLeft == 0) return platform::err::kAccessDenied;
    if (writesLeft > 0) --writesLeft;
    files[std::string(path)].assign(bytes.begin(), bytes.end());
    return platform::err::kSuccess;
  }
  std::optional<std::vector<std::uint8_t>> Read(std::string_view path, std::size_t maxBytes) override {
    ++reads;
    const auto it = files.find(std::string(path));
    if (it == files.end() || it->second.size() > maxBytes) return std::nullopt;
    return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
  }

  void Put(const std::string& path, std::string_view text) { files[path].assign(text.begin(), text.end()); }
  std::string Text(const std::string& path) const {
    const auto it = files.find(path);
    return it == files.end() ? std::string() : std::string(it->second.begin(), it->second.end());
  }

  std::map<std::string, std::string> files;
  bool refuseWrites = false;
  int writesLeft = -1;  // from 0 on, every write is refused: the station was killed there
  int reads = 0;
  int writes = 0;
};

}  // namespace vk::console::testing
