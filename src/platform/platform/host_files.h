#pragma once
// Files on the host's own file system. Platform paths may use '\' between
// folders; they become '/'. A relative path is taken from the current folder.
// An empty path or one holding a NUL is refused with kInvalidName.
#include "platform/files.h"

namespace vk::platform {

class HostFiles final : public Files {
 public:
  // True when something other than a folder is at `path`.
  bool Exists(std::string_view path) override;
  std::uint32_t Delete(std::string_view path) override;
  std::uint32_t Write(std::string_view path, std::span<const std::uint8_t> bytes) override;
  // Writes a temporary file beside the target, flushes it to the disk and
  // renames it over the target, then flushes the folder.
  std::uint32_t ReplaceAtomically(std::string_view path, std::span<const std::uint8_t> bytes) override;
  std::optional<std::vector<std::uint8_t>> Read(std::string_view path) override;
};

}  // namespace vk::platform
