#pragma once
// Whole-file access. Paths are the platform's ("C:\Windows\PciProbe.sys" or a
// file under the program folder).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vk::platform {

// What a read takes at most when the caller names no smaller bound: more
// than any file the station keeps, far less than a device that never ends.
inline constexpr std::size_t kMaxFileRead = 64u * 1024 * 1024;

class Files {
 public:
  virtual ~Files() = default;
  virtual bool Exists(std::string_view path) = 0;
  // Returns the platform error code, 0 on success.
  virtual std::uint32_t Delete(std::string_view path) = 0;
  virtual std::uint32_t Write(std::string_view path, std::span<const std::uint8_t> bytes) = 0;
  // Replaces the file so that a crash at any moment leaves either the old or
  // the new content. A read-only file is not replaced (kAccessDenied).
  virtual std::uint32_t ReplaceAtomically(std::string_view path, std::span<const std::uint8_t> bytes) = 0;
  // The whole file; nothing when it is missing, cannot be read, is no plain
  // file (a device, a pipe) or holds more than `maxBytes` (never read past).
  virtual std::optional<std::vector<std::uint8_t>> Read(std::string_view path, std::size_t maxBytes) = 0;
  std::optional<std::vector<std::uint8_t>> Read(std::string_view path) { return Read(path, kMaxFileRead); }
};

}  // namespace vk::platform
