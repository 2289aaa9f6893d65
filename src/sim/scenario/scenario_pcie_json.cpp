// The PCIe side of a scenario (the top-level pcie_slots object): switches and
// the NVMe drives on their ports, settings of drives on no switch, tester
// boards, and the slot driver's knobs. Also what every scenario's drives must
// agree on as PCI devices: distinct location words.
#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/storage_records.h"
#include "scenario_json_parts.h"
#include "sim/pcie_fabric.h"

namespace vk::sim::scenario_json {

namespace {

using json_reader::Index;
using json_reader::Join;

// kMaxSwitches also bounds a board's switch index to 0..2. kWidths lists the only link widths
// accepted.
constexpr std::size_t kMaxSwitches = 3;
constexpr std::size_t kMaxBoards = 16;
constexpr std::uint64_t kMaxPendingMs = 600000;
constexpr std::uint8_t kWidths[] = {1, 2, 4, 8, 12, 16, 32};

// Maps each pending request's name to its SlotRequest. Pending caps its array at this table's size
// because repeats are refused.
struct RequestName {
  std::string_view name;
  SlotRequest request;
};
constexpr RequestName kRequests[] = {
    {"rescan", SlotRequest::Rescan},          {"query", SlotRequest::Query},
    {"query_8618", SlotRequest::Query8618},   {"get_table", SlotRequest::GetTable},
    {"update", SlotRequest::Update},          {"disable_bridge", SlotRequest::DisableBridge},
    {"enable_bridge", SlotRequest::EnableBridge}, {"read_config", SlotRequest::ReadConfig},
    {"query_pci", SlotRequest::QueryPci},
};

// Formats at least four uppercase hex digits, so 0x1A becomes "0x001A". The largest 32-bit value
// needs 11 bytes, which fits in 16.
std::string Hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", v);
  return text;
}

// Returns the first disk with that number, or nullptr. CheckStation has already made numbers
// unique.
const DiskConfig* FindDisk(const Scenario& s, int number) {
  for (const DiskConfig& d : s.disks) {
    if (d.number == number) return &d;
  }
  return nullptr;
}

// A drive counts as a PCI drive only on bus nvme with its nvme object present.
bool IsPciDrive(const DiskConfig& d) { return d.bus == platform::bus::kNvme && d.nvme.has_value(); }

// One instance reads one pcie_slots object. placed_ is shared by all switch ports and direct
// entries, so a disk can sit in only one place across all of them.
class PcieReader {
 public:
  PcieReader(Reader& r, const Scenario& s) : r_(r), s_(s) {}

  bool Slots(const Json& v, const std::string& path, PcieSlots& slots);

 private:
  bool Switch(const Json& v, const std::string& path, PcieSwitch& sw);
  bool Port(const Json& v, const std::string& path, PciePort& port);
  // The device keys of a port or of a direct entry.
  bool Device(const Json& v, const std::string& path, PcieDevice& device);
  bool Link(const Json& v, const std::string& path, PcieLink& link);
  bool Board(const Json& v, const std::string& path, const PcieSlots& slots, TesterBoardConfig& board);
  bool Pending(const Json& v, const std::string& path, std::vector<SlotRequest>& pending);

  Reader& r_;
  const Scenario& s_;
  std::map<int, std::string> placed_;  // disk -> where it is
};

// Absent keys keep link's current values. speed is 1..6, and width is 1..32 limited to kWidths.
bool PcieReader::Link(const Json& v, const std::string& path, PcieLink& link) {
  if (!r_.IsObject(v, path) || !r_.OnlyKeys(v, path, {"speed", "width"})) return false;
  std::optional<std::uint64_t> speed, width;
  if (!r_.UInt(v, path, "speed", 1, 6, speed) || !r_.UInt(v, path, "width", 1, 32, width)) return false;
  // For example, 3 lies within 1..32 but is not in kWidths, so it is refused.
  if (width && std::find(std::begin(kWidths), std::end(kWidths), *width) == std::end(kWidths)) {
    return r_.Fail(Join(path, "width"), "must be 1, 2, 4, 8, 12, 16 or 32");
  }
  link.speed = static_cast<std::uint8_t>(speed.value_or(link.speed));
  link.width = static_cast<std::uint8_t>(width.value_or(link.width));
  return true;
}

// Reads the keys a switch port and a direct entry share. The caller checks which keys are allowed.
// The disk must exist, be a PCI drive, and not already be placed.
bool PcieReader::Device(const Json& v, const std::string& path, PcieDevice& device) {
  std::optional<std::uint64_t> disk, pciId;
  std::optional<std::string> list;
  if (!r_.UInt(v, path, "disk", 0, 255, disk, Need::kRequired) || !r_.UInt(v, path, "pci_id", 0, kMaxU32, pciId) ||
      !r_.Text(v, path, "capability_list", 16, list)) {
    return false;
  }
  const std::string dp = Join(path, "disk");
  const DiskConfig* d = FindDisk(s_, static_cast<int>(*disk));
  if (!d) return r_.Fail(dp, "no disk " + std::to_string(*disk));
  if (!IsPciDrive(*d)) return r_.Fail(dp, "disk " + std::to_string(d->number) + " is not an NVMe drive on bus nvme");
  // On a repeat, emplace leaves the first path in place, so the message names where the disk was
  // first put.
  const auto [where, fresh] = placed_.emplace(d->number, path);
  if (!fresh) return r_.Fail(dp, "disk " + std::to_string(d->number) + " is already at " + where->second);
  device.disk = d->number;
  if (pciId) device.pciId = static_cast<std::uint32_t>(*pciId);
  if (const auto it = v.find("link"); it != v.end() && !Link(*it, Join(path, "link"), device.link)) return false;
  // Without capability_list the device keeps its default list.
  if (list) {
    if (*list == "normal") {
      device.capabilities = CapabilityList::Normal;
    } else if (*list == "loop") {
      device.capabilities = CapabilityList::Loop;
    } else if (*list == "outside") {
      device.capabilities = CapabilityList::Outside;
    } else {
      return r_.Fail(Join(path, "capability_list"), "unknown list \"" + *list + "\" (normal, loop or outside)");
    }
  }
  return true;
}

// The port number is required in 1..12, and power defaults to on.
bool PcieReader::Port(const Json& v, const std::string& path, PciePort& port) {
  if (!r_.IsObject(v, path) ||
      !r_.OnlyKeys(v, path, {"port", "disk", "pci_id", "link", "capability_list", "power"})) {
    return false;
  }
  std::optional<std::uint64_t> number;
  std::optional<bool> power;
  if (!r_.UInt(v, path, "port", 1, 12, number, Need::kRequired) || !r_.Bool(v, path, "power", power)) return false;
  port.port = static_cast<int>(*number);
  port.power = power.value_or(true);
  return Device(v, path, port.device);
}

// identity is required and nonzero. ports may be absent, giving a switch with none. Port numbers
// may not repeat within one switch but may repeat across switches.
bool PcieReader::Switch(const Json& v, const std::string& path, PcieSwitch& sw) {
  if (!r_.IsObject(v, path) || !r_.OnlyKeys(v, path, {"identity", "ports", "port_bitmap"})) return false;
  std::optional<std::uint64_t> identity, bitmap;
  if (!r_.UInt(v, path, "identity", 1, kMaxU32, identity, Need::kRequired) ||
      !r_.UInt(v, path, "port_bitmap", 0, kMaxU32, bitmap)) {
    return false;
  }
  sw.identity = static_cast<std::uint32_t>(*identity);
  if (bitmap) sw.portBitmap = static_cast<std::uint32_t>(*bitmap);
  const auto ports = v.find("ports");
  if (ports == v.end()) return true;
  const std::string pp = Join(path, "ports");
  if (!r_.IsArray(*ports, pp, 12)) return false;
  for (std::size_t i = 0; i < ports->size(); ++i) {
    PciePort port;
    if (!Port((*ports)[i], Index(pp, i), port)) return false;
    for (const PciePort& other : sw.ports) {
      if (other.port == port.port) {
        return r_.Fail(Join(Index(pp, i), "port"), "port " + std::to_string(port.port) + " given twice");
      }
    }
    sw.ports.push_back(port);
  }
  return true;
}

// Only a USB disk with a tester bridge can be a board, and only once. The board's switch must
// already be in slots, which Slots reads before boards, so with no switches every board fails.
bool PcieReader::Board(const Json& v, const std::string& path, const PcieSlots& slots, TesterBoardConfig& board) {
  if (!r_.IsObject(v, path) || !r_.OnlyKeys(v, path, {"disk", "identity", "switch", "ports"})) return false;
  std::optional<std::uint64_t> disk, sw;
  std::optional<std::string> identity;
  if (!r_.UInt(v, path, "disk", 0, 255, disk, Need::kRequired) ||
      !r_.Text(v, path, "identity", 5, identity, Need::kRequired, Letters::kAscii) ||
      !r_.UInt(v, path, "switch", 0, kMaxSwitches - 1, sw)) {
    return false;
  }
  const std::string dp = Join(path, "disk");
  const DiskConfig* d = FindDisk(s_, static_cast<int>(*disk));
  if (!d) return r_.Fail(dp, "no disk " + std::to_string(*disk));
  if (!d->bridge || d->bridge->kind != BridgeKind::Tester) {
    return r_.Fail(dp, "disk " + std::to_string(d->number) + " is not a USB disk with a tester bridge");
  }
  for (const TesterBoardConfig& other : slots.boards) {
    if (other.disk == d->number) return r_.Fail(dp, "disk " + std::to_string(d->number) + " is already a board");
  }
  // Text caps identity at 5 characters, and this step makes the length exact.
  if (identity->size() != 5) return r_.Fail(Join(path, "identity"), "must be 5 characters");
  board.disk = d->number;
  board.identity = *identity;
  board.switchIndex = static_cast<int>(sw.value_or(0));
  // With two switches read, indices 0 and 1 pass and 2 fails here.
  if (static_cast<std::size_t>(board.switchIndex) >= slots.switches.size()) {
    return r_.Fail(Join(path, "switch"), "no switch " + std::to_string(board.switchIndex) + " (the station has " +
                                             std::to_string(slots.switches.size()) + ")");
  }
  const auto ports = v.find("ports");
  const std::string pp = Join(path, "ports");
  if (ports == v.end()) return r_.Fail(pp, "missing");
  if (!r_.IsArray(*ports, pp, 12)) return false;
  if (ports->empty()) return r_.Fail(pp, "must name at least one port");
  for (std::size_t i = 0; i < ports->size(); ++i) {
    std::uint64_t port = 0;
    if (!r_.UIntValue((*ports)[i], Index(pp, i), 1, 12, port)) return false;
    const int p = static_cast<int>(port);
    if (std::find(board.ports.begin(), board.ports.end(), p) != board.ports.end()) {
      return r_.Fail(Index(pp, i), "port " + std::to_string(p) + " given twice");
    }
    // Two boards may name the same port only when they sit on different switches.
    for (const TesterBoardConfig& other : slots.boards) {
      if (other.switchIndex == board.switchIndex &&
          std::find(other.ports.begin(), other.ports.end(), p) != other.ports.end()) {
        return r_.Fail(Index(pp, i), "port " + std::to_string(p) + " is already disk " +
                                         std::to_string(other.disk) + "'s slot");
      }
    }
    board.ports.push_back(p);
  }
  return true;
}

bool PcieReader::Pending(const Json& v, const std::string& path, std::vector<SlotRequest>& pending) {
  if (!r_.IsArray(v, path, std::size(kRequests))) return false;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const std::string ip = Index(path, i);
    if (!v[i].is_string()) return r_.Fail(ip, "must be a string");
    const std::string name = v[i].get<std::string>();
    const RequestName* found = nullptr;
    // The table has no repeated names, so taking the last match equals taking the first.
    for (const RequestName& n : kRequests) {
      if (n.name == name) found = &n;
    }
    if (!found) {
      return r_.Fail(ip, "unknown request \"" + name +
                             "\" (rescan, query, query_8618, get_table, update, disable_bridge, enable_bridge, "
                             "read_config or query_pci)");
    }
    if (std::find(pending.begin(), pending.end(), found->request) != pending.end()) {
      return r_.Fail(ip, "request given twice");
    }
    pending.push_back(found->request);
  }
  return true;
}

// Keys are read in dependency order, with switches before boards, which look switches up. direct
// cannot have more entries than there are disks, since each disk is placed at most once.
bool PcieReader::Slots(const Json& v, const std::string& path, PcieSlots& slots) {
  if (!r_.IsObject(v, path) ||
      !r_.OnlyKeys(v, path, {"switches", "direct", "boards", "query_count", "pending", "pending_ms"})) {
    return false;
  }
  std::optional<std::uint64_t> queryCount, pendingMs;
  if (!r_.UInt(v, path, "query_count", 0, kMaxU32, queryCount) ||
      !r_.UInt(v, path, "pending_ms", 0, kMaxPendingMs, pendingMs)) {
    return false;
  }
  if (queryCount) slots.queryCount = static_cast<std::uint32_t>(*queryCount);
  if (pendingMs) slots.pendingMs = static_cast<std::uint32_t>(*pendingMs);
  if (const auto it = v.find("switches"); it != v.end()) {
    const std::string sp = Join(path, "switches");
    if (!r_.IsArray(*it, sp, kMaxSwitches)) return false;
    for (std::size_t i = 0; i < it->size(); ++i) {
      PcieSwitch sw;
      if (!Switch((*it)[i], Index(sp, i), sw)) return false;
      slots.switches.push_back(std::move(sw));
    }
  }
  if (const auto it = v.find("direct"); it != v.end()) {
    const std::string dp = Join(path, "direct");
    if (!r_.IsArray(*it, dp, s_.disks.size())) return false;
    for (std::size_t i = 0; i < it->size(); ++i) {
      const std::string ip = Index(dp, i);
      PcieDevice device;
      if (!r_.IsObject((*it)[i], ip) || !r_.OnlyKeys((*it)[i], ip, {"disk", "pci_id", "link", "capability_list"}) ||
          !Device((*it)[i], ip, device)) {
        return false;
      }
      slots.direct.push_back(device);
    }
  }
  if (const auto it = v.find("boards"); it != v.end()) {
    const std::string bp = Join(path, "boards");
    if (!r_.IsArray(*it, bp, kMaxBoards)) return false;
    for (std::size_t i = 0; i < it->size(); ++i) {
      TesterBoardConfig board;
      if (!Board((*it)[i], Index(bp, i), slots, board)) return false;
      slots.boards.push_back(std::move(board));
    }
  }
  // Requests are kept in the order given, with each at most once.
  if (const auto it = v.find("pending"); it != v.end() && !Pending(*it, Join(path, "pending"), slots.pending)) {
    return false;
  }
  return true;
}

// The switch finds a drive by its location word: no two drives may share one.
bool CheckLocationWords(Reader& r, const Scenario& s) {
  std::map<std::uint32_t, int> seen;  // word -> disk
  for (std::size_t i = 0; i < s.disks.size(); ++i) {
    const DiskConfig& d = s.disks[i];
    // Disks that are not PCI drives have no location word and are skipped.
    if (!IsPciDrive(d)) continue;
    const std::uint32_t word = LocationWordOf(d);
    const auto [other, fresh] = seen.emplace(word, d.number);
    if (!fresh) {
      return r.Fail(Join(Index("disks", i), "nvme.location"),
                    "location word " + Hex(word) + " (byte 0 | byte 2 << 8) is already disk " +
                        std::to_string(other->second) + "'s");
    }
  }
  return true;
}

}  // namespace

// Location words are checked for every scenario, even one without pcie_slots. When pcie_slots is
// absent, s.pcie is left as it was.
bool ReadPcieSlots(Reader& r, const Json& root, Scenario& s) {
  if (!CheckLocationWords(r, s)) return false;
  const auto it = root.find("pcie_slots");
  if (it == root.end()) return true;
  PcieReader reader(r, s);
  return reader.Slots(*it, "pcie_slots", s.pcie);
}

}  // namespace vk::sim::scenario_json
