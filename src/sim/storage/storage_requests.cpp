// The storage stack's own answers about a disk: descriptor, SCSI address,
// device number and a volume's extents.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/errors.h"
#include "platform/storage_records.h"
#include "sim/sim_errors.h"
#include "sim/stack_requests.h"

namespace vk::sim {

namespace {

// The type of device the storage stack reports for disks.
constexpr std::uint32_t kDiskDeviceType = 7;

// Lays out a device descriptor: a zeroed header of kHeaderSize bytes, followed by the strings.
// Each string's header field holds the offset where that string starts. For example, with only the
// vendor "ABC", the vendor offset is H, four bytes are appended, and the size becomes H + 4.
std::vector<std::uint8_t> DeviceDescriptor(const DiskConfig& config) {
  namespace dd = platform::device_descriptor;
  std::vector<std::uint8_t> d(dd::kHeaderSize, 0);
  // Each string is appended NUL-terminated; an empty one has offset 0.
  auto append = [&d](std::size_t field, const std::string& text) {
    if (text.empty()) return;
    // The offset is taken before the insert, so it points at the string's first byte.
    bytes::StoreLe32(&d[field], static_cast<std::uint32_t>(d.size()));
    d.insert(d.end(), text.begin(), text.end());
    d.push_back(0);
  };
  append(dd::kVendorIdOffset, config.inquiry.vendor);
  append(dd::kProductIdOffset, config.inquiry.product);
  append(dd::kRevisionOffset, config.inquiry.revision);
  append(dd::kSerialNumberOffset, config.serial);
  // The version field carries the header size.
  bytes::StoreLe32(&d[dd::kVersion], static_cast<std::uint32_t>(dd::kHeaderSize));
  // Written after every string has been appended, so the size covers the header plus all strings.
  bytes::StoreLe32(&d[dd::kSizeField], static_cast<std::uint32_t>(d.size()));
  d[dd::kDeviceType] = static_cast<std::uint8_t>(config.inquiry.peripheralType);
  d[dd::kRemovableMedia] = config.inquiry.removable ? 1 : 0;
  bytes::StoreLe32(&d[dd::kBusType], config.bus);
  return d;
}

// Lets an armed fault answer; nullopt when the request goes on.
std::optional<platform::IoResult> Faulted(DiskSlot& disk, RequestKind kind, platform::Clock& clock) {
  // These requests carry no opcode, so faults are matched on -1, and a delaying fault gets a
  // timeout of 0.
  if (auto fault = disk.faults.Take(kind, -1)) return FailByFault(*fault, 0, disk, clock);
  return std::nullopt;
}

}  // namespace

platform::IoResult StorageQueryRequest(DiskSlot& disk, const DeviceRequest& request, platform::Clock& clock) {
  namespace pq = platform::property_query;
  // Only a standard query for the device property is answered. Every other property or query type
  // is an invalid parameter.
  if (!request.in || request.inLength < pq::kSize ||
      bytes::LoadLe32(request.in + pq::kPropertyId) != pq::kStorageDeviceProperty ||
      bytes::LoadLe32(request.in + pq::kQueryType) != pq::kStandardQuery) {
    return Fail(platform::err::kInvalidParameter);
  }
  // Fewer bytes than the descriptor's version and size fields tell nothing.
  if (!request.out || request.outLength < 8) return Fail(platform::err::kInsufficientBuffer);
  // Faults are checked only after the parameters pass, so a malformed request fails the same way
  // whether or not a fault is armed.
  if (auto r = Faulted(disk, RequestKind::StorageQuery, clock)) return *r;
  const std::vector<std::uint8_t> d = DeviceDescriptor(disk.Config());
  // A short buffer gets a cut descriptor, and the returned count says how much was copied.
  const std::size_t n = std::min<std::size_t>(d.size(), request.outLength);
  std::memcpy(request.out, d.data(), n);
  return Done(static_cast<std::uint32_t>(n));
}

platform::IoResult ScsiAddressRequest(DiskSlot& disk, const DeviceRequest& request, platform::Clock& clock) {
  namespace sa = platform::scsi_address;
  const auto& scsi = disk.Config().scsi;
  // A disk configured without a SCSI address refuses the request outright.
  if (!scsi) return Fail(err::kInvalidFunction);
  if (!request.out || request.outLength < sa::kSize) return Fail(platform::err::kInsufficientBuffer);
  if (auto r = Faulted(disk, RequestKind::ScsiAddress, clock)) return *r;
  std::uint8_t* out = request.out;
  bytes::StoreLe32(out + sa::kLength, sa::kSize);
  // Port, target and lun are cut to one byte each, and the path id is always 0.
  out[sa::kPortNumber] = static_cast<std::uint8_t>(scsi->port);
  out[sa::kPathId] = 0;
  out[sa::kTargetId] = static_cast<std::uint8_t>(scsi->target);
  out[sa::kLun] = static_cast<std::uint8_t>(scsi->lun);
  return Done(sa::kSize);
}

platform::IoResult DeviceNumberRequest(DiskSlot& disk, const DeviceRequest& request, platform::Clock& clock,
                                       std::uint32_t partition) {
  namespace dn = platform::device_number;
  if (!request.out || request.outLength < dn::kSize) return Fail(platform::err::kInsufficientBuffer);
  if (auto r = Faulted(disk, RequestKind::DeviceNumber, clock)) return *r;
  bytes::StoreLe32(request.out + dn::kDeviceType, kDiskDeviceType);
  // A configured reportedNumber takes the place of the disk's own number.
  bytes::StoreLe32(request.out + dn::kDeviceNumber,
                   disk.Config().reportedNumber.value_or(static_cast<std::uint32_t>(disk.Config().number)));
  // The partition number is whatever the caller passes in; it is not derived from the disk.
  bytes::StoreLe32(request.out + dn::kPartitionNumber, partition);
  return Done(dn::kSize);
}

platform::IoResult DiskExtentsRequest(DiskSlot& disk, const DeviceRequest& request, platform::Clock& clock) {
  namespace de = platform::disk_extents;
  // The output must hold a full extents record before anything is written.
  if (!request.out || request.outLength < de::kSize) return Fail(platform::err::kInsufficientBuffer);
  if (auto r = Faulted(disk, RequestKind::DiskExtents, clock)) return *r;
  const DiskConfig& config = disk.Config();
  // For example, 1000 blocks of 512 bytes give 512000 bytes. The one extent then runs from
  // kVolumeStartOffset to the end of the disk, and a disk no larger than the offset reports a
  // length of 0.
  const std::uint64_t diskBytes = config.capacityBlocks * config.blockLength;
  // Zeroing first leaves every field the code below does not set at zero.
  std::memset(request.out, 0, de::kSize);
  bytes::StoreLe32(request.out + de::kCount, 1);
  bytes::StoreLe32(request.out + de::kFirstDiskNumber, static_cast<std::uint32_t>(config.number));
  bytes::StoreLe64(request.out + de::kFirstStart, kVolumeStartOffset);
  // The one partition runs from its start to the end of the disk.
  bytes::StoreLe64(request.out + de::kFirstLength, diskBytes > kVolumeStartOffset ? diskBytes - kVolumeStartOffset : 0);
  return Done(de::kSize);
}

}  // namespace vk::sim
