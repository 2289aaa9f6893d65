// The USB topology walk: host controllers \\.\HCD0..9, their root hubs, and
// every hub below, recording each connected device with its parent hub.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/bytes.h"
#include "platform/errors.h"
#include "platform/usb_records.h"
#include "station/device_inventory.h"

namespace vk::station {

namespace usb = platform::usb;

namespace {

// Controllers \\.\HCD0 to HCD9 are tried in turn; one that does not open is skipped.
constexpr int kHostControllers = 10;
constexpr std::size_t kMaxHubNameChars = 252;
// String descriptor text stops at 64 characters; RecordDevice then cuts a serial to 29.
constexpr std::size_t kMaxStringChars = 64;
// USB allows five tiers of hubs below the root; a deeper tree is not followed.
constexpr int kMaxHubDepth = 8;

// A UTF-16 name as the system's ANSI text (station names are ASCII).
std::string NarrowName(const std::uint8_t* utf16, std::size_t maxBytes, std::size_t maxChars) {
  // Reads little-endian 16-bit units until a zero unit, the end of maxBytes or maxChars
  // characters. The i + 1 test keeps a whole unit inside the buffer, and any unit of 0x80 or above
  // becomes '?'. For example, bytes 48 00 55 00 42 00 00 00 give "HUB".
  std::string name;
  for (std::size_t i = 0; i + 1 < maxBytes && name.size() < maxChars; i += 2) {
    const std::uint16_t c = bytes::LoadLe16(utf16 + i);
    if (c == 0) break;
    name.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return name;
}

void SetIdText(IdText& field, std::uint16_t value) {
  // A 16-bit value never needs more than four hex digits, so the 8-byte field always holds it:
  // 0x1A2B gives "1A2B" and a terminator.
  std::snprintf(field.data(), field.size(), "%04X", value);
}

}  // namespace

bool IsKnownHubType(std::uint16_t vendorId, std::uint16_t productId) {
  // The first pair ignores the product's low four bits, the others its top four. For example,
  // 0x05E3 with product 0x0612 masks to 0x0610 and matches.
  return (vendorId == 0x05E3 && (productId & 0xFFF0) == 0x0610) ||
         (vendorId == 0x2109 && (productId & 0x0FFF) == 0x0817) ||
         (vendorId == 0x174C && (productId & 0x0FFF) == 0x0074);
}

void DeviceInventory::WalkUsbTopology() {
  // Counts and both tables are cleared first, so entries this walk does not reach read as empty
  // text and not as the last walk's results.
  hubsSeen_ = knownHubsSeen_ = recordCount_ = 0;
  std::fill(records_.begin(), records_.end(), UsbPortRecord{});
  std::fill(hubs_.begin(), hubs_.end(), HubIdentity{});
  bool failed = false;
  for (int i = 0; i < kHostControllers; ++i) {
    char path[16];
    std::snprintf(path, sizeof path, "\\\\.\\HCD%d", i);
    const auto controller =
        port_.devices.Open(path, platform::kGenericWrite, platform::kShareWrite, platform::kOpenExisting);
    if (controller.handle == platform::kInvalidHandle) continue;
    // Once one controller could not be enumerated, the others are only opened.
    if (!failed && EnumerateController(controller.handle) != 0) failed = true;
    port_.devices.Close(controller.handle);
  }
}

std::uint32_t DeviceInventory::EnumerateController(platform::OsHandle controller) {
  namespace nr = usb::name_record;
  std::uint8_t name[nr::kSize] = {};
  // The driver key name is not used; a failure here still stops this controller before its root
  // hub is asked for.
  auto reply = port_.devices.Control(controller, usb::kGetHcdDriverKeyName, name, sizeof name, name, sizeof name);
  // Falls back to a general failure code when the reply carries none, so a failure never returns
  // 0, which callers take as success.
  if (!reply.ok) return reply.error ? reply.error : platform::err::kGenFailure;
  // Cleared so the root hub name is not read over leftovers of the key-name reply.
  std::memset(name, 0, sizeof name);
  reply = port_.devices.Control(controller, usb::kGetRootHubName, name, sizeof name, name, sizeof name);
  if (!reply.ok) return reply.error ? reply.error : platform::err::kGenFailure;
  // The returned size is clamped to the buffer. A reply no longer than the header gives an empty
  // name and a bare "\\.\" path that will not open.
  const std::size_t returned = std::min<std::size_t>(reply.bytesReturned, sizeof name);
  const std::string hubPath =
      "\\\\.\\" + NarrowName(name + nr::kName, returned > nr::kName ? returned - nr::kName : 0, kMaxHubNameChars);

  const auto hub = port_.devices.Open(hubPath, platform::kGenericWrite, platform::kShareWrite, platform::kOpenExisting);
  if (hub.handle == platform::kInvalidHandle) return hub.error ? hub.error : platform::err::kGenFailure;
  std::uint8_t node[usb::node_information::kSize] = {};
  reply = port_.devices.Control(hub.handle, usb::kGetNodeInformation, node, sizeof node, node, sizeof node);
  // The reply must reach the port-count byte, or the hub counts as failed.
  if (!reply.ok || reply.bytesReturned <= usb::node_information::kNumberOfPorts) {
    port_.devices.Close(hub.handle);
    return reply.error ? reply.error : platform::err::kGenFailure;
  }
  // The root hub walks with hub number 0. Table entry 0 stays empty because numbering of found
  // hubs starts at 1, so root-port devices get empty hub identities.
  WalkHub(hub.handle, node[usb::node_information::kNumberOfPorts], 0, 0, 0, 0);
  port_.devices.Close(hub.handle);
  return 0;
}

void DeviceInventory::WalkHub(platform::OsHandle hub, int portCount, int depth, std::uint8_t known, int ordinal,
                              int hubNumber) {
  namespace ci = usb::connection_information;
  for (int port = 1; port <= portCount; ++port) {
    std::uint8_t connection[ci::kSize] = {};
    // Ports are 1-based, and each query names its port in the request buffer.
    bytes::StoreLe32(connection + ci::kConnectionIndex, static_cast<std::uint32_t>(port));
    const auto reply =
        port_.devices.Control(hub, usb::kGetNodeConnectionInformation, connection, sizeof connection, connection,
                              sizeof connection);
    // A failed query or a reply too short to hold the connection status skips the port.
    if (!reply.ok || reply.bytesReturned < ci::kConnectionStatus + 4) continue;
    if (bytes::LoadLe32(connection + ci::kConnectionStatus) != ci::kDeviceConnected) continue;
    // Each connected device, hubs included, is recorded before any descent, so a hub's record
    // comes before its children's.
    RecordDevice(hub, port, connection, known, ordinal, portCount, hubNumber);
    if (!connection[ci::kDeviceIsHub] || depth >= kMaxHubDepth) continue;

    namespace cn = usb::connection_name;
    std::uint8_t name[cn::kSize] = {};
    bytes::StoreLe32(name + cn::kConnectionIndex, static_cast<std::uint32_t>(port));
    const auto named = port_.devices.Control(hub, usb::kGetNodeConnectionName, name, sizeof name, name, sizeof name);
    if (!named.ok) continue;
    const std::size_t returned = std::min<std::size_t>(named.bytesReturned, sizeof name);
    const std::string path =
        "\\\\.\\" + NarrowName(name + cn::kName, returned > cn::kName ? returned - cn::kName : 0, kMaxHubNameChars);
    const auto child = port_.devices.Open(path, platform::kGenericWrite, platform::kShareWrite, platform::kOpenExisting);
    if (child.handle == platform::kInvalidHandle) continue;
    std::uint8_t node[usb::node_information::kSize] = {};
    const auto info = port_.devices.Control(child.handle, usb::kGetNodeInformation, node, sizeof node, node,
                                            sizeof node);
    if (info.ok && info.bytesReturned > usb::node_information::kNumberOfPorts) {
      // Hub numbers keep counting past the table. Only numbers 1 to 1023 get identity entries, so
      // devices below later hubs get empty parent identities.
      const int h = ++hubsSeen_;
      const std::uint16_t vendor = bytes::LoadLe16(connection + ci::kIdVendor);
      const std::uint16_t product = bytes::LoadLe16(connection + ci::kIdProduct);
      if (h < kHubs) {
        SetIdText(hubs_[static_cast<std::size_t>(h)].vendorId, vendor);
        SetIdText(hubs_[static_cast<std::size_t>(h)].productId, product);
      }
      const int childPorts = node[usb::node_information::kNumberOfPorts];
      // Only a known hub draws the next 1-based ordinal. Its children record known 1 with that
      // ordinal, while children of other hubs record 0 and 0, so the flag never passes to
      // grandchildren.
      if (IsKnownHubType(vendor, product)) {
        WalkHub(child.handle, childPorts, depth + 1, 1, ++knownHubsSeen_, h);
      } else {
        WalkHub(child.handle, childPorts, depth + 1, 0, 0, h);
      }
    }
    // The child handle stays open until its whole subtree has been walked.
    port_.devices.Close(child.handle);
  }
}

void DeviceInventory::RecordDevice(platform::OsHandle hub, int port, const std::uint8_t* connection,
                                   std::uint8_t known, int ordinal, int portCount, int hubNumber) {
  namespace ci = usb::connection_information;
  std::uint16_t language = 0;
  // The manufacturer and product strings only settle the language.
  if (const std::uint8_t index = connection[ci::kIManufacturer]) ReadStringDescriptor(hub, port, language, index);
  if (const std::uint8_t index = connection[ci::kIProduct]) ReadStringDescriptor(hub, port, language, index);
  std::string serial;
  if (const std::uint8_t index = connection[ci::kISerialNumber]) serial = ReadStringDescriptor(hub, port, language, index);
  // Strings are read even when the table is full. From then on devices are dropped and the count
  // stays at 1024.
  if (recordCount_ >= kUsbRecords) return;

  UsbPortRecord& r = records_[static_cast<std::size_t>(recordCount_++)];
  r.knownHub = known;
  r.knownHubOrdinal = ordinal;
  r.hubPortCount = portCount;
  r.portNumber = port;
  r.hubNumber = hubNumber;
  SetIdText(r.vendorId, bytes::LoadLe16(connection + ci::kIdVendor));
  SetIdText(r.productId, bytes::LoadLe16(connection + ci::kIdProduct));
  r.serial.fill('\0');
  // At most 29 characters are copied, and the zero fill leaves a terminator.
  std::copy_n(serial.begin(), std::min(serial.size(), r.serial.size() - 1), r.serial.begin());
  if (hubNumber >= 0 && hubNumber < kHubs) {
    r.hubVendorId = hubs_[static_cast<std::size_t>(hubNumber)].vendorId;
    r.hubProductId = hubs_[static_cast<std::size_t>(hubNumber)].productId;
  }
}

std::string DeviceInventory::ReadStringDescriptor(platform::OsHandle hub, int port, std::uint16_t& language,
                                                  std::uint8_t index) {
  namespace dr = usb::descriptor_request;
  // Each request asks the device, through its hub port, for one string descriptor of at most
  // `length` bytes. It returns the valid bytes of the reply, clamped to the buffer, or 0 when the
  // request failed.
  auto request = [&](std::uint8_t stringIndex, std::uint16_t lang, std::uint16_t length,
                     std::array<std::uint8_t, dr::kSize>& buffer) {
    buffer.fill(0);
    bytes::StoreLe32(&buffer[dr::kConnectionIndex], static_cast<std::uint32_t>(port));
    // 0x80 is the USB standard request type for a device-to-host read from the device.
    buffer[dr::kRequestType] = 0x80;
    buffer[dr::kRequest] = dr::kGetDescriptor;
    bytes::StoreLe16(&buffer[dr::kValue], dr::kStringDescriptor | stringIndex);
    bytes::StoreLe16(&buffer[dr::kIndex], lang);
    bytes::StoreLe16(&buffer[dr::kLength], length);
    const auto reply = port_.devices.Control(hub, usb::kGetDescriptorFromNodeConnection, buffer.data(), dr::kSize,
                                             buffer.data(), dr::kSize);
    return reply.ok ? std::min<std::size_t>(reply.bytesReturned, dr::kSize) : 0;
  };
  std::array<std::uint8_t, dr::kSize> buffer{};
  if (language == 0) {
    // Descriptor 0 lists the languages. Four bytes hold its length, its type and the first
    // language ID, which is taken.
    if (request(0, 0, 4, buffer) < dr::kData + 4) return {};
    language = bytes::LoadLe16(&buffer[dr::kData + 2]);
  }
  const std::size_t returned = request(index, language, 255, buffer);
  if (returned < dr::kData + 2) {
    // After a failed read the language is unset, so the next read asks for it again.
    language = 0;
    return {};
  }
  // bLength counts the descriptor's own two bytes; trust neither it nor the reply further than the buffer.
  const std::size_t descriptorBytes = std::min<std::size_t>(buffer[dr::kData], returned - dr::kData);
  std::string text;
  // Starts at byte 2 to pass bLength and bDescriptorType and keeps only the low byte of each unit,
  // so a bLength of 10 gives four characters. Unlike NarrowName, units of 0x80 and above are not
  // replaced with '?'.
  for (std::size_t i = 2; i + 1 < descriptorBytes && text.size() < kMaxStringChars; i += 2) {
    text.push_back(static_cast<char>(buffer[dr::kData + i]));
  }
  return text;
}

}  // namespace vk::station
