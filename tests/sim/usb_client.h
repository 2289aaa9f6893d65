#pragma once
// A client of the machine's USB host controllers and hubs, sending each
// request record byte by byte as the station does, and a walk of the whole
// USB tree built from those requests alone.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_io.h"
#include "sim_test_support.h"

namespace vk::sim::test {

struct UsbReply {
  platform::IoResult result;
  Bytes record;  // the whole buffer as the machine left it
};

// Opens \\.\<name> (a hub name or HCD<n>); kInvalidHandle on failure.
platform::OsHandle OpenUsb(platform::DeviceIo& io, const std::string& name);

// A name request (driver key, root hub, or connection name with `port`):
// the record of `size` bytes and the ASCII name read from it.
UsbReply NameRequest(platform::DeviceIo& io, platform::OsHandle h, std::uint32_t code, std::size_t size,
                     std::optional<std::uint32_t> port = std::nullopt);
std::string NameIn(const UsbReply& reply, std::size_t nameAt);

UsbReply NodeInformation(platform::DeviceIo& io, platform::OsHandle hub);
UsbReply Connection(platform::DeviceIo& io, platform::OsHandle hub, std::uint32_t port);
// GET_DESCRIPTOR of a string (or another type) through the hub's port.
UsbReply Descriptor(platform::DeviceIo& io, platform::OsHandle hub, std::uint32_t port, std::uint8_t type,
                    std::uint8_t index, std::uint16_t language, std::uint16_t length);
// The text of a string descriptor reply, bounded by what came back.
std::string StringIn(const UsbReply& reply);

// One hub or device the walk met on a port.
struct WalkedDevice {
  int controller = 0;   // HCD number
  int hubNumber = 0;    // 0 on a root hub, else the order in which the walk met the hub (1, 2, ...)
  int hubPortCount = 0;
  int port = 0;
  bool hub = false;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::uint16_t hubVendorId = 0;  // the parent hub's; 0 on a root hub
  std::uint16_t hubProductId = 0;
  std::string serial;  // empty without a serial string
};

struct Walk {
  std::vector<WalkedDevice> devices;
  int hubs = 0;         // below the root hubs
  int emptyPorts = 0;
  int controllers = 0;
};

// Every controller HCD0..HCD9 that opens, every hub below, every port.
Walk WalkUsb(platform::DeviceIo& io);

}  // namespace vk::sim::test
