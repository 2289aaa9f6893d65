#pragma once
// Platform paths on the host: "CommonDLL\\Signer.dll" -> "CommonDLL/Signer.dll".
#include <optional>
#include <string>
#include <string_view>

namespace vk::platform {

// Nothing for a path the host cannot name (empty, or holding a NUL).
std::optional<std::string> HostPath(std::string_view platformPath);

}  // namespace vk::platform
