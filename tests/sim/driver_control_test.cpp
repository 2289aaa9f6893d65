// The maker driver's control requests on the miniport (the location register
// and the wake-up as the scenario has it), and records that carry metadata.
#include <gtest/gtest.h>

#include "platform/bytes.h"
#include "platform/errors.h"
#include "platform/nvme_miniport_record.h"
#include "sim/nvme_drive.h"
#include "sim_test_support.h"

namespace vk::sim {
namespace {

namespace rec = platform::nvme_record;
using test::Bytes;
using test::MiniportRecord;

// Disk 3 on SCSI port 4, with `nvmeExtra` in its nvme object.
std::unique_ptr<Machine> DriveOnPort4(std::string_view nvmeExtra) {
  std::string disk = test::NvmeDiskJson(3, 4);
  if (!nvmeExtra.empty()) disk.insert(disk.rfind('}', disk.size() - 2), ", " + std::string(nvmeExtra));
  return test::FastMachine(test::MustParse(test::StationJson(disk)));
}

platform::IoResult Send(Machine& m, MiniportRecord& r) {
  auto& io = m.Port().devices;
  const auto port = test::OpenOk(io, "\\\\.\\Scsi4:");
  const auto result = r.Send(io, port);
  io.Close(port);
  return result;
}

// The station reads 4 bytes and keeps byte 0 | byte 2 << 8.
TEST(DriverControl, LocationRegisterGivesThePciLocationBytes) {
  struct Case {
    const char* location;
    Bytes bytes;
  };
  for (const Case& c : {Case{"", {3, 0, 0, 0}}, Case{R"("location": [16, 1, 2, 3])", {16, 1, 2, 3}},
                        Case{R"("location": "0x0A0B0C0D")", {0x0D, 0x0C, 0x0B, 0x0A}}}) {
    SCOPED_TRACE(c.location);
    auto machine = DriveOnPort4(c.location);
    MiniportRecord r = MiniportRecord::Control(kLocationControlCode, 4);
    const auto result = Send(*machine, r);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(Bytes(r.Data(), r.Data() + 4), c.bytes);
  }
}

TEST(DriverControl, LocationRegisterWantsFourBytes) {
  auto machine = DriveOnPort4("");
  MiniportRecord r = MiniportRecord::Control(kLocationControlCode, 2);
  const auto result = Send(*machine, r);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, platform::err::kInvalidParameter);
}

TEST(DriverControl, OtherCodesAndTheInboxDriverAreRefused) {
  auto maker = DriveOnPort4("");
  MiniportRecord other = MiniportRecord::Control(0xE0001C04, 4);
  EXPECT_EQ(Send(*maker, other).error, 1u);
  auto inbox = DriveOnPort4(R"("driver": "inbox")");
  MiniportRecord location = MiniportRecord::Control(kLocationControlCode, 4);
  EXPECT_EQ(Send(*inbox, location).error, 1u);
}

TEST(DriverControl, RefusedWakeUpLeavesTheDriveAsleep) {
  auto machine = DriveOnPort4(R"("asleep": true, "wake_up": "refuse")");
  MiniportRecord wake = MiniportRecord::Control(kWakeUpControlCode);
  EXPECT_EQ(Send(*machine, wake).error, 1u);
  machine->Clock().Sleep(2 * kWakeUpMilliseconds);
  MiniportRecord identify = MiniportRecord::Identify(1, 0);
  EXPECT_EQ(Send(*machine, identify).error, platform::err::kNotReady);

  // An awake drive whose driver refuses the wake-up still answers.
  auto awake = DriveOnPort4(R"("wake_up": "refuse")");
  MiniportRecord again = MiniportRecord::Control(kWakeUpControlCode);
  EXPECT_EQ(Send(*awake, again).error, 1u);
  MiniportRecord answered = MiniportRecord::Identify(1, 0);
  EXPECT_TRUE(Send(*awake, answered).ok);
}

// DataBufferLen holds data and metadata; Length is DataBufferLen + 125.
TEST(MiniportMetadata, RecordWithMetadataIsTakenAndTheMetadataLeftAlone) {
  auto machine = DriveOnPort4("");
  MiniportRecord r = MiniportRecord::Identify(1, 0, 4096 + 64);
  bytes::StoreLe32(&r.bytes[rec::kMetaDataLen], 64);
  std::fill(r.bytes.begin() + rec::kData + 4096, r.bytes.end(), 0xEE);
  const auto result = Send(*machine, r);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(r.StatusField(), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.Data() + 4), 6), "SN0003");
  EXPECT_EQ(Bytes(r.Data() + 4096, r.Data() + 4096 + 64), Bytes(64, 0xEE));
}

TEST(MiniportMetadata, MetadataLongerThanTheBufferOrCountedTwiceIsRefused) {
  auto machine = DriveOnPort4("");
  MiniportRecord longer = MiniportRecord::Identify(1, 0, 4096);
  bytes::StoreLe32(&longer.bytes[rec::kMetaDataLen], 4097);
  EXPECT_EQ(Send(*machine, longer).error, platform::err::kInvalidParameter);

  // The old reading, data + metadata + 125, no longer fits.
  MiniportRecord twice = MiniportRecord::Identify(1, 0, 4096 + 64);
  bytes::StoreLe32(&twice.bytes[rec::kMetaDataLen], 64);
  bytes::StoreLe32(&twice.bytes[rec::kLength], 4096 + 64 + 64 + rec::kLengthBias);
  EXPECT_EQ(Send(*machine, twice).error, platform::err::kInvalidParameter);
}

}  // namespace
}  // namespace vk::sim
