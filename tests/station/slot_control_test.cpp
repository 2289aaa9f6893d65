// Bringing the slot control up on simulated PCIe stations: the switch, the
// tester boards it finds, and removing the driver when there is nothing to drive.
#include <gtest/gtest.h>

#include "sim/machine.h"
#include "sim/scenario.h"
#include "station_builder.h"
#include "station/slot_control.h"

namespace vk::station {
namespace {

// A PEX 8748 station with tester boards of the given identities, in this order.
std::string TesterStation(std::vector<const char*> identities) {
  std::string disks = R"({ "number": 0, "bus": "sata", "letters": ["C"], "scsi": {"port": 0}, "capacity_blocks": 1000 },
      { "number": 1, "bus": "nvme", "scsi": {"port": 2}, "capacity_blocks": 1000,
      "nvme": {"serial": "VK1", "model": "VK4810", "firmware": "V1", "vendor_id": "0x1D79", "location": [3, 0, 1, 0]} })";
  std::string boards;
  for (std::size_t i = 0; i < identities.size(); ++i) {
    const std::string disk = std::to_string(10 + i);
    disks += R"(, { "number": )" + disk + R"(, "bus": "usb", "capacity_blocks": 0, "bridge": {"kind": "tester"} })";
    boards += std::string(i ? "," : "") + R"({ "disk": )" + disk + R"(, "identity": ")" + identities[i] +
              (i == 0 ? R"(", "switch": 0, "ports": [1, 2, 3, 4] })" : R"(", "switch": 0, "ports": [5, 6, 7, 8] })");
  }
  return R"({ "name": "t", "disks": [ )" + disks + R"( ], "pcie_slots": { "switches": [ { "identity": "0x874810B5",
      "ports": [ { "port": 1, "disk": 1, "pci_id": "0xF1A88086" } ] } ], "boards": [ )" + boards + "] } }";
}

TEST(SlotControl, Pex8618IsReadyWithoutBoards) {
  sim::Machine machine(testing::BuiltinStation("pcie-8618"), {0.001, "."});
  SlotControl slots(machine.Port());
  const auto state = slots.BringUp();
  EXPECT_TRUE(state.started);
  EXPECT_TRUE(state.ready);
  EXPECT_EQ(slots.BridgeIdentity(), 0x861810B5u);
  EXPECT_EQ(slots.Board(0), nullptr);
  EXPECT_EQ(slots.SlotsPerBoard(), 12);

  slots.TearDown();
  EXPECT_FALSE(slots.IsReady());
  platform::ServiceState service;
  EXPECT_NE(machine.Port().services.QueryState("PciProbe", service), 0u) << "the service is gone";
  EXPECT_FALSE(machine.Port().files.Exists("C:\\Windows\\PciProbe.sys"));
}

TEST(SlotControl, Pex8748WithoutBoardsRemovesTheDriver) {
  sim::Machine machine(testing::ParseStation(TesterStation({})), {0.001, "."});
  SlotControl slots(machine.Port());
  const auto state = slots.BringUp();
  EXPECT_TRUE(state.started);
  EXPECT_FALSE(state.ready);
  EXPECT_EQ(slots.BridgeIdentity(), 0u);
  platform::ServiceState service;
  EXPECT_NE(machine.Port().services.QueryState("PciProbe", service), 0u);
}

TEST(SlotControl, BoardsAreRecordedInTheirOrder) {
  struct Case {
    std::vector<const char*> boards;
    int recorded;
    int slots;
  } cases[] = {
      {{"VB517", "VB516"}, 1, 4},  // an eight-slot board after a four-slot one is not recorded
      {{"VB516", "VB517"}, 1, 8},  // the search ends at the eight-slot board
      {{"VB517", "VB517"}, 2, 4},
      {{"XX123"}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.boards.front());
    sim::Machine machine(testing::ParseStation(TesterStation(c.boards)), {0.001, "."});
    SlotControl slots(machine.Port());
    EXPECT_EQ(slots.BringUp().ready, c.recorded > 0);
    int recorded = 0;
    while (slots.Board(recorded)) ++recorded;
    EXPECT_EQ(recorded, c.recorded);
    EXPECT_EQ(slots.SlotsPerBoard(), c.slots);
    // Power through the first board switches its drive.
    if (c.recorded) {
      EXPECT_EQ(slots.Board(0)->boardKind, c.slots == 8 ? 1 : 2);
      ASSERT_TRUE(slots.Board(0)->AllSlotsPower(false));
      EXPECT_EQ(slots.Driver().ListSsds({}), 0);
      ASSERT_TRUE(slots.Board(0)->AllSlotsPower(true));
      EXPECT_EQ(slots.Driver().ListSsds({}), 1);
    }
    slots.TearDown();
  }
}

}  // namespace
}  // namespace vk::station
