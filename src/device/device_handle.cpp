/*
 * Owns one OS device handle at a time and the path, short name, kind bits and SCSI address that go
 * with it. OpenPhysicalDrive and OpenVolume write path_ and shortName_ and then reopen, Open
 * reopens whatever path_ last held, and OpenScsiPort only builds a port path and returns a handle
 * the caller must store and close. Volumes that are not the system disk are locked on Open and,
 * from OS major version 6 on, dismounted, and Close undoes this. Reset calls Close while holding
 * requestMutex_, so Lock must allow the same thread to take it again.
 */
#include "device/device_handle.h"

#include <cstdio>

#include "platform/bytes.h"
#include "platform/control_codes.h"
#include "platform/storage_records.h"

namespace vk::device {

namespace ioctl = platform::ioctl;

// The OS major version is read once here; LockVolume and Close use it to decide whether to
// dismount and remount.
DeviceHandle::DeviceHandle(platform::Platform& port)
    : port_io_(port), osMajorVersion_(port.system.OsMajorVersion()) {}

DeviceHandle::~DeviceHandle() { Close(); }

// Opens an existing device for read and write, sharing both ways. It neither stores nor closes any
// handle; on failure it logs the error and returns kInvalidHandle.
platform::OsHandle DeviceHandle::RawOpen(const char* path) {
  const platform::OpenResult opened =
      port_io_.devices.Open(path, platform::kGenericRead | platform::kGenericWrite,
                            platform::kShareRead | platform::kShareWrite, platform::kOpenExisting);
  if (opened.handle == platform::kInvalidHandle) {
    char line[160];
    std::snprintf(line, sizeof line, "open %s failed: error %u\n", path, static_cast<unsigned>(opened.error));
    port_io_.debug.Write(line);
  }
  return opened.handle;
}

// Safe to call repeatedly: the handle is marked invalid after closing, so a second call returns at
// once.
void DeviceHandle::RawClose() {
  if (osHandle_ == platform::kInvalidHandle) return;
  port_io_.devices.Close(osHandle_);
  osHandle_ = platform::kInvalidHandle;
}

// Runs on osHandle_ but logs path_, which OpenScsiPort never updates, so a failure on a port
// handle is logged under the disk's path, or under an empty one after StartProbe.
platform::IoResult DeviceHandle::Control(std::uint32_t code, const void* in, std::uint32_t inLength, void* out,
                                         std::uint32_t outLength) {
  const platform::IoResult result = port_io_.devices.Control(osHandle_, code, in, inLength, out, outLength);
  if (!result.ok) {
    // Probes expect many refusals; the line says which request, where, and why.
    char line[192];
    std::snprintf(line, sizeof line, "request 0x%08X on %s failed: error %u\n", static_cast<unsigned>(code),
                  path_.data(), static_cast<unsigned>(result.error));
    port_io_.debug.Write(line);
  }
  return result;
}

// For drive 3 this gives the path "\\.\PHYSICALDRIVE3" and the short name "PHYSICALDRIVE3";
// snprintf cuts either one to its buffer. Any earlier handle is closed first.
platform::OsHandle DeviceHandle::OpenPhysicalDrive(int driveNumber) {
  const Lock lock(requestMutex_);
  std::snprintf(path_.data(), path_.size(), "\\\\.\\PHYSICALDRIVE%d", driveNumber);
  std::snprintf(shortName_.data(), shortName_.size(), "PHYSICALDRIVE%d", driveNumber);
  RawClose();
  osHandle_ = RawOpen(path_.data());
  return osHandle_;
}

// For letter 'E' this gives the path "\\.\E:" and the short name "E:".
platform::OsHandle DeviceHandle::OpenVolume(char letter) {
  const Lock lock(requestMutex_);
  std::snprintf(path_.data(), path_.size(), "\\\\.\\%c:", letter);
  std::snprintf(shortName_.data(), shortName_.size(), "%c:", letter);
  RawClose();
  osHandle_ = RawOpen(path_.data());
  return osHandle_;
}

// Port 2 gives "\\.\Scsi2:".
platform::OsHandle DeviceHandle::OpenScsiPort(int portNumber) {
  char path[kNameSize];
  std::snprintf(path, sizeof path, "%s%d:", "\\\\.\\Scsi", portNumber);
  return RawOpen(path);
}

// kKeepOpen keeps a volume handle open even when the lock fails; otherwise that failure closes it
// and returns false. Physical drives and the system disk are never locked.
bool DeviceHandle::Open(LockFailure onLockFailure) {
  const Lock lock(requestMutex_);
  RawClose();
  osHandle_ = RawOpen(path_.data());
  if (!IsOpen()) return false;
  if (!(kindFlags_ & KIND_VOLUME) || systemDisk_) return true;
  if (LockVolume() || onLockFailure == LockFailure::kKeepOpen) return true;
  RawClose();
  return false;
}

// Locks the open volume and, from major version 6 on, dismounts it.
bool DeviceHandle::LockVolume() {
  // If the dismount fails, the volume is unlocked again so it is not left locked, and
  // KIND_VOLUME_LOCKED is set only once every step succeeds.
  if (!Control(ioctl::kLockVolume, nullptr, 0, nullptr, 0).ok) return false;
  if (osMajorVersion_ > 5) {
    if (!Control(ioctl::kDismountVolume, nullptr, 0, nullptr, 0).ok) {
      Control(ioctl::kUnlockVolume, nullptr, 0, nullptr, 0);
      return false;
    }
  }
  kindFlags_ |= KIND_VOLUME_LOCKED;
  return true;
}

// Uses the port number that QueryAddressAndBus or SetAddressIfUnset stored in port_.
bool DeviceHandle::OpenPortHandle() {
  const Lock lock(requestMutex_);
  osHandle_ = OpenScsiPort(port_);
  return IsOpen();
}

void DeviceHandle::Close() {
  const Lock lock(requestMutex_);
  if (!IsOpen()) return;
  if (kindFlags_ & KIND_VOLUME) {
    // Unlocking and asking whether the volume is mounted makes the system mount it again.
    if (Control(ioctl::kUnlockVolume, nullptr, 0, nullptr, 0).ok && osMajorVersion_ > 5) {
      Control(ioctl::kIsVolumeMounted, nullptr, 0, nullptr, 0);
    }
    // Cleared even when the unlock request fails.
    kindFlags_ &= ~KIND_VOLUME_LOCKED;
  }
  RawClose();
}

// A zero kindFlags_ lets the probes run again, since each of them refuses a handle that is already
// classified.
void DeviceHandle::Reset() {
  const Lock lock(requestMutex_);
  Close();
  kindFlags_ = 0;
  port_ = kNoScsiPort;
}

// Zero selects kDefaultTimeoutSeconds; the value kept is returned.
std::uint32_t DeviceHandle::SetTimeout(std::uint32_t seconds) {
  timeoutSeconds_ = seconds == 0 ? kDefaultTimeoutSeconds : seconds;
  return timeoutSeconds_;
}

// Only the first address sticks; later calls do nothing until port_ goes back to kNoScsiPort.
void DeviceHandle::SetAddressIfUnset(std::int32_t port, std::int32_t target, std::int32_t lun) {
  if (port_ != kNoScsiPort) return;
  port_ = port;
  target_ = target;
  lun_ = lun;
}

// Port goes in bits 16..23, target in bits 8..15 and LUN in bits 0..7, and the masks drop any
// higher bits: port 1, target 2, LUN 3 gives 0x010203.
std::uint32_t DeviceHandle::GetAddressKey() const {
  return ((static_cast<std::uint32_t>(port_) << 16) & 0xFFFFFF) | ((static_cast<std::uint32_t>(target_) << 8) & 0xFF00) |
         (static_cast<std::uint32_t>(lun_) & 0xFF);
}

// Asks for the bus type first, then for the SCSI address. A failed property query keeps the
// previous busType_. Unknown or USB buses, and short address replies, set port_ to kNoScsiPort and
// leave target_ and lun_ unchanged.
void DeviceHandle::QueryAddressAndBus() {
  namespace pq = platform::property_query;
  namespace dd = platform::device_descriptor;
  std::uint8_t query[pq::kSize] = {};
  bytes::StoreLe32(query + pq::kPropertyId, pq::kStorageDeviceProperty);
  bytes::StoreLe32(query + pq::kQueryType, pq::kStandardQuery);
  std::uint8_t descriptor[1060] = {};
  const auto property = Control(ioctl::kStorageQueryProperty, query, sizeof query, descriptor, sizeof descriptor);
  // A reply too short to hold the bus type counts as a failed query.
  const bool known = property.ok && property.bytesReturned >= dd::kBusType + 4;
  if (known) busType_ = static_cast<std::int32_t>(bytes::LoadLe32(descriptor + dd::kBusType));
  if (!known || busType_ == static_cast<std::int32_t>(platform::bus::kUsb)) {
    port_ = kNoScsiPort;
    return;
  }
  namespace sa = platform::scsi_address;
  std::uint8_t address[sa::kSize] = {};
  const auto reply = Control(ioctl::kScsiGetAddress, nullptr, 0, address, sizeof address);
  if (!reply.ok || reply.bytesReturned < sa::kSize) {
    port_ = kNoScsiPort;
    return;
  }
  port_ = address[sa::kPortNumber];
  target_ = address[sa::kTargetId];
  lun_ = address[sa::kLun];
}

// Only for an unclassified handle, because it overwrites path_ and shortName_ through OpenVolume.
// Only the first extent's disk is reported, and the result is false with -1 when there is none.
bool DeviceHandle::GetVolumeDiskNumber(char letter, std::int32_t& diskNumber) {
  namespace de = platform::disk_extents;
  diskNumber = -1;
  if (kindFlags_ != 0) return false;
  if (OpenVolume(letter) == platform::kInvalidHandle) return false;
  std::uint8_t extents[de::kSize] = {};
  const auto reply = Control(ioctl::kVolumeGetDiskExtents, nullptr, 0, extents, sizeof extents);
  if (reply.ok && reply.bytesReturned >= de::kFirstDiskNumber + 4 && bytes::LoadLe32(extents + de::kCount) >= 1) {
    diskNumber = static_cast<std::int32_t>(bytes::LoadLe32(extents + de::kFirstDiskNumber));
  }
  RawClose();
  return diskNumber != -1;
}

}  // namespace vk::device
