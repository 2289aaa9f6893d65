#pragma once
// A whole write to a host file descriptor: a write may take only part of the
// bytes or be interrupted by a signal, and either way it must go on until
// every byte is out.
#include <cstddef>

namespace vk::platform {

[[nodiscard]] bool WriteAll(int fd, const void* data, std::size_t length);

}  // namespace vk::platform
