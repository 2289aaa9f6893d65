// The slot driver's requests byte for byte, as a client sends them: the
// counts and identity, the SSD table, the bridge records, configuration
// spaces, and the refusals of short buffers and unknown requests.
#include <gtest/gtest.h>

#include "platform/bytes.h"
#include "platform/errors.h"
#include "slot_client.h"

namespace vk::sim {
namespace {

namespace sd = slot_driver;
namespace e = slot_driver::ssd_entry;
namespace br = slot_driver::bridge_record;
using test::At;
using test::Bytes;

// Disk 1 on port 1 and disk 2 on port 4 of a PEX 8748; disk 3 on no switch.
// Location words: disk 1 [5, 0xAA, 1, 0xBB] -> 0x0105, disk 2 [2, 0, 0, 0] -> 2,
// disk 3 [7, 0, 2, 0] -> 0x0207.
std::string SmallStation(std::string_view portOneExtra = "") {
  const std::string disks = test::SystemDiskJson() + "," + test::PcieDriveJson(1, 1, "[5, 170, 1, 187]") + "," + test::PcieDriveJson(2, 2) + "," +
                            test::PcieDriveJson(3, 3, "[7, 0, 2, 0]");
  // portOneExtra is spliced in before port 1's closing brace, so it must begin with a comma. Port
  // 4 is declared before port 1, yet the table below lists the drives by disk.
  return test::StationJson(disks, std::string(R"("pcie_slots": {"switches": [{"identity": "0x874810B5", "ports": [
      {"port": 4, "disk": 2, "pci_id": "0xF1A88086", "link": {"speed": 4, "width": 8}},
      {"port": 1, "disk": 1, "pci_id": "0x4820F1A7", "link": {"speed": 3, "width": 4})") +
                                       std::string(portOneExtra) + "}]}]}");
}

// Each test gets a fresh fast machine and a client that has already installed and started the
// driver. machine_ is declared before client_, so it is built first and destroyed last, which the
// client's references to it require.
class SlotRequests : public testing::Test {
 protected:
  explicit SlotRequests(std::string_view portOneExtra = "")
      : machine_(test::FastMachine(test::MustParse(SmallStation(portOneExtra)))), client_(*machine_) {}

  std::unique_ptr<Machine> machine_;
  test::SlotClient client_;
};

TEST_F(SlotRequests, CountIdentityAndTableEntries) {
  // The count is the three NVMe drives; the SATA system disk is not counted.
  EXPECT_EQ(client_.Word(sd::kQuery), 3u);
  EXPECT_EQ(client_.Word(sd::kQuery8618), 0x874810B5u);
  const Bytes table = client_.Table();
  // location, PCI ID, bridge index, switch port, bridge identity, status, two reserved words
  const std::uint32_t expected[3][8] = {{0x0105, 0x4820F1A7, 1, 1, 0x874810B5, 0, 0, 0},
                                        {0x0002, 0xF1A88086, 1, 4, 0x874810B5, 0, 0, 0},
                                        {0x0207, 0x48101D79, 0, 0, 0, 0, 0, 0}};  // the drive's own IDs
  // Word w of entry i lies at byte 4 * w. Bridge index 1 marks the first switch and 0 marks none.
  // The switch port is reported, not the SCSI port: disk 2 on SCSI port 2 shows switch port 4.
  for (int i = 0; i < 3; ++i) {
    for (int w = 0; w < 8; ++w) {
      EXPECT_EQ(test::Entry(table, i, static_cast<std::size_t>(4 * w)), expected[i][w]) << "entry " << i << " word " << w;
    }
  }
  // Every byte after the three entries is zero rather than the 0xEE fill, so the driver writes the
  // whole table.
  EXPECT_EQ(Bytes(table.begin() + 3 * e::kSize, table.end()), Bytes(sd::kTableSize - 3 * e::kSize, 0));
  // Rescan and update take no buffers and succeed with nothing returned.
  for (std::uint32_t code : {sd::kRescan, sd::kUpdate}) {
    Bytes none;
    const auto r = client_.Ask(code, none);
    EXPECT_TRUE(r.ok) << std::hex << code;
    EXPECT_EQ(r.bytesReturned, 0u);
  }
}

// The expected reply is built field by field and compared whole, so a stray byte anywhere in the
// 1800 bytes fails the test.
TEST_F(SlotRequests, BridgeRecordsByteForByte) {
  Bytes expected(sd::kBridgeRecordsSize, 0);
  std::uint8_t* r = expected.data();
  bytes::StoreLe32(r + br::kIdentity, 0x874810B5);
  bytes::StoreLe32(r + br::kPresent, 1);
  // All 12 ports report a port number, link up and power, even the empty ones; only ports 1 and 4
  // also have a device.
  bytes::StoreLe32(r + br::kPortCount, 12);
  bytes::StoreLe32(r + br::kPortBitmap, 0b1001);  // ports 1 and 4
  for (int p = 1; p <= 12; ++p) {
    std::uint8_t* port = r + br::kPortEntries + static_cast<std::size_t>(p - 1) * br::kEntrySize;
    bytes::StoreLe32(port + br::kPortNumber, static_cast<std::uint32_t>(p));
    bytes::StoreLe32(port + br::kPortLinkUp, 1);
    bytes::StoreLe32(port + br::kPortPower, 1);
  }
  const struct {
    int port;
    std::uint32_t link, pciId, location;
  } devices[] = {{1, 0x43, 0x4820F1A7, 0x0105}, {4, 0x84, 0xF1A88086, 0x0002}};
  // The link value is the Link Status layout, with width from bit 4 up and speed in the low bits.
  // Speed 3 at width 4 gives 0x43, and speed 4 at width 8 gives 0x84.
  for (const auto& d : devices) {
    const std::size_t at = static_cast<std::size_t>(d.port - 1) * br::kEntrySize;
    bytes::StoreLe32(r + br::kPortEntries + at + br::kPortLinkStatus, d.link);
    bytes::StoreLe32(r + br::kPortEntries + at + br::kPortHasDevice, 1);
    bytes::StoreLe32(r + br::kDeviceEntries + at + br::kDevicePciId, d.pciId);
    bytes::StoreLe32(r + br::kDeviceEntries + at + br::kDeviceLocation, d.location);
  }
  // The layout readers use: the location word of port p at 316 + (p - 1) * 24.
  EXPECT_EQ(bytes::LoadLe32(r + 316 + 3 * 24), 2u);
  EXPECT_EQ(client_.Records(), expected);  // records 1 and 2 (no switch) all zero
}

TEST_F(SlotRequests, ConfigurationSpaceAndItsCapabilityList) {
  const auto space = client_.Config(0x0105);
  ASSERT_TRUE(space);
  const Bytes& s = *space;
  EXPECT_EQ(At(s, 0), 0x4820F1A7u);
  EXPECT_EQ(s[0x06] & 0x10, 0x10) << "status: a capability list";
  EXPECT_EQ(Bytes(s.begin() + 9, s.begin() + 12), (Bytes{0x02, 0x08, 0x01})) << "NVM Express class";
  // The list runs from 0x34 to power management at 0x40, then to PCI Express at 0x70, which ends
  // it.
  EXPECT_EQ(s[0x34], 0x40);
  EXPECT_EQ(s[0x40], 0x01) << "power management";
  EXPECT_EQ(s[0x41], 0x70);
  EXPECT_EQ(s[0x70], 0x10) << "PCI Express";
  EXPECT_EQ(s[0x71], 0x00) << "the end of the list";
  // Link Status lies at byte 18 of the PCI Express capability, which is the byte WalkLinkStatus
  // returns.
  EXPECT_EQ(bytes::LoadLe16(&s[0x70 + 18]), 0x0043) << "Link Status: 8 GT/s, x4";
  EXPECT_EQ(test::WalkLinkStatus(s), 0x43);

  const auto other = client_.Config(0x0002);
  ASSERT_TRUE(other);
  EXPECT_EQ(At(*other, 0), 0xF1A88086u);
  EXPECT_EQ(test::WalkLinkStatus(*other), 0x84);
  // Disk 3 is on no switch. Its drive IDs fill both the ID word and the subsystem word, and it
  // gets link 0x43 even though the scenario gives it no link.
  const auto direct = client_.Config(0x0207);
  ASSERT_TRUE(direct);
  EXPECT_EQ(At(*direct, 0), 0x48101D79u);
  EXPECT_EQ(At(*direct, 0x2C), 0x48101D79u) << "subsystem IDs: the drive's";
  EXPECT_EQ(test::WalkLinkStatus(*direct), 0x43) << "the default link";

  // The register bytes a station drops (1 and 3) are not part of the word.
  EXPECT_FALSE(client_.Config(0xBBAA0105));
  // 0x0001 is the location word of no drive in this station.
  EXPECT_FALSE(client_.Config(0x0001));
}

// Each case must fail with its error and leave the 0xEE reply untouched. Input shorter than 4
// bytes stays zeroed, while 4 bytes carry location 0x0105, so only the named size is wrong.
TEST_F(SlotRequests, ShortBuffersAndUnknownRequestsAreRefused) {
  struct Case {
    const char* what;
    std::uint32_t code;
    std::size_t in, out;
    std::uint32_t error;
  };
  for (const Case& c : {Case{"query into 3 bytes", sd::kQuery, 0, 3, platform::err::kInsufficientBuffer},
                        Case{"identity into 3 bytes", sd::kQuery8618, 0, 3, platform::err::kInsufficientBuffer},
                        Case{"table into 1023 bytes", sd::kGetTable, 0, 1023, platform::err::kInsufficientBuffer},
                        Case{"table into nothing", sd::kGetTable, 0, 0, platform::err::kInsufficientBuffer},
                        Case{"records into 1799 bytes", sd::kQueryPci, 0, 1799, platform::err::kInsufficientBuffer},
                        Case{"config without a location", sd::kReadConfig, 0, 256, platform::err::kInvalidParameter},
                        Case{"config with 3 location bytes", sd::kReadConfig, 3, 256, platform::err::kInvalidParameter},
                        Case{"config into 255 bytes", sd::kReadConfig, 4, 255, platform::err::kInsufficientBuffer},
                        Case{"an unknown code", 0x221424, 0, 64, 1}}) {
    SCOPED_TRACE(c.what);
    Bytes in(c.in, 0), out(c.out, 0xEE);
    if (c.in >= 4) bytes::StoreLe32(in.data(), 0x0105);
    const auto r = client_.Ask(c.code, out, in);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(out, Bytes(c.out, 0xEE)) << "nothing written";
  }
  // Larger buffers are fine; the reply is as long as the record.
  Bytes big(4096, 0xEE);
  // A 4096-byte buffer succeeds, kTableSize bytes are returned, and the byte just past the table
  // is still 0xEE.
  const auto r = client_.Ask(sd::kGetTable, big);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.bytesReturned, sd::kTableSize);
  EXPECT_EQ(big[sd::kTableSize], 0xEE);
}

// Both buffers start at the same address. The reply is right only if the location is taken from
// the first four bytes before the reply overwrites them.
TEST_F(SlotRequests, LocationAndReplyMayShareOneBuffer) {
  Bytes buffer(sd::kConfigSpaceSize, 0);
  bytes::StoreLe32(buffer.data(), 0x0002);
  const auto r = client_.io.Control(client_.handle, sd::kReadConfig, buffer.data(), 4, buffer.data(),
                                    static_cast<std::uint32_t>(buffer.size()));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(At(buffer, 0), 0xF1A88086u);
}

// Bad input for the station: capability lists it must not follow forever or past the space.
class BadCapabilityList : public SlotRequests, public testing::WithParamInterface<const char*> {
 protected:
  // The knob goes into port 1's entry only, so disk 1 at location 0x0105 gets the bad list.
  BadCapabilityList() : SlotRequests(std::string(R"(, "capability_list": ")") + GetParam() + "\"") {}
};

// "loop" cycles 0x40, 0x50, 0x40 until the 48-step bound. "outside" puts a PCI Express capability
// at 0xF0 whose byte 18 falls past the 256-byte space. In both cases the walk must give 0.
TEST_P(BadCapabilityList, HasNoLinkStatusToFind) {
  const auto space = client_.Config(0x0105);
  ASSERT_TRUE(space);
  const Bytes& s = *space;
  EXPECT_EQ(At(s, 0), 0x4820F1A7u) << "the rest of the space is as usual";
  EXPECT_EQ(test::WalkLinkStatus(s), 0);
  const std::string list = GetParam();
  if (list == "loop") {
    EXPECT_EQ(s[0x41], 0x50);
    EXPECT_EQ(s[0x51], 0x40) << "back to the first";
  } else {
    EXPECT_EQ(s[0x41], 0xF0);
    EXPECT_EQ(s[0xF0], 0x10) << "a PCI Express capability whose Link Status would lie at 0x102";
    EXPECT_EQ(s[0xF1], 0xFF);
  }
}

// Runs the test once for each knob value.
INSTANTIATE_TEST_SUITE_P(Knob, BadCapabilityList, testing::Values("loop", "outside"));

// The test expects the built-in "mixed" scenario to have no switch. Identity therefore fails,
// while the count still matches the drives, every bridge index is 0 and all records are zero.
TEST(SlotRequestsWithoutSwitch, IdentityFailsAndEveryDriveIsOnNoSwitch) {
  auto machine = test::FastMachine(test::MustLoad("mixed"));
  test::SlotClient client(*machine);
  Bytes out(4);
  const auto r = client.Ask(sd::kQuery8618, out);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, platform::err::kDeviceNotConnected);
  int drives = 0;
  // Counts the disks that carry NVMe settings.
  for (const DiskConfig& d : machine->GetScenario().disks) drives += d.nvme.has_value();
  EXPECT_EQ(client.Word(sd::kQuery), static_cast<std::uint32_t>(drives));
  const Bytes table = client.Table();
  for (int i = 0; i < drives; ++i) EXPECT_EQ(test::Entry(table, i, e::kBridgeIndex), 0u);
  EXPECT_EQ(client.Records(), Bytes(sd::kBridgeRecordsSize, 0));
}

}  // namespace
}  // namespace vk::sim
