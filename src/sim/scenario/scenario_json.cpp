// Turning a scenario's JSON text into a validated Scenario, refusing anything
// that is not exactly what docs/scenario-files.md describes.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "json_shape.h"
#include "platform/storage_records.h"
#include "scenario_json_parts.h"

namespace vk::sim {

namespace {

using json_reader::Index;
using json_reader::Join;
using namespace scenario_json;

// Limits on a scenario's size: the description's length, the number of disks, and the number of
// faults on one disk.
constexpr std::size_t kMaxTextLength = 4096;
constexpr std::size_t kMaxDisks = 256;
constexpr std::size_t kMaxFaults = 64;
// Keeps capacity times block length within 64 bits.
constexpr std::uint64_t kMaxCapacityBlocks = (1ull << 48) - 1;

// Resolves the required bus key. A known name maps to its platform constant. A string starting
// with "0x" is handed to UIntValue like any non-string value and must give 0..255. Any other
// string fails and the message lists the names. For example, "sata" gives platform::bus::kSata and
// 3 gives 3.
bool ReadBus(Reader& r, const Json& disk, const std::string& path, std::uint32_t& bus) {
  const auto it = disk.find("bus");
  const std::string p = Join(path, "bus");
  if (it == disk.end()) return r.Fail(p, "missing");
  if (it->is_string()) {
    const std::string name = it->get<std::string>();
    static constexpr struct {
      std::string_view name;
      std::uint32_t value;
    } kBuses[] = {{"nvme", platform::bus::kNvme}, {"usb", platform::bus::kUsb}, {"sata", platform::bus::kSata},
                  {"scsi", platform::bus::kScsi}, {"ata", platform::bus::kAta}};
    for (const auto& b : kBuses) {
      if (b.name == name) {
        bus = b.value;
        return true;
      }
    }
    // rfind at position 0 tests for a "0x" prefix only, so "x0x1" is still refused here.
    if (name.rfind("0x", 0) != 0) return r.Fail(p, "unknown bus \"" + name + "\" (nvme, usb, sata, scsi, ata or a number)");
  }
  std::uint64_t v = 0;
  if (!r.UIntValue(*it, p, 0, 255, v)) return false;
  bus = static_cast<std::uint32_t>(v);
  return true;
}

// Reads a disk's SCSI address. port is required in 0..254, while target and lun are optional in
// 0..255 and default to 0.
bool ReadScsi(Reader& r, const Json& v, const std::string& path, ScsiLocation& scsi) {
  if (!r.IsObject(v, path) || !r.OnlyKeys(v, path, {"port", "target", "lun"})) return false;
  std::optional<std::uint64_t> port, target, lun;
  if (!r.UInt(v, path, "port", 0, 254, port, Need::kRequired) || !r.UInt(v, path, "target", 0, 255, target) ||
      !r.UInt(v, path, "lun", 0, 255, lun)) {
    return false;
  }
  // port was read with Need::kRequired, so it is dereferenced directly; the other two fall back to
  // 0.
  scsi = {static_cast<int>(*port), static_cast<int>(target.value_or(0)), static_cast<int>(lun.value_or(0))};
  return true;
}

bool ReadInquiry(Reader& r, const Json& v, const std::string& path, InquiryData& q) {
  if (!r.IsObject(v, path) || !r.OnlyKeys(v, path, {"vendor", "product", "revision", "peripheral_type", "removable"})) {
    return false;
  }
  std::optional<std::string> vendor, product, revision;
  std::optional<std::uint64_t> type;
  std::optional<bool> removable;
  if (!r.Text(v, path, "vendor", 8, vendor, Need::kOptional, Letters::kAscii) ||
      !r.Text(v, path, "product", 16, product, Need::kOptional, Letters::kAscii) ||
      !r.Text(v, path, "revision", 4, revision, Need::kOptional, Letters::kAscii) ||
      !r.UInt(v, path, "peripheral_type", 0, 31, type) || !r.Bool(v, path, "removable", removable)) {
    return false;
  }
  if (vendor) q.vendor = *vendor;
  if (product) q.product = *product;
  if (revision) q.revision = *revision;
  if (type) q.peripheralType = static_cast<int>(*type);
  if (removable) q.removable = *removable;
  return true;
}

// Appends each entry as a single capital letter, with at most 26 entries. Repeats within one disk
// or across disks are caught later by CheckStation, not here.
bool ReadLetters(Reader& r, const Json& v, const std::string& path, std::vector<char>& letters) {
  if (!r.IsArray(v, path, 26)) return false;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const Json& l = v[i];
    const std::string lp = Index(path, i);
    if (!l.is_string()) return r.Fail(lp, "must be a string");
    const std::string text = l.get<std::string>();
    if (text.size() != 1 || text[0] < 'A' || text[0] > 'Z') return r.Fail(lp, "must be one letter A..Z");
    letters.push_back(text[0]);
  }
  return true;
}

// v & (v - 1) clears the lowest set bit, so the result is zero only when one bit was set. For
// example, 4096 & 4095 is 0, while 520 & 519 is not. Zero is excluded explicitly.
bool IsPowerOfTwo(std::uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

// The drive (nvme) and the USB bridge in front of it (bridge): an NVMe bus
// needs a drive; a tunnel bridge has one unless its slot is empty; no other
// disk has one.
bool ReadDriveParts(Reader& r, const Json& v, const std::string& path, DiskConfig& d) {
  const bool nvmeBus = d.bus == platform::bus::kNvme;
  if (const auto it = v.find("bridge"); it != v.end()) {
    // A bridge is refused unless the bus is already known to be usb, which ReadBus has set by now.
    if (d.bus != platform::bus::kUsb) return r.Fail(Join(path, "bridge"), "only for bus usb");
    // This relies on ReadDisk having read scsi before calling here.
    if (d.scsi) return r.Fail(Join(path, "scsi"), "a USB bridge has no SCSI address");
    BridgeInfo b;
    if (!ReadBridge(r, *it, Join(path, "bridge"), b)) return false;
    d.bridge = b;
  }
  // Only a tunnel bridge can carry a drive, and only an occupied slot must carry one.
  const bool tunnel = d.bridge && d.bridge->kind == BridgeKind::Tunnel;
  const bool occupied = tunnel && d.bridge->slotOccupied;
  const std::string np = Join(path, "nvme");
  if (const auto it = v.find("nvme"); it != v.end()) {
    // The nvme object is allowed on bus nvme or behind a tunnel bridge. ReadNvme is told which
    // case applies, so that behind a bridge it refuses the miniport keys.
    if (!nvmeBus && !tunnel) return r.Fail(np, "only for bus nvme or behind a tunnel bridge");
    if (tunnel && !occupied) return r.Fail(np, "an empty slot has no drive");
    NvmeInfo n;
    if (!ReadNvme(r, *it, np, tunnel, n)) return false;
    d.nvme = n;
  } else if (nvmeBus) {
    return r.Fail(np, "missing (bus nvme)");
  } else if (occupied) {
    return r.Fail(np, "missing (the drive in a tunnel bridge's slot)");
  }
  // An NVMe drive also needs a scsi address, so bus nvme requires both nvme and scsi.
  if (nvmeBus && !d.scsi) return r.Fail(Join(path, "scsi"), "missing (an NVMe drive sits on a SCSI port)");
  return true;
}

// The order of steps matters. The bus and scsi are read before ReadDriveParts, which checks them.
// The inquiry defaults are set before ReadInquiry, so that given keys override them. The tree keys
// come last, after the bus and letters. On any failure d is left partly filled and the caller
// discards it.
bool ReadDisk(Reader& r, const Json& v, const std::string& path, DiskConfig& d) {
  if (!r.IsObject(v, path) ||
      !r.OnlyKeys(v, path, {"number", "bus", "letters", "scsi", "capacity_blocks", "block_length", "max_transfer",
                            "alignment_mask", "lockable", "serial", "inquiry", "nvme", "bridge", "faults", "port_only", "instance_id",
                            "reported_number"})) {
    return false;
  }
  std::optional<std::uint64_t> number, capacity, blockLength, maxTransfer, alignmentMask;
  std::optional<bool> lockable;
  std::optional<std::string> serial;
  // capacity_blocks may be 0. Its cap of 2^48 - 1 times the largest block_length, 65536 = 2^16,
  // stays below 2^64.
  if (!r.UInt(v, path, "number", 0, 255, number, Need::kRequired) || !ReadBus(r, v, path, d.bus) ||
      !r.UInt(v, path, "capacity_blocks", 0, kMaxCapacityBlocks, capacity, Need::kRequired) ||
      !r.UInt(v, path, "block_length", 512, 65536, blockLength) ||
      !r.UInt(v, path, "max_transfer", 512, 16 * 1024 * 1024, maxTransfer) ||
      !r.UInt(v, path, "alignment_mask", 0, 4095, alignmentMask) || !r.Bool(v, path, "lockable", lockable) ||
      !r.Text(v, path, "serial", 20, serial, Need::kOptional, Letters::kAscii)) {
    return false;
  }
  // The range check already passed, so this step adds the power-of-two rule. For example, 4096
  // passes and 520 fails.
  if (blockLength && !IsPowerOfTwo(*blockLength)) {
    return r.Fail(Join(path, "block_length"), "must be a power of two from 512 to 65536");
  }
  d.number = static_cast<int>(*number);
  d.capacityBlocks = *capacity;
  d.blockLength = static_cast<std::uint32_t>(blockLength.value_or(512));
  // The mask plus one must be a power of two. 0 gives 1, 511 gives 512 and 4095 gives 4096, all of
  // which pass. 100 gives 101, which fails.
  if (alignmentMask && !IsPowerOfTwo(*alignmentMask + 1)) {
    return r.Fail(Join(path, "alignment_mask"), "must be one less than a power of two, at most 4095");
  }
  // When the keys are absent, the defaults are a 131072-byte transfer, no alignment and a lockable
  // disk.
  d.maxTransfer = static_cast<std::uint32_t>(maxTransfer.value_or(131072));
  d.alignmentMask = static_cast<std::uint32_t>(alignmentMask.value_or(0));
  d.lockable = lockable.value_or(true);
  if (const auto it = v.find("letters"); it != v.end() && !ReadLetters(r, *it, Join(path, "letters"), d.letters)) {
    return false;
  }
  if (const auto it = v.find("scsi"); it != v.end()) {
    ScsiLocation scsi;
    if (!ReadScsi(r, *it, Join(path, "scsi"), scsi)) return false;
    d.scsi = scsi;
  }
  if (!ReadDriveParts(r, v, path, d)) return false;
  const bool nvmeBus = d.bus == platform::bus::kNvme;
  // An NVMe drive takes its serial from the nvme object, so a top-level serial on bus nvme is
  // ambiguous and refused.
  if (nvmeBus && serial) return r.Fail(Join(path, "serial"), "an NVMe drive's serial is nvme.serial");

  // What a disk reports when the scenario leaves it out: a bridge as its
  // class does, an NVMe drive as the storage stack translates it, any other
  // as a generic disk.
  if (d.bridge) {
    d.inquiry = BridgeInquiry(d.bridge->kind);
  } else if (d.nvme) {
    // The model is cut to 16 characters and the firmware to 4, so they fit the product and
    // revision widths that ReadInquiry enforces.
    d.inquiry = {"NVMe", d.nvme->model.substr(0, 16), d.nvme->firmware.substr(0, 4), 0, false};
  } else {
    d.inquiry = {"", "DISK", "", 0, false};
  }
  if (nvmeBus) {
    // ReadDriveParts has guaranteed d.nvme on bus nvme, so it is dereferenced here.
    d.serial = d.nvme->serial;
  } else if (serial) {
    d.serial = *serial;
  } else if (d.bus == platform::bus::kUsb) {
    // A USB disk without a serial gets "VKSIMUSB" followed by its number padded to four digits.
    // Disk 7 becomes VKSIMUSB0007. Numbers are at most 255, so 24 bytes are plenty. Other buses
    // without a serial keep DiskConfig's own default.
    char text[24];
    std::snprintf(text, sizeof text, "VKSIMUSB%04d", d.number);
    d.serial = text;
  }
  if (const auto it = v.find("inquiry"); it != v.end() && !ReadInquiry(r, *it, Join(path, "inquiry"), d.inquiry)) {
    return false;
  }
  // Faults are optional, with at most kMaxFaults entries, each read by ReadFault and kept in
  // order.
  if (const auto it = v.find("faults"); it != v.end()) {
    const std::string fp = Join(path, "faults");
    if (!r.IsArray(*it, fp, kMaxFaults)) return false;
    for (std::size_t i = 0; i < it->size(); ++i) {
      Fault f;
      if (!ReadFault(r, (*it)[i], Index(fp, i), f)) return false;
      d.faults.push_back(std::move(f));
    }
  }
  return ReadDiskTreeKeys(r, v, path, d);
}

// The path must start with a capital drive letter, a colon and a backslash, as in C:\Windows.
// Lowercase letters and forward slashes are refused. Nothing after the third character is checked.
bool IsDrivePath(const std::string& p) {
  return p.size() >= 3 && p[0] >= 'A' && p[0] <= 'Z' && p[1] == ':' && p[2] == '\\';
}

// What one disk cannot know: numbers, letters and SCSI addresses are unique.
bool CheckStation(Reader& r, const Scenario& s) {
  for (std::size_t i = 0; i < s.disks.size(); ++i) {
    const DiskConfig& d = s.disks[i];
    const std::string path = Index("disks", i);
    // Each disk is compared only with the disks before it, so each pair is checked once. The error
    // points at the later disk and names the earlier one.
    for (std::size_t j = 0; j < i; ++j) {
      const DiskConfig& e = s.disks[j];
      if (e.number == d.number) {
        return r.Fail(Join(path, "number"), "disk " + std::to_string(d.number) + " is already disks[" +
                                                std::to_string(j) + "]");
      }
      for (std::size_t k = 0; k < d.letters.size(); ++k) {
        for (char l : e.letters) {
          if (l == d.letters[k]) {
            return r.Fail(Index(Join(path, "letters"), k),
                          std::string("letter ") + l + " is already disk " + std::to_string(e.number) + "'s");
          }
        }
      }
      if (d.scsi && e.scsi && *d.scsi == *e.scsi) {
        return r.Fail(Join(path, "scsi"), "SCSI address already taken by disk " + std::to_string(e.number));
      }
    }
    // Repeats within one disk's own letters are caught here, because the loop above only compares
    // different disks.
    for (std::size_t k = 0; k < d.letters.size(); ++k) {
      for (std::size_t m = 0; m < k; ++m) {
        if (d.letters[m] == d.letters[k]) return r.Fail(Index(Join(path, "letters"), k), "letter given twice");
      }
    }
  }
  return true;
}

// Disks are read and checked for clashes before usb and pcie_slots, because those look disks up by
// number. CheckTreeKeys runs last, once every disk's tree keys are read.
bool ReadScenario(Reader& r, const Json& root, Scenario& s) {
  if (!r.IsObject(root, "") ||
      !r.OnlyKeys(root, "", {"name", "description", "os_major_version", "wow64", "admin", "system_directory",
                             "tick_start", "seed", "disks", "usb", "interface_order", "pcie_slots", "unlock", "tool"})) {
    return false;
  }
  std::optional<std::string> name, description, systemDirectory;
  std::optional<std::uint64_t> osMajor, tickStart, seed;
  std::optional<bool> admin;
  if (!r.Text(root, "", "name", 64, name, Need::kRequired) ||
      !r.Text(root, "", "description", kMaxTextLength, description) ||
      !r.UInt(root, "", "os_major_version", 1, 255, osMajor) || !r.Bool(root, "", "admin", admin) ||
      !r.Text(root, "", "system_directory", 260, systemDirectory) ||
      !r.UInt(root, "", "tick_start", 0, kMaxU32, tickStart) || !r.UInt(root, "", "seed", 0, kMaxU64, seed)) {
    return false;
  }
  // Text accepts a zero-length name, so an empty name is refused separately.
  if (name->empty()) return r.Fail("name", "must not be empty");
  s.name = *name;
  s.description = description.value_or("");
  // The defaults are OS major version 10, admin, and tick 0. seed keeps its optional state, so an
  // absent seed stays unset rather than becoming 0.
  s.osMajorVersion = static_cast<std::uint32_t>(osMajor.value_or(10));
  s.admin = admin.value_or(true);
  if (systemDirectory) {
    if (!IsDrivePath(*systemDirectory)) {
      return r.Fail("system_directory", "must be a folder on a drive, like C:\\Windows\\system32");
    }
    s.systemDirectory = *systemDirectory;
  }
  s.tickStart = static_cast<std::uint32_t>(tickStart.value_or(0));
  s.seed = seed;
  // wow64 has three outcomes. Absent leaves the Scenario default, null clears it, and true or
  // false sets it.
  if (const auto it = root.find("wow64"); it != root.end()) {
    if (it->is_null()) {
      s.wow64.reset();
    } else if (it->is_boolean()) {
      s.wow64 = it->get<bool>();
    } else {
      return r.Fail("wow64", "must be true, false or null");
    }
  }
  const auto disks = root.find("disks");
  if (disks == root.end()) return r.Fail("disks", "missing");
  if (!r.IsArray(*disks, "disks", kMaxDisks)) return false;
  for (std::size_t i = 0; i < disks->size(); ++i) {
    DiskConfig d;
    if (!ReadDisk(r, (*disks)[i], Index("disks", i), d)) return false;
    s.disks.push_back(std::move(d));
  }
  if (!CheckStation(r, s)) return false;
  if (const auto it = root.find("usb"); it != root.end()) {
    UsbTree tree;
    if (!ReadUsb(r, *it, "usb", s, tree)) return false;
    s.usb = std::move(tree);
  }
  if (const auto it = root.find("interface_order"); it != root.end() &&
      !ReadInterfaceOrder(r, *it, "interface_order", s.interfaceOrder)) {
    return false;
  }
  // The || chain stops at the first reader that fails, so its error is the one reported.
  if (!ReadPcieSlots(r, root, s) || !ReadUnlock(r, root, s) || !ReadTool(r, root, s)) return false;
  return CheckTreeKeys(r, s);
}

}  // namespace

// Loading has three stages, each of which returns at its first error. json_shape::Check vets the
// raw text, nlohmann-style Json::parse builds the tree, and ReadScenario validates it.
// load.scenario is set only when all three succeed; otherwise load.error holds a message prefixed
// with sourceName.
ScenarioLoad ParseScenario(std::string_view jsonText, std::string_view sourceName) {
  ScenarioLoad load;
  load.error = json_shape::Check(jsonText, sourceName);
  if (!load.error.empty()) return load;
  Json root;
  try {
    root = Json::parse(jsonText.begin(), jsonText.end());
  } catch (const std::exception& e) {  // the check above has passed the same text; this is a last guard
    load.error = std::string(sourceName) + ":1: " + e.what();
    return load;
  }
  Reader reader(sourceName);
  Scenario scenario;
  try {
    if (!ReadScenario(reader, root, scenario)) {
      load.error = reader.Error();
      return load;
    }
  } catch (const std::exception& e) {  // every value is type-checked first; this is a last guard
    load.error = std::string(sourceName) + ": " + e.what();
    return load;
  }
  load.scenario = std::move(scenario);
  return load;
}

}  // namespace vk::sim
