// The bridge object of a USB disk: the bridge's INQUIRY class and, for a
// tunnel bridge, the board's slot.
#include "scenario_json_parts.h"

namespace vk::sim::scenario_json {

namespace {

using json_reader::Join;

// Pairs a scenario kind name with its BridgeKind and the INQUIRY data that kind reports.
struct KindEntry {
  std::string_view name;
  BridgeKind kind;
  InquiryData inquiry;
};

// The "asmedia" class's revision ends in the 'A' of the mark at bytes 35..39.
const KindEntry kKinds[] = {
    {"tunnel", BridgeKind::Tunnel, {"NVMe", "USB3.0 Bridge", "1.00", 0, false}},
    {"tester", BridgeKind::Tester, {"KVNPCIE", "TESTER", "1.00", 0, false}},
    {"power_board", BridgeKind::PowerBoard, {"KVN", "VKPWR71", "1.00", 0, false}},
    {"bridge_chip", BridgeKind::BridgeChip, {"KVN", "VB517", "1.00", 0, false}},
    {"asmedia", BridgeKind::Asmedia, {"KVN", "NVME BRIDGE", "1.0A", 0, false}},
    {"other_maker", BridgeKind::OtherMaker, {"ABCKVN", "USB3 NVME", "1.00", 0, false}},
    {"plain", BridgeKind::Plain, {"GENERIC", "USB3 NVME SSD", "1.00", 0, false}},
};

}  // namespace

// A kind missing from kKinds gets default-constructed InquiryData.
InquiryData BridgeInquiry(BridgeKind kind) {
  for (const auto& k : kKinds) {
    if (k.kind == kind) return k.inquiry;
  }
  return {};
}

bool ReadBridge(Reader& r, const Json& v, const std::string& path, BridgeInfo& b) {
  // The key set is checked before any value is read.
  if (!r.IsObject(v, path) || !r.OnlyKeys(v, path,
                                          {"kind", "vendor_read", "power", "slot_occupied", "bridge_id", "port_id",
                                           "board_port", "location_text"})) {
    return false;
  }
  std::optional<std::string> kind, locationText;
  std::optional<bool> vendorRead, power, occupied;
  std::optional<std::uint64_t> bridgeId, portId, boardPort;
  if (!r.Text(v, path, "kind", 16, kind) || !r.Bool(v, path, "vendor_read", vendorRead) ||
      !r.Bool(v, path, "power", power) || !r.Bool(v, path, "slot_occupied", occupied) ||
      !r.UInt(v, path, "bridge_id", 0, 255, bridgeId) || !r.UInt(v, path, "port_id", 0, kMaxU32, portId) ||
      !r.UInt(v, path, "board_port", 0, 255, boardPort) ||
      !r.Text(v, path, "location_text", 30, locationText, Need::kOptional, Letters::kAscii)) {
    return false;
  }
  // An absent kind means a tunnel bridge.
  const std::string name = kind.value_or("tunnel");
  const KindEntry* entry = nullptr;
  for (const auto& k : kKinds) {
    if (k.name == name) entry = &k;
  }
  if (!entry) {
    return r.Fail(Join(path, "kind"), "unknown kind \"" + name +
                                          "\" (tunnel, tester, power_board, bridge_chip, asmedia, other_maker or plain)");
  }
  b.kind = entry->kind;
  // Other kinds reject every tunnel-only key, even one given with its default value. The values
  // were already read above, so a wrong type on such a key is reported first.
  if (b.kind != BridgeKind::Tunnel) {
    for (const char* key : {"vendor_read", "power", "slot_occupied", "bridge_id", "port_id", "board_port",
                            "location_text"}) {
      if (v.contains(key)) return r.Fail(Join(path, key), "only for kind tunnel");
    }
  }
  // Defaults: the three flags are true, the ids and board port are 0, and the text is empty. The
  // 0..255 range checks make the narrowing casts exact.
  b.vendorRead = vendorRead.value_or(true);
  b.power = power.value_or(true);
  b.slotOccupied = occupied.value_or(true);
  b.bridgeId = static_cast<std::uint8_t>(bridgeId.value_or(0));
  b.boardPort = static_cast<std::uint8_t>(boardPort.value_or(0));
  // portId is assigned only when given; otherwise b.portId keeps its prior value.
  if (portId) b.portId = static_cast<std::uint32_t>(*portId);
  b.locationText = locationText.value_or("");
  return true;
}

}  // namespace vk::sim::scenario_json
