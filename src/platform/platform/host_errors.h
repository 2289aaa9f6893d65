#pragma once
// The platform error code for a host errno, for back ends on the real host.
#include <cstdint>

namespace vk::platform {

std::uint32_t PlatformErrorFromErrno(int hostError);

}  // namespace vk::platform
