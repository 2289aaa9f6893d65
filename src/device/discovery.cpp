// The probes: open a candidate device and classify it into a handle's kind bits.
#include <array>
#include <cstring>

#include "device/device_handle.h"
#include "device/inquiry_class.h"
#include "device/probe_options.h"
#include "platform/bytes.h"
#include "platform/control_codes.h"
#include "platform/discard.h"
#include "platform/storage_records.h"

namespace vk::device {

namespace {

// Compares strlen(text) bytes at offset at with no terminator, so a longer field that starts with
// text still matches; "ASMIC" at 35 covers bytes 35..39.
bool Begins(std::span<const std::uint8_t, 56> data, std::size_t at, const char* text) {
  return std::memcmp(data.data() + at, text, std::strlen(text)) == 0;
}

// Milliseconds to wait after the wake-up control request before Identify is tried again.
constexpr std::uint32_t kWakeUpWaitMs = 1000;

}  // namespace

// The first match wins. A "KVNPCIE" vendor with product "VB517" is BridgeChip, because Tester also
// needs "TESTER" and "KVNPCIE" begins with "KVN". Offset 11 is the fourth vendor character, so a
// vendor "ABCKVN" is OtherMaker.
InquiryClass ClassifyInquiry(std::span<const std::uint8_t, 56> d) {
  if (Begins(d, 8, "KVNPCIE") && Begins(d, 16, "TESTER")) return InquiryClass::Tester;
  if (Begins(d, 8, "KVN") && Begins(d, 16, "VKPWR71")) return InquiryClass::PowerBoard;
  if (Begins(d, 8, "KVN") && Begins(d, 16, "VB517")) return InquiryClass::BridgeChip;
  if (Begins(d, 8, "KVN") && Begins(d, 35, "ASMIC")) return InquiryClass::AsMedia;
  if (Begins(d, 11, "KVN")) return InquiryClass::OtherMaker;
  return InquiryClass::None;
}

// Clears address, names, numbers, location and capacity, so a rejected probe leaves nothing of an
// earlier target. kindFlags_ and the timeout are left alone; the callers require kindFlags_ to be
// zero already.
void DeviceHandle::StartProbe() {
  RawClose();
  port_ = kNoScsiPort;
  target_ = 0;
  lun_ = 0;
  blockFactor_ = 1;
  locationRecord_ = {};
  path_.fill('\0');
  shortName_.fill('\0');
  deviceNumber_ = 0;
  busType_ = 0;
  capacity_ = 0;
}

// The port handle is stored in osHandle_, so SubmitNvmeCommand finds it open and does not open
// another. The wake-up request is sent and Identify retried at most once, and the handle is closed
// on every path.
bool DeviceHandle::MiniportAnswers(bool wakeDriver) {
  osHandle_ = OpenScsiPort(port_);
  if (!IsOpen()) return false;
  std::array<std::uint8_t, platform::nvme::kIdentifySize> identify{};
  bool answered = NvmeIdentify(identify, platform::nvme::Cns::kController);
  if (!answered && wakeDriver && SendDriverControl(kDriverWakeUp)) {
    port_io_.clock.Sleep(kWakeUpWaitMs);
    answered = NvmeIdentify(identify, platform::nvme::Cns::kController);
  }
  RawClose();
  return answered;
}

// KIND_INQUIRY survives only when a tester board or a working tunnel was found. The tunnel is
// tried only for devices that ClassifyInquiry places in no known class, and its flag is dropped
// again when the GPIO bridge query fails.
void DeviceHandle::ClassifyUsb(ProbeOptions options, bool physicalDrive) {
  std::array<std::uint8_t, 56> inquiry{};
  if (!Inquiry(inquiry)) return;
  kindFlags_ |= KIND_INQUIRY;
  const InquiryClass kind = ClassifyInquiry(inquiry);
  if (physicalDrive && (options & kProbeTesterBoard) && kind == InquiryClass::Tester) kindFlags_ |= KIND_TESTER_BOARD;
  if ((options & kProbeUsbBridge) && kind == InquiryClass::None) {
    std::uint64_t blocks = 0;
    std::uint32_t blockLength = 0;
    // Reading the capacity and the first block wakes the bridge before the
    // tunnel is tried; what they return does not matter.
    platform::Discard(ReadCapacity16(&blocks, &blockLength), "only wakes the bridge");
    alignas(4096) std::array<std::uint8_t, 4096> block{};
    platform::Discard(Read10(0, 1, block), "only wakes the bridge");
    kindFlags_ |= KIND_USB_TUNNEL;
    std::int32_t value = 0;
    if (!GpioReadByte(tunnel_block::kGpioBridgeQuery, value)) kindFlags_ &= ~KIND_USB_TUNNEL;
  }
  if (!(kindFlags_ & (KIND_TESTER_BOARD | KIND_USB_TUNNEL))) kindFlags_ &= ~KIND_INQUIRY;
}

// Drives that gain no bit beyond KIND_PHYSICAL_DRIVE are rejected: for example, a disk on a bus
// that is neither NVMe nor USB, or an NVMe disk whose miniport stays silent after the wake-up. An
// accepted drive whose capacity cannot be read keeps the zero that StartProbe set.
bool DeviceHandle::ProbePhysicalDrive(int driveNumber, ProbeOptions options) {
  const Lock lock(requestMutex_);
  if (kindFlags_ != 0) return false;
  StartProbe();
  if (OpenPhysicalDrive(driveNumber) == platform::kInvalidHandle) return false;
  QueryAddressAndBus();
  RawClose();
  if ((options & kProbePcie) && busType_ == static_cast<std::int32_t>(platform::bus::kNvme) && MiniportAnswers(true)) {
    kindFlags_ |= KIND_NVME_MINIPORT;
  }
  kindFlags_ |= KIND_PHYSICAL_DRIVE;
  deviceNumber_ = driveNumber;
  if ((options & kProbeUsbClassification) && busType_ == static_cast<std::int32_t>(platform::bus::kUsb)) {
    ClassifyUsb(options, true);
  }
  if (kindFlags_ == KIND_PHYSICAL_DRIVE) {
    kindFlags_ = 0;
    return false;
  }
  std::uint32_t blockLength = 0;
  platform::Discard(ReadCapacity16(&capacity_, &blockLength),
                    "a target whose capacity cannot be read is listed with none");
  return true;
}

// diskNumber is written before the target is judged, so it holds the first extent's disk even when
// the probe returns false. Unlike the physical-drive probe, the miniport test sends no wake-up.
bool DeviceHandle::ProbeVolume(char letter, ProbeOptions options, std::int32_t& diskNumber) {
  const Lock lock(requestMutex_);
  namespace de = platform::disk_extents;
  if (kindFlags_ != 0) return false;
  StartProbe();
  if (OpenVolume(letter) == platform::kInvalidHandle) return false;
  std::uint8_t extents[de::kSize] = {};
  const auto reply = Control(platform::ioctl::kVolumeGetDiskExtents, nullptr, 0, extents, sizeof extents);
  if (!reply.ok || reply.bytesReturned < de::kFirstDiskNumber + 4 || bytes::LoadLe32(extents + de::kCount) < 1) {
    RawClose();
    return false;
  }
  diskNumber = static_cast<std::int32_t>(bytes::LoadLe32(extents + de::kFirstDiskNumber));
  deviceNumber_ = diskNumber;
  QueryAddressAndBus();
  RawClose();
  if ((options & kProbePcie) && busType_ == static_cast<std::int32_t>(platform::bus::kNvme) &&
      MiniportAnswers(false)) {
    kindFlags_ |= KIND_NVME_MINIPORT;
  }
  kindFlags_ |= KIND_VOLUME;
  if ((options & kProbeUsbClassification) && busType_ == static_cast<std::int32_t>(platform::bus::kUsb)) {
    ClassifyUsb(options, false);
  }
  if (kindFlags_ == KIND_VOLUME) {
    kindFlags_ = 0;
    return false;
  }
  std::uint32_t blockLength = 0;
  platform::Discard(ReadCapacity16(&capacity_, &blockLength),
                    "a target whose capacity cannot be read is listed with none");
  return true;
}

// Targets a SCSI port with no disk behind a path. An answered Identify marks it NVMe miniport and
// port-only and names it, for example "SCSI 2:"; deviceNumber_ then holds the port number while
// path_ stays empty.
bool DeviceHandle::ProbeScsiPort(int portNumber, ProbeOptions options) {
  const Lock lock(requestMutex_);
  if (kindFlags_ != 0 || !(options & kProbePcie)) {
    kindFlags_ = 0;
    return false;
  }
  StartProbe();
  osHandle_ = OpenScsiPort(portNumber);
  if (!IsOpen()) return false;
  std::array<std::uint8_t, platform::nvme::kIdentifySize> identify{};
  if (NvmeIdentify(identify, platform::nvme::Cns::kController)) {
    kindFlags_ |= KIND_NVME_MINIPORT | KIND_SCSI_PORT_ONLY;
    std::snprintf(shortName_.data(), shortName_.size(), "SCSI %d:", portNumber);
  }
  RawClose();
  deviceNumber_ = portNumber;
  if (kindFlags_ & KIND_NVME_MINIPORT) return true;
  kindFlags_ = 0;
  return false;
}

}  // namespace vk::device
