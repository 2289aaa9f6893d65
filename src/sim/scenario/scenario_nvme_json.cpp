// The nvme object of a disk: the drive's identity and what its firmware
// starts with.
#include "scenario_json_parts.h"

namespace vk::sim::scenario_json {

namespace {

using json_reader::Index;
using json_reader::Join;

// The upper bound, 600000 ms or ten minutes, for every drive timing value.
constexpr std::uint64_t kMaxCommandMs = 600000;

// Follows the same rule as ReadBus. A known name gives its run_mode constant, a string with an
// "0x" prefix or any non-string goes to UIntValue for 0..255, and any other string fails.
bool ReadRunMode(Reader& r, const Json& v, const std::string& path, std::uint8_t& mode) {
  if (v.is_string()) {
    static constexpr struct {
      std::string_view name;
      std::uint8_t value;
    } kModes[] = {{"rom", run_mode::kRom}, {"mpisp", run_mode::kMpIsp}, {"isp", run_mode::kIsp}, {"rdt", run_mode::kRdt}};
    const std::string name = v.get<std::string>();
    for (const auto& m : kModes) {
      if (m.name == name) {
        mode = m.value;
        return true;
      }
    }
    if (name.rfind("0x", 0) != 0) return r.Fail(path, "must be rom, mpisp, isp, rdt or an integer 0..255");
  }
  std::uint64_t value = 0;
  if (!r.UIntValue(v, path, 0, 255, value)) return false;
  mode = static_cast<std::uint8_t>(value);
  return true;
}

// Four bytes, or a 32-bit number whose low byte is byte 0.
bool ReadLocation(Reader& r, const Json& v, const std::string& path, std::array<std::uint8_t, 4>& location) {
  if (v.is_array()) {
    if (v.size() != 4) return r.Fail(path, "must be 4 bytes or a 32-bit number");
    for (std::size_t i = 0; i < 4; ++i) {
      std::uint64_t b = 0;
      if (!r.UIntValue(v[i], Index(path, i), 0, 255, b)) return false;
      location[i] = static_cast<std::uint8_t>(b);
    }
    return true;
  }
  std::uint64_t value = 0;
  if (!r.UIntValue(v, path, 0, kMaxU32, value)) return false;
  // Byte i takes bits 8i..8i+7. For example, 0x04030201 gives {0x01, 0x02, 0x03, 0x04}.
  for (std::size_t i = 0; i < 4; ++i) location[i] = static_cast<std::uint8_t>(value >> (8 * i));
  return true;
}

// Only the keys present overwrite t, so the others keep DriveTiming's defaults.
bool ReadTiming(Reader& r, const Json& v, const std::string& path, DriveTiming& t) {
  if (!r.IsObject(v, path) || !r.OnlyKeys(v, path, {"command_ms", "format_ms", "ls_info_ms", "unlock_ms"})) {
    return false;
  }
  std::optional<std::uint64_t> command, format, lsInfo, unlock;
  if (!r.UInt(v, path, "command_ms", 0, kMaxCommandMs, command) ||
      !r.UInt(v, path, "format_ms", 0, kMaxCommandMs, format) ||
      !r.UInt(v, path, "ls_info_ms", 0, kMaxCommandMs, lsInfo) ||
      !r.UInt(v, path, "unlock_ms", 0, kMaxCommandMs, unlock)) {
    return false;
  }
  if (command) t.commandMs = static_cast<std::uint32_t>(*command);
  if (format) t.formatMs = static_cast<std::uint32_t>(*format);
  if (lsInfo) t.lsInfoMs = static_cast<std::uint32_t>(*lsInfo);
  if (unlock) t.unlockMs = static_cast<std::uint32_t>(*unlock);
  return true;
}

// The keys that belong to the miniport driver, not to the drive.
bool RefuseDriverKeys(Reader& r, const Json& v, const std::string& path) {
  // Presence alone is refused, whatever the value, including null.
  for (const char* key : {"driver", "asleep", "wake_up", "location"}) {
    if (v.contains(key)) return r.Fail(Join(path, key), "only for bus nvme (a drive behind a bridge has no miniport)");
  }
  return true;
}

}  // namespace

// Behind a bridge the miniport keys are refused before any value is read. run_mode, location and
// timing are written into n as they are read, so the caller keeps n only on success.
bool ReadNvme(Reader& r, const Json& v, const std::string& path, bool behindBridge, NvmeInfo& n) {
  if (!r.IsObject(v, path) ||
      !r.OnlyKeys(v, path,
                  {"driver", "serial", "model", "firmware", "vendor_id", "subsystem_vendor_id", "asleep", "device_id",
                   "subsystem_id", "run_mode", "controller_model", "power_cycles", "power_on_hours",
                   "unsafe_shutdowns", "locked", "wake_up", "location", "timing"})) {
    return false;
  }
  if (behindBridge && !RefuseDriverKeys(r, v, path)) return false;
  std::optional<std::string> driver, serial, model, firmware, controllerModel, wakeUp;
  std::optional<std::uint64_t> vendor, subsystem, device, subsystemId, cycles, hours, shutdowns;
  std::optional<bool> asleep, locked;
  if (!r.Text(v, path, "driver", 16, driver) ||
      !r.Text(v, path, "serial", 20, serial, Need::kRequired, Letters::kAscii) ||
      !r.Text(v, path, "model", 40, model, Need::kRequired, Letters::kAscii) ||
      !r.Text(v, path, "firmware", 8, firmware, Need::kRequired, Letters::kAscii) ||
      !r.UInt(v, path, "vendor_id", 0, 0xFFFF, vendor, Need::kRequired) ||
      !r.UInt(v, path, "subsystem_vendor_id", 0, 0xFFFF, subsystem) || !r.Bool(v, path, "asleep", asleep) ||
      !r.UInt(v, path, "device_id", 0, 0xFFFF, device) || !r.UInt(v, path, "subsystem_id", 0, 0xFFFF, subsystemId) ||
      !r.Text(v, path, "controller_model", 6, controllerModel, Need::kOptional, Letters::kAscii) ||
      !r.UInt(v, path, "power_cycles", 0, kMaxU64, cycles) || !r.UInt(v, path, "power_on_hours", 0, kMaxU64, hours) ||
      !r.UInt(v, path, "unsafe_shutdowns", 0, kMaxU64, shutdowns) || !r.Bool(v, path, "locked", locked) ||
      !r.Text(v, path, "wake_up", 16, wakeUp)) {
    return false;
  }
  if (driver && *driver != "maker" && *driver != "inbox") {
    return r.Fail(Join(path, "driver"), "must be \"maker\" or \"inbox\"");
  }
  // Text caps controller_model at 6 characters, and this step makes the length exact.
  if (controllerModel && controllerModel->size() != 6) {
    return r.Fail(Join(path, "controller_model"), "must be exactly 6 characters");
  }
  if (wakeUp && *wakeUp != "accept" && *wakeUp != "refuse") {
    return r.Fail(Join(path, "wake_up"), "must be \"accept\" or \"refuse\"");
  }
  if (const auto it = v.find("run_mode"); it != v.end() && !ReadRunMode(r, *it, Join(path, "run_mode"), n.runMode)) {
    return false;
  }
  if (const auto it = v.find("location"); it != v.end()) {
    std::array<std::uint8_t, 4> location{};
    if (!ReadLocation(r, *it, Join(path, "location"), location)) return false;
    n.location = location;
  }
  if (const auto it = v.find("timing"); it != v.end() && !ReadTiming(r, *it, Join(path, "timing"), n.timing)) {
    return false;
  }
  // An absent driver means maker.
  n.driver = driver.value_or("maker") == "inbox" ? NvmeDriver::Inbox : NvmeDriver::Maker;
  n.serial = *serial;
  n.model = *model;
  n.firmware = *firmware;
  n.vendorId = static_cast<std::uint16_t>(*vendor);
  // subsystem_vendor_id defaults to vendor_id.
  n.subsystemVendorId = static_cast<std::uint16_t>(subsystem.value_or(*vendor));
  n.asleep = asleep.value_or(false);
  if (device) n.deviceId = static_cast<std::uint16_t>(*device);
  // This runs after deviceId is set, so an absent subsystem_id copies either the given device_id
  // or NvmeInfo's default.
  n.subsystemId = static_cast<std::uint16_t>(subsystemId.value_or(n.deviceId));
  if (controllerModel) n.controllerModel = *controllerModel;
  if (cycles) n.smart.powerCycles = *cycles;
  if (hours) n.smart.powerOnHours = *hours;
  if (shutdowns) n.smart.unsafeShutdowns = *shutdowns;
  // Drives start locked and accept wake-up unless told otherwise.
  n.locked = locked.value_or(true);
  n.wakeUpAccepted = wakeUp.value_or("accept") == "accept";
  return true;
}

}  // namespace vk::sim::scenario_json
