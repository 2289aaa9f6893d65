#pragma once
// Whole-file access. Paths are the platform's ("C:\Windows\PciProbe.sys" or a
// file under the program folder).
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vk::platform {

class Files {
 public:
  virtual ~Files() = default;
  virtual bool Exists(std::string_view path) = 0;
  // Returns the platform error code, 0 on success.
  virtual std::uint32_t Delete(std::string_view path) = 0;
  virtual std::uint32_t Write(std::string_view path, std::span<const std::uint8_t> bytes) = 0;
  // Replaces the file so that a crash at any moment leaves either the old or
  // the new content.
  virtual std::uint32_t ReplaceAtomically(std::string_view path, std::span<const std::uint8_t> bytes) = 0;
  virtual std::optional<std::vector<std::uint8_t>> Read(std::string_view path) = 0;
};

}  // namespace vk::platform
