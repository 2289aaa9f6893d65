#pragma once
// The station a simulated machine stands for: its operating system facts and
// its disks. Scenarios are read from strict JSON files (docs/scenario-files.md)
// or taken from the built-in ones by name.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/nvme_command_set.h"
#include "sim/fault.h"
#include "sim/pcie_slots.h"
#include "sim/usb_tree.h"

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

// Firmware run modes (flash ID page byte 4).
namespace run_mode = platform::nvme::run_mode;

// How long the drive takes for its commands, in station milliseconds.
struct DriveTiming {
  std::uint32_t commandMs = 2;    // every command not named below
  std::uint32_t formatMs = 2000;  // Format NVM
  std::uint32_t lsInfoMs = 50;    // LS info change
  std::uint32_t unlockMs = 20;    // signed data (the signature check)
  bool operator==(const DriveTiming&) const = default;
};

// The drive's SMART counters at power-on.
struct SmartCounters {
  std::uint64_t powerCycles = 17;
  std::uint64_t powerOnHours = 1024;
  std::uint64_t unsafeShutdowns = 3;
  std::uint64_t dataUnitsRead = 52000;
  std::uint64_t dataUnitsWritten = 41000;
  bool operator==(const SmartCounters&) const = default;
};

struct NvmeInfo {
  NvmeDriver driver = NvmeDriver::Maker;
  std::string serial;    // up to 20
  std::string model;     // up to 40
  std::string firmware;  // up to 8
  std::uint16_t vendorId = 0;
  std::uint16_t subsystemVendorId = 0;
  bool asleep = false;   // NVMe commands fail until the driver wakes the drive
  // What the firmware starts with.
  std::uint16_t deviceId = 0x4810;
  std::uint16_t subsystemId = 0x4810;
  std::uint8_t runMode = run_mode::kIsp;
  std::string controllerModel = "VK4810";  // exactly 6 characters
  SmartCounters smart;
  bool locked = true;
  bool wakeUpAccepted = true;  // the maker driver's wake-up request
  // PCI location bytes of the driver's register read; none: derived from the disk number.
  std::optional<std::array<std::uint8_t, 4>> location;
  DriveTiming timing;
  bool operator==(const NvmeInfo&) const = default;
};

// The INQUIRY classes of USB bridges; only a tunnel bridge carries the tunnel.
enum class BridgeKind { Tunnel, Tester, PowerBoard, BridgeChip, Asmedia, OtherMaker, Plain };

// A USB-to-NVMe bridge board in front of a USB disk.
struct BridgeInfo {
  BridgeKind kind = BridgeKind::Tunnel;
  bool vendorRead = true;     // false: cannot carry the vendor read opcode 0xC2
  bool power = true;          // slot power at start
  bool slotOccupied = true;   // GPIO status bit 1
  std::uint8_t bridgeId = 0;  // byte 4 of the bridge query reply
  std::uint8_t boardPort = 0;  // byte 4 of the port identity reply
  std::optional<std::uint32_t> portId;  // none: the disk number
  std::string locationText;   // up to 30
  bool operator==(const BridgeInfo&) const = default;
};

struct DiskConfig {
  int number = 0;
  std::uint32_t bus = 0;  // storage bus type (platform::bus)
  std::vector<char> letters;
  std::optional<ScsiLocation> scsi;
  std::uint64_t capacityBlocks = 0;
  std::uint32_t blockLength = 512;
  std::uint32_t maxTransfer = 131072;
  std::uint32_t alignmentMask = 0;  // the adapter refuses a data buffer at an address with any of these bits
  bool lockable = true;  // false: its volumes are in use and refuse a lock
  std::string serial;    // storage descriptor / USB serial (NVMe: the drive's serial)
  InquiryData inquiry;
  std::optional<NvmeInfo> nvme;  // bus nvme, or the drive behind a tunnel bridge
  std::optional<BridgeInfo> bridge;  // bus usb only
  std::vector<Fault> faults;
  // The device tree's view of the disk.
  bool portOnly = false;  // NVMe: reachable only through its SCSI port, no disk device
  std::optional<std::string> instanceId;         // replaces the generated instance ID
  std::optional<std::uint32_t> reportedNumber;   // the device number request's answer instead of `number`
  bool operator==(const DiskConfig&) const = default;
};

// The key the drives check unlock signatures with: the PEM text itself, or
// the path of a PEM file relative to the program folder.
struct UnlockKey {
  std::string publicKey;
  bool operator==(const UnlockKey&) const = default;
};

// The device-configuration tool the station runs (sim/dev_cfg_tool.h).
struct ToolSettings {
  std::uint32_t runMs = 1500;  // station milliseconds each run takes
  bool removeFails = false;    // the NVMe controllers refuse to leave their driver
  bool operator==(const ToolSettings&) const = default;
};

struct Scenario {
  std::string name;
  std::string description;
  std::uint32_t osMajorVersion = 10;
  std::optional<bool> wow64 = false;  // nullopt: the system has no such query
  bool admin = true;
  std::string systemDirectory = "C:\\Windows\\system32";
  std::uint32_t tickStart = 0;
  std::optional<std::uint64_t> seed;  // the drives' random source; none: seeded by the host
  std::vector<DiskConfig> disks;
  std::optional<UsbTree> usb;        // none: every USB disk on a root hub port of its own
  std::vector<int> interfaceOrder;   // disks listed first in the disk interface list; the rest by number
  PcieSlots pcie;                    // switches, their drives and tester boards; none: no switch
  std::optional<UnlockKey> unlock;   // none: the drives check the signed data's structure only
  ToolSettings tool;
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

inline constexpr char kDefaultScenario[] = "usb-bridge";

}  // namespace vk::sim
