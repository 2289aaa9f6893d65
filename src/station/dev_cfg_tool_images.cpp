// The tool images are placeholders of the real tool's sizes: the tool's image
// header, its width, then a fixed pattern. They are built at compile time, so
// the program carries them in its data.
#include "station/dev_cfg_tool_images.h"

#include <array>

#include "platform/dev_cfg_tool_records.h"

namespace vk::station {

namespace {

namespace tool = platform::dev_cfg_tool;

template <std::size_t N>
constexpr std::array<std::uint8_t, N> MakeImage(const char* width) {
  std::array<std::uint8_t, N> image{};
  std::size_t i = 0;
  for (const char* p = tool::kImageHeader; *p; ++p) image[i++] = static_cast<std::uint8_t>(*p);
  for (const char* p = width; *p && i < 64; ++p) image[i++] = static_cast<std::uint8_t>(*p);
  std::uint32_t state = static_cast<std::uint32_t>(N) ^ 0x5A5Au;
  for (std::size_t k = 64; k < N; ++k) {
    state = state * 1664525u + 1013904223u;
    image[k] = static_cast<std::uint8_t>(state >> 24);
  }
  return image;
}

constexpr auto kImage32 = MakeImage<tool::kImage32Size>(", 32-bit");
constexpr auto kImage64 = MakeImage<tool::kImage64Size>(", 64-bit");

}  // namespace

std::span<const std::uint8_t> DevCfgToolImage32() { return kImage32; }
std::span<const std::uint8_t> DevCfgToolImage64() { return kImage64; }

}  // namespace vk::station
