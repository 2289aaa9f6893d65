/*
 * Maps a platform path to a host path: each backslash becomes a slash and nothing else changes.
 */
#include "platform/host_path.h"

#include <algorithm>

namespace vk::platform {

std::optional<std::string> HostPath(std::string_view platformPath) {
  // Host calls take the result as a C string, where an embedded NUL would cut the path short.
  if (platformPath.empty() || platformPath.find('\0') != std::string_view::npos) return std::nullopt;
  std::string host(platformPath);
  std::replace(host.begin(), host.end(), '\\', '/');
  return host;
}

}  // namespace vk::platform
