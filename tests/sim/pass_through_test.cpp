// SCSI pass-through direct: the stack's refusals of a malformed block, and the
// disks' answers to the commands the station sends.
#include <gtest/gtest.h>

#include <functional>

#include "platform/bytes.h"
#include "platform/control_codes.h"
#include "platform/errors.h"
#include "platform/scsi_pass_through.h"
#include "sim/scsi_disk.h"
#include "sim_test_support.h"

namespace vk::sim {
namespace {

namespace sptd = platform::sptd;
using test::PassThrough;

class PassThroughTest : public testing::Test {
 protected:
  // Disk 0 is a SATA disk with letter C and 1000 blocks. Disk 1 is a SCSI disk with zero blocks.
  // Disk 2 is a removable USB stick with 64 blocks of 4096 bytes. Disk 3 has an alignment mask of
  // 4095. Only disk 0 is opened by the fixture.
  PassThroughTest()
      : machine_(test::FastMachine(test::MustParse(test::StationJson(
            R"({"number": 0, "bus": "sata", "letters": ["C"], "scsi": {"port": 0}, "capacity_blocks": 1000,
                "inquiry": {"vendor": "ATA", "product": "SYSTEM SSD", "revision": "1.0"}},
               {"number": 1, "bus": "scsi", "scsi": {"port": 1}, "capacity_blocks": 0},
               {"number": 2, "bus": "usb", "capacity_blocks": 64, "block_length": 4096,
                "inquiry": {"vendor": "VKSTICK", "product": "USB FLASH", "revision": "1.00",
                            "removable": true, "peripheral_type": 0}},
               {"number": 3, "bus": "sata", "scsi": {"port": 3}, "capacity_blocks": 64, "alignment_mask": 4095})")))),
        io_(machine_->Port().devices),
        disk0_(test::OpenOk(io_, "\\\\.\\PHYSICALDRIVE0")) {}
  ~PassThroughTest() override { io_.Close(disk0_); }

  std::unique_ptr<Machine> machine_;
  platform::DeviceIo& io_;
  platform::OsHandle disk0_;
};

// Each row pairs one spoiling of the block or lengths with the exact error number Control must
// return.
struct Refusal {
  const char* what;
  std::function<void(PassThrough&, std::uint32_t& inLength, std::uint32_t& outLength)> spoil;
  std::uint32_t error;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.what; }

class PassThroughRefusal : public PassThroughTest, public testing::WithParamInterface<Refusal> {};

TEST_P(PassThroughRefusal, IsRefusedAndLogged) {
  // A 6-byte INQUIRY (0x12) CDB with allocation length 36 and a 36-byte data buffer is a valid
  // request before spoil runs.
  PassThrough p({0x12, 0, 0, 0, 36, 0}, 36);
  auto inLength = static_cast<std::uint32_t>(p.block.size());
  auto outLength = inLength;
  GetParam().spoil(p, inLength, outLength);
  // The data byte is read after spoil, because a row may replace the buffer. Comparing it
  // afterwards shows nothing was transferred.
  const std::uint8_t before = p.data[0];
  const auto r = io_.Control(disk0_, platform::ioctl::kScsiPassThroughDirect, p.block.data(), inLength,
                             p.block.data(), outLength);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, GetParam().error);
  EXPECT_EQ(p.data[0], before);  // the device never saw it
  const auto log = machine_->RequestLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_FALSE(log[0].ok);
  // Even a refused request is logged, under the device name the handle was opened with.
  EXPECT_EQ(log[0].device, "PHYSICALDRIVE0");
}

// L holds the offsets and sizes of the native pass-through layout used by all the rows and tests
// below.
const auto& L = sptd::kNative;

INSTANTIATE_TEST_SUITE_P(
    Table, PassThroughRefusal,
    testing::Values(
        Refusal{"ShortInput", [](PassThrough&, auto& in, auto&) { in = L.length - 1; }, 87},
        Refusal{"ShortOutput", [](PassThrough&, auto&, auto& out) { out = L.length - 1; }, 87},
        Refusal{"LengthFieldWrong",
                [](PassThrough& p, auto&, auto&) { bytes::StoreLe16(&p.block[0], L.length + 4); }, 87},
        Refusal{"CdbLength7", [](PassThrough& p, auto&, auto&) { p.block[sptd::kCdbLength] = 7; }, 87},
        Refusal{"CdbLength0", [](PassThrough& p, auto&, auto&) { p.block[sptd::kCdbLength] = 0; }, 87},
        Refusal{"SenseBeyondOutput",
                [](PassThrough& p, auto&, auto&) {
                  // The sense offset is moved so close to the end of the output that the sense
                  // area no longer fits.
                  bytes::StoreLe32(&p.block[L.senseInfoOffsetField], static_cast<std::uint32_t>(L.total) - 31);
                },
                87},
        Refusal{"SenseBeyondShortOutput", [](PassThrough&, auto&, auto& out) { out = L.senseOffset + 10; }, 87},
        Refusal{"NullDataBuffer",
                [](PassThrough& p, auto&, auto&) { bytes::StorePointer(&p.block[L.dataBuffer], nullptr); }, 998},
        Refusal{"TransferAboveMaximum",
                [](PassThrough& p, auto&, auto&) {
                  // The buffer is really grown and pointed at, so the only fault left is a
                  // transfer length of 131072 + 512 bytes.
                  p.data.resize(131072 + 512);
                  bytes::StorePointer(&p.block[L.dataBuffer], p.data.data());
                  bytes::StoreLe32(&p.block[sptd::kDataTransferLength], 131072 + 512);
                },
                87}),
    [](const testing::TestParamInfo<Refusal>& param_info) { return std::string(param_info.param.what); });

TEST_F(PassThroughTest, InquiryGivesStandardDataWithinAllocationAndBuffer) {
  // With allocation length 96 and a 96-byte buffer, the standard INQUIRY data comes back.
  // bytesReturned is the whole block size L.total.
  PassThrough p({0x12, 0, 0, 0, 96, 0}, 96);
  const auto r = p.Send(io_, disk0_);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.bytesReturned, L.total);
  EXPECT_EQ(p.Status(), sptd::kStatusGood);
  EXPECT_EQ(p.SenseLength(), 0);
  EXPECT_GE(p.Transferred(), 56u);
  EXPECT_EQ(p.data[0], 0);
  // Bit 0x80 of byte 1 is the removable bit, and it is clear for this fixed disk.
  EXPECT_EQ(p.data[1] & 0x80, 0);
  EXPECT_EQ(std::string(p.data.begin() + 8, p.data.begin() + 16), "ATA     ");
  EXPECT_EQ(std::string(p.data.begin() + 16, p.data.begin() + 32), "SYSTEM SSD      ");
  EXPECT_EQ(std::string(p.data.begin() + 32, p.data.begin() + 36), "1.0 ");

  // The transfer is the smaller of the CDB's allocation length and the buffer size. Allocation 36
  // with a 96-byte buffer gives 36.
  PassThrough byAllocation({0x12, 0, 0, 0, 36, 0}, 96);
  ASSERT_TRUE(byAllocation.Send(io_, disk0_).ok);
  EXPECT_EQ(byAllocation.Transferred(), 36u);
  EXPECT_EQ(byAllocation.data[36], 0);  // nothing past the allocation length

  // Allocation 96 with a 20-byte buffer gives 20.
  PassThrough byBuffer({0x12, 0, 0, 0, 96, 0}, 20);
  ASSERT_TRUE(byBuffer.Send(io_, disk0_).ok);
  EXPECT_EQ(byBuffer.Transferred(), 20u);
}

TEST_F(PassThroughTest, AnAdapterWithAnAlignmentMaskRefusesABufferOffIt) {
  const auto disk = test::OpenOk(io_, "\\\\.\\PHYSICALDRIVE3");
  test::Bytes storage(3 * 4096, 0);
  // This rounds the storage address up to the next 4096-byte boundary. Three pages of storage
  // leave room for a full aligned page after rounding.
  auto* page = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(storage.data()) + 4095) & ~std::uintptr_t{4095});
  struct Case {
    const char* what;
    std::uint8_t* data;
    bool ok;
  } cases[] = {{"on a page", page, true}, {"one sector on", page + 512, false}, {"eight bytes on", page + 8, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PassThrough p({0x12, 0, 0, 0, 36, 0}, 36);
    bytes::StorePointer(&p.block[L.dataBuffer], c.data);
    const auto r = p.Send(io_, disk);
    EXPECT_EQ(r.ok, c.ok);
    if (!c.ok) {
      EXPECT_EQ(r.error, platform::err::kInvalidParameter);
    }
  }
  // TEST UNIT READY with no data length passes, even with the buffer pointer one byte off a page.
  PassThrough noData({0x00, 0, 0, 0, 0, 0}, 0);
  bytes::StorePointer(&noData.block[L.dataBuffer], page + 1);
  EXPECT_TRUE(noData.Send(io_, disk).ok) << "a request without data has no buffer to align";
  io_.Close(disk);
}

TEST_F(PassThroughTest, InquiryOfARemovableStickThroughSeparateBuffers) {
  const auto stick = test::OpenOk(io_, "\\\\.\\PHYSICALDRIVE2");
  PassThrough p({0x12, 0, 0, 0, 96, 0}, 96);
  // The output buffer is separate from the input block. The block is written into out, while the
  // data still goes to p.data through the pointer stored in the block.
  test::Bytes out(L.total, 0);
  const auto r = io_.Control(stick, platform::ioctl::kScsiPassThroughDirect, p.block.data(),
                             static_cast<std::uint32_t>(p.block.size()), out.data(),
                             static_cast<std::uint32_t>(out.size()));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(bytes::LoadLe16(&out[0]), L.length);  // the block comes back in the output
  EXPECT_EQ(bytes::LoadLe32(&out[sptd::kDataTransferLength]), 96u);
  EXPECT_EQ(p.data[1] & 0x80, 0x80);
  EXPECT_EQ(std::string(p.data.begin() + 8, p.data.begin() + 15), "VKSTICK");
  io_.Close(stick);
}

// READ CAPACITY (16) returns the last LBA, which is the capacity minus one. The zero-block disk 1
// reports 0. Opening the volume C: reaches disk 0.
TEST_F(PassThroughTest, ReadCapacity16GivesLastLbaAndBlockLength) {
  struct Case {
    const char* path;
    std::uint64_t lastLba;
    std::uint32_t blockLength;
  };
  for (const Case& c : {Case{"\\\\.\\PHYSICALDRIVE0", 999, 512}, Case{"\\\\.\\PHYSICALDRIVE1", 0, 512},
                        Case{"\\\\.\\PHYSICALDRIVE2", 63, 4096}, Case{"\\\\.\\C:", 999, 512}}) {
    SCOPED_TRACE(c.path);
    const auto h = test::OpenOk(io_, c.path);
    // Byte 1 holds service action 0x10, and bytes 10 to 13 hold an allocation length of 32.
    PassThrough p({0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}, 32);
    ASSERT_TRUE(p.Send(io_, h).ok);
    EXPECT_EQ(p.Status(), sptd::kStatusGood);
    EXPECT_EQ(p.Transferred(), 32u);
    EXPECT_EQ(bytes::LoadBe64(&p.data[0]), c.lastLba);
    EXPECT_EQ(bytes::LoadBe32(&p.data[8]), c.blockLength);
    io_.Close(h);
  }
}

TEST_F(PassThroughTest, Read10ReturnsEachBlocksPatternAndChecksTheRange) {
  // READ (10) puts the LBA in bytes 2 to 5 and the block count in bytes 7 and 8. Here that is LBA
  // 5 for 2 blocks, so 1024 bytes covering blocks 5 and 6.
  PassThrough p({0x28, 0, 0, 0, 0, 5, 0, 0, 2, 0}, 1024);
  ASSERT_TRUE(p.Send(io_, disk0_).ok);
  EXPECT_EQ(p.Status(), sptd::kStatusGood);
  EXPECT_EQ(p.Transferred(), 1024u);
  // Each block's pattern starts with its own LBA as a little-endian 64-bit value. The second block
  // is then checked against FillReadPattern(6) in full.
  EXPECT_EQ(bytes::LoadLe64(&p.data[0]), 5u);
  EXPECT_EQ(bytes::LoadLe64(&p.data[512]), 6u);
  test::Bytes expected(512);
  FillReadPattern(6, expected);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), p.data.begin() + 512));

  // A buffer shorter than the blocks asked for: an underrun, told back.
  PassThrough under({0x28, 0, 0, 0, 0, 5, 0, 0, 2, 0}, 700);
  ASSERT_TRUE(under.Send(io_, disk0_).ok);
  EXPECT_EQ(under.Transferred(), 700u);
  EXPECT_EQ(bytes::LoadLe64(&under.data[512]), 6u);

  // The last block reads; one past it does not.
  PassThrough last({0x28, 0, 0, 0, 0x03, 0xE7, 0, 0, 1, 0}, 512);
  ASSERT_TRUE(last.Send(io_, disk0_).ok);
  EXPECT_EQ(last.Status(), sptd::kStatusGood);
  PassThrough beyond({0x28, 0, 0, 0, 0x03, 0xE7, 0, 0, 2, 0}, 1024);
  ASSERT_TRUE(beyond.Send(io_, disk0_).ok);
  EXPECT_EQ(beyond.Status(), sptd::kStatusCheckCondition);
  EXPECT_EQ(beyond.SenseKey(), 0x05);
  EXPECT_EQ(beyond.Asc(), 0x21);
  EXPECT_EQ(beyond.Ascq(), 0x00);
  EXPECT_EQ(beyond.Transferred(), 0u);
}

TEST_F(PassThroughTest, CommandsAPlainDiskDoesNotKnowGiveIllegalRequest) {
  for (std::uint8_t op : {std::uint8_t{0x3C}, std::uint8_t{0x3B}, std::uint8_t{0xC1}}) {
    SCOPED_TRACE(op);
    // Bytes 7 and 8 give an allocation of 0x0200, which is 512 bytes. The refusal still happens at
    // the device, so Control succeeds and only the SCSI status fails.
    PassThrough p({op, 0x02, 0, 0, 0, 0, 0, 0x02, 0, 0}, 512);
    const auto r = p.Send(io_, disk0_);
    ASSERT_TRUE(r.ok);  // the request went through; the device said no
    EXPECT_EQ(p.Status(), sptd::kStatusCheckCondition);
    EXPECT_EQ(p.SenseLength(), 18);
    // Fixed-format sense: 0x70 is the response code, and byte 7's additional length of 10 plus the
    // 8 header bytes gives the 18 bytes.
    EXPECT_EQ(p.block[L.senseOffset], 0x70);
    EXPECT_EQ(p.block[L.senseOffset + 7], 10);
    EXPECT_EQ(p.SenseKey(), 0x05);
    EXPECT_EQ(p.Asc(), 0x20);
    EXPECT_EQ(p.Ascq(), 0x00);
    EXPECT_EQ(p.Transferred(), 0u);
  }
}

TEST_F(PassThroughTest, SenseIsCutToTheLengthAsked) {
  PassThrough p({0x3C, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0);
  // Only 3 sense bytes are asked for. The sense key in byte 2 still fits, but byte 12 must stay
  // unwritten.
  p.block[sptd::kSenseInfoLength] = 3;
  ASSERT_TRUE(p.Send(io_, disk0_).ok);
  EXPECT_EQ(p.SenseLength(), 3);
  EXPECT_EQ(p.SenseKey(), 0x05);
  EXPECT_EQ(p.block[L.senseOffset + 12], 0);  // not written past what was asked
}

TEST_F(PassThroughTest, TestUnitReadyIsGoodAndTheLogHasOpcodeAndTimeout) {
  // The last constructor argument is the timeout, which shows up as timeoutSeconds in the log.
  PassThrough p({0x00, 0, 0, 0, 0, 0}, 0, false, 7);
  ASSERT_TRUE(p.Send(io_, disk0_).ok);
  EXPECT_EQ(p.Status(), sptd::kStatusGood);
  const auto log = machine_->RequestLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].code, platform::ioctl::kScsiPassThroughDirect);
  EXPECT_EQ(log[0].opcode, 0x00);
  EXPECT_EQ(log[0].timeoutSeconds, 7u);
  EXPECT_TRUE(log[0].ok);
}

// A later disk kind answers READ BUFFER itself; the plain disk's dispatcher
// reaches its override.
TEST(ScsiDiskSeam, AKindOverridesReadBuffer) {
  // ExecuteScsi sends opcode 0x3C to the overridden ReadBuffer. Opcode 0x3B has no override and
  // still gets check condition.
  class TunnelDisk : public ScsiDisk {
   public:
    using ScsiDisk::ScsiDisk;

   protected:
    ScsiReply ReadBuffer(const ScsiCommand& c) override {
      c.dataIn[0] = 0xAB;
      return {0, {}, 1};
    }
  };
  DiskConfig config;
  config.capacityBlocks = 8;
  TunnelDisk disk(config);
  std::uint8_t cdb[10] = {0x3C};
  std::uint8_t data[4] = {};
  const ScsiReply reply = disk.ExecuteScsi({cdb, data, {}});
  EXPECT_EQ(reply.status, 0);
  EXPECT_EQ(data[0], 0xAB);
  std::uint8_t write[10] = {0x3B};
  EXPECT_EQ(disk.ExecuteScsi({write, {}, {}}).status, sptd::kStatusCheckCondition);
}

}  // namespace
}  // namespace vk::sim
