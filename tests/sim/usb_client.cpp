/*
 * Sends the station's USB controller and hub requests through DeviceIo and walks the whole USB
 * tree with them. Each request is a zeroed record with its fields stored little-endian at the usb
 * record offsets. Send passes that one buffer as both input and output, so a reply holds the
 * record as the machine left it, along with the IoResult. NameIn and StringIn read text back out,
 * bounded by bytesReturned. WalkUsb opens each controller, opens its root hub by name, and
 * recurses into child hubs through the connection name of each hub port, closing every child
 * handle once its subtree is done.
 */
#include "usb_client.h"

#include <algorithm>
#include <functional>

#include "platform/bytes.h"
#include "platform/usb_records.h"

namespace vk::sim::test {

namespace usb = platform::usb;

namespace {

// Input and output are the same buffer with the same length, so whatever the machine writes
// replaces the request in place.
UsbReply Send(platform::DeviceIo& io, platform::OsHandle h, std::uint32_t code, Bytes record) {
  UsbReply reply;
  reply.record = std::move(record);
  const auto size = static_cast<std::uint32_t>(reply.record.size());
  reply.result = io.Control(h, code, reply.record.data(), size, reply.record.data(), size);
  return reply;
}

}  // namespace

platform::OsHandle OpenUsb(platform::DeviceIo& io, const std::string& name) {
  // Only the handle of the Open result is kept, so a failed open reaches the caller as
  // kInvalidHandle without its error code.
  return io.Open("\\\\.\\" + name, platform::kGenericWrite, platform::kShareWrite, platform::kOpenExisting).handle;
}

UsbReply NameRequest(platform::DeviceIo& io, platform::OsHandle h, std::uint32_t code, std::size_t size,
                     std::optional<std::uint32_t> port) {
  Bytes record(size, 0);
  // The port goes into the first four bytes only when one is given and the record can hold it; a
  // shorter record is sent as all zeros.
  if (port && size >= 4) bytes::StoreLe32(record.data(), *port);
  return Send(io, h, code, std::move(record));
}

std::string NameIn(const UsbReply& reply, std::size_t nameAt) {
  std::string name;
  // Reading stops at the smaller of the bytes returned and the buffer size, so a cut reply gives a
  // cut name: a 10-byte root hub name record gives three characters in the tests.
  const std::size_t end = std::min<std::size_t>(reply.result.bytesReturned, reply.record.size());
  // Each UTF-16 unit is two bytes, and i + 1 < end keeps the second byte in range. A zero unit
  // ends the name, and each unit is narrowed to one char, so only ASCII names come back whole.
  for (std::size_t i = nameAt; i + 1 < end; i += 2) {
    const std::uint16_t c = bytes::LoadLe16(&reply.record[i]);
    if (c == 0) break;
    name.push_back(static_cast<char>(c));
  }
  return name;
}

UsbReply NodeInformation(platform::DeviceIo& io, platform::OsHandle hub) {
  return Send(io, hub, usb::kGetNodeInformation, Bytes(usb::node_information::kSize, 0));
}

UsbReply Connection(platform::DeviceIo& io, platform::OsHandle hub, std::uint32_t port) {
  Bytes record(usb::connection_information::kSize, 0);
  bytes::StoreLe32(&record[usb::connection_information::kConnectionIndex], port);
  return Send(io, hub, usb::kGetNodeConnectionInformation, std::move(record));
}

UsbReply Descriptor(platform::DeviceIo& io, platform::OsHandle hub, std::uint32_t port, std::uint8_t type,
                    std::uint8_t index, std::uint16_t language, std::uint16_t length) {
  namespace dr = usb::descriptor_request;
  Bytes record(dr::kSize, 0);
  bytes::StoreLe32(&record[dr::kConnectionIndex], port);
  // 0x80 is the bmRequestType of a standard device-to-host request in the USB setup packet.
  record[dr::kRequestType] = 0x80;
  record[dr::kRequest] = dr::kGetDescriptor;
  // wValue holds the descriptor type in its high byte and the index in its low byte: type 3 with
  // index 3 gives 0x0303.
  bytes::StoreLe16(&record[dr::kValue], static_cast<std::uint16_t>(type << 8 | index));
  bytes::StoreLe16(&record[dr::kIndex], language);
  bytes::StoreLe16(&record[dr::kLength], length);
  return Send(io, hub, usb::kGetDescriptorFromNodeConnection, std::move(record));
}

std::string StringIn(const UsbReply& reply) {
  namespace dr = usb::descriptor_request;
  const std::size_t returned = std::min<std::size_t>(reply.result.bytesReturned, reply.record.size());
  // A failed request, or a reply without even the descriptor's length and type bytes, gives an
  // empty string.
  if (!reply.result.ok || returned < dr::kData + 2) return {};
  // The descriptor's own bLength bounds the text, clipped to what came back. With bLength 26 and
  // wLength 10, n is 10, and the loop reads four characters.
  const std::size_t n = std::min<std::size_t>(reply.record[dr::kData], returned - dr::kData);
  std::string text;
  // Characters start after the two header bytes, and only the low byte of each UTF-16 unit is
  // kept; bLength 26 gives 12 characters.
  for (std::size_t i = 2; i + 1 < n; i += 2) text.push_back(static_cast<char>(reply.record[dr::kData + i]));
  return text;
}

Walk WalkUsb(platform::DeviceIo& io) {
  namespace ci = usb::connection_information;
  Walk walk;
  // The lambda is held in a std::function so that it can call itself; it adds to walk, which it
  // captures by reference.
  std::function<void(platform::OsHandle, int, int, std::uint16_t, std::uint16_t)> hubWalk =
      [&](platform::OsHandle hub, int controller, int hubNumber, std::uint16_t hubVendor, std::uint16_t hubProduct) {
        const UsbReply info = NodeInformation(io, hub);
        if (!info.result.ok) return;
        const int ports = info.record[usb::node_information::kNumberOfPorts];
        for (int port = 1; port <= ports; ++port) {
          const UsbReply c = Connection(io, hub, static_cast<std::uint32_t>(port));
          // A port whose request fails is neither counted as empty nor listed.
          if (!c.result.ok) continue;
          if (bytes::LoadLe32(&c.record[ci::kConnectionStatus]) != ci::kDeviceConnected) {
            ++walk.emptyPorts;
            continue;
          }
          WalkedDevice d;
          d.controller = controller;
          d.hubNumber = hubNumber;
          d.hubPortCount = ports;
          d.port = port;
          d.hub = c.record[ci::kDeviceIsHub] != 0;
          d.vendorId = bytes::LoadLe16(&c.record[ci::kIdVendor]);
          d.productId = bytes::LoadLe16(&c.record[ci::kIdProduct]);
          d.hubVendorId = hubVendor;
          d.hubProductId = hubProduct;
          // A serial index of 0 means the device has no serial string, so no descriptor is asked
          // for and serial stays empty.
          if (const std::uint8_t index = c.record[ci::kISerialNumber]) {
            // The language list is string index 0, and its first language ID follows the two
            // header bytes, so a 4-byte read is enough.
            const UsbReply languages = Descriptor(io, hub, static_cast<std::uint32_t>(port), 3, 0, 0, 4);
            const std::uint16_t language = bytes::LoadLe16(&languages.record[usb::descriptor_request::kData + 2]);
            d.serial = StringIn(Descriptor(io, hub, static_cast<std::uint32_t>(port), 3, index, language, 255));
          }
          // Each device is listed before its subtree, so walk.devices is in depth-first order with
          // each hub ahead of the devices below it.
          walk.devices.push_back(d);
          if (!d.hub) continue;
          const UsbReply name =
              NameRequest(io, hub, usb::kGetNodeConnectionName, usb::connection_name::kSize, port);
          const platform::OsHandle child = OpenUsb(io, NameIn(name, usb::connection_name::kName));
          if (child == platform::kInvalidHandle) continue;
          // walk.hubs is incremented before the call, so child hubs are numbered 1, 2, ... in the
          // order met, while root hubs keep 0. The parent hub's IDs become the hubVendorId and
          // hubProductId of the devices below it.
          hubWalk(child, controller, ++walk.hubs, d.vendorId, d.productId);
          io.Close(child);
        }
      };
  // HCD0 through HCD9 are each tried, and missing ones are skipped, so in usb-gaps HCD2 is still
  // reached without an HCD1; controller is the HCD number, not a count.
  for (int i = 0; i < 10; ++i) {
    const platform::OsHandle hcd = OpenUsb(io, "HCD" + std::to_string(i));
    if (hcd == platform::kInvalidHandle) continue;
    ++walk.controllers;
    // The root hub's name comes from its controller rather than from a hub port.
    const UsbReply root = NameRequest(io, hcd, usb::kGetRootHubName, usb::name_record::kSize);
    const platform::OsHandle hub = OpenUsb(io, NameIn(root, usb::name_record::kName));
    if (hub != platform::kInvalidHandle) {
      hubWalk(hub, i, 0, 0, 0);
      io.Close(hub);
    }
    io.Close(hcd);
  }
  return walk;
}

}  // namespace vk::sim::test
