// The USB tree of a scenario (the top-level usb object) and the checks that
// tie it to the disks: each device's disk is a USB disk, placed once.
#include <cctype>
#include <set>

#include "platform/storage_records.h"
#include "scenario_json_parts.h"

namespace vk::sim::scenario_json {

namespace {

using json_reader::Index;
using json_reader::Join;

// Controller indexes run from 0 to kMaxControllers-1, and usb.controllers holds at most this many
// entries.
constexpr int kMaxControllers = 10;
// Bounds a hub's port count, each connections array and each generate level. Port numbers start at
// 1.
constexpr int kMaxPorts = 255;
// Deeper than the five tiers USB allows, so a tree can go past the station's own limit.
constexpr int kMaxHubDepth = 16;
// Counted over every hub and device that one ReadUsb call reads, across all controllers. Root hubs
// are not counted, since Controller never calls Node.
constexpr std::size_t kMaxTreeNodes = 4096;
// Limit for usb.generate, counted as the sum of the levels' running products. For example, ports
// [10,10] gives 10 + 100 = 110 nodes.
constexpr std::size_t kMaxGeneratedNodes = 100000;
constexpr std::size_t kMaxGenerateLevels = 4;
// A string descriptor holds at most 126 UTF-16 characters.
constexpr std::size_t kMaxStringChars = 126;
// Length cap for location, instance_id and each hardware ID.
constexpr std::size_t kMaxIdText = 2048;
constexpr std::size_t kMaxHardwareIds = 16;

// Searches by disk number, not by position in s.disks, and returns nullptr when no disk matches.
const DiskConfig* FindDisk(const Scenario& s, int number) {
  for (const DiskConfig& d : s.disks) {
    if (d.number == number) return &d;
  }
  return nullptr;
}

// Reads the tree once the disks are read: a device names its disk, and takes
// the disk's serial as its serial string unless it gives one.
class TreeReader {
 public:
  // One instance serves a whole ReadUsb call, so the node count and the set of placed disks span
  // every controller.
  TreeReader(Reader& r, const Scenario& s) : r_(r), s_(s) {}

  bool Controller(const Json& v, const std::string& path, UsbController& c);
  bool Generate(const Json& v, const std::string& path, UsbGenerate& g);

 private:
  bool Connections(const Json& object, const std::string& path, UsbNode& hub, int depth);
  bool Node(const Json& v, const std::string& path, bool hub, UsbNode& n, int depth);
  bool Strings(const Json& v, const std::string& path, UsbNode& n);
  bool Disk(const Json& v, const std::string& path, UsbNode& n);
  bool BadInput(const Json& v, const std::string& path, UsbNode& n);
  bool Id16(const Json& v, const std::string& path, std::string_view key, std::uint16_t& out, Need need);

  Reader& r_;
  const Scenario& s_;
  // Incremented at the start of each Node call, before the node is checked, so a rejected node
  // still counts.
  std::size_t nodes_ = 0;
  // Disk numbers already tied to a device. A second device naming the same disk fails.
  std::set<int> placed_;
};

// Reads key as 0..0xFFFF. out is written only when the key is present, so an absent optional key
// keeps the field's earlier value.
bool TreeReader::Id16(const Json& v, const std::string& path, std::string_view key, std::uint16_t& out, Need need) {
  std::optional<std::uint64_t> value;
  if (!r_.UInt(v, path, key, 0, 0xFFFF, value, need)) return false;
  if (value) out = static_cast<std::uint16_t>(*value);
  return true;
}

// manufacturer and product are assigned whether given or not, so an absent key sets the field to
// nullopt. Each is ASCII and at most 126 characters.
bool TreeReader::Strings(const Json& v, const std::string& path, UsbNode& n) {
  std::optional<std::string> manufacturer, product;
  if (!r_.Text(v, path, "manufacturer", kMaxStringChars, manufacturer, Need::kOptional, Letters::kAscii) ||
      !r_.Text(v, path, "product", kMaxStringChars, product, Need::kOptional, Letters::kAscii)) {
    return false;
  }
  n.manufacturer = manufacturer;
  n.product = product;
  // null: no serial string at all (index 0); absent: see FinishUsb.
  if (const auto it = v.find("serial"); it != v.end() && !it->is_null()) {
    // Only a present, non-null serial is read. serial: null leaves n.serial untouched, and because
    // the key exists, it also stops Disk from copying the disk's serial.
    std::optional<std::string> serial;
    if (!r_.Text(v, path, "serial", kMaxStringChars, serial, Need::kOptional, Letters::kAscii)) return false;
    n.serial = serial;
  }
  return true;
}

// Reads location, string_length and hardware_ids. location is assigned even when absent, while
// string_length (0..255) is stored only when given.
bool TreeReader::BadInput(const Json& v, const std::string& path, UsbNode& n) {
  std::optional<std::string> location;
  std::optional<std::uint64_t> stringLength;
  if (!r_.Text(v, path, "location", kMaxIdText, location, Need::kOptional, Letters::kAscii) ||
      !r_.UInt(v, path, "string_length", 0, 255, stringLength)) {
    return false;
  }
  n.location = location;
  if (stringLength) n.stringLength = static_cast<std::uint8_t>(*stringLength);
  if (const auto it = v.find("hardware_ids"); it != v.end()) {
    const std::string hp = Join(path, "hardware_ids");
    if (!r_.IsArray(*it, hp, kMaxHardwareIds)) return false;
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < it->size(); ++i) {
      const Json& id = (*it)[i];
      if (!id.is_string()) return r_.Fail(Index(hp, i), "must be a string");
      const std::string text = id.get<std::string>();
      if (text.size() > kMaxIdText) {
        return r_.Fail(Index(hp, i), "longer than " + std::to_string(kMaxIdText) + " characters");
      }
      // Bytes outside 0x20..0x7E fail, so tabs, line breaks and non-ASCII bytes are rejected.
      for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7E) return r_.Fail(Index(hp, i), "must be plain ASCII");
      }
      ids.push_back(text);
    }
    // hardwareIds is replaced only when the key is given, and then with the whole list, which may
    // be empty.
    n.hardwareIds = std::move(ids);
  }
  return true;
}

// Ties a device to a disk already read into s.disks. An absent disk key leaves the device without
// a disk and succeeds.
bool TreeReader::Disk(const Json& v, const std::string& path, UsbNode& n) {
  std::optional<std::uint64_t> number;
  if (!r_.UInt(v, path, "disk", 0, 255, number)) return false;
  if (!number) return true;
  const std::string dp = Join(path, "disk");
  const DiskConfig* d = FindDisk(s_, static_cast<int>(*number));
  if (!d) return r_.Fail(dp, "no disk " + std::to_string(*number));
  if (d->bus != platform::bus::kUsb) return r_.Fail(dp, "disk " + std::to_string(d->number) + " is not on bus usb");
  // placed_ spans the whole tree, so the same disk on ports under two different controllers also
  // fails.
  if (!placed_.insert(d->number).second) {
    return r_.Fail(dp, "disk " + std::to_string(d->number) + " is already on another port");
  }
  n.disk = d->number;
  // The disk's serial fills in only when the serial key is wholly absent. serial: null keeps the
  // device without one, and an empty disk serial is not copied.
  if (!v.contains("serial") && !d->serial.empty()) n.serial = d->serial;
  return true;
}

// Reads one hub or device object. hub decides the allowed keys and whether ports and connections
// or a disk follow.
bool TreeReader::Node(const Json& v, const std::string& path, bool hub, UsbNode& n, int depth) {
  if (++nodes_ > kMaxTreeNodes) {
    return r_.Fail(path, "more than " + std::to_string(kMaxTreeNodes) + " hubs and devices (use usb.generate)");
  }
  if (!r_.IsObject(v, path)) return false;
  if (hub ? !r_.OnlyKeys(v, path, {"vendor_id", "product_id", "revision", "manufacturer", "product", "serial",
                                   "ports", "connections", "hardware_ids", "location", "string_length"})
          : !r_.OnlyKeys(v, path, {"vendor_id", "product_id", "revision", "manufacturer", "product", "serial",
                                   "disk", "hardware_ids", "location", "string_length"})) {
    return false;
  }
  n.hub = hub;
  if (!Id16(v, path, "vendor_id", n.vendorId, Need::kRequired) ||
      !Id16(v, path, "product_id", n.productId, Need::kRequired) ||
      !Id16(v, path, "revision", n.revision, Need::kOptional) || !Strings(v, path, n) || !BadInput(v, path, n)) {
    return false;
  }
  if (hub) {
    // The root hub's connections sit at depth 0, so a hub at depth 15 is allowed but a hub on one
    // of its ports fails. That caps nesting at 16 hubs below the root.
    if (depth >= kMaxHubDepth) return r_.Fail(path, "hubs nested deeper than " + std::to_string(kMaxHubDepth));
    return Connections(v, path, n, depth + 1);
  }
  return Disk(v, path, n);
}

// A hub's "ports" (required) and "connections", each on a port of its own.
bool TreeReader::Connections(const Json& object, const std::string& path, UsbNode& hub, int depth) {
  std::optional<std::uint64_t> ports;
  // ports must be read first because it bounds each connection's port number below.
  if (!r_.UInt(object, path, "ports", 1, kMaxPorts, ports, Need::kRequired)) return false;
  hub.portCount = static_cast<int>(*ports);
  const auto it = object.find("connections");
  if (it == object.end()) return true;
  const std::string cp = Join(path, "connections");
  if (!r_.IsArray(*it, cp, kMaxPorts)) return false;
  // Ports taken so far on this hub. Connections may leave ports empty and need not come in port
  // order.
  std::set<int> used;
  for (std::size_t i = 0; i < it->size(); ++i) {
    const Json& c = (*it)[i];
    const std::string p = Index(cp, i);
    if (!r_.IsObject(c, p) || !r_.OnlyKeys(c, p, {"port", "hub", "device"})) return false;
    std::optional<std::uint64_t> port;
    if (!r_.UInt(c, p, "port", 1, hub.portCount, port, Need::kRequired)) return false;
    if (!used.insert(static_cast<int>(*port)).second) {
      return r_.Fail(Join(p, "port"), "port " + std::to_string(*port) + " already holds a connection");
    }
    const bool isHub = c.contains("hub");
    // isHub equal to contains("device") means both keys are given or neither is.
    if (isHub == c.contains("device")) return r_.Fail(p, "needs exactly one of hub and device");
    UsbNode child;
    child.port = static_cast<int>(*port);
    // A child gets the hub's depth unchanged. Node adds one only when the child is itself a hub
    // and reads its connections.
    if (!Node(c[isHub ? "hub" : "device"], Join(p, isHub ? "hub" : "device"), isHub, child, depth)) return false;
    hub.children.push_back(std::move(child));
  }
  return true;
}

// Reads a host controller: a required index in 0..9 and optional vendor and device IDs. The root
// hub's ports and connections come from the controller object itself, since the root hub has no
// object of its own.
bool TreeReader::Controller(const Json& v, const std::string& path, UsbController& c) {
  if (!r_.IsObject(v, path) || !r_.OnlyKeys(v, path, {"index", "vendor_id", "device_id", "ports", "connections"})) {
    return false;
  }
  std::optional<std::uint64_t> index;
  if (!r_.UInt(v, path, "index", 0, kMaxControllers - 1, index, Need::kRequired) ||
      !Id16(v, path, "vendor_id", c.vendorId, Need::kOptional) ||
      !Id16(v, path, "device_id", c.deviceId, Need::kOptional)) {
    return false;
  }
  c.index = static_cast<int>(*index);
  c.rootHub.hub = true;
  return Connections(v, path, c.rootHub, 0);
}

// Reads generate: an optional controller index, optional hub IDs, and ports, which gives one port
// count per level of hubs.
bool TreeReader::Generate(const Json& v, const std::string& path, UsbGenerate& g) {
  if (!r_.IsObject(v, path) ||
      !r_.OnlyKeys(v, path, {"controller", "ports", "hub_vendor_id", "hub_product_id"})) {
    return false;
  }
  std::optional<std::uint64_t> controller;
  if (!r_.UInt(v, path, "controller", 0, kMaxControllers - 1, controller) ||
      !Id16(v, path, "hub_vendor_id", g.hubVendorId, Need::kOptional) ||
      !Id16(v, path, "hub_product_id", g.hubProductId, Need::kOptional)) {
    return false;
  }
  if (controller) g.controller = static_cast<int>(*controller);
  const auto it = v.find("ports");
  const std::string pp = Join(path, "ports");
  if (it == v.end()) return r_.Fail(pp, "missing");
  if (!r_.IsArray(*it, pp, kMaxGenerateLevels)) return false;
  if (it->empty()) return r_.Fail(pp, "needs 1.." + std::to_string(kMaxGenerateLevels) + " levels");
  // level is the product of the counts so far and total is their running sum. For example, ports
  // [4,8,2] gives levels 4, 32 and 64, for a total of 100.
  std::size_t level = 1, total = 0;
  for (std::size_t i = 0; i < it->size(); ++i) {
    std::uint64_t n = 0;
    if (!r_.UIntValue((*it)[i], Index(pp, i), 1, kMaxPorts, n)) return false;
    g.ports.push_back(static_cast<int>(n));
    level *= n;
    total += level;
  }
  if (total > kMaxGeneratedNodes) {
    return r_.Fail(pp, "more than " + std::to_string(kMaxGeneratedNodes) + " hubs and devices");
  }
  return true;
}

}  // namespace

// Reads port_only, instance_id and reported_number for one disk. It tests d.bus and d.letters, so
// those must already be set in d.
bool ReadDiskTreeKeys(Reader& r, const Json& v, const std::string& path, DiskConfig& d) {
  std::optional<bool> portOnly;
  std::optional<std::string> instanceId;
  std::optional<std::uint64_t> reported;
  if (!r.Bool(v, path, "port_only", portOnly) ||
      !r.Text(v, path, "instance_id", kMaxIdText, instanceId, Need::kOptional, Letters::kAscii) ||
      !r.UInt(v, path, "reported_number", 0, kMaxU32, reported)) {
    return false;
  }
  if (instanceId && instanceId->empty()) return r.Fail(Join(path, "instance_id"), "must not be empty");
  // An absent port_only means false. instanceId is assigned even when the key is absent.
  d.portOnly = portOnly.value_or(false);
  d.instanceId = instanceId;
  if (reported) d.reportedNumber = static_cast<std::uint32_t>(*reported);
  // A port-only drive must be NVMe, with no letters and no instance_id.
  if (d.portOnly) {
    if (d.bus != platform::bus::kNvme) return r.Fail(Join(path, "port_only"), "only for bus nvme");
    if (!d.letters.empty()) return r.Fail(Join(path, "letters"), "a port-only drive has no volumes");
    if (d.instanceId) return r.Fail(Join(path, "instance_id"), "a port-only drive has no disk device");
  }
  return true;
}

// s.disks must already be filled, as devices look up their disks there. Both keys are optional,
// and controllers are read before generate so generate's controller can be checked against their
// indexes.
bool ReadUsb(Reader& r, const Json& v, const std::string& path, const Scenario& s, UsbTree& tree) {
  if (!r.IsObject(v, path) || !r.OnlyKeys(v, path, {"controllers", "generate"})) return false;
  TreeReader reader(r, s);
  std::set<int> indexes;
  if (const auto it = v.find("controllers"); it != v.end()) {
    const std::string cp = Join(path, "controllers");
    if (!r.IsArray(*it, cp, kMaxControllers)) return false;
    for (std::size_t i = 0; i < it->size(); ++i) {
      UsbController c;
      if (!reader.Controller((*it)[i], Index(cp, i), c)) return false;
      // The duplicate-index check runs after the controller is fully read, so errors inside the
      // controller are reported first.
      if (!indexes.insert(c.index).second) {
        return r.Fail(Join(Index(cp, i), "index"), "controller " + std::to_string(c.index) + " given twice");
      }
      tree.controllers.push_back(std::move(c));
    }
  }
  if (const auto it = v.find("generate"); it != v.end()) {
    UsbGenerate g;
    if (!reader.Generate(*it, Join(path, "generate"), g)) return false;
    // When generate has no controller key, g.controller keeps its default value and is still
    // checked here.
    if (indexes.count(g.controller)) {
      return r.Fail(Join(Join(path, "generate"), "controller"),
                    "controller " + std::to_string(g.controller) + " is already in usb.controllers");
    }
    tree.generate = std::move(g);
  }
  return true;
}

// Appends to order without clearing it: at most 256 entries, each 0..255. Whether each disk exists
// is checked later in CheckTreeKeys.
bool ReadInterfaceOrder(Reader& r, const Json& v, const std::string& path, std::vector<int>& order) {
  if (!r.IsArray(v, path, 256)) return false;
  for (std::size_t i = 0; i < v.size(); ++i) {
    std::uint64_t n = 0;
    if (!r.UIntValue(v[i], Index(path, i), 0, 255, n)) return false;
    order.push_back(static_cast<int>(n));
  }
  return true;
}

// Cross-checks that need every disk read first. interface_order entries must name existing,
// non-port-only disks, each once, and no two disks may share an instance_id.
bool CheckTreeKeys(Reader& r, const Scenario& s) {
  std::set<int> listed;
  for (std::size_t i = 0; i < s.interfaceOrder.size(); ++i) {
    const std::string p = Index("interface_order", i);
    const int n = s.interfaceOrder[i];
    const DiskConfig* d = FindDisk(s, n);
    if (!d) return r.Fail(p, "no disk " + std::to_string(n));
    if (d->portOnly) return r.Fail(p, "disk " + std::to_string(n) + " is port-only");
    if (!listed.insert(n).second) return r.Fail(p, "disk " + std::to_string(n) + " given twice");
  }
  std::set<std::string> ids;
  for (std::size_t i = 0; i < s.disks.size(); ++i) {
    if (!s.disks[i].instanceId) continue;
    std::string id = *s.disks[i].instanceId;
    // Upper-casing makes the comparison ignore ASCII case, so "abc" and "ABC" clash. The later
    // disk is the one reported.
    for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!ids.insert(id).second) return r.Fail(Join(Index("disks", i), "instance_id"), "another disk has it");
  }
  return true;
}

}  // namespace vk::sim::scenario_json
