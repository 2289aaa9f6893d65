// A tunnel bridge's exchanges as the station drives them through READ/WRITE
// BUFFER: the order it insists on, the status block, each GPIO request, slot
// power switching the drive, and a bridge that cannot carry the vendor read.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "drive_client.h"
#include "platform/bytes.h"
#include "sim_test_support.h"

namespace vk::sim {
namespace {

using test::Bytes;
using test::BufferReply;
namespace cmd = test::cmd;

// Sense key ILLEGAL REQUEST, which every refusal in these tests carries.
constexpr std::uint8_t kIllegalRequest = 0x05;
// The ASC the bridge gives for a READ or WRITE BUFFER out of order.
constexpr std::uint8_t kSequenceError = 0x2C;

std::string Text(const Bytes& b, std::size_t at, std::size_t n) {
  // The bytes are taken as they are, zeros included, so zero padding compares exactly.
  return std::string(reinterpret_cast<const char*>(b.data() + at), n);
}

// Disk 2 behind a tunnel bridge; `bridgeExtra` adds to its bridge object.
std::string BridgeStation(std::string_view bridgeExtra = "", std::string_view nvmeExtra = "") {
  // The extras are spliced into the bridge and nvme objects, with a comma only when they are
  // non-empty, so that the JSON still parses.
  return test::StationJson(
      R"({"number": 2, "bus": "usb", "capacity_blocks": 4096, "serial": "KVNBRG000002",
          "bridge": {"kind": "tunnel")" +
      std::string(bridgeExtra.empty() ? "" : ", ") + std::string(bridgeExtra) +
      R"(}, "nvme": {"serial": "SN-BRIDGED", "model": "VK4810 512GB", "firmware": "V1023A0", "vendor_id": "0x1D79")" +
      std::string(nvmeExtra.empty() ? "" : ", ") + std::string(nvmeExtra) + "}}");
}

class Tunnel : public testing::Test {
 public:
  void Start(std::string_view bridgeExtra = "", std::string_view nvmeExtra = "") {
    // Start can run again within a test to rebuild the machine with other settings. The old handle
    // must be closed through the old machine before machine_ is replaced.
    if (handle_ != platform::kInvalidHandle) io().Close(handle_);
    machine_ = test::FastMachine(test::MustParse(BridgeStation(bridgeExtra, nvmeExtra)));
    handle_ = test::OpenOk(io(), "\\\\.\\PHYSICALDRIVE2");
  }
  void SetUp() override { Start(); }
  void TearDown() override { io().Close(handle_); }

  platform::DeviceIo& io() { return machine_->Port().devices; }
  BufferReply Write(std::uint8_t id, const Bytes& data) { return test::WriteBuffer(io(), handle_, id, data); }
  BufferReply Read(std::uint8_t id, std::uint32_t length) { return test::ReadBuffer(io(), handle_, id, length); }
  // A query writes the GPIO code block to buffer 0, then reads the answer from buffer 1; length
  // lets a test read one sector, two, or too many.
  BufferReply GpioQuery(std::uint8_t code, std::uint32_t length = 1024) {
    EXPECT_TRUE(Write(0, test::GpioCommandBlock(code)).Good());
    return Read(1, length);
  }
  // The set writes the code block and then the value block to buffer 1, and && skips the second
  // write when the first fails.
  bool GpioSet(std::uint8_t code, std::uint16_t value) {
    return Write(0, test::GpioCommandBlock(code)).Good() && Write(1, test::GpioSetBlock(value)).Good();
  }
  test::NvmeAnswer Nvme(const test::NvmeCommand& c) { return test::TunnelRoute(io(), 2)->Send(c); }
  test::PassThrough ReadCapacity() {
    test::PassThrough p({0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}, 32);
    EXPECT_TRUE(p.Send(io(), handle_).ok);
    return p;
  }

  std::unique_ptr<Machine> machine_;
  platform::OsHandle handle_ = platform::kInvalidHandle;
};

void ExpectRefused(const BufferReply& r, std::uint8_t asc) {
  EXPECT_TRUE(r.io.ok);
  EXPECT_EQ(r.status, 0x02);  // CHECK CONDITION
  EXPECT_EQ(r.senseKey, kIllegalRequest);
  EXPECT_EQ(r.asc, asc);
  EXPECT_EQ(r.ascq, 0);
}

TEST_F(Tunnel, StatusBlockCarriesTheCompletion) {
  const test::NvmeCommand identify = cmd::Identify(1, 0);
  // Buffer 0 takes the command block, buffer 1 gives the data, and buffer 2 gives the status
  // block, in that order.
  ASSERT_TRUE(Write(0, test::CommandBlock(identify.submission, 0)).Good());
  const BufferReply data = Read(1, 4096);
  ASSERT_TRUE(data.Good());
  EXPECT_EQ(Text(data.data, 4, 10), "SN-BRIDGED");
  const BufferReply status = Read(2, 1024);
  ASSERT_TRUE(status.Good());
  // The status block holds the NVMe signature, a valid byte of 1 at offset 4, and then the
  // completion entry from offset 8.
  EXPECT_EQ(Text(status.data, 0, 4), "NVMe");
  EXPECT_EQ(status.data[4], 1);
  const std::uint8_t* c = &status.data[8];
  EXPECT_EQ(bytes::LoadLe16(c + 10), 0);       // admin queue
  EXPECT_EQ(bytes::LoadLe16(c + 12), 0x4321);  // the command id sent
  EXPECT_EQ(bytes::LoadLe16(c + 14), 1);       // phase tag, success

  // A failed command: status field above the phase tag.
  ASSERT_TRUE(Write(0, test::CommandBlock(cmd::Identify(0, 9).submission, 0)).Good());
  ASSERT_TRUE(Read(1, 4096).Good());
  // Status 0x000B shifted above the phase bit: (0x0B << 1) | 1 is 0x17.
  EXPECT_EQ(bytes::LoadLe16(&Read(2, 1024).data[8 + 14]), (0x000B << 1) | 1);
}

TEST_F(Tunnel, HostToDeviceAndNoDataCommandsTakeTheirOwnDataPhase) {
  // Format NVM: no data, so a two-sector READ BUFFER whose content means nothing.
  ASSERT_TRUE(Write(0, test::CommandBlock(cmd::FormatNvm(1).submission, 0)).Good());
  // A command with no data still needs its buffer 1 read, which returns zeros, before the status
  // can be read.
  const BufferReply scratch = Read(1, 1024);
  ASSERT_TRUE(scratch.Good());
  EXPECT_EQ(scratch.data, Bytes(1024, 0));
  EXPECT_EQ(bytes::LoadLe16(&Read(2, 1024).data[8 + 14]), 1);

  // A host-to-device command writes its sectors, even none.
  Bytes record(1024, 0);
  test::Seal(record);
  ASSERT_TRUE(Write(0, test::CommandBlock(cmd::LsInfoChange(record).submission, 0)).Good());
  ASSERT_TRUE(Write(1, record).Good());
  EXPECT_EQ(bytes::LoadLe16(&Read(2, 1024).data[8 + 14]), 1);
  EXPECT_TRUE(machine_->LastAcceptedLsInfoRecord(2));

  ASSERT_TRUE(Write(0, test::CommandBlock(test::NvmeCommand::Vendor(0xC1, 0xF1, 0).submission, 0)).Good());
  // An empty WRITE BUFFER still counts as the data step of a host-to-device command.
  ASSERT_TRUE(Write(1, {}).Good());
  EXPECT_EQ(bytes::LoadLe16(&Read(2, 1024).data[8 + 14]), (0x0002 << 1) | 1);  // no signed data
}

// A single out-of-order step: before runs the steps that are in order, step runs the wrong one,
// and what names the case.
struct OrderCase {
  const char* what;
  std::function<void(Tunnel&)> before;  // the steps that are in order
  std::function<BufferReply(Tunnel&)> step;  // the one that is not
};

// gtest prints each case by its name in test names and failures.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.what; }

class TunnelOrder : public Tunnel, public testing::WithParamInterface<OrderCase> {};

Bytes IdentifyBlock() { return test::CommandBlock(cmd::Identify(1, 0).submission, 0); }
Bytes LsInfoBlock() { return test::CommandBlock(cmd::LsInfoChange(Bytes(1024, 0)).submission, 0); }

TEST_P(TunnelOrder, OutOfOrderIsASequenceErrorAndStartsOver) {
  // Each case starts from the fresh machine that Tunnel's SetUp builds.
  GetParam().before(*this);
  ExpectRefused(GetParam().step(*this), kSequenceError);
  // The exchange starts over: a whole exchange goes through.
  const auto a = Nvme(cmd::Identify(1, 0));
  EXPECT_TRUE(a.completed);
  EXPECT_EQ(Text(a.data, 4, 10), "SN-BRIDGED");
}

// The order is a command block to buffer 0, then one data step in the direction its opcode or GPIO
// code calls for, then one status read for NVMe. Each case breaks that order at one point; GPIO
// codes 5 and 2 take a written value, code 7 a read answer, and neither kind has a status block.
INSTANTIATE_TEST_SUITE_P(
    Table, TunnelOrder,
    testing::Values(
        OrderCase{"StatusFirst", [](Tunnel&) {}, [](Tunnel& tunnel) { return tunnel.Read(2, 1024); }},
        OrderCase{"DataFirst", [](Tunnel&) {}, [](Tunnel& tunnel) { return tunnel.Read(1, 4096); }},
        OrderCase{"WriteDataFirst", [](Tunnel&) {}, [](Tunnel& tunnel) { return tunnel.Write(1, Bytes(512)); }},
        OrderCase{"CommandBlockTwice", [](Tunnel& tunnel) { EXPECT_TRUE(tunnel.Write(0, IdentifyBlock()).Good()); },
                  [](Tunnel& tunnel) { return tunnel.Write(0, IdentifyBlock()); }},
        OrderCase{"StatusBeforeData", [](Tunnel& tunnel) { EXPECT_TRUE(tunnel.Write(0, IdentifyBlock()).Good()); },
                  [](Tunnel& tunnel) { return tunnel.Read(2, 1024); }},
        OrderCase{"ReadForAHostToDeviceOpcode",
                  [](Tunnel& tunnel) { EXPECT_TRUE(tunnel.Write(0, LsInfoBlock()).Good()); },
                  [](Tunnel& tunnel) { return tunnel.Read(1, 1024); }},
        OrderCase{"WriteForADeviceToHostOpcode",
                  [](Tunnel& tunnel) { EXPECT_TRUE(tunnel.Write(0, IdentifyBlock()).Good()); },
                  [](Tunnel& tunnel) { return tunnel.Write(1, Bytes(4096)); }},
        OrderCase{"DataTwice",
                  [](Tunnel& tunnel) {
                    EXPECT_TRUE(tunnel.Write(0, IdentifyBlock()).Good());
                    EXPECT_TRUE(tunnel.Read(1, 4096).Good());
                  },
                  [](Tunnel& tunnel) { return tunnel.Read(1, 4096); }},
        OrderCase{"StatusTwice",
                  [](Tunnel& tunnel) {
                    EXPECT_TRUE(tunnel.Write(0, IdentifyBlock()).Good());
                    EXPECT_TRUE(tunnel.Read(1, 4096).Good());
                    EXPECT_TRUE(tunnel.Read(2, 1024).Good());
                  },
                  [](Tunnel& tunnel) { return tunnel.Read(2, 1024); }},
        OrderCase{"GpioSetBlockRead",
                  [](Tunnel& tunnel) { EXPECT_TRUE(tunnel.Write(0, test::GpioCommandBlock(5)).Good()); },
                  [](Tunnel& tunnel) { return tunnel.Read(1, 1024); }},
        OrderCase{"GpioQueryBlockWritten",
                  [](Tunnel& tunnel) { EXPECT_TRUE(tunnel.Write(0, test::GpioCommandBlock(7)).Good()); },
                  [](Tunnel& tunnel) { return tunnel.Write(1, test::GpioSetBlock(0)); }},
        OrderCase{"GpioStatusRead",
                  [](Tunnel& tunnel) { EXPECT_TRUE(tunnel.Write(0, test::GpioCommandBlock(7)).Good()); },
                  [](Tunnel& tunnel) { return tunnel.Read(2, 1024); }}),
    [](const testing::TestParamInfo<OrderCase>& param_info) { return std::string(param_info.param.what); });

TEST_F(Tunnel, MalformedBlocksAreInvalidFields) {
  struct Case {
    const char* what;
    std::function<BufferReply()> step;
    std::uint8_t asc;
  };
  // ASC 0x24 flags a bad field in the command itself, and 0x26 a bad field in the data it carries,
  // as SCSI defines them.
  const std::vector<Case> cases = {
      {"command block of one sector", [&] { return Write(0, Bytes(512)); }, 0x24},
      {"another mode", [&] { return test::WriteBuffer(io(), handle_, 0, IdentifyBlock(), 0x02); }, 0x24},
      {"part of a sector", [&] { return Write(0, Bytes(1000)); }, 0x24},
      {"unknown buffer", [&] { return Read(3, 1024); }, 0x24},
      {"unknown GPIO code", [&] { return Write(0, test::GpioCommandBlock(3)); }, 0x26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRefused(c.step(), c.asc);
    // After each refusal a whole exchange still completes, so a malformed block also starts the
    // order over.
    EXPECT_TRUE(Nvme(cmd::Identify(1, 0)).completed);
  }
  // GPIO set blocks: the signature and a power value of 0 or 1.
  ASSERT_TRUE(Write(0, test::GpioCommandBlock(2)).Good());
  // A zeroed block lacks the signature, and value 2 is neither 0 nor 1; neither block changes the
  // slot's power.
  ExpectRefused(Write(1, Bytes(1024)), 0x26);
  ASSERT_TRUE(Write(0, test::GpioCommandBlock(2)).Good());
  ExpectRefused(Write(1, test::GpioSetBlock(2)), 0x26);
  EXPECT_EQ(machine_->SlotPowered(2), true);
}

TEST_F(Tunnel, GpioQueriesAnswerFromTheScenario) {
  Start(R"("bridge_id": 9, "port_id": "0x00C0FFEE", "location_text": "BOARD 3 SLOT 12")");
  const BufferReply query = GpioQuery(4);
  ASSERT_TRUE(query.Good());
  EXPECT_EQ(Text(query.data, 0, 4), "GPIO");
  EXPECT_EQ(query.data[4], 9);

  for (std::uint32_t length : {512u, 1024u}) {  // the station reads one sector or two
    SCOPED_TRACE(length);
    const BufferReply port = GpioQuery(6, length);
    ASSERT_TRUE(port.Good());
    EXPECT_EQ(port.data.size(), length);
    EXPECT_EQ(Text(port.data, 0, 4), "GPIO");
    EXPECT_EQ(Text(port.data, 8, 4), "PORT");
    EXPECT_EQ(bytes::LoadLe32(&port.data[12]), 0x00C0FFEEu);

    const BufferReply status = GpioQuery(7, length);
    ASSERT_TRUE(status.Good());
    EXPECT_EQ(Text(status.data, 0, 4), "GPIO");
    EXPECT_EQ(status.data[4], 0x03);  // powered, occupied
    // The location text starts at offset 13 in a 30-byte field padded with zeros: 15 characters
    // followed by 15 zeros.
    EXPECT_EQ(Text(status.data, 13, 30), "BOARD 3 SLOT 12" + std::string(15, '\0'));
  }
  // A query read of three sectors is refused.
  ExpectRefused(GpioQuery(7, 1536), 0x24);
}

TEST_F(Tunnel, GpioDefaults) {
  EXPECT_EQ(GpioQuery(4).data[4], 0);
  EXPECT_EQ(bytes::LoadLe32(&GpioQuery(6).data[12]), 2u);  // the disk number
  EXPECT_EQ(Text(GpioQuery(7).data, 13, 30), std::string(30, '\0'));
}

TEST_F(Tunnel, SlotPowerSwitchesTheDrive) {
  // The drive starts at 17 power cycles; switching the slot off and on again adds one.
  ASSERT_EQ(machine_->PowerCycles(2), 17u);
  EXPECT_TRUE(GpioSet(5, 0));  // prepare: no effect
  EXPECT_TRUE(Nvme(cmd::Identify(1, 0)).completed);

  // GPIO code 2 with value 0 cuts the slot's power.
  ASSERT_TRUE(GpioSet(2, 0));
  EXPECT_EQ(machine_->SlotPowered(2), false);
  EXPECT_EQ(GpioQuery(7).data[4], 0x02);  // occupied, no power
  const auto off = Nvme(cmd::Identify(1, 0));
  EXPECT_FALSE(off.completed);  // the status block comes without the valid bit
  test::PassThrough capacity = ReadCapacity();
  // With the slot off, commands that reach the drive get CHECK CONDITION with sense key 2 and ASC
  // 0x3A, not ready and medium not present in SCSI terms.
  EXPECT_EQ(capacity.Status(), 0x02);
  EXPECT_EQ(capacity.SenseKey(), 0x02);
  EXPECT_EQ(capacity.Asc(), 0x3A);
  test::PassThrough ready({0x00, 0, 0, 0, 0, 0}, 0);
  ASSERT_TRUE(ready.Send(io(), handle_).ok);
  EXPECT_EQ(ready.Asc(), 0x3A);
  test::PassThrough inquiry({0x12, 0, 0, 0, 36, 0}, 36);  // the bridge itself still answers
  ASSERT_TRUE(inquiry.Send(io(), handle_).ok);
  EXPECT_EQ(inquiry.Status(), 0);

  ASSERT_TRUE(GpioSet(2, 1));
  EXPECT_EQ(machine_->SlotPowered(2), true);
  EXPECT_TRUE(Nvme(cmd::Identify(1, 0)).completed);
  EXPECT_EQ(ReadCapacity().Status(), 0);
  // The off and on switch counted as one cycle, from 17 to 18.
  EXPECT_EQ(machine_->PowerCycles(2), 18u);
  EXPECT_TRUE(GpioSet(2, 1));  // already on: no new cycle
  EXPECT_EQ(machine_->PowerCycles(2), 18u);
  EXPECT_EQ(machine_->Smart(2)->unsafeShutdowns, 4u);
}

TEST_F(Tunnel, PowerCycleLocksTheDriveAgain) {
  // The challenge page is signed back, which unlocks the drive.
  const auto page = Nvme(cmd::Challenge());
  ASSERT_EQ(Nvme(cmd::SignedData(page.data)).status, 0);
  ASSERT_TRUE(machine_->IsUnlocked(2));
  // A second challenge is left pending across the power cycle.
  const auto pending = Nvme(cmd::Challenge());
  ASSERT_TRUE(GpioSet(2, 0));
  ASSERT_TRUE(GpioSet(2, 1));
  EXPECT_FALSE(machine_->IsUnlocked(2));
  EXPECT_EQ(Nvme(cmd::SignedData(pending.data)).status, 0x07C5);  // the challenge went with the power
}

TEST_F(Tunnel, ScenarioCanStartTheSlotWithoutPower) {
  // The slot starts without power, and switching it on brings the count to 18, as in the off and
  // on switch above.
  Start(R"("power": false)");
  EXPECT_EQ(machine_->SlotPowered(2), false);
  EXPECT_FALSE(Nvme(cmd::Identify(1, 0)).completed);
  ASSERT_TRUE(GpioSet(2, 1));
  EXPECT_TRUE(Nvme(cmd::Identify(1, 0)).completed);
  EXPECT_EQ(machine_->PowerCycles(2), 18u);
}

TEST_F(Tunnel, BridgeWithoutTheVendorReadGivesNoCompletionForIt) {
  // Without the vendor read, the flash ID and challenge reads give zeroed data and no valid
  // completion, while Identify and the other vendor opcodes still complete.
  Start(R"("vendor_read": false)");
  const auto flashId = Nvme(cmd::FlashId(0));
  EXPECT_FALSE(flashId.completed);
  EXPECT_EQ(flashId.data, Bytes(2048, 0));
  EXPECT_FALSE(Nvme(cmd::Challenge()).completed);
  EXPECT_TRUE(Nvme(cmd::Identify(1, 0)).completed);
  EXPECT_EQ(Nvme(cmd::ClearSmart()).status, 0x07C3);  // the other vendor opcodes go through
}

TEST(TunnelSlot, EmptySlotHasNoDriveAndSaysSo) {
  auto machine = test::FastMachine(test::MustParse(test::StationJson(
      R"({"number": 4, "bus": "usb", "capacity_blocks": 0, "bridge": {"slot_occupied": false}})")));
  auto& io = machine->Port().devices;
  EXPECT_FALSE(test::TunnelRoute(io, 4)->Send(cmd::Identify(1, 0)).completed);
  EXPECT_FALSE(machine->PowerCycles(4));
  const auto h = test::OpenOk(io, "\\\\.\\PHYSICALDRIVE4");
  ASSERT_TRUE(test::WriteBuffer(io, h, 0, test::GpioCommandBlock(7)).Good());
  // 0x01 is powered but not occupied, beside the 0x03 and 0x02 seen above.
  EXPECT_EQ(test::ReadBuffer(io, h, 1, 512).data[4], 0x01);  // powered, nothing in it
  io.Close(h);
}

}  // namespace
}  // namespace vk::sim
