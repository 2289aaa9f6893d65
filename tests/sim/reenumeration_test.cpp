// What the device-configuration tool does to the system's view of the PCIe
// drives: a drive without slot power or link is lost at once and found again
// only by a rescan or by a restart of its switch; removing the NVMe
// controllers from their driver empties the two counts the station makes.
#include <gtest/gtest.h>

#include <string>

#include "platform/errors.h"
#include "platform/scsi_pass_through.h"
#include "sim/dev_cfg_tool.h"
#include "slot_client.h"
#include "tool_client.h"

namespace vk::sim {
namespace {

namespace e = slot_driver::ssd_entry;
using test::Bytes;

constexpr char kRemove[] = "remove \"NVM Express\"";

// A built-in station with the slot driver running, as the station has it
// during a power sequence.
class Station {
 public:
  explicit Station(Scenario scenario)
      : machine(test::FastMachine(std::move(scenario))), port(machine->Port()), client(*machine) {}
  explicit Station(std::string_view name) : Station(test::MustLoad(name)) {}

  int Controllers() { return test::NvmExpressControllerCount(port.setup); }
  int Disks() { return test::NvmeDiskCount(port.setup); }
  // Drives the switch sees, whatever the system has found.
  int Answering() {
    const Bytes table = client.Table();
    int n = 0;
    const int entries = static_cast<int>(client.Word(slot_driver::kQuery).value_or(0));
    for (int i = 0; i < entries; ++i) {
      n += (test::Entry(table, i, e::kStatus) & e::kNoDevice) == 0;
    }
    return n;
  }
  bool DiskOpens(int disk) {
    const auto r = port.devices.Open("\\\\.\\PHYSICALDRIVE" + std::to_string(disk), 0, 0, platform::kOpenExisting);
    if (r.handle == platform::kInvalidHandle) return false;
    port.devices.Close(r.handle);
    return true;
  }
  // All slots of the tester board on disk `board`.
  void SlotPower(bool on, int board = 9) {
    test::PassThrough command({0xF0, 0x40, 0x05, static_cast<std::uint8_t>(on), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                              0, false);
    const auto h = test::OpenOk(port.devices, "\\\\.\\PHYSICALDRIVE" + std::to_string(board));
    EXPECT_TRUE(command.Send(port.devices, h).ok);
    port.devices.Close(h);
    EXPECT_EQ(command.Status(), platform::sptd::kStatusGood);
  }
  bool Tool(std::string_view parameters) { return test::RunTool(port, parameters); }
  bool LastRunSucceeded() { return machine->ProcessRuns().back().succeeded; }

  std::unique_ptr<Machine> machine;
  platform::Platform& port;
  test::SlotClient client;
};

TEST(Rescan, FindsTheDrivesThatHavePowerAndLink) {
  Station s("pcie-8748-vb516");
  ASSERT_EQ(s.Controllers(), 8);
  ASSERT_EQ(s.Disks(), 8);

  s.SlotPower(false);
  EXPECT_EQ(s.Controllers(), 0) << "lost at once";
  EXPECT_EQ(s.Disks(), 0);
  ASSERT_TRUE(s.Tool("rescan -sync"));
  EXPECT_EQ(s.Controllers(), 0) << "nothing to find without power";

  s.SlotPower(true);
  EXPECT_EQ(s.Answering(), 8) << "the switch sees them";
  EXPECT_EQ(s.Controllers(), 0) << "the system has not looked yet";
  EXPECT_FALSE(s.DiskOpens(1));

  ASSERT_TRUE(s.client.Links(false));
  ASSERT_TRUE(s.Tool("rescan -sync"));
  EXPECT_EQ(s.Controllers(), 0) << "powered, but the links are down";

  ASSERT_TRUE(s.client.Links(true));
  ASSERT_TRUE(s.Tool("rescan -sync"));
  EXPECT_TRUE(s.LastRunSucceeded());
  EXPECT_EQ(s.Controllers(), 8);
  EXPECT_EQ(s.Disks(), 8);
  for (int disk = 1; disk <= 8; ++disk) EXPECT_TRUE(s.DiskOpens(disk)) << disk;
}

TEST(ChangeProperty, RestartsTheNamedSwitchOnly) {
  struct Case {
    const char* station;
    const char* command;
    int found;
  } cases[] = {
      {"pcie-8748-vb516", "chgproperty \"10B58748\"", 8},
      {"pcie-8748-vb516", "chgproperty \"10b58748\"", 8},
      {"pcie-8748-vb516", "chgproperty \"10B58618\"", 0},
      {"pcie-8748-vb516", "chgproperty \"874810B5\"", 0},  // device before vendor
      {"pcie-8618", "chgproperty \"10B58618\"", 12},
      {"pcie-8618", "chgproperty \"10B58748\"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.station) + " " + c.command);
    Station s(c.station);
    ASSERT_TRUE(s.client.Links(false));
    ASSERT_TRUE(s.client.Links(true));
    ASSERT_EQ(s.Controllers(), 0);
    ASSERT_TRUE(s.Tool(c.command));
    EXPECT_EQ(s.LastRunSucceeded(), c.found > 0);
    EXPECT_EQ(s.Controllers(), c.found);
    EXPECT_EQ(s.Disks(), c.found);
  }
}

TEST(RemoveNvmExpress, EmptiesBothCountsUntilTheNextEnumeration) {
  for (const char* name : {"pcie-8748-vb516", "pcie-nvme"}) {
    SCOPED_TRACE(name);
    Station s(name);
    const int controllers = s.Controllers();
    const int disks = s.Disks();
    ASSERT_GT(controllers, 0);
    ASSERT_TRUE(s.Tool(kRemove));
    EXPECT_TRUE(s.LastRunSucceeded());
    EXPECT_EQ(s.Controllers(), 0);
    EXPECT_EQ(s.Disks(), 0);
    EXPECT_FALSE(s.DiskOpens(1));
    EXPECT_EQ(s.Answering(), static_cast<int>(s.client.Word(slot_driver::kQuery).value_or(0))) << "still on the bus";
    ASSERT_TRUE(s.Tool("rescan -sync"));
    EXPECT_EQ(s.Controllers(), controllers);
    EXPECT_EQ(s.Disks(), disks);
  }
}

TEST(RemoveNvmExpress, AFailingRemovalLeavesTheControllers) {
  Scenario scenario = test::MustLoad("pcie-8748-vb516");
  scenario.tool.removeFails = true;
  Station s(std::move(scenario));
  ASSERT_TRUE(s.Tool(kRemove));
  EXPECT_FALSE(s.LastRunSucceeded());
  EXPECT_EQ(s.Controllers(), 8);
  EXPECT_EQ(s.Disks(), 8);
}

// The station's power-off, then its power-on, as the tool and the slot
// driver see them.
TEST(PowerSequence, OffThenOnEndsWithTheDrivesFound) {
  for (bool removeFails : {false, true}) {
    SCOPED_TRACE(removeFails ? "removal fails" : "removal works");
    Scenario scenario = test::MustLoad("pcie-8748-vb516");
    scenario.tool.removeFails = removeFails;
    Station s(std::move(scenario));
    ASSERT_TRUE(s.Tool(kRemove));
    EXPECT_EQ(s.Controllers(), removeFails ? 8 : 0);
    ASSERT_TRUE(s.client.Links(false));
    s.SlotPower(false);
    if (removeFails) {
      ASSERT_TRUE(s.Tool("rescan -sync"));
    }
    ASSERT_TRUE(s.Tool("chgproperty \"10B58748\""));
    EXPECT_EQ(s.Controllers(), 0);
    EXPECT_EQ(s.Disks(), 0);

    s.SlotPower(true);
    ASSERT_TRUE(s.client.Links(true));
    ASSERT_TRUE(s.Tool("rescan -sync"));
    EXPECT_EQ(s.Controllers(), 8);
    ASSERT_TRUE(s.Tool("chgproperty \"10B58748\""));
    EXPECT_EQ(s.Controllers(), 8);
    EXPECT_EQ(s.Disks(), 8);
    for (int disk = 1; disk <= 8; ++disk) EXPECT_TRUE(s.DiskOpens(disk)) << disk;
  }
}

TEST(ToolCommandLines, OnlyTheExactFormsAreUnderstood) {
  using K = ToolCommand::Kind;
  struct Case {
    const char* line;
    K kind;
    std::uint32_t identity;
  } cases[] = {
      {"rescan -sync", K::Rescan, 0},
      {"remove \"NVM Express\"", K::Remove, 0},
      {"chgproperty \"10B58748\"", K::ChangeProperty, 0x874810B5},
      {"chgproperty \"10b5861a\"", K::ChangeProperty, 0x861A10B5},
      {"rescan", K::Unknown, 0},
      {"rescan -sync ", K::Unknown, 0},
      {"remove NVM Express", K::Unknown, 0},
      {"remove \"NVM\"", K::Unknown, 0},
      {"chgproperty 10B58748", K::Unknown, 0},
      {"chgproperty \"10B5874\"", K::Unknown, 0},
      {"chgproperty \"10B587480\"", K::Unknown, 0},
      {"chgproperty \"10B5874G\"", K::Unknown, 0},
      {"chgproperty \"+0B58748\"", K::Unknown, 0},
      {"", K::Unknown, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ToolCommand command = ParseToolCommand(c.line);
    EXPECT_EQ(command.kind, c.kind);
    EXPECT_EQ(command.identity, c.identity);
  }
}

TEST(ToolCommandLines, AnUnknownOneChangesNothing) {
  Station s("pcie-8748-vb516");
  ASSERT_TRUE(s.Tool("remove \"NVM\""));
  EXPECT_FALSE(s.LastRunSucceeded());
  EXPECT_EQ(s.Controllers(), 8) << "nothing removed";
  ASSERT_TRUE(s.Tool(kRemove));
  ASSERT_TRUE(s.Tool("rescan"));
  EXPECT_EQ(s.Controllers(), 0) << "nothing found";
}

}  // namespace
}  // namespace vk::sim
