#pragma once
// Files that can be read but not changed: showing the settings runs the
// station's start-up without the writes start-up makes to "System.ini".
#include "platform/errors.h"
#include "platform/files.h"

namespace vk::app {

class ReadOnlyFiles final : public platform::Files {
 public:
  explicit ReadOnlyFiles(platform::Files& files) : files_(files) {}
  bool Exists(std::string_view path) override { return files_.Exists(path); }
  std::uint32_t Delete(std::string_view) override { return platform::err::kAccessDenied; }
  std::uint32_t Write(std::string_view, std::span<const std::uint8_t>) override {
    return platform::err::kAccessDenied;
  }
  std::uint32_t ReplaceAtomically(std::string_view, std::span<const std::uint8_t>) override {
    return platform::err::kAccessDenied;
  }
  std::optional<std::vector<std::uint8_t>> Read(std::string_view path, std::size_t maxBytes) override {
    return files_.Read(path, maxBytes);
  }

 private:
  platform::Files& files_;
};

}  // namespace vk::app
