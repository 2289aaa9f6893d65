#pragma once
// Writing a program image the station carries (a driver or a tool) to its
// file: an existing file is deleted first, and one that cannot be deleted
// (its program still runs) is not overwritten.
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/files.h"

namespace vk::station {

// True when the file now holds `image`.
bool WriteImageFile(platform::Files& files, std::string_view path, std::span<const std::uint8_t> image);

}  // namespace vk::station
