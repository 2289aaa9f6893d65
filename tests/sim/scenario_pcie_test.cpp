// The pcie_slots key of scenario files: every key read into the scenario,
// the defaults, and the refusals, each one line naming file and key path.
#include <gtest/gtest.h>

#include <string>

#include "slot_client.h"

namespace vk::sim {
namespace {

// System disk 0, drives 1 and 2 (SCSI ports 1 and 2), tester board bridge 9, USB stick 8.
std::string Station(std::string_view slots, std::string_view drive2Location = "") {
  // Disk 9 is the only disk with a tester bridge, so it is the one disk a board may name. Disk 8
  // is a plain USB disk, and disk 0 is the system disk; refusals that need a disk that is not an
  // NVMe drive point at them. Only drive 2 takes `drive2Location`, so a caller can give it the
  // same location word as drive 1.
  const std::string disks =
      test::SystemDiskJson() + "," + test::PcieDriveJson(1, 1) + "," + test::PcieDriveJson(2, 2, drive2Location) +
      R"(, {"number": 9, "bus": "usb", "capacity_blocks": 0, "bridge": {"kind": "tester"}})" +
      R"(, {"number": 8, "bus": "usb", "capacity_blocks": 64})";
  // An empty `slots` leaves the pcie_slots key out of the station altogether. This is how
  // DefaultsAndNoKeyAtAll and the location-word refusal get a station with no key, rather than one
  // with an empty object.
  return test::StationJson(disks, slots.empty() ? "" : "\"pcie_slots\": " + std::string(slots));
}

// One station that sets every pcie_slots key is parsed and compared with a PcieSlots built by
// hand. A key that is dropped or misread makes the whole struct unequal.
TEST(PcieSlotsKeys, EveryKeyIsRead) {
  // The first identity is a "0x" hex string and the second is a plain decimal integer, so both
  // number forms are exercised. The board's "switch": 1 names the second of the two switches.
  const Scenario s = test::MustParse(Station(R"({
      "switches": [
        {"identity": "0x874810B5", "port_bitmap": "0x3000",
         "ports": [{"port": 7, "disk": 1, "pci_id": "0xF1A88086", "link": {"speed": 4, "width": 2},
                    "capability_list": "loop", "power": false}]},
        {"identity": 2271744181}],
      "direct": [{"disk": 2, "pci_id": 1, "link": {"width": 16}, "capability_list": "outside"}],
      "boards": [{"disk": 9, "identity": "VB517", "switch": 1, "ports": [3, 4, 8, 7]}],
      "query_count": 1000, "pending": ["query_pci", "rescan"], "pending_ms": 600000})"));
  PcieSlots x;
  PcieSwitch first;
  first.identity = 0x874810B5;
  first.portBitmap = 0x3000;
  // The expected port is port 7, holding disk 1 with the given PCI ID, link speed 4 and width 2, a
  // looped capability list, and power off.
  first.ports.push_back({7, {1, 0xF1A88086, {4, 2}, CapabilityList::Loop}, false});
  PcieSwitch second;
  second.identity = 0x876810B5;  // 2271744181
  x.switches = {first, second};
  // The direct entry gives only a width, so its speed takes the default of 3: {"width": 16} reads
  // as {3, 16}, and pci_id 1 is kept as the number 1.
  x.direct.push_back({2, 1, {3, 16}, CapabilityList::Outside});
  // The board's ports keep the order written, 3, 4, 8, 7, and are not sorted.
  x.boards.push_back({9, "VB517", 1, {3, 4, 8, 7}});
  x.queryCount = 1000;
  // Pending requests keep the order written in the file.
  x.pending = {SlotRequest::QueryPci, SlotRequest::Rescan};
  // 600000 is the highest pending_ms accepted; 600001 appears in the refusal table.
  x.pendingMs = 600000;
  EXPECT_EQ(s.pcie, x);
}

// Every key that can be left out is left out here, and each default is checked, along with a
// station that has no pcie_slots key at all.
TEST(PcieSlotsKeys, DefaultsAndNoKeyAtAll) {
  const Scenario s = test::MustParse(Station(R"({"switches": [{"identity": 1, "ports": [{"port": 1, "disk": 2}]}],
                                                  "boards": [{"disk": 9, "identity": "VB516", "ports": [1]}]})"));
  ASSERT_EQ(s.pcie.switches.size(), 1u);
  const PciePort& p = s.pcie.switches[0].ports.at(0);
  // With pci_id omitted it stays empty, not zero. The link defaults to speed 3 and width 4, and
  // the capability list defaults to Normal.
  EXPECT_EQ(p.device, (PcieDevice{2, std::nullopt, {3, 4}, CapabilityList::Normal}));
  // A port with no power key is powered.
  EXPECT_TRUE(p.power);
  // A switch with no port_bitmap key reads as zero or unset.
  EXPECT_FALSE(s.pcie.switches[0].portBitmap);
  // A board with no switch key sits on switch 0.
  EXPECT_EQ(s.pcie.boards.at(0).switchIndex, 0);
  EXPECT_FALSE(s.pcie.queryCount);
  EXPECT_TRUE(s.pcie.pending.empty());
  // The pending delay defaults to 20, not 0.
  EXPECT_EQ(s.pcie.pendingMs, 20u);
  // With no pcie_slots key, the parsed slots equal a default-constructed PcieSlots.
  EXPECT_EQ(test::MustParse(Station("")).pcie, PcieSlots{});
}

// `what` is the label printed for a failing case, `json` is a whole station file, and `error` is
// the exact one-line message expected.
struct BadCase {
  const char* what;
  std::string json;
  std::string error;
};

// Failing parameters print their label, not the struct's raw bytes.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.what; }

class PcieSlotsRefusal : public testing::TestWithParam<BadCase> {};

// Every case must yield no scenario and exactly the expected message, whose path starts at the
// file name given here.
TEST_P(PcieSlotsRefusal, GivesOneLineNamingFileAndKey) {
  const ScenarioLoad load = ParseScenario(GetParam().json, "station.json");
  EXPECT_FALSE(load.scenario);
  EXPECT_EQ(load.error, GetParam().error);
}

// Prefixes for messages inside pcie_slots, inside the first port of the first switch, and inside
// the first board.
const std::string kSlots = "station.json: pcie_slots.";
const std::string kPort = kSlots + "switches[0].ports[0].";
const std::string kBoard = kSlots + "boards[0].";

// One switch with `port` as its only port; `more` adds pcie_slots keys.
std::string OnePort(std::string_view port, std::string_view more = "") {
  // The comma goes in only when `more` is non-empty, so the object stays valid JSON either way.
  return Station("{\"switches\": [{\"identity\": \"0x874810B5\", \"ports\": [" + std::string(port) + "]}]" +
                 (more.empty() ? "" : ", ") + std::string(more) + "}");
}
std::string Board(std::string_view board) {
  // A valid port 1 holding disk 1 comes first, so the switch itself parses and any refusal comes
  // from the board.
  return OnePort(R"({"port": 1, "disk": 1})", "\"boards\": [" + std::string(board) + "]");
}

// Each duplicate names the later item's index and the earlier item's place. Range is checked
// before the allowed set: width 3 is refused with the list, width 64 with 1..32. Likewise switch 3
// fails 0..2, while switch 1 passes that range and fails only against the single switch present. A
// four-character board identity says "must be 5", a six-character one "longer than 5". The 24
// spaces in the thirteen-ports case are only whitespace.
INSTANTIATE_TEST_SUITE_P(
    Table, PcieSlotsRefusal,
    testing::Values(
        BadCase{"not an object", Station("[]"), "station.json: pcie_slots: must be an object"},
        BadCase{"unknown key", Station(R"({"switch": []})"), kSlots + "switch: unknown key"},
        BadCase{"four switches", Station(R"({"switches": [{"identity": 1}, {"identity": 1}, {"identity": 1}, {"identity": 1}]})"),
                kSlots + "switches: more than 3 items"},
        BadCase{"switch without identity", Station(R"({"switches": [{}]})"), kSlots + "switches[0].identity: missing"},
        BadCase{"identity 0", Station(R"({"switches": [{"identity": 0}]})"),
                kSlots + "switches[0].identity: must be 1..0xFFFFFFFF"},
        BadCase{"port bitmap over 32 bits", Station(R"({"switches": [{"identity": 1, "port_bitmap": "0x100000000"}]})"),
                kSlots + "switches[0].port_bitmap: must be 0..0xFFFFFFFF"},
        BadCase{"thirteen ports", Station(R"({"switches": [{"identity": 1, "ports": [)" + std::string(12 * 2, ' ') +
                                          R"({}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}]}]})"),
                kSlots + "switches[0].ports: more than 12 items"},
        BadCase{"port 13", OnePort(R"({"port": 13, "disk": 1})"), kPort + "port: must be 1..12"},
        BadCase{"port 0", OnePort(R"({"port": 0, "disk": 1})"), kPort + "port: must be 1..12"},
        BadCase{"port twice", OnePort(R"({"port": 2, "disk": 1}, {"port": 2, "disk": 2})"),
                kSlots + "switches[0].ports[1].port: port 2 given twice"},
        BadCase{"port without disk", OnePort(R"({"port": 2})"), kPort + "disk: missing"},
        BadCase{"no such disk", OnePort(R"({"port": 2, "disk": 5})"), kPort + "disk: no disk 5"},
        BadCase{"the system disk", OnePort(R"({"port": 2, "disk": 0})"),
                kPort + "disk: disk 0 is not an NVMe drive on bus nvme"},
        BadCase{"a USB disk", OnePort(R"({"port": 2, "disk": 8})"), kPort + "disk: disk 8 is not an NVMe drive on bus nvme"},
        BadCase{"one drive on two ports", OnePort(R"({"port": 2, "disk": 1}, {"port": 3, "disk": 1})"),
                kSlots + "switches[0].ports[1].disk: disk 1 is already at pcie_slots.switches[0].ports[0]"},
        BadCase{"a drive on a switch and on none", OnePort(R"({"port": 2, "disk": 1})", R"("direct": [{"disk": 1}])"),
                kSlots + "direct[0].disk: disk 1 is already at pcie_slots.switches[0].ports[0]"},
        BadCase{"direct port", Station(R"({"direct": [{"disk": 1, "port": 1}]})"), kSlots + "direct[0].port: unknown key"},
        BadCase{"PCI ID over 32 bits", OnePort(R"({"port": 2, "disk": 1, "pci_id": "0x1F1A88086"})"),
                kPort + "pci_id: must be 0..0xFFFFFFFF"},
        BadCase{"speed 7", OnePort(R"({"port": 2, "disk": 1, "link": {"speed": 7}})"), kPort + "link.speed: must be 1..6"},
        BadCase{"speed 0", OnePort(R"({"port": 2, "disk": 1, "link": {"speed": 0}})"), kPort + "link.speed: must be 1..6"},
        BadCase{"width 3", OnePort(R"({"port": 2, "disk": 1, "link": {"width": 3}})"),
                kPort + "link.width: must be 1, 2, 4, 8, 12, 16 or 32"},
        BadCase{"width 64", OnePort(R"({"port": 2, "disk": 1, "link": {"width": 64}})"), kPort + "link.width: must be 1..32"},
        BadCase{"link key", OnePort(R"({"port": 2, "disk": 1, "link": {"lanes": 4}})"), kPort + "link.lanes: unknown key"},
        BadCase{"capability list", OnePort(R"({"port": 2, "disk": 1, "capability_list": "circle"})"),
                kPort + "capability_list: unknown list \"circle\" (normal, loop or outside)"},
        BadCase{"power not a bool", OnePort(R"({"port": 2, "disk": 1, "power": 1})"), kPort + "power: must be true or false"},
        BadCase{"board on a drive", Board(R"({"disk": 2, "identity": "VB516", "ports": [1]})"),
                kBoard + "disk: disk 2 is not a USB disk with a tester bridge"},
        BadCase{"board of 4 characters", Board(R"({"disk": 9, "identity": "VB51", "ports": [1]})"),
                kBoard + "identity: must be 5 characters"},
        BadCase{"board of 6 characters", Board(R"({"disk": 9, "identity": "VB5160", "ports": [1]})"),
                kBoard + "identity: longer than 5 characters"},
        BadCase{"board on switch 1 of 1", Board(R"({"disk": 9, "identity": "VB516", "switch": 1, "ports": [1]})"),
                kBoard + "switch: no switch 1 (the station has 1)"},
        BadCase{"board on switch 3", Board(R"({"disk": 9, "identity": "VB516", "switch": 3, "ports": [1]})"),
                kBoard + "switch: must be 0..2"},
        BadCase{"board without ports", Board(R"({"disk": 9, "identity": "VB516"})"), kBoard + "ports: missing"},
        BadCase{"board of no ports", Board(R"({"disk": 9, "identity": "VB516", "ports": []})"),
                kBoard + "ports: must name at least one port"},
        BadCase{"board port 13", Board(R"({"disk": 9, "identity": "VB516", "ports": [1, 13]})"),
                kBoard + "ports[1]: must be 1..12"},
        BadCase{"board port twice", Board(R"({"disk": 9, "identity": "VB516", "ports": [1, 1]})"),
                kBoard + "ports[1]: port 1 given twice"},
        BadCase{"two boards", Board(R"({"disk": 9, "identity": "VB516", "ports": [1]}, {"disk": 9, "identity": "VB516", "ports": [2]})"),
                kSlots + "boards[1].disk: disk 9 is already a board"},
        BadCase{"unknown request", Station(R"({"pending": ["read"]})"),
                kSlots + "pending[0]: unknown request \"read\" (rescan, query, query_8618, get_table, update, "
                         "disable_bridge, enable_bridge, read_config or query_pci)"},
        BadCase{"request twice", Station(R"({"pending": ["query", "query"]})"), kSlots + "pending[1]: request given twice"},
        BadCase{"pending over ten minutes", Station(R"({"pending_ms": 600001})"), kSlots + "pending_ms: must be 0..600000"},
        BadCase{"negative count", Station(R"({"query_count": -1})"), kSlots + "query_count: must be 0..0xFFFFFFFF"},
        BadCase{"two drives at one location word", Station("", "[1, 7, 0, 9]"),
                "station.json: disks[2].nvme.location: location word 0x0001 (byte 0 | byte 2 << 8) is already disk 1's"}));

// Two boards may not claim the same port of one switch, but they may use the same port number on
// different switches.
TEST(PcieSlotsKeys, TwoBoardsMayNotShareASlot) {
  // Disks 9 and 10 both carry tester bridges, so each can be a board.
  const std::string disks = test::SystemDiskJson() + "," + test::PcieDriveJson(1, 1) +
                            R"(, {"number": 9, "bus": "usb", "capacity_blocks": 0, "bridge": {"kind": "tester"}})" +
                            R"(, {"number": 10, "bus": "usb", "capacity_blocks": 0, "bridge": {"kind": "tester"}})";
  // The first board has no switch key, so it sits on switch 0 with ports 3, 4, 7 and 8. The second
  // board's switch comes from the argument, and its ports are 1 and 8.
  const auto slots = [&](int secondSwitch) {
    return test::StationJson(disks, R"("pcie_slots": {"switches": [{"identity": 1}, {"identity": 1}], "boards": [
        {"disk": 9, "identity": "VB517", "ports": [3, 4, 7, 8]},
        {"disk": 10, "identity": "VB517", "switch": )" + std::to_string(secondSwitch) + R"(, "ports": [1, 8]}]})");
  };
  // On switch 0, port 1 is free but port 8 is the first board's. The refusal therefore points at
  // ports[1] of the second board, the index of 8 in [1, 8].
  EXPECT_EQ(ParseScenario(slots(0), "station.json").error,
            "station.json: pcie_slots.boards[1].ports[1]: port 8 is already disk 9's slot");
  // On switch 1, port 8 does not clash, and the station loads.
  EXPECT_TRUE(ParseScenario(slots(1), "station.json").scenario) << "the same port of another switch";
}

}  // namespace
}  // namespace vk::sim
