/*
 * Builds the USB descriptors that a simulated node returns to GET_DESCRIPTOR setup packets.
 * DeviceDescriptor fills a USB 2.0 device descriptor from the node's ids, using the string indexes
 * from StringIndexesOf. DescriptorOf decodes the setup packet and returns that descriptor, the
 * language list or one of the node's strings, and nullopt for anything it does not answer.
 */
#include "sim/usb_descriptors.h"

#include "platform/bytes.h"
#include "platform/usb_records.h"
#include "sim/usb_topology.h"

namespace vk::sim {

namespace {

namespace dr = platform::usb::descriptor_request;

constexpr std::uint8_t kDeviceToHost = 0x80;
constexpr std::uint16_t kUsb2 = 0x0200;
constexpr std::uint8_t kMaxPacketSize0 = 64;

// Each char is widened from its byte value to one UTF-16 unit, so "ab" gives 6 bytes: length,
// type, 0x61 0x00, 0x62 0x00.
std::vector<std::uint8_t> StringDescriptor(const std::string& text, const std::optional<std::uint8_t>& claimed) {
  std::vector<std::uint8_t> d(2 + 2 * text.size(), 0);
  // A bad-input knob may make bLength claim more (or less) than is there.
  d[0] = claimed ? *claimed : static_cast<std::uint8_t>(d.size());
  d[1] = kStringDescriptorType;
  for (std::size_t i = 0; i < text.size(); ++i) bytes::StoreLe16(&d[2 + 2 * i], static_cast<std::uint8_t>(text[i]));
  return d;
}

}  // namespace

std::array<std::uint8_t, kDeviceDescriptorSize> DeviceDescriptor(const UsbNode& node) {
  std::array<std::uint8_t, kDeviceDescriptorSize> d{};
  const UsbStringIndexes strings = StringIndexesOf(node);
  d[0] = kDeviceDescriptorSize;
  d[1] = kDeviceDescriptorType;
  bytes::StoreLe16(&d[2], kUsb2);
  d[4] = node.hub ? kHubClass : 0;  // others name their class per interface
  d[7] = kMaxPacketSize0;
  bytes::StoreLe16(&d[8], node.vendorId);
  bytes::StoreLe16(&d[10], node.productId);
  bytes::StoreLe16(&d[12], node.revision);
  d[14] = strings.manufacturer;
  d[15] = strings.product;
  d[16] = strings.serial;
  d[17] = 1;  // one configuration
  return d;
}

std::optional<std::vector<std::uint8_t>> DescriptorOf(const UsbNode& node, const std::uint8_t* setup) {
  // Only standard device-to-host GET_DESCRIPTOR requests are answered.
  if (setup[dr::kRequestType] != kDeviceToHost || setup[dr::kRequest] != dr::kGetDescriptor) return std::nullopt;
  const std::uint16_t value = bytes::LoadLe16(setup + dr::kValue);
  // wValue holds the type in its high byte and the index in its low byte; 0x0302 asks for string
  // 2.
  const std::uint8_t type = static_cast<std::uint8_t>(value >> 8);
  const std::uint8_t index = static_cast<std::uint8_t>(value);
  if (type == kDeviceDescriptorType && index == 0) {
    const auto d = DeviceDescriptor(node);
    return std::vector<std::uint8_t>(d.begin(), d.end());
  }
  if (type != kStringDescriptorType) return std::nullopt;
  // String 0 is the language list, holding only the English (US) id.
  if (index == 0) return std::vector<std::uint8_t>{4, kStringDescriptorType, kEnglishUs & 0xFF, kEnglishUs >> 8};
  // Every other string must be asked for in that language, passed in wIndex.
  if (bytes::LoadLe16(setup + dr::kIndex) != kEnglishUs) return std::nullopt;
  const UsbStringIndexes strings = StringIndexesOf(node);
  const std::optional<std::string>* text = nullptr;
  // When two indexes are equal, the later check wins.
  if (index == strings.manufacturer) text = &node.manufacturer;
  if (index == strings.product) text = &node.product;
  if (index == strings.serial) text = &node.serial;
  // An unknown index, or a node without that string, gets no descriptor.
  if (!text || !*text) return std::nullopt;
  return StringDescriptor(**text, node.stringLength);
}

}  // namespace vk::sim
