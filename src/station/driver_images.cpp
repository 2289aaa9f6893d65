// The driver images are placeholders of the real driver's sizes: an image
// header naming the slot control driver and its width, then a fixed pattern.
// They are built at compile time, so the program carries them in its data.
#include "station/driver_images.h"

#include <array>

namespace vk::station {

namespace {

template <std::size_t N>
constexpr std::array<std::uint8_t, N> MakeImage(const char* name) {
  std::array<std::uint8_t, N> image{};
  image[0] = 'M';
  image[1] = 'Z';
  std::size_t i = 2;
  for (const char* p = name; *p && i < 64; ++p) image[i++] = static_cast<std::uint8_t>(*p);
  std::uint32_t state = static_cast<std::uint32_t>(N);
  for (std::size_t k = 64; k < N; ++k) {
    state = state * 1664525u + 1013904223u;
    image[k] = static_cast<std::uint8_t>(state >> 24);
  }
  return image;
}

constexpr auto kImage32 = MakeImage<kDriverImage32Size>(" PciProbe slot control driver, 32-bit");
constexpr auto kImage64 = MakeImage<kDriverImage64Size>(" PciProbe slot control driver, 64-bit");

}  // namespace

std::span<const std::uint8_t> DriverImage32() { return kImage32; }
std::span<const std::uint8_t> DriverImage64() { return kImage64; }

}  // namespace vk::station
