// Tester boards through pass-through, as the station sends their commands:
// the board's identity page, and all slots' power switching the drives in
// the board's slots (and only those) off and on, the drives found again at
// the next rescan.
#include <gtest/gtest.h>

#include <string>

#include "platform/errors.h"
#include "platform/scsi_pass_through.h"
#include "slot_client.h"
#include "tool_client.h"

namespace vk::sim {
namespace {

namespace sd = slot_driver;
namespace e = slot_driver::ssd_entry;
namespace br = slot_driver::bridge_record;
using test::Bytes;
using test::PassThrough;

// Vendor command 0xF0 with sub-code 0x04 and the page number in CDB byte 11, reading 512 bytes. In
// these tests the board accepts only page 1.
PassThrough IdentityCommand(std::uint8_t page = 0x01) {
  return PassThrough({0xF0, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, page, 0, 0, 0, 0}, 512);
}

// Sub-code 0x40 with the slot mask in byte 2 and the on value in byte 3, moving no data. The board
// accepts the default mask 0x05, while 0x01 alone is refused.
PassThrough PowerCommand(std::uint8_t on, std::uint8_t slots = 0x05) {
  return PassThrough({0xF0, 0x40, slots, on, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, false);
}

class TesterBoards : public testing::Test {
 protected:
  // Boards: disk 6 (switch 0: disks 1, 2, 3 on ports 3, 4, 8) and disk 7 (switch 1: disks 4, 5).
  TesterBoards() : machine_(test::FastMachine(test::MustLoad("pcie-8748-vb517"))), io_(machine_->Port().devices) {}

  // The handle is closed before the result is checked, so a failed call still releases it. ASSERT
  // leaves only this helper, and the calling test goes on.
  void Send(int disk, PassThrough& command) {
    const auto h = test::OpenOk(io_, "\\\\.\\PHYSICALDRIVE" + std::to_string(disk));
    const auto r = command.Send(io_, h);
    io_.Close(h);
    ASSERT_TRUE(r.ok) << r.error;
  }
  // A drive that is not there must report file not found; any other open error fails the test.
  bool DiskOpens(int disk) {
    const auto r = io_.Open("\\\\.\\PHYSICALDRIVE" + std::to_string(disk), 0, 0, platform::kOpenExisting);
    if (r.handle == platform::kInvalidHandle) {
      EXPECT_EQ(r.error, platform::err::kFileNotFound);
      return false;
    }
    io_.Close(r.handle);
    return true;
  }

  std::unique_ptr<Machine> machine_;
  platform::DeviceIo& io_;
};

TEST_F(TesterBoards, IdentityPageCarriesTheBoardsName) {
  PassThrough page = IdentityCommand();
  Send(6, page);
  EXPECT_EQ(page.Status(), platform::sptd::kStatusGood);
  EXPECT_EQ(page.Transferred(), 512u);
  Bytes expected(512, 0);
  // The board's name sits at bytes 430 to 434, and every other byte of the page is zero.
  for (std::size_t i = 0; i < 5; ++i) expected[430 + i] = static_cast<std::uint8_t>("VB517"[i]);
  EXPECT_EQ(page.data, expected);

  // A second machine, whose board is reached as physical drive 9, reports its own name at the same
  // offset.
  auto eight = test::FastMachine(test::MustLoad("pcie-8748-vb516"));
  auto& io = eight->Port().devices;
  const auto h = test::OpenOk(io, "\\\\.\\PHYSICALDRIVE9");
  PassThrough other = IdentityCommand();
  ASSERT_TRUE(other.Send(io, h).ok);
  io.Close(h);
  EXPECT_EQ(std::string(other.data.begin() + 430, other.data.begin() + 435), "VB516");
}

TEST_F(TesterBoards, PowerSwitchesTheDrivesInTheBoardsSlotsOnly) {
  // Disk 1's power cycles and unsafe shutdowns are sampled first, so they can be compared after
  // the switching.
  const auto cyclesBefore = machine_->PowerCycles(1);
  const auto unsafeBefore = machine_->Smart(1)->unsafeShutdowns;
  PassThrough off = PowerCommand(0);
  Send(6, off);
  EXPECT_EQ(off.Status(), platform::sptd::kStatusGood);
  // Switching off removes the three drives on switch 0, while disks 4 and 5 on switch 1 stay.
  for (int disk : {1, 2, 3}) EXPECT_FALSE(DiskOpens(disk)) << disk;
  for (int disk : {4, 5}) EXPECT_TRUE(DiskOpens(disk)) << "the other board's drive " << disk;
  EXPECT_EQ(machine_->Smart(1)->unsafeShutdowns, unsafeBefore + 1) << "power went while the drive ran";

  {
    // The client lives only in this block, so its handle is closed before power is switched back
    // on.
    test::SlotClient client(*machine_);
    const Bytes table = client.Table();
    for (int i = 0; i < 3; ++i) {
      // Each switched-off drive's entry has all three status bits set at once; entry 3 (disk 4)
      // stays 0.
      EXPECT_EQ(test::Entry(table, i, e::kStatus), e::kLinkDownOrMapChanged | e::kNoDevice | e::kConfigUnreachable);
    }
    EXPECT_EQ(test::Entry(table, 3, e::kStatus), 0u);
    const Bytes records = client.Records();
    EXPECT_EQ(test::Record(records, 0, br::kPortBitmap), 0u);
    // Bit p - 1 stands for port p (0b1001 meant ports 1 and 4), so switch 1 still shows ports 3
    // and 7.
    EXPECT_EQ(test::Record(records, 1, br::kPortBitmap), (1u << 2) | (1u << 6));
    // The board's slots are ports 3, 4, 7 and 8 of switch 0; port 7 loses power even though it
    // holds no listed drive.
    for (int p : {3, 4, 7, 8}) EXPECT_EQ(test::PortEntry(records, 0, p, br::kPortPower), 0u) << p;
    EXPECT_EQ(test::PortEntry(records, 0, 1, br::kPortPower), 1u) << "not the board's slot";
    EXPECT_EQ(test::PortEntry(records, 0, 3, br::kPortLinkUp), 1u) << "the link is not what went";
  }

  PassThrough on = PowerCommand(1);
  Send(6, on);
  // Power alone does not bring the drives back; they appear only after the tool's synchronous
  // rescan.
  for (int disk : {1, 2, 3}) EXPECT_FALSE(DiskOpens(disk)) << "not found before a rescan: " << disk;
  ASSERT_TRUE(test::RunTool(machine_->Port(), "rescan -sync"));
  for (int disk : {1, 2, 3, 4, 5}) EXPECT_TRUE(DiskOpens(disk)) << disk;
  // One switch-off followed by one switch-on counts as a single power cycle.
  EXPECT_EQ(machine_->PowerCycles(1), *cyclesBefore + 1);
  PassThrough again = PowerCommand(1);
  Send(6, again);
  EXPECT_EQ(machine_->PowerCycles(1), *cyclesBefore + 1) << "power it already has changes nothing";
}

// Drive 4 is switched off, its links are disabled, then it is powered on. With power but no link
// the rescan does not find it; enabling links and rescanning does.
TEST_F(TesterBoards, PowerAndLinkMustBothBeThere) {
  test::SlotClient client(*machine_);
  PassThrough off = PowerCommand(0);
  Send(7, off);
  ASSERT_TRUE(client.Links(false));
  PassThrough on = PowerCommand(1);
  Send(7, on);
  ASSERT_TRUE(test::RunTool(machine_->Port(), "rescan -sync"));
  EXPECT_FALSE(DiskOpens(4)) << "powered, but its link is down";
  ASSERT_TRUE(client.Links(true));
  ASSERT_TRUE(test::RunTool(machine_->Port(), "rescan -sync"));
  EXPECT_TRUE(DiskOpens(4));
}

// Each malformed command completes the call but ends in check condition with sense key 5 and ASC
// 0x24, and none of them switches power.
TEST_F(TesterBoards, OddCommandsAreInvalidFields) {
  struct Case {
    const char* what;
    PassThrough command;
  };
  Case cases[] = {{"identity page 2", IdentityCommand(0x02)},
                  {"power value 2", PowerCommand(2)},
                  {"power of slot 1 alone", PowerCommand(1, 0x01)},
                  {"an unknown sub-code", PassThrough({0xF0, 0x41, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, false)},
                  {"a 12-byte CDB", PassThrough({0xF0, 0x40, 0x05, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}, 0, false)}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Send(6, c.command);
    EXPECT_EQ(c.command.Status(), platform::sptd::kStatusCheckCondition);
    EXPECT_EQ(c.command.SenseKey(), 0x05);
    EXPECT_EQ(c.command.Asc(), 0x24);
  }
  EXPECT_TRUE(DiskOpens(1)) << "no power was switched";
}

// The test expects disk 2 of "usb-classes" to be a tester bridge with no board name, so identity
// fails with ASC 0x20 instead of 0x24.
TEST(TesterBoardWithoutSlots, ATesterBridgeNoBoardNamesKnowsNoCommand) {
  auto machine = test::FastMachine(test::MustLoad("usb-classes"));
  auto& io = machine->Port().devices;
  const auto h = test::OpenOk(io, "\\\\.\\PHYSICALDRIVE2");
  PassThrough page = IdentityCommand();
  ASSERT_TRUE(page.Send(io, h).ok);
  io.Close(h);
  EXPECT_EQ(page.Status(), platform::sptd::kStatusCheckCondition);
  EXPECT_EQ(page.Asc(), 0x20) << "invalid command operation code";
}

// Disk 1 on switch port 2 starts unpowered and absent. One power-on through board disk 9, whose
// slots include port 2, followed by a rescan brings it up with one more power cycle.
TEST(TesterBoardSlots, ASlotThatStartsWithoutPowerComesUpWithTheBoard) {
  const std::string disks = test::SystemDiskJson() + "," + test::PcieDriveJson(1, 1) +
                            R"(, {"number": 9, "bus": "usb", "capacity_blocks": 0, "bridge": {"kind": "tester"}})";
  auto machine = test::FastMachine(test::MustParse(test::StationJson(disks, R"("pcie_slots": {
      "switches": [{"identity": "0x874810B5", "ports": [{"port": 2, "disk": 1, "power": false}]}],
      "boards": [{"disk": 9, "identity": "VB517", "ports": [1, 2, 3, 4]}]})")));
  auto& io = machine->Port().devices;
  EXPECT_EQ(io.Open("\\\\.\\PHYSICALDRIVE1", 0, 0, platform::kOpenExisting).error, platform::err::kFileNotFound);
  // The cycle count is taken while the drive is off; the power-on must add exactly one.
  const auto cycles = *machine->PowerCycles(1);
  const auto h = test::OpenOk(io, "\\\\.\\PHYSICALDRIVE9");
  PassThrough on = PowerCommand(1);
  ASSERT_TRUE(on.Send(io, h).ok);
  io.Close(h);
  ASSERT_TRUE(test::RunTool(machine->Port(), "rescan -sync"));
  const auto disk = io.Open("\\\\.\\PHYSICALDRIVE1", 0, 0, platform::kOpenExisting);
  EXPECT_NE(disk.handle, platform::kInvalidHandle);
  io.Close(disk.handle);
  EXPECT_EQ(machine->PowerCycles(1), cycles + 1);
}

}  // namespace
}  // namespace vk::sim
