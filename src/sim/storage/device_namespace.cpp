/*
 * Maps device paths to the machine's disks, volumes, SCSI ports and registered device families,
 * hands out handles and routes control requests to them. Open resolves an interface path,
 * \\.\PHYSICALDRIVEn, \\.\X: or \\.\SCSIn: to a Device record, or else asks each family in turn,
 * and stores a copy of the record in handles_ under mutex_. Control looks up the handle, peeks at
 * the opcode and timeout for the log, routes by kind and code, and then logs the result. Faults
 * armed on a disk are taken here for opens and volume requests. Handle numbers grow by 4 from
 * nextHandle_.
 */
#include "sim/device_namespace.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/control_codes.h"
#include "platform/errors.h"
#include "sim/device_identity.h"
#include "sim/sim_errors.h"
#include "sim/stack_requests.h"

namespace vk::sim {

namespace {

namespace ioctl = platform::ioctl;

std::string Upper(std::string_view text) {
  std::string s(text);
  // Each char is cast to unsigned char before toupper, because passing a negative char value is
  // undefined.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Lower(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A decimal number of at most three digits, the whole text.
std::optional<int> SmallNumber(std::string_view text) {
  // The length is checked first: "12" gives 12, while "0012" and "" give nullopt. A trailing
  // non-digit, as in "1a", fails the end check.
  if (text.empty() || text.size() > 3) return std::nullopt;
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// These are the four volume-only codes that VolumeRequest handles. Any other code gets nullopt and
// ends as invalid function.
std::optional<RequestKind> VolumeKindOf(std::uint32_t code) {
  switch (code) {
    case ioctl::kLockVolume: return RequestKind::Lock;
    case ioctl::kUnlockVolume: return RequestKind::Unlock;
    case ioctl::kDismountVolume: return RequestKind::Dismount;
    case ioctl::kIsVolumeMounted: return RequestKind::IsMounted;
    default: return std::nullopt;
  }
}

}  // namespace

// All slots share one random source seeded from the scenario. disks_ and interfacePaths_ stay
// index-aligned. A port-only drive stores an empty interface path, so no path can resolve to it.
DeviceNamespace::DeviceNamespace(const Scenario& scenario, platform::Clock& clock, RequestLog& log)
    : clock_(clock), log_(log), admin_(scenario.admin), random_(scenario.seed) {
  for (const DiskConfig& config : scenario.disks) {
    disks_.push_back(std::make_unique<DiskSlot>(config, clock, random_));
    interfacePaths_.push_back(config.portOnly ? std::string() : Lower(IdentityOf(config).interfacePath));
    for (char letter : config.letters) volumes_.Add(letter, disks_.back().get());
  }
}

void DeviceNamespace::SetInterfacePath(int diskNumber, std::string_view path) {
  for (std::size_t i = 0; i < disks_.size(); ++i) {
    // Replaces the path of every non-port-only slot with this number. An unknown number changes
    // nothing.
    if (disks_[i]->Config().number == diskNumber && !disks_[i]->Config().portOnly) interfacePaths_[i] = Lower(path);
  }
}

DiskSlot* DeviceNamespace::Disk(int number) {
  // Matches the configured number, not the index. If numbers repeat, the first slot wins.
  for (auto& d : disks_) {
    if (d->Config().number == number) return d.get();
  }
  return nullptr;
}

const DiskSlot* DeviceNamespace::Disk(int number) const {
  for (const auto& d : disks_) {
    if (d->Config().number == number) return d.get();
  }
  return nullptr;
}

std::optional<DeviceNamespace::Device> DeviceNamespace::Resolve(std::string_view path) const {
  const std::string p = Upper(path);
  static constexpr std::string_view kPrefix = "\\\\.\\";
  if (p.rfind(kPrefix, 0) != 0) {
    const std::string lower = Lower(path);
    for (std::size_t i = 0; i < disks_.size(); ++i) {
      if (!interfacePaths_[i].empty() && interfacePaths_[i] == lower) {
        return Device{Kind::Disk, disks_[i].get(), 0, -1, "PHYSICALDRIVE" + std::to_string(disks_[i]->Config().number)};
      }
    }
    return std::nullopt;
  }
  const std::string_view rest = std::string_view(p).substr(kPrefix.size());
  if (rest.rfind("PHYSICALDRIVE", 0) == 0) {
    // "\\.\physicaldrive2" is upper-cased, so rest is "PHYSICALDRIVE2" and substr(13) is "2".
    const auto n = SmallNumber(rest.substr(13));
    if (!n) return std::nullopt;
    for (const auto& d : disks_) {
      // A port-only drive has no disk device, only its SCSI port.
      if (d->Config().number == *n && !d->Config().portOnly) {
        return Device{Kind::Disk, d.get(), 0, -1, "PHYSICALDRIVE" + std::to_string(*n)};
      }
    }
    return std::nullopt;
  }
  // A volume is exactly "X:" after upper-casing, so "\\.\c:" resolves to letter 'C'. A letter that
  // no disk has gives nullopt.
  if (rest.size() == 2 && rest[1] == ':' && rest[0] >= 'A' && rest[0] <= 'Z') {
    DiskSlot* disk = volumes_.DiskOf(rest[0]);
    if (!disk) return std::nullopt;
    return Device{Kind::Volume, disk, rest[0], -1, std::string(rest)};
  }
  if (rest.rfind("SCSI", 0) == 0 && rest.size() > 5 && rest.back() == ':') {
    // For "SCSI3:", substr(4, size - 5) is "3". The size > 5 test makes sure at least one digit is
    // present.
    const auto port = SmallNumber(rest.substr(4, rest.size() - 5));
    if (!port) return std::nullopt;
    // The port's miniport reaches its NVMe drive: the one at target 0, LUN 0,
    // else the first. A port of plain disks still opens.
    DiskSlot* first = nullptr;
    DiskSlot* drive = nullptr;
    // Take a port with disks at target 0 LUN 1 and then target 0 LUN 0, both answering miniport.
    // drive is first the LUN 1 disk, then becomes the LUN 0 disk and the loop stops. If no disk
    // answers, the port opens on the first disk, and Route refuses its requests.
    for (const auto& d : disks_) {
      const auto& scsi = d->Config().scsi;
      if (!scsi || scsi->port != *port) continue;
      if (!first) first = d.get();
      if (!d->model->AnswersMiniport()) continue;
      const bool atZero = scsi->target == 0 && scsi->lun == 0;
      if (!drive || atZero) drive = d.get();
      if (atZero) break;
    }
    if (!first) return std::nullopt;
    return Device{Kind::Port, drive ? drive : first, 0, *port, "SCSI" + std::to_string(*port) + ":"};
  }
  return std::nullopt;
}

platform::OpenResult DeviceNamespace::Open(std::string_view path, std::uint32_t, std::uint32_t, std::uint32_t) {
  const auto device = Resolve(path);
  if (!device) return OpenFamilyDevice(path);
  DiskSlot& disk = *device->disk;
  // A port handle opens even when its disk is gone. Disk and volume opens fail as file not found.
  if (device->kind != Kind::Port && disk.gone) return {platform::kInvalidHandle, platform::err::kFileNotFound};
  // The admin check comes after the lookup, so a missing device still reports not found.
  if (!admin_) return {platform::kInvalidHandle, platform::err::kAccessDenied};
  // An open fault is used up here even if a later check fails. Gone marks the disk removed for all
  // later opens and requests.
  if (auto fault = disk.faults.Take(RequestKind::Open, -1)) {
    if (fault->effect == FaultEffect::Gone) {
      disk.gone = true;
      return {platform::kInvalidHandle, platform::err::kFileNotFound};
    }
    // Other effects go through FailByFault with no timeout, so a Timeout fault sleeps the fault's
    // own delay before the open fails.
    return {platform::kInvalidHandle, FailByFault(*fault, 0, disk, clock_).error};
  }
  // No handle exists yet, so the opener is passed as kInvalidHandle.
  if (device->kind == Kind::Volume && volumes_.LockedByOther(device->letter, platform::kInvalidHandle)) {
    return {platform::kInvalidHandle, platform::err::kAccessDenied};
  }
  // Only the handle number and the map are guarded by mutex_. The fault and lock checks above run
  // without it.
  std::lock_guard lock(mutex_);
  const platform::OsHandle handle = nextHandle_;
  nextHandle_ += 4;
  handles_.emplace(handle, *device);
  return {handle, 0};
}

platform::OpenResult DeviceNamespace::OpenFamilyDevice(std::string_view path) {
  // Families are asked in the order they were registered. The first whose Find matches owns the
  // path, even if its Open then fails.
  for (DeviceFamily* family : families_) {
    auto found = family->Find(path);
    if (!found) continue;
    if (!admin_) return {platform::kInvalidHandle, platform::err::kAccessDenied};
    // The number is reserved before family->Open so the family can key its state by it. If Open
    // fails, the number is skipped and not reused.
    platform::OsHandle handle;
    {
      std::lock_guard lock(mutex_);
      handle = nextHandle_;
      nextHandle_ += 4;
    }
    if (const std::uint32_t error = family->Open(found->id, handle)) return {platform::kInvalidHandle, error};
    Device device{Kind::Family, nullptr, 0, -1, std::move(found->name), family, found->id};
    std::lock_guard lock(mutex_);
    handles_.emplace(handle, std::move(device));
    return {handle, 0};
  }
  return {platform::kInvalidHandle, platform::err::kFileNotFound};
}

bool DeviceNamespace::Close(platform::OsHandle handle) {
  std::optional<Device> device;
  {
    std::lock_guard lock(mutex_);
    const auto it = handles_.find(handle);
    if (it == handles_.end()) return false;
    device = std::move(it->second);
    handles_.erase(it);
  }
  // Family handles go back to their family. Disk, volume and port handles give up any volume locks
  // they hold.
  if (device->kind == Kind::Family) {
    device->family->Close(device->familyId, handle);
    return true;
  }
  volumes_.Release(handle);
  return true;
}

std::uint32_t DeviceNamespace::PendingStatus(platform::OsHandle handle) {
  std::optional<Device> device;
  {
    std::lock_guard lock(mutex_);
    const auto it = handles_.find(handle);
    if (it != handles_.end()) device = it->second;
  }
  // Only family devices have a pending status. An unknown handle or any other kind reports 0.
  if (!device || device->kind != Kind::Family) return 0;
  return device->family->PendingStatus(device->familyId, handle);
}

platform::IoResult DeviceNamespace::Control(platform::OsHandle handle, std::uint32_t code, const void* in,
                                            std::uint32_t inLength, void* out, std::uint32_t outLength) {
  // The Device is copied out under the lock, so routing runs without mutex_ and a Close on another
  // thread cannot remove it mid-request.
  std::optional<Device> device;
  {
    std::lock_guard lock(mutex_);
    const auto it = handles_.find(handle);
    if (it != handles_.end()) device = it->second;
  }
  if (!device) {
    // An unknown handle is logged with an empty name and opcode -1.
    log_.Add({"", code, -1, 0, false, platform::err::kInvalidHandle});
    return Fail(platform::err::kInvalidHandle);
  }
  const DeviceRequest request{static_cast<const std::uint8_t*>(in), inLength, static_cast<std::uint8_t*>(out),
                              outLength};
  // Opcode and timeout are read from the raw input only for the log. They keep their defaults when
  // the input is too short or the code is another one.
  const RequestFacts facts = PeekFacts(code, request);
  const platform::IoResult result = Route(handle, *device, code, request);
  log_.Add({device->name, code, facts.opcode, facts.timeoutSeconds, result.ok, result.ok ? 0 : result.error});
  return result;
}

platform::IoResult DeviceNamespace::Route(platform::OsHandle handle, const Device& device, std::uint32_t code,
                                          const DeviceRequest& request) {
  if (device.kind == Kind::Family) return device.family->Control(device.familyId, handle, code, request);
  DiskSlot& disk = *device.disk;
  if (device.kind == Kind::Port) {
    // A SCSI port takes only miniport requests, and only when an NVMe driver sits on it.
    if (code != ioctl::kScsiMiniport || !disk.model->AnswersMiniport()) return Fail(err::kInvalidFunction);
    if (disk.gone) return Fail(platform::err::kDeviceNotConnected);
    return MiniportRequest(disk, request, clock_);
  }
  // Once the disk is gone, every disk and volume request fails as not connected, volume lock
  // requests included.
  if (disk.gone) return Fail(platform::err::kDeviceNotConnected);
  const bool volume = device.kind == Kind::Volume;
  switch (code) {
    case ioctl::kStorageQueryProperty: return StorageQueryRequest(disk, request, clock_);
    case ioctl::kStorageGetDeviceNumber: return DeviceNumberRequest(disk, request, clock_, volume ? 1 : 0);
    case ioctl::kScsiGetAddress: return ScsiAddressRequest(disk, request, clock_);
    case ioctl::kScsiPassThroughDirect: return PassThroughRequest(disk, request, clock_);
    case ioctl::kVolumeGetDiskExtents:
      // Extents are answered only on a volume handle. The same code on a disk handle is invalid
      // function.
      return volume ? DiskExtentsRequest(disk, request, clock_) : Fail(err::kInvalidFunction);
    default:
      // Lock, unlock, dismount and is-mounted reach the volume table only through a volume handle.
      if (volume && VolumeKindOf(code)) return VolumeRequest(handle, device, code);
      return Fail(err::kInvalidFunction);
  }
}

platform::IoResult DeviceNamespace::VolumeRequest(platform::OsHandle handle, const Device& device,
                                                  std::uint32_t code) {
  const RequestKind kind = *VolumeKindOf(code);
  // A fault armed for this kind of volume request answers it in place of the table, with no
  // request timeout.
  if (auto fault = device.disk->faults.Take(kind, -1)) return FailByFault(*fault, 0, *device.disk, clock_);
  switch (kind) {
    case RequestKind::Lock: return volumes_.Lock(device.letter, handle);
    case RequestKind::Unlock: return volumes_.Unlock(device.letter, handle);
    case RequestKind::Dismount: return volumes_.Dismount(device.letter, handle);
    // Here default can only be IsMounted, since VolumeKindOf yields just four kinds.
    default: return volumes_.IsMounted(device.letter);
  }
}

bool DeviceNamespace::InjectFault(int diskNumber, Fault fault) {
  DiskSlot* disk = Disk(diskNumber);
  if (!disk) return false;
  // Faults queue on the disk's slot. The call fails only for an unknown disk number.
  disk->faults.Add(std::move(fault));
  return true;
}

int DeviceNamespace::OpenHandleCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(handles_.size());
}

std::uint32_t DeviceNamespace::LogicalDrives() const {
  // Bit 0 is A. Letters C and E on present disks give 0b10100 = 0x14. Letters of gone disks drop
  // out of the mask.
  std::uint32_t mask = 0;
  for (char letter : volumes_.Letters()) {
    const DiskSlot* disk = volumes_.DiskOf(letter);
    if (disk && !disk->gone) mask |= 1u << (letter - 'A');
  }
  return mask;
}

}  // namespace vk::sim
