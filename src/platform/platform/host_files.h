#pragma once
// Files on the host's own file system. Platform paths may use '\' between
// folders; they become '/'. A relative path is taken from the current folder.
// An empty path or one holding a NUL is refused with kInvalidName.
#include "platform/files.h"

namespace vk::platform {

class HostFiles final : public Files {
 public:
  using Files::Read;

  // True when something other than a folder is at `path`.
  bool Exists(std::string_view path) override;
  std::uint32_t Delete(std::string_view path) override;
  std::uint32_t Write(std::string_view path, std::span<const std::uint8_t> bytes) override;
  // Writes a temporary file beside the target, flushes it to the disk and
  // renames it over the target, then flushes the folder. A link is followed:
  // its target is replaced and the link stays. A file without any write
  // permission, or one this process may not write, is refused (kAccessDenied).
  std::uint32_t ReplaceAtomically(std::string_view path, std::span<const std::uint8_t> bytes) override;
  std::optional<std::vector<std::uint8_t>> Read(std::string_view path, std::size_t maxBytes) override;

  // Removes the temporaries that interrupted replaces of `path` left beside
  // it: only names of this class's own pattern, only plain files, and never
  // one whose writing process still runs. Returns how many went.
  std::size_t RemoveStaleTemporaries(std::string_view path);
};

}  // namespace vk::platform
