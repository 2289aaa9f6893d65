/*
 * Builds the station's list of probed storage devices from the system's disk interfaces, keeping
 * each found device in a fixed pool of reused handles. Scan first records each disk's USB location
 * (vendor, product, serial, port) in locations_, then finds the system disk, then probes lettered
 * volumes, physical drives and, when PCIe probing is asked for, SCSI ports. count_ is the number
 * of handles kept: Scratch hands out the next one, and a probe keeps it by raising count_ or
 * leaves it for the next try. Bind gives each kept disk its location, completed from the matching
 * entry of records_.
 */
#include "station/device_inventory.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/bytes.h"
#include "platform/control_codes.h"
#include "platform/storage_records.h"

namespace vk::station {

namespace {

constexpr int kPhysicalDrivesProbed = 128;
constexpr int kScsiPortsProbed = 255;

template <std::size_t N>
void CopyText(std::array<char, N>& field, std::string_view text) {
  // Clears the whole field, then copies at most N - 1 characters, so the last byte stays a
  // terminator; with N = 5, "ABCDEF" becomes "ABCD".
  field.fill('\0');
  std::copy_n(text.begin(), std::min(text.size(), N - 1), field.begin());
}

// The `width` characters after the first `key` in `text`, or empty.
std::string_view After(std::string_view text, std::string_view key, std::size_t width) {
  const auto at = text.find(key);
  if (at == std::string_view::npos) return {};
  return text.substr(at + key.size(), width);
}

int Decimal(std::string_view digits) {
  int value = 0;
  for (char c : digits) {
    // Stops at the first non-digit: "12)" gives 12, and text that starts with no digit gives 0.
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

DeviceInventory::DeviceInventory(platform::Platform& port)
    : port_(port), records_(kUsbRecords), hubs_(kHubs), locations_(kDisks) {
  handles_.reserve(kHandles);
  // The pool is made once and reused by every scan; when all kHandles are taken, Scratch returns
  // null and the listing steps stop.
  for (int i = 0; i < kHandles; ++i) handles_.push_back(std::make_unique<device::DeviceHandle>(port));
}

bool DeviceInventory::EnableLoadDriverPrivilege() { return port_.system.EnableLoadDriverPrivilege(); }

device::DeviceHandle* DeviceInventory::Scratch() {
  return count_ < kHandles ? handles_[static_cast<std::size_t>(count_)].get() : nullptr;
}

void DeviceInventory::Reset() {
  for (int i = 0; i < count_; ++i) handles_[static_cast<std::size_t>(i)]->Reset();
}

int DeviceInventory::DiskNumberOf(const std::string& interfacePath) {
  namespace dn = platform::device_number;
  const auto opened = port_.devices.Open(interfacePath, platform::kGenericRead,
                                         platform::kShareRead | platform::kShareWrite, platform::kOpenExisting);
  if (opened.handle == platform::kInvalidHandle) return -1;
  std::uint8_t number[dn::kSize] = {};
  const auto reply = port_.devices.Control(opened.handle, platform::ioctl::kStorageGetDeviceNumber, nullptr, 0,
                                           number, sizeof number);
  port_.devices.Close(opened.handle);
  // The handle is closed before this check so it is released on failure too; a short reply is
  // refused so the number never comes from bytes the driver did not fill.
  if (!reply.ok || reply.bytesReturned < dn::kSize) return -1;
  return static_cast<std::int32_t>(bytes::LoadLe32(number + dn::kDeviceNumber));
}

void DeviceInventory::ReadParentIdentity(platform::DevNode node, device::PortLocation& location) {
  const auto parent = port_.setup.Parent(node);
  if (!parent) return;
  if (const auto ids = port_.setup.HardwareIdList(*parent); ids && !ids->empty()) {
    const std::string_view id = ids->front();
    // Only a USB parent's first hardware id is parsed: "USB\VID_ABCD&PID_1234" gives vendor "ABCD"
    // and product "1234".
    if (id.starts_with("USB\\VID_")) {
      CopyText(location.vendorId, After(id, "VID_", 4));
      CopyText(location.productId, After(id, "PID_", 4));
    }
  }
  if (const auto where = port_.setup.Property(*parent, platform::DeviceProperty::LocationInformation)) {
    const std::string_view text = *where;
    if (text.starts_with("Port_#")) {
      // Text such as "Port_#0003.Hub_#0002" gives port 3 and hub 2.
      location.portNumber = Decimal(After(text, "Port_#", 4));
      location.hubNumber = Decimal(After(text, "Hub_#", 4));
    }
  }
}

void DeviceInventory::MatchLocation(device::PortLocation& location) const {
  auto startsWith = [](const auto& locationText, const auto& recordText) {
    // strnlen keeps the count inside arrays that may lack a terminator; each record field must be
    // a prefix of the location field, so an empty record field matches anything.
    const std::size_t n = ::strnlen(recordText.data(), recordText.size());
    return ::strnlen(locationText.data(), locationText.size()) >= n &&
           std::equal(recordText.begin(), recordText.begin() + static_cast<long>(n), locationText.begin());
  };
  for (int i = 0; i < recordCount_ && i < kUsbRecords; ++i) {
    const UsbPortRecord& r = records_[static_cast<std::size_t>(i)];
    if (startsWith(location.vendorId, r.vendorId) && startsWith(location.productId, r.productId) &&
        startsWith(location.usbSerial, r.serial) && r.portNumber == location.portNumber) {
      location.hubVendorId = r.hubVendorId;
      location.hubProductId = r.hubProductId;
      location.hubPortCount = r.hubPortCount;
      location.knownHubOrdinal = r.knownHubOrdinal;
      location.knownHub = r.knownHub;
      return;
    }
  }
}

void DeviceInventory::Bind(device::DeviceHandle& slot, int disk) {
  device::PortLocation& location = locations_[static_cast<std::size_t>(disk)];
  // The board is asked for its location text only when the USBSTOR instance gave no serial, and
  // the result is matched against the records once.
  if (location.usbSerial[0] == '\0') {
    slot.ReadBoardLocationText(location.usbSerial);
    location.usbSerial.back() = '\0';  // at most 29 characters
    MatchLocation(location);
  }
  slot.SetLocationRecord(device::PackLocation(location));
}

void DeviceInventory::Scan(device::ProbeOptions options, std::uint32_t probeTimeoutSeconds) {
  platform::Discard(EnableLoadDriverPrivilege(), "without it only loading the slot driver fails, and says so");
  const auto members = port_.setup.PresentInterfaces(platform::kDiskInterfaceClass);
  // With no interface list the scan returns before count_ is reset, so the previous handles stay
  // counted.
  if (!members) return;
  const int physicalDisks = ReadDiskLocations(*members);
  // count_ is reset only after the locations are read, and before FindSystemDisk, which borrows
  // handle 0 as scratch.
  count_ = 0;
  FindSystemDisk();
  Listed listed{};
  ListLetteredDisks(options, probeTimeoutSeconds, listed);
  ListPhysicalDrives(options, probeTimeoutSeconds, physicalDisks, listed);
  if (options & device::kProbePcie) ListScsiPorts(options, probeTimeoutSeconds);
}

int DeviceInventory::ReadDiskLocations(const std::vector<platform::DeviceListMember>& members) {
  // Cleared each scan so a serial left from an earlier scan does not stop Bind from reading the
  // board.
  std::fill(locations_.begin(), locations_.end(), device::PortLocation{});
  WalkUsbTopology();
  int physicalDisks = 0;
  for (const platform::DeviceListMember& member : members) {
    const int disk = DiskNumberOf(member.interfacePath);
    const bool valid = disk >= 0 && disk < kDisks;
    if (valid) {
      ++physicalDisks;
      ReadParentIdentity(member.node, locations_[static_cast<std::size_t>(disk)]);
    }
    const auto instance = port_.setup.InstanceId(member.node);
    // A member with no instance id ends the walk; later members are neither counted nor located.
    if (!instance) break;
    if (!valid || !instance->starts_with("USBSTOR")) continue;
    device::PortLocation& location = locations_[static_cast<std::size_t>(disk)];
    const std::string_view id = *instance;
    const auto slash = id.find_last_of("/\\");
    const std::size_t from = slash == std::string_view::npos ? 0 : slash + 1;
    const auto amp = id.find_last_of("/&");
    // The serial is the text after the last slash or backslash up to the last '&', taken only when
    // that '&' comes after it: "USBSTOR\DISK&VEN_X\1234567&0" gives "1234567".
    if (amp != std::string_view::npos && amp >= from && id[amp] == '&') {
      CopyText(location.usbSerial, id.substr(from, amp - from));
    }
    // The low byte of the bus address replaces the port number parsed from the location text.
    if (const auto address = port_.setup.Address(member.node)) location.portNumber = static_cast<int>(*address & 0xFF);
    MatchLocation(location);
  }
  return physicalDisks;
}

void DeviceInventory::FindSystemDisk() {
  const std::string systemDirectory = port_.system.SystemDirectory();
  if (device::DeviceHandle* scratch = Scratch(); scratch && !systemDirectory.empty()) {
    std::int32_t disk = -1;
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(systemDirectory[0])));
    if (scratch->GetVolumeDiskNumber(letter, disk)) systemDisk_ = disk;
  }
}

// A disk with a lettered volume is listed through its volume.
void DeviceInventory::ListLetteredDisks(device::ProbeOptions options, std::uint32_t probeTimeoutSeconds,
                                        Listed& listed) {
  const std::uint32_t drives = port_.system.LogicalDrives();
  // Bits 0 and 1 (A and B) are skipped and the loop ends once no higher letter is set; a mask of
  // 0b1100 probes c and d.
  for (int bit = 2; bit < 26 && (drives >> bit) != 0; ++bit) {
    device::DeviceHandle* scratch = Scratch();
    if (!scratch) break;
    if (!((drives >> bit) & 1)) continue;
    const char letter = static_cast<char>('a' + bit);
    std::int32_t letterDisk = -1;
    platform::Discard(scratch->GetVolumeDiskNumber(letter, letterDisk),
                      "an unknown disk reads -1, never the system disk");
    scratch->SetTimeout(probeTimeoutSeconds);
    scratch->SetSystemDisk(letterDisk >= 0 && letterDisk == systemDisk_);
    std::int32_t disk = -1;
    if (scratch->ProbeVolume(letter, options, disk)) {
      if (disk >= 0 && disk < kDisks && listed[static_cast<std::size_t>(disk)]) {
        // A disk already listed through another letter is not kept twice: the handle is reset and
        // reused for the next letter.
        scratch->Reset();
      } else {
        // A volume whose disk number is out of range is still kept, but gets no location and is
        // not marked listed.
        if (disk >= 0 && disk < kDisks) {
          Bind(*scratch, disk);
          listed[static_cast<std::size_t>(disk)] = true;
        }
        ++count_;
      }
    }
    scratch->SetTimeout(0);
  }
}

// The physical drives, until every disk the system listed is handled.
void DeviceInventory::ListPhysicalDrives(device::ProbeOptions options, std::uint32_t probeTimeoutSeconds,
                                         int physicalDisks, Listed& listed) {
  int handled = 0;
  // handled counts disks listed either way and stops the walk at the count ReadDiskLocations
  // found; with disks 0 and 5 listed, drives 1 to 4 are probed and their failures do not count.
  for (int disk = 0; disk < kPhysicalDrivesProbed && handled < physicalDisks; ++disk) {
    if (listed[static_cast<std::size_t>(disk)]) {
      ++handled;
      continue;
    }
    device::DeviceHandle* scratch = Scratch();
    if (!scratch) break;
    scratch->SetTimeout(probeTimeoutSeconds);
    scratch->SetSystemDisk(disk == systemDisk_);
    if (scratch->ProbePhysicalDrive(disk, options)) {
      Bind(*scratch, disk);
      listed[static_cast<std::size_t>(disk)] = true;
      ++count_;
      ++handled;
    }
    scratch->SetTimeout(0);
  }
}

// NVMe drives the system shows only as a SCSI port.
void DeviceInventory::ListScsiPorts(device::ProbeOptions options, std::uint32_t probeTimeoutSeconds) {
  for (int scsiPort = 0; scsiPort < kScsiPortsProbed; ++scsiPort) {
    // A port already held by a kept handle, read from bits 16 to 23 of its address key, is not
    // probed again.
    const bool taken = std::any_of(handles_.begin(), handles_.begin() + count_, [&](const auto& h) {
      return static_cast<int>((h->GetAddressKey() >> 16) & 0xFF) == scsiPort;
    });
    if (taken) continue;
    device::DeviceHandle* scratch = Scratch();
    if (!scratch) break;
    scratch->SetTimeout(probeTimeoutSeconds);
    if (scratch->ProbeScsiPort(scsiPort, options)) {
      scratch->SetAddressIfUnset(scsiPort, count_, 0);
      ++count_;
    }
    scratch->SetTimeout(0);
  }
}

}  // namespace vk::station
