#pragma once
// What the station finds: every physical drive that opens, with its bus,
// SCSI address, INQUIRY strings, capacity and, for NVMe drives, the identity
// their controller reports. This is the main job until the production run
// replaces it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vk::app {

struct SurveyedDrive {
  int number = 0;
  std::string shortName;
  std::vector<char> letters;
  bool systemDisk = false;
  std::int32_t busType = 0;
  std::int32_t port = 255, target = 0, lun = 0;
  std::string vendor, product, revision;
  std::uint64_t capacityBlocks = 0;
  std::uint32_t blockLength = 0;
  bool nvmeAnswered = false;  // the NVMe controller answered Identify
  std::string serial, model, firmware;
  std::uint16_t vendorId = 0, subsystemVendorId = 0;
};

struct Survey {
  std::vector<SurveyedDrive> drives;
  int systemDisk = -1;
};

Survey SurveyStation(platform::Platform& port);

std::string BusName(std::int32_t busType);

}  // namespace vk::app
