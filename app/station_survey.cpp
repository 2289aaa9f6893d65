/*
 * Surveys the station by opening physical drives 0 to 63 one at a time and recording what each
 * reports. It first uses a scratch handle to map the system directory's letter, and each present
 * letter from C to Z, to a disk number. Each drive that opens then gets its letters, system-disk
 * flag, bus and SCSI address, trimmed INQUIRY strings and capacity. NVMe drives are also asked for
 * Identify data, which is parsed from fixed offsets. BusName turns bus codes into the short names
 * both reports print.
 */
#include "station_survey.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "device/device_handle.h"
#include "platform/bytes.h"
#include "platform/storage_records.h"

namespace vk::app {

namespace {

constexpr int kDrivesSurveyed = 64;

// Until discovery classifies targets, every drive that opens is surveyed as a
// physical drive.
class SurveyHandle : public device::DeviceHandle {
 public:
  using DeviceHandle::DeviceHandle;
  // Sets the physical-drive kind flag through the protected SetKindFlags.
  void TreatAsPhysicalDrive() { SetKindFlags(device::KIND_PHYSICAL_DRIVE); }
};

// Identify texts are space padded; the station shows them trimmed.
std::string IdentifyText(const std::array<std::uint8_t, 4096>& data, std::size_t offset, std::size_t width) {
  std::string text(reinterpret_cast<const char*>(data.data() + offset), width);
  // Cuts the field at its first NUL before trailing spaces are trimmed.
  text.resize(std::strlen(text.c_str()));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

std::string BusName(std::int32_t busType) {
  // Compared as unsigned, so any code without a case, negative ones included, prints as "bus "
  // plus its signed value, e.g. "bus -1".
  switch (static_cast<std::uint32_t>(busType)) {
    case platform::bus::kScsi: return "SCSI";
    case platform::bus::kAta: return "ATA";
    case platform::bus::kUsb: return "USB";
    case platform::bus::kRaid: return "RAID";
    case platform::bus::kSata: return "SATA";
    case platform::bus::kNvme: return "NVMe";
    default: return "bus " + std::to_string(busType);
  }
}

Survey SurveyStation(platform::Platform& port) {
  Survey survey;
  SurveyHandle scratch(port);
  const std::string systemDirectory = port.system.SystemDirectory();
  if (!systemDirectory.empty()) {
    // The first character of the system directory is taken as its drive letter, lower-cased.
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(systemDirectory[0])));
    scratch.GetVolumeDiskNumber(letter, survey.systemDisk);
  }
  std::vector<std::pair<char, int>> letters;
  const std::uint32_t mask = port.system.LogicalDrives();
  // A and B are never surveyed. Bit 0 of the mask is A, so 'D' tests bit 3.
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    std::int32_t disk = -1;
    if ((mask >> (letter - 'A')) & 1 && scratch.GetVolumeDiskNumber(letter, disk)) letters.emplace_back(letter, disk);
  }

  for (int n = 0; n < kDrivesSurveyed; ++n) {
    SurveyHandle handle(port);
    // Numbers that do not open are skipped, so the survey's drive numbers can have gaps.
    if (handle.OpenPhysicalDrive(n) == platform::kInvalidHandle) continue;
    // Address and bus are read while the drive is open; the kind and a timeout of 5 are set after
    // Close, before the remaining queries.
    handle.QueryAddressAndBus();
    handle.Close();
    handle.TreatAsPhysicalDrive();
    handle.SetTimeout(5);

    SurveyedDrive drive;
    drive.number = n;
    drive.shortName = handle.GetShortName();
    // systemDisk stays -1 when unknown and then matches no drive.
    drive.systemDisk = n == survey.systemDisk;
    for (const auto& [letter, disk] : letters)
      if (disk == n) drive.letters.push_back(letter);
    drive.busType = handle.GetBusType();
    drive.port = handle.GetPort();
    drive.target = handle.GetTarget();
    drive.lun = handle.GetLun();
    const auto inquiry = handle.InquiryStrings();
    drive.vendor = Trimmed(inquiry.vendor);
    drive.product = Trimmed(inquiry.product);
    drive.revision = Trimmed(inquiry.revision);
    // Its result is not checked; capacityBlocks starts at 0, which the table prints as "-".
    handle.ReadCapacity16(&drive.capacityBlocks, &drive.blockLength);

    if (drive.busType == static_cast<std::int32_t>(platform::bus::kNvme)) {
      std::array<std::uint8_t, 4096> identify{};
      if (handle.NvmeIdentify(identify, 0, true)) {
        drive.nvmeAnswered = true;
        // Offsets follow the NVMe Identify Controller layout: PCI vendor ID at 0, subsystem vendor
        // ID at 2, a 20-byte serial at 4, a 40-byte model at 24 and 8 bytes of firmware at 64.
        drive.vendorId = bytes::LoadLe16(identify.data());
        drive.subsystemVendorId = bytes::LoadLe16(identify.data() + 2);
        drive.serial = IdentifyText(identify, 4, 20);
        drive.model = IdentifyText(identify, 24, 40);
        drive.firmware = IdentifyText(identify, 64, 8);
      }
    }
    // A drive is kept even if its later queries fail.
    survey.drives.push_back(std::move(drive));
  }
  return survey;
}

}  // namespace vk::app
