#pragma once
// The settings file in memory, so a harness can run millions of saves.
#include <map>
#include <string>

#include "platform/errors.h"
#include "platform/files.h"

namespace vk::fuzz {

class MemoryFiles final : public platform::Files {
 public:
  bool Exists(std::string_view path) override { return files.count(std::string(path)) > 0; }
  std::uint32_t Delete(std::string_view path) override {
    return files.erase(std::string(path)) ? platform::err::kSuccess : platform::err::kFileNotFound;
  }
  std::uint32_t Write(std::string_view path, std::span<const std::uint8_t> bytes) override {
    return ReplaceAtomically(path, bytes);
  }
  std::uint32_t ReplaceAtomically(std::string_view path, std::span<const std::uint8_t> bytes) override {
    files[std::string(path)].assign(bytes.begin(), bytes.end());
    return platform::err::kSuccess;
  }
  std::optional<std::vector<std::uint8_t>> Read(std::string_view path, std::size_t maxBytes) override {
    const auto it = files.find(std::string(path));
    if (it == files.end() || it->second.size() > maxBytes) return std::nullopt;
    return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
  }

  std::map<std::string, std::string> files;
};

}  // namespace vk::fuzz
