// Faults armed on a disk: which requests they match, how often, and each
// effect as the station sees it through the port.
#include <gtest/gtest.h>

#include "platform/bytes.h"
#include "platform/control_codes.h"
#include "platform/errors.h"
#include "platform/scsi_pass_through.h"
#include "platform/storage_records.h"
#include "sim/device_identity.h"
#include "sim_test_support.h"

namespace vk::sim {
namespace {

namespace ioctl = platform::ioctl;
namespace sptd = platform::sptd;
using test::Bytes;
using test::MiniportRecord;
using test::PassThrough;

Fault MakeFault(RequestKind kind, FaultEffect effect) {
  Fault f;
  f.request = kind;
  f.effect = effect;
  return f;
}

class Faults : public testing::Test {
 protected:
  Faults() : machine_(test::FastMachine(test::MustLoad("pcie-nvme"))), io_(machine_->Port().devices) {}

  platform::IoResult DeviceNumber(platform::OsHandle h) {
    Bytes out(12);
    return io_.Control(h, ioctl::kStorageGetDeviceNumber, nullptr, 0, out.data(), 12);
  }
  platform::IoResult Inquiry(platform::OsHandle h) {
    PassThrough p({0x12, 0, 0, 0, 36, 0}, 36);
    return p.Send(io_, h);
  }

  std::unique_ptr<Machine> machine_;
  platform::DeviceIo& io_;
};

TEST_F(Faults, ErrorSkipsAfterAndAppliesTimes) {
  Fault f = MakeFault(RequestKind::DeviceNumber, FaultEffect::Error);
  f.error = platform::err::kIoDevice;
  f.after = 1;
  f.times = 2;
  ASSERT_TRUE(machine_->InjectFault(1, f));
  const auto h = test::OpenOk(io_, "\\\\.\\PHYSICALDRIVE1");
  const auto other = test::OpenOk(io_, "\\\\.\\PHYSICALDRIVE2");
  std::vector<std::uint32_t> errors;
  for (int i = 0; i < 5; ++i) {
    const auto r = DeviceNumber(h);
    errors.push_back(r.ok ? 0 : r.error);
    EXPECT_TRUE(DeviceNumber(other).ok);  // other disks are not touched
    EXPECT_TRUE(Inquiry(h).ok);           // nor other requests of the same disk
  }
  EXPECT_EQ(errors, (std::vector<std::uint32_t>{0, 1117, 1117, 0, 0}));
  io_.Close(h);
  io_.Close(other);
}

TEST_F(Faults, ScsiStatusAnswersTheMatchingOpcodeWithItsSense) {
  Fault f = MakeFault(RequestKind::PassThrough, FaultEffect::ScsiStatus);
  f.opcode = 0x28;
  f.scsiStatus = sptd::kStatusCheckCondition;
  f.sense = {0x70, 0, 0x03, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x11, 0x00};
  ASSERT_TRUE(machine_->InjectFault(1, f));
  const auto h = test::OpenOk(io_, "\\\\.\\PHYSICALDRIVE1");

  PassThrough read({0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 512);
  ASSERT_TRUE(read.Send(io_, h).ok);
  EXPECT_EQ(read.Status(), sptd::kStatusCheckCondition);
  EXPECT_EQ(read.SenseLength(), f.sense.size());
  EXPECT_EQ(read.SenseKey(), 0x03);
  EXPECT_EQ(read.Asc(), 0x11);
  EXPECT_EQ(read.Transferred(), 0u);
  EXPECT_EQ(read.data[0], 0);

  PassThrough inquiry({0x12, 0, 0, 0, 36, 0}, 36);
  ASSERT_TRUE(inquiry.Send(io_, h).ok);
  EXPECT_EQ(inquiry.Status(), sptd::kStatusGood);
  io_.Close(h);
}

TEST_F(Faults, NvmeStatusCompletesTheCommandWithThatStatus) {
  Fault f = MakeFault(RequestKind::Miniport, FaultEffect::NvmeStatus);
  f.opcode = 0x06;
  f.nvmeStatus = 0x4002;
  f.times = 1;
  ASSERT_TRUE(machine_->InjectFault(1, f));
  const auto port = test::OpenOk(io_, "\\\\.\\Scsi2:");
  MiniportRecord first = MiniportRecord::Identify(1, 0);
  ASSERT_TRUE(first.Send(io_, port).ok);
  EXPECT_EQ(bytes::LoadLe16(&first.bytes[130]), (0x4002 << 1) | 1);
  EXPECT_EQ(first.Data()[4], 0);  // no data with a failed command
  MiniportRecord second = MiniportRecord::Identify(1, 0);
  ASSERT_TRUE(second.Send(io_, port).ok);
  EXPECT_EQ(second.StatusField(), 0);
  io_.Close(port);
}

TEST_F(Faults, TimeoutWaitsTheRequestsTimeoutInStationTime) {
  ASSERT_TRUE(machine_->InjectFault(1, MakeFault(RequestKind::PassThrough, FaultEffect::Timeout)));
  const auto h = test::OpenOk(io_, "\\\\.\\PHYSICALDRIVE1");
  auto& clock = machine_->Clock();
  const std::uint32_t start = clock.TickCount();
  PassThrough p({0x12, 0, 0, 0, 36, 0}, 36, true, 5);
  const auto r = p.Send(io_, h);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, platform::err::kSemTimeout);
  EXPECT_GE(platform::TicksSince(start, clock.TickCount()), 5000u);
  const auto log = machine_->RequestLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].timeoutSeconds, 5u);
  EXPECT_EQ(log[0].error, platform::err::kSemTimeout);
  io_.Close(h);
}

TEST_F(Faults, TimeoutDelayCapsTheWait) {
  Fault f = MakeFault(RequestKind::Miniport, FaultEffect::Timeout);
  f.delayMs = 100;
  ASSERT_TRUE(machine_->InjectFault(1, f));
  const auto port = test::OpenOk(io_, "\\\\.\\Scsi2:");
  auto& clock = machine_->Clock();
  MiniportRecord r = MiniportRecord::Identify(1, 0);
  bytes::StoreLe32(&r.bytes[12], 3600);  // an hour of station time would be 3.6 s of real time
  const std::uint32_t start = clock.TickCount();
  const auto result = r.Send(io_, port);
  const std::uint32_t waited = platform::TicksSince(start, clock.TickCount());
  EXPECT_EQ(result.error, platform::err::kSemTimeout);
  EXPECT_GE(waited, 100u);
  EXPECT_LT(waited, 3600u * 1000);
  io_.Close(port);
}

TEST_F(Faults, GoneDiskDisappearsEverywhere) {
  const auto volume = test::OpenOk(io_, "\\\\.\\E:");
  const auto disk = test::OpenOk(io_, "\\\\.\\PHYSICALDRIVE5");
  Fault f = MakeFault(RequestKind::Any, FaultEffect::Gone);
  f.after = 1;
  ASSERT_TRUE(machine_->InjectFault(5, f));
  EXPECT_TRUE(DeviceNumber(disk).ok);
  const auto lost = DeviceNumber(disk);
  EXPECT_FALSE(lost.ok);
  EXPECT_EQ(lost.error, platform::err::kDeviceNotConnected);
  // From then on: every handle, every request, every open.
  EXPECT_EQ(DeviceNumber(volume).error, platform::err::kDeviceNotConnected);
  EXPECT_EQ(Inquiry(disk).error, platform::err::kDeviceNotConnected);
  EXPECT_EQ(io_.Open("\\\\.\\PHYSICALDRIVE5", 0, 0, platform::kOpenExisting).error, platform::err::kFileNotFound);
  EXPECT_EQ(io_.Open("\\\\.\\E:", 0, 0, platform::kOpenExisting).error, platform::err::kFileNotFound);
  EXPECT_EQ(machine_->Port().system.LogicalDrives() & (1u << ('E' - 'A')), 0u);
  EXPECT_EQ(machine_->Port().setup.PresentInterfaces(kDiskInterfaceClass)->size(), 5u);
  // Its handles still close.
  EXPECT_TRUE(io_.Close(volume));
  EXPECT_TRUE(io_.Close(disk));
}

TEST_F(Faults, OpenFaultsFailTheOpen) {
  Fault error = MakeFault(RequestKind::Open, FaultEffect::Error);
  error.error = platform::err::kSharingViolation;
  error.times = 1;
  ASSERT_TRUE(machine_->InjectFault(2, error));
  EXPECT_EQ(io_.Open("\\\\.\\Scsi3:", 0, 0, platform::kOpenExisting).error, platform::err::kSharingViolation);
  io_.Close(test::OpenOk(io_, "\\\\.\\Scsi3:"));

  ASSERT_TRUE(machine_->InjectFault(2, MakeFault(RequestKind::Open, FaultEffect::Gone)));
  EXPECT_EQ(io_.Open("\\\\.\\PHYSICALDRIVE2", 0, 0, platform::kOpenExisting).error, platform::err::kFileNotFound);
  EXPECT_EQ(io_.Open("\\\\.\\PHYSICALDRIVE2", 0, 0, platform::kOpenExisting).error, platform::err::kFileNotFound);
  EXPECT_EQ(machine_->OpenHandleCount(), 0);
}

TEST_F(Faults, VolumeRequestFaultLeavesTheVolumeAlone) {
  Fault f = MakeFault(RequestKind::Lock, FaultEffect::Error);
  f.error = platform::err::kAccessDenied;
  ASSERT_TRUE(machine_->InjectFault(5, f));
  const auto h = test::OpenOk(io_, "\\\\.\\E:");
  EXPECT_EQ(io_.Control(h, ioctl::kLockVolume, nullptr, 0, nullptr, 0).error, platform::err::kAccessDenied);
  EXPECT_EQ(machine_->Volume('E').lockCount, 0);
  EXPECT_EQ(machine_->Volume('E').lockedBy, platform::kInvalidHandle);
  io_.Close(h);
}

TEST_F(Faults, InjectingOnAMissingDiskIsRefused) {
  EXPECT_FALSE(machine_->InjectFault(42, MakeFault(RequestKind::Any, FaultEffect::Gone)));
}

TEST(ScenarioFaults, BehaveAsInjectedOnesAndAreLogged) {
  auto machine = test::FastMachine(test::MustParse(test::StationJson(test::NvmeDiskJson(
      1, 2, R"("faults": [{"request": "miniport", "opcode": 6, "nvme_status": "0x0006", "after": 1, "times": 1},
                          {"request": "storage_query", "error": 31}])"))));
  auto& io = machine->Port().devices;
  const auto port = test::OpenOk(io, "\\\\.\\SCSI2:");
  std::vector<std::uint16_t> statuses;
  for (int i = 0; i < 3; ++i) {
    MiniportRecord r = MiniportRecord::Identify(1, 0);
    ASSERT_TRUE(r.Send(io, port).ok);
    statuses.push_back(r.StatusField());
  }
  EXPECT_EQ(statuses, (std::vector<std::uint16_t>{0, 6, 0}));

  const auto disk = test::OpenOk(io, "\\\\.\\PHYSICALDRIVE1");
  Bytes query(12, 0), out(256);
  EXPECT_EQ(io.Control(disk, ioctl::kStorageQueryProperty, query.data(), 12, out.data(), 256).error, 31u);

  const auto log = machine->RequestLog();
  ASSERT_EQ(log.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(log[i].device, "SCSI2:");
    EXPECT_EQ(log[i].code, ioctl::kScsiMiniport);
    EXPECT_EQ(log[i].opcode, 6);
    EXPECT_EQ(log[i].timeoutSeconds, 30u);
    EXPECT_TRUE(log[i].ok);
  }
  EXPECT_EQ(log[3].device, "PHYSICALDRIVE1");
  EXPECT_EQ(log[3].opcode, -1);
  EXPECT_FALSE(log[3].ok);
  EXPECT_EQ(log[3].error, 31u);
  machine->ClearRequestLog();
  EXPECT_TRUE(machine->RequestLog().empty());
  io.Close(port);
  io.Close(disk);
}

}  // namespace
}  // namespace vk::sim
