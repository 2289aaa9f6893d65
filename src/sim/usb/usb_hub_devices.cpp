/*
 * Presents the simulated USB host controllers and hubs as openable devices and answers their
 * IOCTLs from a UsbTopology. Find upper-cases a "\\.\" path and maps it to an id. "HCDn" names the
 * controller whose index is n, and its id is kControllerIds plus its position; any other name is
 * looked up among the hub names. Control turns an id back into a controller or a hub. Controllers
 * report their driver key and root hub name. Hubs report node information, per-port connection
 * information, the name of a hub on a port, and descriptors taken from the device on a port. A
 * device whose disk slot is gone counts as absent.
 */
#include "sim/usb_hub_devices.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

#include "platform/bytes.h"
#include "platform/errors.h"
#include "platform/usb_records.h"
#include "sim/sim_errors.h"
#include "sim/usb_descriptors.h"

namespace vk::sim {

namespace {

namespace usb = platform::usb;

// Controllers follow the hubs in the family's ids.
constexpr int kControllerIds = 1 << 24;
// The hub descriptor in the node information starts at byte 4.
constexpr std::size_t kHubDescriptorLength = 4;
// The hub descriptor's type byte follows its length byte.
constexpr std::size_t kHubDescriptorTypeAt = 5;
constexpr std::uint8_t kHubDescriptorSize = 9;

std::string Upper(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// An ActualLength field, then the name as UTF-16 with its terminator, as
// much of it as the output holds; ActualLength tells the whole record's size.
platform::IoResult NameReply(const std::string& name, std::size_t lengthAt, std::size_t nameAt,
                             const DeviceRequest& request) {
  // The output must hold at least the fixed fields before the name.
  if (!request.out || request.outLength < nameAt) return Fail(platform::err::kInsufficientBuffer);
  // Only whole UTF-16 units that fit are written. With nameAt 4, the name "AB" and outLength 8,
  // actual is 10 but only 'A' and 'B' are stored, the terminator is dropped, and 8 bytes are
  // reported.
  const std::size_t actual = nameAt + 2 * (name.size() + 1);
  bytes::StoreLe32(request.out + lengthAt, static_cast<std::uint32_t>(actual));
  std::size_t at = nameAt;
  for (std::size_t i = 0; i <= name.size() && at + 2 <= request.outLength; ++i, at += 2) {
    bytes::StoreLe16(request.out + at, i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
  }
  return Done(static_cast<std::uint32_t>(std::min<std::size_t>(actual, request.outLength)));
}

}  // namespace

// emplace keeps the first hub when two names differ only in case.
UsbHubDevices::UsbHubDevices(const UsbTopology& topology, const DeviceNamespace& disks)
    : topology_(topology), disks_(disks) {
  for (std::size_t i = 0; i < topology.Hubs().size(); ++i) {
    hubsByName_.emplace(Upper(topology.Hubs()[i].name), static_cast<int>(i));
  }
}

std::optional<DeviceFamily::Found> UsbHubDevices::Find(std::string_view path) {
  static constexpr std::string_view kPrefix = "\\\\.\\";
  const std::string p = Upper(path);
  if (p.rfind(kPrefix, 0) != 0) return std::nullopt;
  const std::string_view rest = std::string_view(p).substr(kPrefix.size());
  // Only "HCD" plus one digit matches, so HCD0 to HCD9. The digit is compared with each
  // controller's index, not its position.
  if (rest.size() == 4 && rest.rfind("HCD", 0) == 0 && rest[3] >= '0' && rest[3] <= '9') {
    const auto& cs = topology_.Controllers();
    for (std::size_t i = 0; i < cs.size(); ++i) {
      if (cs[i].index == rest[3] - '0') return Found{kControllerIds + static_cast<int>(i), std::string(rest)};
    }
    return std::nullopt;
  }
  const auto it = hubsByName_.find(std::string(rest));
  if (it == hubsByName_.end()) return std::nullopt;
  return Found{it->second, topology_.Hubs()[static_cast<std::size_t>(it->second)].name};
}

platform::IoResult UsbHubDevices::Control(int id, platform::OsHandle, std::uint32_t code,
                                          const DeviceRequest& request) {
  const auto& controllers = topology_.Controllers();
  const auto& hubs = topology_.Hubs();
  // Ids at or above kControllerIds are controllers, lower ones are hubs; out-of-range or negative
  // ids fail as an invalid handle.
  if (id >= kControllerIds) {
    const auto c = static_cast<std::size_t>(id - kControllerIds);
    return c < controllers.size() ? ControllerRequest(controllers[c], code, request)
                                  : Fail(platform::err::kInvalidHandle);
  }
  const auto h = static_cast<std::size_t>(id);
  return id >= 0 && h < hubs.size() ? HubRequest(hubs[h], code, request) : Fail(platform::err::kInvalidHandle);
}

// Nodes without a disk are always present, and so is a disk the namespace does not know; node must
// be a valid index.
bool UsbHubDevices::Present(int node) const {
  const UsbNode& config = *topology_.Nodes()[static_cast<std::size_t>(node)].config;
  if (!config.disk) return true;
  const DiskSlot* disk = disks_.Disk(*config.disk);
  return !disk || !disk->gone;
}

// Gives nullopt for a port outside 1..ports (a 4-port hub rejects 0 and 5), -1 for an empty port
// or an absent device, and otherwise the node index.
std::optional<int> UsbHubDevices::OnPort(const UsbTopology::Hub& hub, std::uint32_t port) const {
  if (port < 1 || port > hub.ports.size()) return std::nullopt;
  const int node = hub.ports[port - 1];
  return node >= 0 && Present(node) ? node : -1;
}

platform::IoResult UsbHubDevices::ControllerRequest(const UsbTopology::Controller& c, std::uint32_t code,
                                                    const DeviceRequest& request) const {
  switch (code) {
    case usb::kGetHcdDriverKeyName:
      return NameReply(c.driverKey, usb::name_record::kActualLength, usb::name_record::kName, request);
    case usb::kGetRootHubName:
      return NameReply(topology_.Hubs()[static_cast<std::size_t>(c.rootHub)].name, usb::name_record::kActualLength,
                       usb::name_record::kName, request);
    default:
      return Fail(err::kInvalidFunction);
  }
}

platform::IoResult UsbHubDevices::HubRequest(const UsbTopology::Hub& hub, std::uint32_t code,
                                             const DeviceRequest& request) const {
  namespace ni = usb::node_information;
  switch (code) {
    case usb::kGetNodeInformation: {
      if (!request.out || request.outLength < ni::kSize) return Fail(platform::err::kInsufficientBuffer);
      std::memset(request.out, 0, ni::kSize);
      bytes::StoreLe32(request.out + ni::kNodeType, 0);
      request.out[kHubDescriptorLength] = kHubDescriptorSize;
      request.out[kHubDescriptorTypeAt] = kHubDescriptorType;
      // The count fits in a byte because AddHub clamps it to 255.
      request.out[ni::kNumberOfPorts] = static_cast<std::uint8_t>(hub.portCount);
      return Done(ni::kSize);
    }
    case usb::kGetNodeConnectionInformation: return ConnectionInformation(hub, request);
    case usb::kGetNodeConnectionName: return ConnectionName(hub, request);
    case usb::kGetDescriptorFromNodeConnection: return Descriptor(hub, request);
    default: return Fail(err::kInvalidFunction);
  }
}

platform::IoResult UsbHubDevices::ConnectionInformation(const UsbTopology::Hub& hub,
                                                        const DeviceRequest& request) const {
  namespace ci = usb::connection_information;
  // The input must carry the 4-byte connection index.
  if (!request.in || request.inLength < 4) return Fail(platform::err::kInvalidParameter);
  const std::uint32_t port = bytes::LoadLe32(request.in + ci::kConnectionIndex);
  // The output must reach at least the connection status; the record is then cut to outLength.
  if (!request.out || request.outLength < ci::kConnectionStatus + 4) return Fail(platform::err::kInsufficientBuffer);
  const auto node = OnPort(hub, port);
  if (!node) return Fail(platform::err::kInvalidParameter);
  std::uint8_t record[ci::kSize] = {};
  bytes::StoreLe32(record + ci::kConnectionIndex, port);
  // An empty port gets a record holding only the index, with the connection status left at zero.
  if (*node >= 0) {
    const UsbTopology::Node& n = topology_.Nodes()[static_cast<std::size_t>(*node)];
    const auto descriptor = DeviceDescriptor(*n.config);
    std::memcpy(record + ci::kDescriptor, descriptor.data(), descriptor.size());
    record[ci::kDescriptor + descriptor.size()] = 1;      // the configuration in use
    record[ci::kDescriptor + descriptor.size() + 1] = 2;  // high speed
    record[ci::kDeviceIsHub] = n.config->hub ? 1 : 0;
    bytes::StoreLe16(record + ci::kDeviceAddress, n.address);
    bytes::StoreLe32(record + ci::kConnectionStatus, ci::kDeviceConnected);
  }
  const std::size_t size = std::min<std::size_t>(ci::kSize, request.outLength);
  std::memcpy(request.out, record, size);
  return Done(static_cast<std::uint32_t>(size));
}

platform::IoResult UsbHubDevices::ConnectionName(const UsbTopology::Hub& hub, const DeviceRequest& request) const {
  namespace cn = usb::connection_name;
  if (!request.in || request.inLength < 4) return Fail(platform::err::kInvalidParameter);
  const std::uint32_t port = bytes::LoadLe32(request.in + cn::kConnectionIndex);
  if (!request.out || request.outLength < cn::kName) return Fail(platform::err::kInsufficientBuffer);
  const auto node = OnPort(hub, port);
  if (!node) return Fail(platform::err::kInvalidParameter);
  // A port without a hub has an empty name.
  std::string name;
  if (*node >= 0) {
    // Only nodes that are hubs get a hub index, from UsbTopology::AddHub.
    const int own = topology_.Nodes()[static_cast<std::size_t>(*node)].hub;
    if (own >= 0) name = topology_.Hubs()[static_cast<std::size_t>(own)].name;
  }
  // The port index is echoed ahead of the name record.
  bytes::StoreLe32(request.out + cn::kConnectionIndex, port);
  return NameReply(name, cn::kActualLength, cn::kName, request);
}

platform::IoResult UsbHubDevices::Descriptor(const UsbTopology::Hub& hub, const DeviceRequest& request) const {
  namespace dr = usb::descriptor_request;
  if (!request.in || request.inLength < dr::kData) return Fail(platform::err::kInvalidParameter);
  // The setup packet is copied out first, so writing request.out later cannot change it even if
  // the two buffers overlap.
  std::uint8_t setup[dr::kData];
  std::memcpy(setup, request.in, dr::kData);
  if (!request.out || request.outLength < dr::kData) return Fail(platform::err::kInsufficientBuffer);
  const auto node = OnPort(hub, bytes::LoadLe32(setup + dr::kConnectionIndex));
  if (!node) return Fail(platform::err::kInvalidParameter);
  // A valid but empty port is "not connected", unlike a bad port number.
  if (*node < 0) return Fail(platform::err::kDeviceNotConnected);
  const auto descriptor = DescriptorOf(*topology_.Nodes()[static_cast<std::size_t>(*node)].config, setup);
  // A request the device does not answer stalls.
  if (!descriptor) return Fail(platform::err::kGenFailure);
  // The byte count is the least of the descriptor size, wLength and the room after the header. A
  // 20-byte descriptor with wLength 8 gives 8.
  const std::size_t n = std::min<std::size_t>({descriptor->size(), bytes::LoadLe16(setup + dr::kLength),
                                               request.outLength - dr::kData});
  std::memcpy(request.out, setup, dr::kData);
  if (n) std::memcpy(request.out + dr::kData, descriptor->data(), n);
  // The reply is the echoed setup header followed by the descriptor bytes, and the count covers
  // both.
  return Done(static_cast<std::uint32_t>(dr::kData + n));
}

}  // namespace vk::sim
