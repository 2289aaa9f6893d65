// NVMe miniport records on a SCSI port: what the driver refuses, the drive
// firmware's Identify answers, and the maker driver's wake-up request.
#include <gtest/gtest.h>

#include <functional>

#include "platform/bytes.h"
#include "platform/control_codes.h"
#include "platform/errors.h"
#include "platform/nvme_miniport_record.h"
#include "sim/nvme_drive.h"
#include "sim/nvme_firmware.h"
#include "sim_test_support.h"

namespace vk::sim {
namespace {

namespace rec = platform::nvme_record;
using test::MiniportRecord;

std::string Text(const std::uint8_t* p, std::size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

class Miniport : public testing::Test {
 protected:
  // Member order matters here: machine_ is declared first, so it exists before io_ binds to its
  // port's devices and before the constructor opens the Scsi2: port through io_.
  Miniport() : machine_(test::FastMachine(test::MustLoad("pcie-nvme"))), io_(machine_->Port().devices) {
    port_ = test::OpenOk(io_, "\\\\.\\Scsi2:");
  }
  // The port handle is closed before machine_ is destroyed, because members are destroyed in
  // reverse declaration order after the destructor body runs.
  ~Miniport() override { io_.Close(port_); }

  std::unique_ptr<Machine> machine_;
  platform::DeviceIo& io_;
  platform::OsHandle port_;
};

// Each row names one way to spoil a valid Identify record, by changing its bytes or the input and
// output lengths given to Control.
struct Refusal {
  const char* what;
  std::function<void(MiniportRecord&, std::uint32_t& inLength, std::uint32_t& outLength)> spoil;
};

// GoogleTest calls this overload to print a parameter, so a failing row is shown by its name
// instead of by the function object's bytes.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.what; }

class MiniportRefusal : public Miniport, public testing::WithParamInterface<Refusal> {};

// Each row gets a fresh fixture, so RequestLog() holds only this one refused request. Data()[0]
// staying zero shows the refusal happened before any Identify data was written.
TEST_P(MiniportRefusal, IsInvalidParameter) {
  MiniportRecord r = MiniportRecord::Identify(1, 0);
  auto inLength = static_cast<std::uint32_t>(r.bytes.size());
  // The output length starts equal to the input length, so a row that shortens only one of them
  // breaks exactly one rule.
  auto outLength = inLength;
  GetParam().spoil(r, inLength, outLength);
  const auto result =
      io_.Control(port_, platform::ioctl::kScsiMiniport, r.bytes.data(), inLength, r.bytes.data(), outLength);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, platform::err::kInvalidParameter);
  EXPECT_EQ(r.Data()[0], 0);  // no data came back
  ASSERT_EQ(machine_->RequestLog().size(), 1u);
  EXPECT_FALSE(machine_->RequestLog()[0].ok);
}

// The last argument turns each row's what string into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Table, MiniportRefusal,
    testing::Values(
        Refusal{"ShorterThanTheBase", [](MiniportRecord&, auto& in, auto&) { in = rec::kRecordBase - 1; }},
        Refusal{"HeaderLength", [](MiniportRecord& r, auto&, auto&) { bytes::StoreLe32(&r.bytes[0], 27); }},
        Refusal{"LengthField",
                [](MiniportRecord& r, auto&, auto&) { bytes::StoreLe32(&r.bytes[rec::kLength], 4096 + 124); }},
        Refusal{"Signature", [](MiniportRecord& r, auto&, auto&) { r.bytes[rec::kSignature + 7] = 'X'; }},
        Refusal{"PlainWithOtherControlCode",
                [](MiniportRecord& r, auto&, auto&) { bytes::StoreLe32(&r.bytes[rec::kControlCode], 0xE0001C14); }},
        Refusal{"ReturnLongerThanOutput", [](MiniportRecord&, auto&, auto& out) { out -= 1; }},
        Refusal{"DataToDeviceMissing",
                [](MiniportRecord& r, auto& in, auto&) {
                  // A to-device direction with the input cut to kRecordBase + 100 bytes leaves the
                  // record claiming data that the input does not hold.
                  bytes::StoreLe32(&r.bytes[rec::kDirection], rec::kDirectionToDevice);
                  in = rec::kRecordBase + 100;
                }}),
    [](const testing::TestParamInfo<Refusal>& param_info) { return std::string(param_info.param.what); });

// Identify(1, 0) is sent through Send, which uses the record's own size for both lengths, so a
// good answer returns every byte of the record.
TEST_F(Miniport, IdentifyControllerFillsTheRecord) {
  MiniportRecord r = MiniportRecord::Identify(1, 0);
  const auto result = r.Send(io_, port_);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.bytesReturned, r.bytes.size());
  EXPECT_EQ(r.ReturnCode(), 0u);
  EXPECT_TRUE(r.PhaseTag());
  EXPECT_EQ(r.StatusField(), 0);
  // The completion is read at fixed offsets within the record. The command id must echo what
  // Identify put in the record, and the queue id is 0.
  EXPECT_EQ(bytes::LoadLe16(&r.bytes[126]), 0);       // submission queue id
  EXPECT_EQ(bytes::LoadLe16(&r.bytes[128]), 0x1234);  // command id, as sent
  const std::uint8_t* d = r.Data();
  EXPECT_EQ(bytes::LoadLe16(d + 0), 0x1D79);
  EXPECT_EQ(bytes::LoadLe16(d + 2), 0x1D79);
  // Text compares an exact byte count, so the space padding of the serial, model and firmware
  // fields is checked as well.
  EXPECT_EQ(Text(d + 4, 20), "VK0000000001        ");
  EXPECT_EQ(Text(d + 24, 40), "VK4810 512GB" + std::string(28, ' '));
  EXPECT_EQ(Text(d + 64, 8), "V1023A0 ");
  EXPECT_EQ(bytes::LoadLe32(d + 516), 1u);
}

// This machine is built from its own JSON. The drive is given 4096-byte blocks, and Identify(0, 1)
// asks about namespace 1.
TEST(MiniportNamespace, IdentifyNamespaceMatchesCapacityAndBlockLength) {
  auto machine = test::FastMachine(test::MustParse(test::StationJson(test::NvmeDiskJson(1, 3, R"("block_length": 4096)"))));
  auto& io = machine->Port().devices;
  const auto port = test::OpenOk(io, "\\\\.\\SCSI3:");
  MiniportRecord r = MiniportRecord::Identify(0, 1);
  ASSERT_TRUE(r.Send(io, port).ok);
  EXPECT_EQ(r.StatusField(), 0);
  const std::uint8_t* d = r.Data();
  EXPECT_EQ(bytes::LoadLe64(d + 0), 2048u);
  EXPECT_EQ(bytes::LoadLe64(d + 8), 2048u);
  EXPECT_EQ(bytes::LoadLe64(d + 16), 2048u);
  EXPECT_EQ(d[25], 0);
  EXPECT_EQ(d[26], 0);
  // This byte holds the block size as a power of two: 2^12 = 4096.
  EXPECT_EQ(d[130], 12);  // 4096-byte blocks
  io.Close(port);
}

// Every case reaches the drive, so Control succeeds and the failure shows up only in the NVMe
// status field. The phase tag is still set, which shows a completion was written.
TEST_F(Miniport, CommandErrorsComeBackAsNvmeStatus) {
  struct Case {
    const char* what;
    MiniportRecord record;
    std::uint16_t status;
  };
  MiniportRecord unknown = MiniportRecord::Plain(0xC5, 0, rec::kDirectionNone);
  // The vector holds copies of the records. Send writes into each one, so the loop binds the cases
  // by non-const reference.
  for (Case& c : std::vector<Case>{{"namespace 2", MiniportRecord::Identify(0, 2), 0x000B},
                                   {"namespace 0", MiniportRecord::Identify(0, 0), 0x000B},
                                   {"unknown CNS", MiniportRecord::Identify(5, 0), 0x0002},
                                   {"unknown opcode", unknown, 0x0001}}) {
    SCOPED_TRACE(c.what);
    const auto result = c.record.Send(io_, port_);
    ASSERT_TRUE(result.ok);
    EXPECT_TRUE(c.record.PhaseTag());
    EXPECT_EQ(c.record.StatusField(), c.status);
  }
}

// This shows the copy back is bounded by the lengths given, not by the data length the record
// states.
TEST_F(Miniport, DataStaysWithinTheRecordGiven) {
  // The record says 4096 data bytes but the buffers hold 512 of them.
  MiniportRecord r = MiniportRecord::Identify(1, 0);
  // Both the return-buffer field and the Control lengths are set to kRecordBase + 512. The serial
  // still arrives, and every byte past that length stays zero.
  const std::uint32_t length = rec::kRecordBase + 512;
  bytes::StoreLe32(&r.bytes[rec::kReturnBufferLen], length);
  const auto result = io_.Control(port_, platform::ioctl::kScsiMiniport, r.bytes.data(), length, r.bytes.data(), length);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.bytesReturned, length);
  EXPECT_EQ(Text(r.Data() + 4, 12), "VK0000000001");
  for (std::size_t i = length; i < r.bytes.size(); ++i) ASSERT_EQ(r.bytes[i], 0) << i;

  // A smaller data area gets only its share of the page.
  MiniportRecord small = MiniportRecord::Identify(1, 0, 16);
  // This adds 64 zero bytes beyond a 16-byte data area. Data()[16] must stay zero, so nothing is
  // written past the data area's share.
  small.bytes.resize(small.bytes.size() + 64, 0);
  ASSERT_TRUE(io_.Control(port_, platform::ioctl::kScsiMiniport, small.bytes.data(),
                          static_cast<std::uint32_t>(small.bytes.size()), small.bytes.data(),
                          static_cast<std::uint32_t>(small.bytes.size()))
                  .ok);
  EXPECT_EQ(Text(small.Data() + 4, 12), "VK0000000001");
  EXPECT_EQ(small.Data()[16], 0);
}

// The Scsi0 port of the pcie-nvme machine does not take the record and returns error 1, unlike the
// Scsi2 port used by the fixture.
TEST(MiniportPorts, OnlyAPortWithAnNvmeDriveTakesTheRecord) {
  auto machine = test::FastMachine(test::MustLoad("pcie-nvme"));
  auto& io = machine->Port().devices;
  const auto sataPort = test::OpenOk(io, "\\\\.\\Scsi0:");
  MiniportRecord r = MiniportRecord::Identify(1, 0);
  const auto result = r.Send(io, sataPort);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, 1u);
  io.Close(sataPort);
}

// Port 7 holds two drives, and the one at target 1 is listed first. The answer must still carry
// target 0's serial, so the list order does not decide which drive is reached.
TEST(MiniportPorts, SharedPortReachesTheDriveAtTargetZero) {
  auto machine = test::FastMachine(test::MustParse(test::StationJson(
      R"({"number": 10, "bus": "nvme", "scsi": {"port": 7, "target": 1}, "capacity_blocks": 8,
          "nvme": {"serial": "AT-TARGET-1", "model": "M", "firmware": "F", "vendor_id": 1}},
         {"number": 11, "bus": "nvme", "scsi": {"port": 7, "target": 0}, "capacity_blocks": 8,
          "nvme": {"serial": "AT-TARGET-0", "model": "M", "firmware": "F", "vendor_id": 1}})")));
  auto& io = machine->Port().devices;
  const auto port = test::OpenOk(io, "\\\\.\\Scsi7:");
  MiniportRecord r = MiniportRecord::Identify(1, 0);
  ASSERT_TRUE(r.Send(io, port).ok);
  EXPECT_EQ(Text(r.Data() + 4, 11), "AT-TARGET-0");
  io.Close(port);
}

// This machine is a plain member, not a pointer. It is built from the "mixed" machine file with a
// 0.2 time scale.
class MixedStation : public testing::Test {
 protected:
  // Station time runs five times faster than real time: the wake-up takes 200 ms.
  MixedStation() : machine_(test::MustLoad("mixed"), {0.2, "."}), io_(machine_.Port().devices) {}

  Machine machine_;
  platform::DeviceIo& io_;
};

// On Scsi1 a control request fails with error 1, while an Identify command on the same handle
// still succeeds.
TEST_F(MixedStation, InboxDriverRefusesControlRequestsButPassesCommands) {
  const auto port = test::OpenOk(io_, "\\\\.\\Scsi1:");
  MiniportRecord wake = MiniportRecord::Control(kWakeUpControlCode);
  const auto refused = wake.Send(io_, port);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, 1u);
  MiniportRecord identify = MiniportRecord::Identify(1, 0);
  ASSERT_TRUE(identify.Send(io_, port).ok);
  EXPECT_EQ(identify.StatusField(), 0);
  io_.Close(port);
}

// Scsi3 takes the wake-up code. Any other control code fails with error 1.
TEST_F(MixedStation, MakerDriverRefusesControlCodesItDoesNotKnow) {
  const auto port = test::OpenOk(io_, "\\\\.\\Scsi3:");
  MiniportRecord other = MiniportRecord::Control(0xE0001C18);
  EXPECT_EQ(other.Send(io_, port).error, 1u);
  io_.Close(port);
}

// The drive on Scsi2 returns kNotReady until kWakeUpMilliseconds of station time have passed since
// the wake-up.
TEST_F(MixedStation, SleepingDriveAnswersOneSecondAfterTheWakeUp) {
  auto& clock = machine_.Clock();
  const auto port = test::OpenOk(io_, "\\\\.\\Scsi2:");
  MiniportRecord before = MiniportRecord::Identify(1, 0);
  const auto asleep = before.Send(io_, port);
  EXPECT_FALSE(asleep.ok);
  EXPECT_EQ(asleep.error, platform::err::kNotReady);

  const std::uint32_t wokenAt = clock.TickCount();
  MiniportRecord wake = MiniportRecord::Control(kWakeUpControlCode);
  ASSERT_TRUE(wake.Send(io_, port).ok);
  MiniportRecord soon = MiniportRecord::Identify(1, 0);
  const auto early = soon.Send(io_, port);
  // The early refusal is checked only if the station clock shows less than kWakeUpMilliseconds
  // since the wake-up. That keeps the test from failing when real time passes slowly.
  if (platform::TicksSince(wokenAt, clock.TickCount()) < kWakeUpMilliseconds) {
    EXPECT_FALSE(early.ok);
    EXPECT_EQ(early.error, platform::err::kNotReady);
  }

  clock.Sleep(kWakeUpMilliseconds);  // let a second of station time pass
  MiniportRecord after = MiniportRecord::Identify(1, 0);
  ASSERT_TRUE(after.Send(io_, port).ok);
  EXPECT_EQ(after.StatusField(), 0);
  // This serial differs from the fixture drive's, which shows the answer came from the drive on
  // Scsi2.
  EXPECT_EQ(Text(after.Data() + 4, 12), "VK0000000012");
  io_.Close(port);
}

// Later work adds the vendor's commands to the firmware's table.
TEST(NvmeFirmwareTable, AddedCommandIsDispatched) {
  NvmeFirmware firmware(NvmeIdentity{0x1D79, 0x1D79, "S", "M", "F", 8, 512});
  std::array<std::uint8_t, 64> submission{};
  submission[0] = 0xC6;
  std::array<std::uint8_t, 8> data{};
  // Execute returns something that is dereferenced, and the test reads its status. Before
  // SetCommand, opcode 0xC6 gets kInvalidOpcode.
  EXPECT_EQ(firmware.Execute(0, submission, data)->status, nvme_status::kInvalidOpcode);
  // The handler is registered for queue 0 and opcode 0xC6 only. Its completion values and the byte
  // it writes all appear in the result.
  firmware.SetCommand(0, 0xC6, [](NvmeFirmware::Submission, std::span<std::uint8_t> d) {
    d[0] = 0x5A;
    return NvmeCompletion{0, 7};
  });
  const NvmeCompletion c = *firmware.Execute(0, submission, data);
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.dw0, 7u);
  EXPECT_EQ(data[0], 0x5A);
  // The same submission on queue 1 still gets kInvalidOpcode, so SetCommand on queue 0 does not
  // add the command to other queues.
  EXPECT_EQ(firmware.Execute(1, submission, data)->status, nvme_status::kInvalidOpcode);  // admin only
}

}  // namespace
}  // namespace vk::sim
