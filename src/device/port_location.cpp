/*
 * Converts a PortLocation to and from a LocationRecord of 32-bit words through a byte image of
 * lr::kSize bytes. Text arrays are copied byte for byte and integers stored little-endian at their
 * offsets, and the image is then read or written four bytes per word. UnpackLocation takes the
 * same steps in reverse order.
 */
#include "device/port_location.h"

#include <algorithm>

#include "platform/bytes.h"

namespace vk::device {

namespace lr = location_record;

namespace {

template <std::size_t N>
void PutText(std::array<std::uint8_t, lr::kSize>& b, std::size_t at, const std::array<char, N>& text) {
  // All N characters are copied, zeros included, and no terminator is added; `at` must leave N
  // bytes inside the image.
  std::copy(text.begin(), text.end(), b.begin() + static_cast<long>(at));
}

template <std::size_t N>
void GetText(const std::array<std::uint8_t, lr::kSize>& b, std::size_t at, std::array<char, N>& text) {
  std::copy_n(b.begin() + static_cast<long>(at), N, text.begin());
}

}  // namespace

LocationRecord PackLocation(const PortLocation& l) {
  std::array<std::uint8_t, lr::kSize> b{};
  PutText(b, lr::kHubVendorId, l.hubVendorId);
  PutText(b, lr::kHubProductId, l.hubProductId);
  PutText(b, lr::kUsbSerial, l.usbSerial);
  PutText(b, lr::kVendorId, l.vendorId);
  PutText(b, lr::kProductId, l.productId);
  bytes::StoreLe32(&b[lr::kPortNumber], static_cast<std::uint32_t>(l.portNumber));
  bytes::StoreLe32(&b[lr::kHubPortCount], static_cast<std::uint32_t>(l.hubPortCount));
  bytes::StoreLe32(&b[lr::kKnownHubOrdinal], static_cast<std::uint32_t>(l.knownHubOrdinal));
  bytes::StoreLe32(&b[lr::kHubNumber], static_cast<std::uint32_t>(l.hubNumber));
  b[lr::kKnownHub] = l.knownHub;
  LocationRecord record{};
  // Word i is image bytes 4i to 4i+3, least significant first: bytes 01 00 00 00 make 1. The image
  // must hold 4 * record.size() bytes.
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = bytes::LoadLe32(&b[4 * i]);
  return record;
}

PortLocation UnpackLocation(const LocationRecord& record) {
  std::array<std::uint8_t, lr::kSize> b{};
  for (std::size_t i = 0; i < record.size(); ++i) bytes::StoreLe32(&b[4 * i], record[i]);
  PortLocation l;
  GetText(b, lr::kHubVendorId, l.hubVendorId);
  GetText(b, lr::kHubProductId, l.hubProductId);
  GetText(b, lr::kUsbSerial, l.usbSerial);
  GetText(b, lr::kVendorId, l.vendorId);
  GetText(b, lr::kProductId, l.productId);
  // The cast keeps the bits, so -1 packed as 0xFFFFFFFF comes back as -1.
  l.portNumber = static_cast<std::int32_t>(bytes::LoadLe32(&b[lr::kPortNumber]));
  l.hubPortCount = static_cast<std::int32_t>(bytes::LoadLe32(&b[lr::kHubPortCount]));
  l.knownHubOrdinal = static_cast<std::int32_t>(bytes::LoadLe32(&b[lr::kKnownHubOrdinal]));
  l.hubNumber = static_cast<std::int32_t>(bytes::LoadLe32(&b[lr::kHubNumber]));
  l.knownHub = b[lr::kKnownHub];
  return l;
}

}  // namespace vk::device
