// Garble faults: each spoils one kind of reply the station reads, on the
// after/times scheme of every fault, and leaves the others alone.
#include <gtest/gtest.h>

#include <cstring>

#include "both_routes.h"
#include "platform/bytes.h"
#include "platform/nvme_miniport_record.h"

namespace vk::sim {
namespace {

using test::Bytes;
using test::RouteKind;
namespace cmd = test::cmd;

// The fault matches any request kind. after counts the matching replies let through before
// spoiling begins, and times, when set, limits how many replies are spoiled. Callers overwrite
// request, garbleLength or garbleModel where the garble needs them.
Fault GarbleFault(Garble garble, std::uint32_t after = 0, std::optional<std::uint32_t> times = std::nullopt) {
  Fault f;
  f.request = RequestKind::Any;
  f.effect = FaultEffect::Garble;
  f.garble = garble;
  f.after = after;
  f.times = times;
  return f;
}

// The n bytes are copied as they are, zeros included. The caller must keep at + n within b.
std::string Text(const Bytes& b, std::size_t at, std::size_t n) {
  return std::string(reinterpret_cast<const char*>(b.data() + at), n);
}

class GarbledData : public test::OnBothRoutes {};

// The namespace identify page passes untouched and is not counted toward after = 1. The first
// controller identify passes as the one reply let through. The second has bytes 4..71 set to 0xFF,
// while its status and its first two bytes stay the same. The third is clean again because times
// is 1.
TEST_P(GarbledData, IdentifyTextHasNeitherSpacesNorZeros) {
  Start();
  ASSERT_TRUE(machine_->InjectFault(Disk(), GarbleFault(Garble::IdentifyText, 1, 1)));
  EXPECT_EQ(bytes::LoadLe64(&Send(cmd::Identify(0, 1)).data[0]), 2048u);  // a namespace page does not count
  EXPECT_EQ(Text(Send(cmd::Identify(1, 0)).data, 4, 9), "SN-ROUTES");  // let through
  const auto spoiled = Send(cmd::Identify(1, 0));
  EXPECT_EQ(spoiled.status, 0);
  EXPECT_EQ(Bytes(spoiled.data.begin() + 4, spoiled.data.begin() + 72), Bytes(68, 0xFF));
  EXPECT_EQ(bytes::LoadLe16(&spoiled.data[0]), 0x1D79);  // the IDs stay
  EXPECT_EQ(Text(Send(cmd::Identify(1, 0)).data, 4, 9), "SN-ROUTES");  // once only
}

// With length 16, only the first 16 bytes of the first 512-byte log page are written and the
// remaining 496 read as zero. Because times is 1, the second read is complete, showing 17 at
// offset 112.
TEST_P(GarbledData, LogPageWritesOnlyItsFirstBytes) {
  Start();
  Fault f = GarbleFault(Garble::ShortLog, 0, 1);
  f.garbleLength = 16;
  ASSERT_TRUE(machine_->InjectFault(Disk(), f));
  const auto cut = Send(cmd::LogPage(2, 512));
  EXPECT_EQ(cut.status, 0);
  EXPECT_EQ(bytes::LoadLe16(&cut.data[1]), 308);
  EXPECT_EQ(Bytes(cut.data.begin() + 16, cut.data.end()), Bytes(496, 0));
  EXPECT_EQ(bytes::LoadLe64(&Send(cmd::LogPage(2, 512)).data[112]), 17u);
}

// A vendor read of another kind neither changes nor counts toward the fault. In the flash ID page,
// only the six bytes from offset 496 take the given model; byte 4 keeps its value of 2.
TEST_P(GarbledData, FlashIdNamesAnotherModel) {
  Start();
  Fault f = GarbleFault(Garble::FlashIdModel);
  f.garbleModel = "VK3300";
  ASSERT_TRUE(machine_->InjectFault(Disk(), f));
  EXPECT_EQ(Send(cmd::Challenge()).status, 0);  // another vendor read: untouched, not counted
  const auto page = Send(cmd::FlashId(0));
  EXPECT_EQ(page.status, 0);
  EXPECT_EQ(Text(page.data, 496, 6), "VK3300");
  EXPECT_EQ(page.data[4], 2);
}

// Each GarbledData test runs once through the miniport and once through the tunnel, named by
// RouteName.
INSTANTIATE_TEST_SUITE_P(Routes, GarbledData, testing::Values(RouteKind::Miniport, RouteKind::Tunnel),
                         test::RouteName);

// Through the miniport, bytes a cut log page leaves are what the record held.
TEST(GarbledMiniport, CutLogPageLeavesTheRecordsOwnBytes) {
  auto machine = test::FastMachine(test::MustParse(test::TwoRoutesStation()));
  Fault f = GarbleFault(Garble::ShortLog);
  f.request = RequestKind::Miniport;
  f.garbleLength = 4;
  ASSERT_TRUE(machine->InjectFault(1, f));
  ASSERT_TRUE(machine->InjectFault(2, f));  // a miniport fault never reaches the tunnel
  auto& io = machine->Port().devices;
  test::MiniportRecord r = test::MiniportRecord::Plain(0x02, 512, platform::nvme_record::kDirectionFromDevice);
  // Under NVMe Get Log Page, the upper half of CDW10 is the 0-based dword count, so 127 asks for
  // 128 dwords (512 bytes) of log page 2. Namespace 0xFFFFFFFF addresses all namespaces.
  bytes::StoreLe32(&r.bytes[platform::nvme_record::kCdw10], (127u << 16) | 2);
  bytes::StoreLe32(&r.bytes[platform::nvme_record::kNamespaceId], 0xFFFFFFFF);
  // The 0xA5 fill marks every byte the cut page does not write. With a length of 4, the bytes at
  // offsets 1..2 hold 308 while offsets 4 and 511 keep 0xA5, unlike the zeros the pass-through
  // route leaves.
  std::fill(r.bytes.begin() + platform::nvme_record::kData, r.bytes.end(), 0xA5);
  const auto port = test::OpenOk(io, "\\\\.\\Scsi2:");
  ASSERT_TRUE(r.Send(io, port).ok);
  io.Close(port);
  EXPECT_EQ(bytes::LoadLe16(r.Data() + 1), 308);
  EXPECT_EQ(r.Data()[4], 0xA5);
  EXPECT_EQ(r.Data()[511], 0xA5);
  EXPECT_EQ(bytes::LoadLe64(&test::TunnelRoute(io, 2)->Send(cmd::LogPage(2, 512)).data[112]), 17u);
}

// Each test opens PHYSICALDRIVE2 once in the constructor and closes it in the destructor, so
// faults injected on disk 2 apply to every exchange through handle_.
class GarbledTunnel : public testing::Test {
 protected:
  GarbledTunnel()
      : machine_(test::FastMachine(test::MustParse(test::TwoRoutesStation()))), io_(machine_->Port().devices) {
    handle_ = test::OpenOk(io_, "\\\\.\\PHYSICALDRIVE2");
  }
  ~GarbledTunnel() override { io_.Close(handle_); }

  // A tunnel exchange in three steps: write the Format NVM command block to buffer 0, read buffer
  // 1, and then read buffer 2, which holds the status block.
  Bytes StatusBlock() {
    EXPECT_TRUE(test::WriteBuffer(io_, handle_, 0, test::CommandBlock(cmd::FormatNvm(1).submission, 0)).Good());
    EXPECT_TRUE(test::ReadBuffer(io_, handle_, 1, 1024).Good());
    return test::ReadBuffer(io_, handle_, 2, 1024).data;
  }
  // Writes a GPIO command block with this code to buffer 0 and returns the 512-byte reply from
  // buffer 1.
  Bytes Gpio(std::uint8_t code) {
    EXPECT_TRUE(test::WriteBuffer(io_, handle_, 0, test::GpioCommandBlock(code)).Good());
    return test::ReadBuffer(io_, handle_, 1, 512).data;
  }

  std::unique_ptr<Machine> machine_;
  platform::DeviceIo& io_;
  platform::OsHandle handle_;
};

// The signature garble (after 0, times 1) hits the first status block: its first four bytes become
// zero but its valid byte stays 1. The valid-bit garble (after 1, times 1) hits only the second:
// "NVMe" stays and byte 4 becomes 0. The third block is sound.
TEST_F(GarbledTunnel, StatusBlockWithoutSignatureOrValidBit) {
  ASSERT_TRUE(machine_->InjectFault(2, GarbleFault(Garble::StatusSignature, 0, 1)));
  ASSERT_TRUE(machine_->InjectFault(2, GarbleFault(Garble::StatusInvalid, 1, 1)));
  const Bytes noSignature = StatusBlock();
  EXPECT_EQ(Bytes(noSignature.begin(), noSignature.begin() + 4), Bytes(4, 0));
  EXPECT_EQ(noSignature[4], 1);
  const Bytes invalid = StatusBlock();
  EXPECT_EQ(Text(invalid, 0, 4), "NVMe");
  EXPECT_EQ(invalid[4], 0);
  EXPECT_EQ(bytes::LoadLe16(&invalid[8 + 14]), 1);  // nothing else changes
  const Bytes sound = StatusBlock();
  EXPECT_EQ(Text(sound, 0, 4), "NVMe");
  EXPECT_EQ(sound[4], 1);
}

// Each garble counts only its own kind of reply. Code 7's status reply is not a port reply, so the
// port garble spoils the first code 6 reply, zeroing bytes 8..11 but keeping 7 at offset 12. The
// GPIO garble lets two GPIO replies pass and spoils the third, code 4. After that, every reply is
// clean again.
TEST_F(GarbledTunnel, GpioRepliesWithoutTheirSignatures) {
  ASSERT_TRUE(machine_->InjectFault(2, GarbleFault(Garble::PortSignature, 0, 1)));
  ASSERT_TRUE(machine_->InjectFault(2, GarbleFault(Garble::GpioSignature, 2, 1)));
  EXPECT_EQ(Text(Gpio(7), 0, 4), "GPIO");  // the port garble does not count a status reply
  const Bytes port = Gpio(6);
  EXPECT_EQ(Text(port, 0, 4), "GPIO");
  EXPECT_EQ(Bytes(port.begin() + 8, port.begin() + 12), Bytes(4, 0));
  EXPECT_EQ(bytes::LoadLe32(&port[12]), 7u);
  const Bytes query = Gpio(4);
  EXPECT_EQ(Bytes(query.begin(), query.begin() + 4), Bytes(4, 0));
  EXPECT_EQ(Text(Gpio(6), 8, 4), "PORT");
  EXPECT_EQ(Text(Gpio(7), 0, 4), "GPIO");
}

// Faults loaded from the file act like injected ones. The pass-through model garble changes the
// first flash ID page to VK9000. The any-request status_invalid garble lets one reply pass and
// leaves the second read uncompleted. The third read completes with the unspoiled VK4810.
TEST(GarbleScenario, FaultsFromTheFileBehaveAsInjectedOnes) {
  auto machine = test::FastMachine(test::MustParse(test::StationJson(
      R"({"number": 2, "bus": "usb", "capacity_blocks": 8, "bridge": {},
          "nvme": {"serial": "S", "model": "M", "firmware": "F", "vendor_id": 1},
          "faults": [{"request": "pass_through", "garble": "flash_id_model", "model": "VK9000", "times": 1},
                     {"request": "any", "garble": "status_invalid", "after": 1, "times": 1}]})")));
  auto route = test::TunnelRoute(machine->Port().devices, 2);
  const auto first = route->Send(cmd::FlashId(0));
  ASSERT_TRUE(first.completed);
  EXPECT_EQ(Text(first.data, 496, 6), "VK9000");
  EXPECT_FALSE(route->Send(cmd::FlashId(0)).completed);
  const auto third = route->Send(cmd::FlashId(0));
  EXPECT_TRUE(third.completed);
  EXPECT_EQ(Text(third.data, 496, 6), "VK4810");
}

}  // namespace
}  // namespace vk::sim
