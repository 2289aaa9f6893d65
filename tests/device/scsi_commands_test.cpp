// The SCSI command builders: their CDBs, transfer lengths and how they read replies.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fake_port.h"
#include "platform/bytes.h"
#include "platform/scsi_pass_through.h"
#include "test_handle.h"

namespace vk::device {
namespace {

namespace sptd = platform::sptd;

// A physical drive whose pass-through answers with `reply` as data-in bytes.
struct Commands : ::testing::Test {
  testing::FakePort fake;
  testing::TestHandle handle{fake.port};
  std::vector<std::uint8_t> reply;
  // While `fail` is set, every control request fails with code 31 and returns no bytes.
  bool fail = false;

  void SetUp() override {
    // Opening and closing records drive 1 in the handle. The flag then marks it as a physical
    // drive without a probe.
    handle.OpenPhysicalDrive(1);
    handle.Close();
    handle.SetKindFlags(KIND_PHYSICAL_DRIVE);
    fake.io.onControl = [this](const testing::RecordedRequest& r, std::uint8_t* out) {
      if (fail) return platform::IoResult{false, 31, 0};
      // The data buffer pointer is read out of the native pass-through layout. For data-in
      // requests, the reply is copied straight into the caller's memory, limited to the transfer
      // length.
      auto* data = static_cast<std::uint8_t*>(bytes::LoadPointer(r.in.data() + sptd::kNative.dataBuffer));
      const std::uint32_t length = bytes::LoadLe32(r.in.data() + sptd::kDataTransferLength);
      if (r.in[sptd::kDataIn] == sptd::kDirectionIn && !reply.empty()) {
        std::memcpy(data, reply.data(), std::min<std::size_t>(length, reply.size()));
      }
      // SCSI status 0 marks every command that did not fail as successful.
      out[sptd::kScsiStatus] = 0;
      return platform::IoResult{true, 0, r.outLength};
    };
  }
  // Cdb returns the CDB bytes of request i, as many as its CDB length field gives.
  std::vector<std::uint8_t> Cdb(std::size_t i = 0) const {
    const auto& in = fake.io.requests.at(i).in;
    return {in.begin() + static_cast<long>(sptd::kNative.cdb),
            in.begin() + static_cast<long>(sptd::kNative.cdb + in[sptd::kCdbLength])};
  }
  std::uint32_t Length(std::size_t i = 0) const {
    return bytes::LoadLe32(fake.io.requests.at(i).in.data() + sptd::kDataTransferLength);
  }
};

TEST_F(Commands, InquiryAndItsStrings) {
  reply.assign(56, ' ');
  // InquiryStrings takes the peripheral type from the low five bits of byte 0, so 0x25 gives 5.
  // The 0x80 bit of byte 1 gives removable = 1.
  reply[0] = 0x20 | 0x05;  // qualifier bits above the type
  reply[1] = 0x80;
  std::memcpy(&reply[8], "KVNPCIE ", 8);
  std::memcpy(&reply[16], "TESTER          ", 16);
  std::memcpy(&reply[32], "1.02", 4);
  std::array<std::uint8_t, 56> raw{};
  ASSERT_TRUE(handle.Inquiry(raw));
  // The allocation length 0x38 in the CDB is 56, the size of the caller's buffer.
  EXPECT_EQ(Cdb(), (std::vector<std::uint8_t>{0x12, 0, 0, 0, 0x38, 0}));
  EXPECT_EQ(Length(), 56u);
  EXPECT_EQ(raw[1], 0x80);
  const auto text = handle.InquiryStrings();
  EXPECT_EQ(text.peripheralType, 5);
  EXPECT_EQ(text.removable, 1);
  EXPECT_EQ(text.vendor, "KVNPCIE ");
  EXPECT_EQ(text.product, "TESTER          ");
  EXPECT_EQ(text.revision, "1.02");

  fail = true;
  // When the INQUIRY fails, InquiryStrings reports type -1, not removable, and empty strings.
  const auto none = handle.InquiryStrings();
  EXPECT_EQ(none.peripheralType, -1);
  EXPECT_EQ(none.removable, 0);
  EXPECT_EQ(none.vendor, "");
}

TEST_F(Commands, ReadCapacityGivesBlocksAndBlockFactor) {
  struct Case {
    const char* name;
    bool fail;
    std::uint64_t lastLba;
    std::uint32_t blockLength;
    std::uint64_t blocks;
    std::int32_t factor;
  } cases[] = {
      {"512-byte blocks", false, 999, 512, 1000, 1},
      {"4096-byte blocks", false, 0x1D1C0BEAF, 4096, 0x1D1C0BEB0, 8},
      {"last LBA 0 means no capacity", false, 0, 512, 0, 1},
      {"block length 0", false, 7, 0, 8, 1},
      {"short blocks keep transfers whole", false, 7, 256, 8, 1},
      {"command fails", true, 999, 4096, 0, 1},
  };
  // The number of blocks is the last LBA plus one, so 0x1D1C0BEAF gives 0x1D1C0BEB0, except that a
  // last LBA of 0 gives 0. The block factor is block length / 512 only for lengths of 512 or more,
  // so 0 and 256 give 1 and 4096 gives 8. A failed command zeroes both outputs and sets the factor
  // back to 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fail = c.fail;
    reply.assign(32, 0);
    bytes::StoreBe64(reply.data(), c.lastLba);
    bytes::StoreBe32(reply.data() + 8, c.blockLength);
    std::uint64_t blocks = 12345;
    std::uint32_t length = 12345;
    EXPECT_EQ(handle.ReadCapacity16(&blocks, &length), !c.fail);
    EXPECT_EQ(blocks, c.blocks);
    EXPECT_EQ(length, c.fail ? 0u : c.blockLength);
    EXPECT_EQ(handle.GetBlockFactor(), c.factor);
  }
  std::vector<std::uint8_t> cdb(16, 0);
  cdb[0] = 0x9E;
  cdb[1] = 0x10;
  cdb[13] = 0x20;
  // The CDB is checked against the last request. It is opcode 0x9E with service action 0x10 and
  // allocation length 0x20 (32) in byte 13.
  EXPECT_EQ(Cdb(), cdb);
  EXPECT_EQ(Length(), 32u);

  // Without the block-length output the block factor stays.
  fail = false;
  reply.assign(32, 0);
  bytes::StoreBe32(reply.data() + 8, 4096);
  std::uint32_t length = 0;
  // When only the length output is given, the factor is still updated to 8.
  EXPECT_TRUE(handle.ReadCapacity16(nullptr, &length));
  EXPECT_EQ(handle.GetBlockFactor(), 8);
  bytes::StoreBe32(reply.data() + 8, 512);
  std::uint64_t blocks = 0;
  // When only the blocks output is given, the reply's 512-byte length is not applied, and the
  // factor stays 8.
  EXPECT_TRUE(handle.ReadCapacity16(&blocks, nullptr));
  EXPECT_EQ(handle.GetBlockFactor(), 8);
}

TEST_F(Commands, Read10CarriesLbaAndCountAndBlockFactor) {
  reply.assign(32, 0);
  bytes::StoreBe32(reply.data() + 8, 4096);
  std::uint32_t length = 0;
  // This sets the block factor to 8 before the reads.
  ASSERT_TRUE(handle.ReadCapacity16(nullptr, &length));
  fake.io.requests.clear();

  reply.assign(8192, 0x5A);
  std::vector<std::uint8_t> buffer(8192, 0x11);
  ASSERT_TRUE(handle.Read10(0x01020304, 2, buffer));
  // The LBA is sent big-endian in bytes 2–5 and the count of 2 in bytes 7–8.
  EXPECT_EQ(Cdb(), (std::vector<std::uint8_t>{0x28, 0x04, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x02, 0x00}));
  // The transfer is 2 blocks × factor 8 × 512 = 8192 bytes.
  EXPECT_EQ(Length(), 2u * 8 * 512);
  EXPECT_EQ(buffer[8191], 0x5A);

  // A buffer shorter than the transfer is refused before anything is sent.
  std::vector<std::uint8_t> small(4096);
  EXPECT_FALSE(handle.Read10(0, 2, small));
  // Only the first read reached the port. The second needs 8192 bytes but has 4096, so it was
  // refused.
  EXPECT_EQ(fake.io.requests.size(), 1u);
}

TEST_F(Commands, BufferCommandsAndZeroedReads) {
  std::vector<std::uint8_t> block(1024, 0x77);
  // With an empty reply the fake copies nothing, so any zero in the buffer must come from the
  // handle.
  reply.clear();  // the device sends nothing back
  ASSERT_TRUE(handle.ReadBuffer(0xFF, 2, 2, block));
  EXPECT_EQ(block[0], 0) << "the buffer is zeroed before the read";
  // The third argument counts 512-byte sectors. Two sectors give allocation length 0x000400 (1024)
  // in bytes 6–8, and the second argument lands in byte 2.
  EXPECT_EQ(Cdb(0), (std::vector<std::uint8_t>{0x3C, 0xFF, 0x02, 0, 0, 0, 0x00, 0x04, 0x00, 0}));
  EXPECT_EQ(fake.io.requests[0].in[sptd::kDataIn], sptd::kDirectionIn);
  ASSERT_TRUE(handle.WriteBuffer(0xFF, 0, 2, block));
  EXPECT_EQ(Cdb(1), (std::vector<std::uint8_t>{0x3B, 0xFF, 0x00, 0, 0, 0, 0x00, 0x04, 0x00, 0}));
  EXPECT_EQ(fake.io.requests[1].in[sptd::kDataIn], sptd::kDirectionOut);
  EXPECT_EQ(Length(1), 1024u);
  // Three sectors, 1536 bytes, don't fit the 1024-byte buffer. The call fails without sending, so
  // the request count stays at 2.
  EXPECT_FALSE(handle.ReadBuffer(0xFF, 1, 3, block)) << "three sectors do not fit";
  EXPECT_EQ(fake.io.requests.size(), 2u);
}

}  // namespace
}  // namespace vk::device
