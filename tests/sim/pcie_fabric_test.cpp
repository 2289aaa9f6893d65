// The PCIe fabric behind the slot driver: the SSD table's order and its
// 32-entry limit, the count knob, port links going down and up again (with
// what the drives' disks do meanwhile, until a rescan finds them), and
// requests that end pending.
#include <gtest/gtest.h>

#include <string>

#include "platform/control_codes.h"
#include "platform/errors.h"
#include "slot_client.h"
#include "tool_client.h"

namespace vk::sim {
namespace {

namespace sd = slot_driver;
namespace e = slot_driver::ssd_entry;
namespace br = slot_driver::bridge_record;
using test::Bytes;

// Switches of `ports` ports each holding a drive: switch s port p holds disk
// s * 12 + p (on SCSI port of the same number); `direct` more drives after
// them on no switch. Every drive's location word is its disk number.
std::string Fabric(const std::vector<std::uint32_t>& identities, int ports, int direct, std::string_view knobs = "") {
  // The `disk` starting value is always overwritten inside the loop before it is used.
  std::string disks = test::SystemDiskJson();
  std::string switches;
  int disk = 1;
  for (std::size_t s = 0; s < identities.size(); ++s) {
    char head[64];
    std::snprintf(head, sizeof head, R"({"identity": %u, "ports": [)", identities[s]);
    switches += (s ? "," : "") + std::string(head);
    // Listed from the last port down: the table still goes by port.
    for (int p = ports; p >= 1; --p) {
      // Switch index s times 12 plus port p: switch 0 ports 1 to 3 give disks 1 to 3, and switch 1
      // gives disks 13 to 15.
      disk = static_cast<int>(s) * 12 + p;
      disks += "," + test::PcieDriveJson(disk, disk);
      switches += "{\"port\": " + std::to_string(p) + ", \"disk\": " + std::to_string(disk) + "}" + (p > 1 ? "," : "");
    }
    switches += "]}";
  }
  // Drives on no switch are numbered 200, 201 and so on.
  for (int i = 0; i < direct; ++i) {
    const int n = 200 + i;
    disks += "," + test::PcieDriveJson(n, n);
  }
  // A comma goes before the knobs only when there are knobs, so an empty string leaves the JSON
  // valid.
  return test::StationJson(disks, "\"pcie_slots\": {\"switches\": [" + switches + "]" +
                                      (knobs.empty() ? "" : ", ") + std::string(knobs) + "}");
}

// Two switches with three ports each, plus two direct drives, make 8 entries. Switch entries come
// first by switch and then by port, with 1-based bridge indexes. Direct drives have bridge, port
// and identity all 0.
TEST(PcieTable, SwitchPortsInOrderThenDrivesOnNoSwitch) {
  auto machine = test::FastMachine(test::MustParse(Fabric({sd::kPex8748, sd::kPex8618}, 3, 2)));
  test::SlotClient client(*machine);
  EXPECT_EQ(client.Word(sd::kQuery), 8u);
  const Bytes table = client.Table();
  const struct {
    std::uint32_t location, bridge, port, identity;
  } expected[] = {{1, 1, 1, sd::kPex8748},  {2, 1, 2, sd::kPex8748},  {3, 1, 3, sd::kPex8748},
                  {13, 2, 1, sd::kPex8618}, {14, 2, 2, sd::kPex8618}, {15, 2, 3, sd::kPex8618},
                  {200, 0, 0, 0},           {201, 0, 0, 0}};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const auto& x = expected[i];
    EXPECT_EQ(test::Entry(table, i, e::kLocation), x.location);
    EXPECT_EQ(test::Entry(table, i, e::kBridgeIndex), x.bridge);
    EXPECT_EQ(test::Entry(table, i, e::kSwitchPort), x.port);
    EXPECT_EQ(test::Entry(table, i, e::kBridgeIdentity), x.identity);
    EXPECT_EQ(test::Entry(table, i, e::kPciId), 0x48101D79u) << "the drive's own IDs";
  }
  // Despite its name, kQuery8618 returns the first switch's identity, which here is the PEX 8748.
  EXPECT_EQ(client.Word(sd::kQuery8618), sd::kPex8748) << "the first switch";
  const Bytes records = client.Records();
  // Records are indexed from 0, so record 1 is the second switch. Its three ports give bitmap
  // 0b111, and its port 2 holds disk 1 * 12 + 2 = 14. Record 2 has no switch behind it.
  EXPECT_EQ(test::Record(records, 1, br::kIdentity), sd::kPex8618);
  EXPECT_EQ(test::Record(records, 1, br::kPortBitmap), 0b111u);
  EXPECT_EQ(test::DeviceEntry(records, 1, 2, br::kDeviceLocation), 14u);
  EXPECT_EQ(test::Record(records, 2, br::kPresent), 0u);
}

// Three switches with 12 ports plus 2 direct drives make 38 drives. kQuery reports 32 by default
// or the query_count knob as given, but the table still stops at 32 entries.
TEST(PcieTable, HoldsAtMost32EntriesWhateverQuerySays) {
  // 36 drives on three switches and 2 more on none: the table keeps the first 32.
  for (const char* knob : {"", R"("query_count": 40)", R"("query_count": 1000)"}) {
    SCOPED_TRACE(knob);
    auto machine = test::FastMachine(test::MustParse(Fabric({sd::kPex8618, sd::kPex8618, sd::kPex8618}, 12, 2, knob)));
    test::SlotClient client(*machine);
    const std::string k = knob;
    EXPECT_EQ(client.Word(sd::kQuery), k.empty() ? 32u : k.find("1000") != std::string::npos ? 1000u : 40u);
    const Bytes table = client.Table();
    // Entry 31 is the 32nd drive: 24 come from the first two switches, so it is switch 3 port 8,
    // which is disk 2 * 12 + 8 = 32.
    EXPECT_EQ(test::Entry(table, 31, e::kLocation), 32u) << "switch 3, port 8";
    EXPECT_EQ(test::Entry(table, 31, e::kBridgeIndex), 3u);
    EXPECT_EQ(test::Entry(table, 31, e::kSwitchPort), 8u);
  }
}

TEST(PcieTable, PortBitmapKnobNamesPortsBeyondTwelve) {
  auto machine = test::FastMachine(test::MustParse(
      test::StationJson(test::SystemDiskJson() + "," + test::PcieDriveJson(1, 1),
                        R"("pcie_slots": {"switches": [{"identity": "0x874810B5", "port_bitmap": "0xFFFF1001",
                            "ports": [{"port": 1, "disk": 1}]}]})")));
  test::SlotClient client(*machine);
  const Bytes records = client.Records();
  EXPECT_EQ(test::Record(records, 0, br::kPortBitmap), 0xFFFF1001u);
  EXPECT_EQ(test::DeviceEntry(records, 0, 1, br::kDeviceLocation), 1u) << "the rest is as it is";
}

class PortLinks : public testing::Test {
 protected:
  // Disks 1 and 2 on ports 1 and 2 of a PEX 8748, disk 200 on no switch.
  PortLinks() : machine_(test::FastMachine(test::MustParse(Fabric({sd::kPex8748}, 2, 1)))), client_(*machine_) {}

  platform::OpenResult OpenDisk(int n) {
    return io_.Open("\\\\.\\PHYSICALDRIVE" + std::to_string(n), platform::kGenericRead, platform::kShareRead,
                    platform::kOpenExisting);
  }
  // Answers reports whether an Identify record sent to the given SCSI port succeeds.
  bool Answers(platform::OsHandle scsiPort) {
    test::MiniportRecord r = test::MiniportRecord::Identify(1, 0);
    return r.Send(io_, scsiPort).ok;
  }

  std::unique_ptr<Machine> machine_;
  test::SlotClient client_;
  platform::DeviceIo& io_ = machine_->Port().devices;
};

TEST_F(PortLinks, DownTakesTheDrivesAwayAndUpBringsThemBack) {
  const auto port1 = test::OpenOk(io_, "\\\\.\\Scsi1:");
  const auto port200 = test::OpenOk(io_, "\\\\.\\Scsi200:");
  ASSERT_TRUE(Answers(port1));

  // Links(false) takes down the switch's port links. The two switch drives vanish for opening, and
  // an already open Scsi1 handle now gets kDeviceNotConnected.
  ASSERT_TRUE(client_.Links(false));
  EXPECT_EQ(OpenDisk(1).error, platform::err::kFileNotFound);
  EXPECT_EQ(OpenDisk(2).error, platform::err::kFileNotFound);
  test::MiniportRecord r = test::MiniportRecord::Identify(1, 0);
  const auto refused = r.Send(io_, port1);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, platform::err::kDeviceNotConnected);
  EXPECT_TRUE(Answers(port200)) << "a drive on no switch keeps its link";

  Bytes table = client_.Table();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // A downed slot keeps its entry and location. It gains the three status flags and its PCI id
    // becomes 0, while direct drive 200 in entry 2 keeps status 0.
    EXPECT_EQ(test::Entry(table, i, e::kStatus), e::kLinkDownOrMapChanged | e::kNoDevice | e::kConfigUnreachable);
    EXPECT_EQ(test::Entry(table, i, e::kPciId), 0u);
    EXPECT_EQ(test::Entry(table, i, e::kLocation), static_cast<std::uint32_t>(i + 1)) << "the slot keeps its place";
  }
  EXPECT_EQ(test::Entry(table, 2, e::kStatus), 0u);
  Bytes records = client_.Records();
  EXPECT_EQ(test::Record(records, 0, br::kPortBitmap), 0u);
  EXPECT_EQ(test::PortEntry(records, 0, 1, br::kPortLinkUp), 0u);
  EXPECT_EQ(test::PortEntry(records, 0, 1, br::kPortLinkStatus), 0u);
  EXPECT_EQ(test::DeviceEntry(records, 0, 1, br::kDeviceStatus), e::kLinkDownOrMapChanged | e::kNoDevice | e::kConfigUnreachable);
  const auto space = client_.Config(1);
  ASSERT_TRUE(space) << "the location is still known";
  // Config space for a known location is still returned, but every byte reads 0xFF, and the walk
  // finds no link status.
  EXPECT_EQ(*space, Bytes(sd::kConfigSpaceSize, 0xFF)) << "but the device does not answer";
  EXPECT_EQ(test::WalkLinkStatus(*space), 0);

  // After Links(true), the table is clean again at once, but the disk cannot be opened until
  // "rescan -sync" has run.
  ASSERT_TRUE(client_.Links(true));
  EXPECT_EQ(test::Entry(client_.Table(), 0, e::kStatus), 0u) << "the switch sees the drive at once";
  EXPECT_EQ(OpenDisk(1).error, platform::err::kFileNotFound) << "the system finds it only at its next rescan";
  ASSERT_TRUE(test::RunTool(machine_->Port(), "rescan -sync"));
  EXPECT_TRUE(Answers(port1)) << "the same handle reaches the drive again";
  const auto disk = OpenDisk(1);
  ASSERT_NE(disk.handle, platform::kInvalidHandle) << disk.error;
  io_.Close(disk.handle);
  table = client_.Table();
  EXPECT_EQ(test::Entry(table, 0, e::kStatus), 0u);
  EXPECT_EQ(test::Entry(table, 0, e::kPciId), 0x48101D79u);
  records = client_.Records();
  EXPECT_EQ(test::Record(records, 0, br::kPortBitmap), 0b11u);
  EXPECT_EQ(test::PortEntry(records, 0, 2, br::kPortLinkStatus), 0x43u);
  EXPECT_EQ(test::WalkLinkStatus(*client_.Config(2)), 0x43);
  io_.Close(port1);
  io_.Close(port200);
}

// The Gone fault on disk 2's Open survives a link down, a link up and a rescan, while disk 1 comes
// back. Its table entry keeps the kNoDevice bit.
TEST_F(PortLinks, ADriveAFaultTookAwayStaysAway) {
  Fault gone;
  gone.request = RequestKind::Open;
  gone.effect = FaultEffect::Gone;
  ASSERT_TRUE(machine_->InjectFault(2, gone));
  EXPECT_EQ(OpenDisk(2).error, platform::err::kFileNotFound);
  ASSERT_TRUE(client_.Links(false));
  ASSERT_TRUE(client_.Links(true));
  ASSERT_TRUE(test::RunTool(machine_->Port(), "rescan -sync"));
  EXPECT_NE(OpenDisk(1).handle, platform::kInvalidHandle);
  EXPECT_EQ(OpenDisk(2).error, platform::err::kFileNotFound);
  EXPECT_EQ(test::Entry(client_.Table(), 1, e::kStatus) & e::kNoDevice, e::kNoDevice);
}

TEST(PendingRequests, EndPendingAndCompleteAfterThePendingTime) {
  auto machine = test::FastMachine(test::MustParse(
      Fabric({sd::kPex8748}, 2, 0, R"("pending": ["get_table", "disable_bridge"], "pending_ms": 20000)")));
  test::SlotClient client(*machine);
  auto& io = client.io;
  // The table is prefilled with 0xEE, so a later real value shows the reply was written into this
  // buffer.
  Bytes table(sd::kTableSize, 0xEE);
  const std::uint32_t start = machine->Clock().TickCount();
  const auto r = client.Ask(sd::kGetTable, table);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, platform::err::kIoPending);
  EXPECT_EQ(io.PendingStatus(client.handle), platform::kStillPending);
  // Polled as the station does: a millisecond of station time between looks.
  int polls = 0;
  // This polls one station millisecond at a time. The cap of 10,000,000 polls ends the loop if
  // completion never comes.
  while (io.PendingStatus(client.handle) == platform::kStillPending && polls < 10000000) {
    machine->Clock().Sleep(1);
    ++polls;
  }
  EXPECT_GE(platform::TicksSince(start, machine->Clock().TickCount()), 20000u);
  EXPECT_EQ(io.PendingStatus(client.handle), 0u) << "stays complete";
  EXPECT_EQ(test::Entry(table, 1, e::kSwitchPort), 2u) << "the reply was written";

  // kQuery is not named in the pending list, so it completes at once and the handle's pending
  // status stays 0.
  EXPECT_TRUE(client.Word(sd::kQuery)) << "a request not named completes at once";
  EXPECT_EQ(io.PendingStatus(client.handle), 0u);
  Bytes none;
  EXPECT_EQ(client.Ask(sd::kDisableBridge, none).error, platform::err::kIoPending);
  EXPECT_EQ(io.PendingStatus(client.handle), platform::kStillPending);
  // A pending request's work is done when it is taken; only its completion waits.
  EXPECT_EQ(io.Open("\\\\.\\PHYSICALDRIVE1", 0, 0, platform::kOpenExisting).error, platform::err::kFileNotFound);

  // PHYSICALDRIVE0 is the system disk from SystemDiskJson, and its own handle reports nothing
  // pending.
  const auto disk = io.Open("\\\\.\\PHYSICALDRIVE0", 0, 0, platform::kOpenExisting);
  ASSERT_NE(disk.handle, platform::kInvalidHandle);
  EXPECT_EQ(io.PendingStatus(disk.handle), 0u) << "other devices have nothing pending";
  io.Close(disk.handle);
}

}  // namespace
}  // namespace vk::sim
