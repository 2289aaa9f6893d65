// ExecuteSrb: the pass-through block it sends and the statuses it reports.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fake_port.h"
#include "platform/bytes.h"
#include "platform/control_codes.h"
#include "platform/errors.h"
#include "platform/scsi_pass_through.h"
#include "test_handle.h"

namespace vk::device {
namespace {

namespace sptd = platform::sptd;
using testing::FakePort;
using testing::RecordedRequest;

// Each field offset is checked against the other fields rather than hard-coded. For example, in
// the 32-bit layout `cdb + kCdbSize` must equal the 44-byte length, so the CDB sits at the very
// end of the header. In the 64-bit layout the CDB ends at 52, four bytes short of the 56-byte
// length.
TEST(PassThroughLayout, BothPointerWidths) {
  // 32-bit: 44-byte block, filler, sense at 48, 80 in all; 64-bit: pointer aligned to 8.
  EXPECT_EQ(sptd::kLayout32.length, 44);
  EXPECT_EQ(sptd::kLayout32.dataBuffer, 20u);
  EXPECT_EQ(sptd::kLayout32.senseInfoOffsetField, 24u);
  EXPECT_EQ(sptd::kLayout32.cdb + sptd::kCdbSize, sptd::kLayout32.length);
  EXPECT_EQ(sptd::kLayout32.senseOffset, 48u);
  EXPECT_EQ(sptd::kLayout32.total, 80u);
  EXPECT_EQ(sptd::kLayout64.length, 56);
  EXPECT_EQ(sptd::kLayout64.dataBuffer % 8, 0u);
  EXPECT_EQ(sptd::kLayout64.cdb + sptd::kCdbSize, 52u);
  EXPECT_EQ(sptd::kLayout64.senseOffset + sptd::kSenseSize, sptd::kLayout64.total);
  // kNative is whichever layout matches this build's pointer width. The other tests read every
  // field through kNative, so they pass unchanged on a 32-bit or a 64-bit build.
  EXPECT_EQ(&sptd::kNative, sizeof(void*) == 8 ? &sptd::kLayout64 : &sptd::kLayout32);
}

// The fixture is a handle that knows the path of PHYSICALDRIVE3 but is closed. Its request is a
// 10-byte data-in command for target 1, LUN 2, over a 512-byte buffer.
struct Srb : ::testing::Test {
  FakePort fake;
  testing::TestHandle handle{fake.port};
  // alignas(4096) puts the buffer on a page boundary, so the block test can expect the caller's
  // own pointer. The off-page test then offsets from it by 8 bytes.
  alignas(4096) std::uint8_t data[512] = {};
  ScsiRequest request;

  void SetUp() override {
    // Opening and then closing records the drive's path but leaves no handle open. Each ExecuteSrb
    // therefore has to open and close one itself, which OpenCount checks.
    handle.OpenPhysicalDrive(3);
    handle.Close();
    // The kind is set directly so that ExecuteSrb takes the pass-through path.
    // RequestsThatAreNotSent swaps it for a port-only kind.
    handle.SetKindFlags(KIND_PHYSICAL_DRIVE);
    request.command = srb::kCommandExecute;
    request.flags = srb::kFlagDataIn;
    request.target = 1;
    request.lun = 2;
    request.dataLength = sizeof data;
    request.data = data;
    request.senseLength = 32;
    request.cdbLength = 10;
    // All 16 CDB bytes are filled with 0xA0..0xAF although cdbLength is 10. This lets the block
    // test prove that only the first 10 bytes are copied.
    for (int i = 0; i < 16; ++i) request.cdb[i] = static_cast<std::uint8_t>(0xA0 + i);
  }
  // The device answers with this SCSI status and sense.
  void Answer(std::uint8_t scsiStatus, std::vector<std::uint8_t> sense = {}) {
    // The fake writes the SCSI status byte and copies the sense to the native layout's sense
    // offset in the output buffer. It then reports success with the full output length returned.
    fake.io.onControl = [=](const RecordedRequest& r, std::uint8_t* out) {
      out[sptd::kScsiStatus] = scsiStatus;
      std::copy(sense.begin(), sense.end(), out + sptd::kNative.senseOffset);
      return platform::IoResult{true, 0, r.outLength};
    };
  }
  // The control call fails with the given system error and returns no bytes, so ExecuteSrb has to
  // build the request's sense itself.
  void Refuse(std::uint32_t error) {
    fake.io.onControl = [=](const RecordedRequest&, std::uint8_t*) { return platform::IoResult{false, error, 0}; };
  }
};

TEST_F(Srb, BuildsThePassThroughBlockFromTheRequest) {
  // The handle's timeout of 5 is expected in the block's TimeOutValue field.
  handle.SetTimeout(5);
  handle.ExecuteSrb(request, LockFailure::kKeepOpen);
  ASSERT_EQ(fake.io.requests.size(), 1u);
  const RecordedRequest& r = fake.io.requests[0];
  const sptd::Layout& l = sptd::kNative;
  EXPECT_EQ(r.path, "\\\\.\\PHYSICALDRIVE3");
  EXPECT_EQ(r.code, 0x0004D014u);
  // One buffer of `total` bytes (header, CDB, filler and sense) is both sent and received. That is
  // how the device's status and sense come back in place.
  ASSERT_EQ(r.in.size(), l.total);
  EXPECT_EQ(r.outLength, l.total);
  const std::uint8_t* b = r.in.data();
  // The length field holds the header size (44 or 56), not the total size that includes the sense
  // area.
  EXPECT_EQ(bytes::LoadLe16(b), l.length);
  EXPECT_EQ(b[sptd::kPathId], 0);
  EXPECT_EQ(b[sptd::kTargetId], 1);
  EXPECT_EQ(b[sptd::kLun], 2);
  EXPECT_EQ(b[sptd::kCdbLength], 10);
  EXPECT_EQ(b[sptd::kSenseInfoLength], 32);
  EXPECT_EQ(b[sptd::kDataIn], 1);
  EXPECT_EQ(bytes::LoadLe32(b + sptd::kDataTransferLength), 512u);
  EXPECT_EQ(bytes::LoadLe32(b + sptd::kTimeOutValue), 5u);
  // The page-aligned caller buffer is passed as it is; the next test shows that an off-page buffer
  // is not.
  EXPECT_EQ(bytes::LoadPointer(b + l.dataBuffer), data);
  EXPECT_EQ(bytes::LoadLe32(b + l.senseInfoOffsetField), l.senseOffset);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(b[l.cdb + i], 0xA0 + i);
  for (int i = 10; i < 16; ++i) EXPECT_EQ(b[l.cdb + i], 0) << "CDB bytes past its length are zero";
  EXPECT_EQ(fake.io.OpenCount(), 0u) << "the handle it opened for the command is closed again";

  // Switching the same request to data-out must turn the DataIn byte to 0 in the second block.
  request.flags = srb::kFlagDataOut;
  handle.ExecuteSrb(request, LockFailure::kKeepOpen);
  EXPECT_EQ(fake.io.requests[1].in[sptd::kDataIn], 0);
}

TEST_F(Srb, BufferOffAPageTravelsThroughOneOnAPage) {
  std::vector<std::uint8_t> seen;
  fake.io.onControl = [&](const RecordedRequest& r, std::uint8_t* out) {
    // The fake takes the data pointer and length out of the block itself, so it sees the buffer
    // the handle really sent rather than the caller's.
    auto* buffer = static_cast<std::uint8_t*>(bytes::LoadPointer(r.in.data() + sptd::kNative.dataBuffer));
    const std::uint32_t length = bytes::LoadLe32(r.in.data() + sptd::kDataTransferLength);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer) % 4096, 0u);
    seen.assign(buffer, buffer + length);
    std::memset(buffer, 0x5A, length);  // what a read brings
    out[sptd::kScsiStatus] = 0;
    return platform::IoResult{true, 0, r.outLength};
  };
  std::uint8_t* offPage = data + 8;
  request.data = offPage;
  request.dataLength = 256;
  handle.ExecuteSrb(request, LockFailure::kKeepOpen);
  EXPECT_EQ(request.status, srb::kStatusComplete);
  EXPECT_EQ(offPage[0], 0x5A) << "read data comes back to the caller's buffer";
  EXPECT_EQ(offPage[255], 0x5A);
  // offPage[256] is data[264], still zero from the fixture, so a copy-back longer than 256 bytes
  // would show up here.
  EXPECT_EQ(offPage[256], 0) << "and nothing past its length";

  std::memset(offPage, 0x33, 256);
  request.flags = srb::kFlagDataOut;
  handle.ExecuteSrb(request, LockFailure::kKeepOpen);
  EXPECT_EQ(seen, std::vector<std::uint8_t>(256, 0x33)) << "written data goes out as the caller gave it";
  // On this write the fake fills the sent buffer with 0x5A. The caller's bytes staying 0x33 shows
  // that nothing is copied back after a data-out.
  EXPECT_EQ(offPage[0], 0x33) << "a write leaves the caller's buffer alone";
}

TEST_F(Srb, StatusFromTheDeviceAndItsSense) {
  // Fixed-format sense (first byte 0x70) with sense key 3 in byte 2. It goes with status 0x02 and
  // is expected to give an error.
  const std::vector<std::uint8_t> mediumError = {0x70, 0, 0x03, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x11, 0x00};
  std::vector<std::uint8_t> ataOk(32, 0), ataErr(32, 0);
  // The two ATA replies differ only in byte 21, 0x50 against 0x51. Under the same 0x02 status,
  // that single bit turns complete into error.
  ataOk[8] = ataErr[8] = 0x09;
  ataOk[21] = 0x50;
  ataErr[21] = 0x51;
  struct Case {
    const char* name;
    std::uint8_t scsiStatus;
    std::vector<std::uint8_t> sense;
    std::uint8_t expected;
  } cases[] = {
      {"good", 0x00, {}, srb::kStatusComplete},
      {"check condition", 0x02, mediumError, srb::kStatusError},
      {"ATA return without ERR", 0x02, ataOk, srb::kStatusComplete},
      {"ATA return with ERR", 0x02, ataErr, srb::kStatusError},
      {"busy", 0x08, {}, srb::kStatusError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Filling with 0xEE before each case shows exactly which sense bytes ExecuteSrb wrote.
    request.sense.fill(0xEE);
    Answer(c.scsiStatus, c.sense);
    handle.ExecuteSrb(request, LockFailure::kKeepOpen);
    EXPECT_EQ(request.status, c.expected);
    EXPECT_EQ(request.targetStatus, c.scsiStatus);
    EXPECT_EQ(request.adapterStatus, 0);
    // Sense is compared only for the 0x02 cases; the good and busy answers carry none.
    if (c.scsiStatus == 0x02) {
      EXPECT_TRUE(std::equal(c.sense.begin(), c.sense.end(), request.sense.begin()));
      EXPECT_EQ(request.sense[32], 0xEE) << "no more than the 32 sense bytes are copied";
    }
  }
}

// When the control call itself fails, the handle writes its own fixed-format sense. Invalid
// parameter maps to buffer-too-big with key 5; access denied and semaphore timeout both map to
// error with key 4.
TEST_F(Srb, RefusedRequestGetsFixedFormatSense) {
  struct Case {
    std::uint32_t error;
    std::uint8_t status, senseKey;
  } cases[] = {{platform::err::kInvalidParameter, srb::kStatusBufferTooBig, 5},
               {platform::err::kAccessDenied, srb::kStatusError, 4},
               {platform::err::kSemTimeout, srb::kStatusError, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    request.sense.fill(0xEE);
    Refuse(c.error);
    handle.ExecuteSrb(request, LockFailure::kKeepOpen);
    EXPECT_EQ(request.status, c.status);
    EXPECT_EQ(request.sense[0], 0x70);
    EXPECT_EQ(request.sense[1], 0);
    EXPECT_EQ(request.sense[2], c.senseKey);
    EXPECT_EQ(request.sense[31], 0) << "the sense area is zeroed";
    // Byte 35 lies past senseLength 32, so zeroing must stop at the request's sense length.
    EXPECT_EQ(request.sense[35], 0xEE) << "only senseLength bytes";
  }
}

// No case here opens the device or sends a block. Commands 0 and 3 complete, 7 errors, a port-only
// kind reports no device, and a failed open reports an error.
TEST_F(Srb, RequestsThatAreNotSent) {
  struct Case {
    const char* name;
    std::uint8_t command;
    KindFlags kind;
    bool openFails;
    std::uint8_t expected;
  } cases[] = {
      {"command 0 completes at once", 0, KIND_PHYSICAL_DRIVE, false, srb::kStatusComplete},
      {"command 3 completes at once", 3, KIND_PHYSICAL_DRIVE, false, srb::kStatusComplete},
      {"other commands fail", 7, KIND_PHYSICAL_DRIVE, false, srb::kStatusError},
      {"port-only target has no device", 2, KIND_NVME_MINIPORT | KIND_SCSI_PORT_ONLY, false, srb::kStatusNoDevice},
      {"unopenable handle", 2, KIND_PHYSICAL_DRIVE, true, srb::kStatusError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.io.requests.clear();
    // The open hook returns a system error or 0. kFileNotFound makes only the last case's open
    // fail.
    fake.io.onOpen = [&](const std::string&) { return c.openFails ? platform::err::kFileNotFound : 0u; };
    handle.SetKindFlags(c.kind);
    request.command = c.command;
    handle.ExecuteSrb(request, LockFailure::kKeepOpen);
    EXPECT_EQ(request.status, c.expected);
    EXPECT_TRUE(fake.io.requests.empty());
    EXPECT_EQ(fake.io.OpenCount(), 0u);
  }
}

// When the caller has already opened the handle, ExecuteSrb reuses it. Two calls add no opens, and
// the handle stays open until the caller closes it.
TEST_F(Srb, CallerOpenedHandleStaysOpen) {
  ASSERT_TRUE(handle.Open(LockFailure::kKeepOpen));
  const std::size_t opens = fake.io.opens.size();
  handle.ExecuteSrb(request, LockFailure::kKeepOpen);
  handle.ExecuteSrb(request, LockFailure::kKeepOpen);
  EXPECT_TRUE(handle.IsOpen());
  EXPECT_EQ(fake.io.opens.size(), opens);
  handle.Close();
  EXPECT_FALSE(handle.IsOpen());
  EXPECT_EQ(fake.io.OpenCount(), 0u);
}

}  // namespace
}  // namespace vk::device
