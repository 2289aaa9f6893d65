#pragma once
// The station a simulated machine stands for: its operating system facts and
// its disks. Scenarios are read from strict JSON files (docs/scenario-files.md)
// or taken from the built-in ones by name.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/fault.h"

namespace vk::sim {

struct ScsiLocation {
  int port = 0;
  int target = 0;
  int lun = 0;
  bool operator==(const ScsiLocation&) const = default;
};

// Standard INQUIRY data; also the storage descriptor's strings.
struct InquiryData {
  std::string vendor;    // up to 8
  std::string product;   // up to 16
  std::string revision;  // up to 4
  int peripheralType = 0;
  bool removable = false;
  bool operator==(const InquiryData&) const = default;
};

enum class NvmeDriver { Maker, Inbox };

struct NvmeInfo {
  NvmeDriver driver = NvmeDriver::Maker;
  std::string serial;    // up to 20
  std::string model;     // up to 40
  std::string firmware;  // up to 8
  std::uint16_t vendorId = 0;
  std::uint16_t subsystemVendorId = 0;
  bool asleep = false;   // NVMe commands fail until the driver wakes the drive
  bool operator==(const NvmeInfo&) const = default;
};

struct DiskConfig {
  int number = 0;
  std::uint32_t bus = 0;  // storage bus type (platform::bus)
  std::vector<char> letters;
  std::optional<ScsiLocation> scsi;
  std::uint64_t capacityBlocks = 0;
  std::uint32_t blockLength = 512;
  std::uint32_t maxTransfer = 131072;
  bool lockable = true;  // false: its volumes are in use and refuse a lock
  std::string serial;    // storage descriptor / USB serial (NVMe: the drive's serial)
  InquiryData inquiry;
  std::optional<NvmeInfo> nvme;
  std::vector<Fault> faults;
  bool operator==(const DiskConfig&) const = default;
};

struct Scenario {
  std::string name;
  std::string description;
  std::uint32_t osMajorVersion = 10;
  std::optional<bool> wow64 = false;  // nullopt: the system has no such query
  bool admin = true;
  std::string systemDirectory = "C:\\Windows\\system32";
  std::uint32_t tickStart = 0;
  std::vector<DiskConfig> disks;
  bool operator==(const Scenario&) const = default;
};

struct ScenarioLoad {
  std::optional<Scenario> scenario;
  std::string error;  // one line: "<file>: <key path>: <what>" or "<file>:<line>: <parse error>"
};

// A built-in name, else a file path.
ScenarioLoad LoadScenario(std::string_view fileOrBuiltinName);
ScenarioLoad ParseScenario(std::string_view jsonText, std::string_view sourceName);
std::vector<std::string> BuiltinScenarioNames();
// The JSON text of a built-in scenario; empty for an unknown name.
std::string_view BuiltinScenarioText(std::string_view name);

inline constexpr char kDefaultScenario[] = "pcie-nvme";

}  // namespace vk::sim
