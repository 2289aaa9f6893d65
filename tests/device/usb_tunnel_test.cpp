// The USB bridge tunnel over a scripted bridge: the exchange's order and
// sector counts, the status block, and the GPIO requests.
#include <gtest/gtest.h>

#include <cstring>

#include "fake_port.h"
#include "platform/bytes.h"
#include "platform/scsi_pass_through.h"
#include "test_handle.h"

namespace vk::device {
namespace {

namespace sptd = platform::sptd;

// One recorded bridge transfer: 0x3B writes to and 0x3C reads from bridge buffer bufferId. length
// is the byte count taken from the block.
struct Transfer {
  std::uint8_t op;        // 0x3B write, 0x3C read
  std::uint8_t bufferId;
  std::uint32_t length;   // bytes
  // Defaulted equality lets a test compare a whole exchange sequence at once.
  bool operator==(const Transfer&) const = default;
};

// A bridge that records every buffer transfer and answers reads from `replies`.
struct FakeBridge {
  testing::FakePort fake;
  testing::TestHandle handle{fake.port};
  std::vector<Transfer> transfers;
  std::vector<std::vector<std::uint8_t>> written;          // data of each write
  // The index is the buffer id. The tests put data and GPIO replies in buffer 1 and the status
  // block in buffer 2.
  std::array<std::vector<std::uint8_t>, 3> replies;         // by buffer id
  // This is the number of open attempts still to fail. Each attempt decrements it, even once it
  // has gone below zero.
  int failOpens = 0;
  // -1 means no transfer fails.
  int failTransfer = -1;  // this transfer (counted from 0) fails in the system

  FakeBridge() {
    // A non-zero return fails the open while failOpens is still positive; after that every open
    // succeeds.
    fake.io.onOpen = [this](const std::string&) { return failOpens-- > 0 ? 2u : 0u; };
    fake.io.onControl = [this](const testing::RecordedRequest& r, std::uint8_t* out) {
      const auto& l = sptd::kNative;
      const std::uint8_t* cdb = r.in.data() + l.cdb;
      auto* data = static_cast<std::uint8_t*>(bytes::LoadPointer(r.in.data() + l.dataBuffer));
      const std::uint32_t length = bytes::LoadLe32(r.in.data() + sptd::kDataTransferLength);
      // Every CDB must carry 0xFF in byte 1 and, in bytes 6–8, a big-endian 24-bit count equal to
      // the block's transfer length.
      EXPECT_EQ(cdb[1], 0xFF) << "tunnel mode";
      EXPECT_EQ(bytes::LoadBe24(cdb + 6), length);
      transfers.push_back({cdb[0], cdb[2], length});
      // The failing transfer is pushed before it fails, so transfers.size() counts it. It returns
      // a system failure with no bytes.
      if (static_cast<int>(transfers.size()) - 1 == failTransfer) return platform::IoResult{false, 1117, 0};
      // A copy of each write's data is kept as it stood at the time of the call.
      if (cdb[0] == 0x3B) written.emplace_back(data, data + length);
      // A read is filled only from a scripted reply, copying the smaller of the transfer and reply
      // lengths. Other reads leave the handle's buffer untouched.
      if (cdb[0] == 0x3C && cdb[2] < 3 && !replies[cdb[2]].empty()) {
        const auto& reply = replies[cdb[2]];
        std::memcpy(data, reply.data(), std::min<std::size_t>(length, reply.size()));
      }
      out[sptd::kScsiStatus] = 0;
      return platform::IoResult{true, 0, r.outLength};
    };
    // Opening and closing records drive 5's path and leaves the handle closed, so every exchange
    // opens its own. Clearing transfers keeps setup traffic out of the tests.
    handle.OpenPhysicalDrive(5);
    handle.Close();
    // The kind includes KIND_USB_TUNNEL, which routes NVMe and GPIO requests through the bridge.
    handle.SetKindFlags(KIND_PHYSICAL_DRIVE | KIND_INQUIRY | KIND_USB_TUNNEL);
    transfers.clear();
  }
  // The status block is 1024 bytes: a 4-byte signature, the valid flag in byte 4, and 16
  // completion bytes 0xE0..0xEF at bytes 8–23.
  void StatusBlock(bool valid, const char* signature = "NVMe") {
    auto& s = replies[2];
    s.assign(1024, 0);
    std::memcpy(s.data(), signature, 4);
    s[4] = valid ? 1 : 0;
    for (int i = 0; i < 16; ++i) s[8 + i] = static_cast<std::uint8_t>(0xE0 + i);
  }
  // The GPIO reply goes in buffer 1: the signature, then the given bytes from offset 4,
  // zero-padded to 1024.
  void GpioReply(std::vector<std::uint8_t> bytesAfterSignature, const char* signature = "GPIO") {
    auto& g = replies[1];
    g.assign(1024, 0);
    std::memcpy(g.data(), signature, 4);
    std::copy(bytesAfterSignature.begin(), bytesAfterSignature.end(), g.begin() + 4);
  }
};

// Each command is three transfers: write the command block to buffer 0, move data with buffer 1,
// then read the status block from buffer 2. A read moves whole 512-byte sectors, so 4096 gives 8
// and 100 gives none. A command without data still reads 1024 bytes.
TEST(UsbTunnel, NvmeExchangeSectorCounts) {
  struct Case {
    const char* name;
    std::uint8_t opcode;
    std::uint32_t dataLength;
    Transfer dataPhase;
  } cases[] = {
      {"read of 4096 bytes moves 8 sectors", 0x06, 4096, {0x3C, 1, 4096}},
      {"read of 100 bytes moves none", 0x02, 100, {0x3C, 1, 0}},
      {"write of 1024 bytes", 0xC1, 1024, {0x3B, 1, 1024}},
      {"no data still reads two sectors", 0xC0, 0, {0x3C, 1, 1024}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBridge bridge;
    bridge.StatusBlock(true);
    bridge.replies[1].assign(4096, 0x42);
    bridge.handle.SetTimeout(7);
    auto request = NvmeRequest::Allocate(c.dataLength);
    request->SetOpcode(c.opcode);
    request->SetCdw(10, 0x11223344);
    std::fill(request->Data().begin(), request->Data().end(), 0x99);
    ASSERT_TRUE(bridge.handle.SubmitNvmeCommand(*request, c.dataLength, 0, NvmeQueue::kIo, LockFailure::kKeepOpen));
    const std::vector<Transfer> expected = {{0x3B, 0, 1024}, c.dataPhase, {0x3C, 2, 1024}};
    EXPECT_EQ(bridge.transfers, expected);

    // The command block carries the opcode in byte 0 and CDW10 at 40. It also holds the handle's
    // timeout at 64 and the queue at 68.
    const auto& block = bridge.written[0];
    EXPECT_EQ(block[0], c.opcode);
    EXPECT_EQ(bytes::LoadLe32(&block[40]), 0x11223344u) << "the submission entry as it stands";
    EXPECT_EQ(bytes::LoadLe32(&block[64]), 7u) << "time-out";
    EXPECT_EQ(block[68], 1) << "I/O queue";
    // The completion is taken from bytes 8–23 of the status block.
    auto completion = request->Completion();
    EXPECT_EQ(completion[0], 0xE0);
    EXPECT_EQ(completion[15], 0xEF);
    if (c.opcode == 0x06) {
      EXPECT_EQ(request->Data()[4095], 0x42);
    } else if (c.opcode == 0x02) {
      EXPECT_EQ(request->Data()[0], 0) << "nothing came back for a part sector";
    } else if (c.opcode == 0xC1) {
      EXPECT_EQ(bridge.written[1], std::vector<std::uint8_t>(1024, 0x99));
    }
    EXPECT_EQ(bridge.fake.io.OpenCount(), 0u);
  }
}

// A cleared valid flag or a wrong signature each make the submit fail, even though every transfer
// succeeded.
TEST(UsbTunnel, StatusBlockDecidesTheOutcome) {
  struct Case {
    const char* name;
    bool valid;
    const char* signature;
  } cases[] = {{"completion not valid", false, "NVMe"}, {"no signature", true, "XXXX"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBridge bridge;
    bridge.StatusBlock(c.valid, c.signature);
    auto request = NvmeRequest::Allocate(0);
    request->SetOpcode(0xC0);
    EXPECT_FALSE(bridge.handle.SubmitNvmeCommand(*request, 0, 0, NvmeQueue::kAdmin, LockFailure::kKeepOpen));
    EXPECT_EQ(request->Completion()[0], 0) << "the completion is left as it was";
  }
}

// failTransfer is the index of the transfer that fails: 0 is the command block, 1 the data phase
// and 2 the status block.
TEST(UsbTunnel, AFailedTransferEndsTheExchangeWhereItFailed) {
  struct Case {
    const char* name;
    std::uint8_t opcode;
    std::uint32_t dataLength;
    int failTransfer;
  } cases[] = {
      {"command block of a read", 0x06, 4096, 0},
      {"data phase of a read", 0x06, 4096, 1},
      {"status block of a read", 0x06, 4096, 2},
      {"data phase of a write", 0xC1, 1024, 1},
      {"scratch read of a command without data", 0xC0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBridge bridge;
    bridge.StatusBlock(true);
    bridge.replies[1].assign(4096, 0x42);
    bridge.failTransfer = c.failTransfer;
    auto request = NvmeRequest::Allocate(c.dataLength);
    request->SetOpcode(c.opcode);
    EXPECT_FALSE(bridge.handle.SubmitNvmeCommand(*request, c.dataLength, 0, NvmeQueue::kAdmin, LockFailure::kKeepOpen));
    EXPECT_EQ(bridge.transfers.size(), static_cast<std::size_t>(c.failTransfer + 1)) << "nothing after the failure";
    EXPECT_EQ(request->Completion()[0], 0) << "the completion is left as it was";
    if (c.opcode == 0x06) {
      // Read data is copied into the request only after its data phase succeeds. A failure at the
      // status block therefore still leaves 0x42 in the request.
      EXPECT_EQ(request->Data()[0], c.failTransfer == 2 ? 0x42 : 0) << "data reaches the request only after its phase";
    }
    EXPECT_EQ(bridge.fake.io.OpenCount(), 0u) << "the handle the exchange opened is closed again";
  }
}

// GpioSet makes two writes: a command block with the first argument at byte 68, then a 1024-byte
// block starting "GPIO" with the value little-endian at offset 4.
TEST(UsbTunnel, GpioRequests) {
  FakeBridge bridge;
  ASSERT_TRUE(bridge.handle.GpioSet(2, 0x0102));
  ASSERT_EQ(bridge.transfers.size(), 2u);
  EXPECT_EQ(bridge.written[0][68], 2);
  EXPECT_EQ(std::string(bridge.written[1].begin(), bridge.written[1].begin() + 4), "GPIO");
  EXPECT_EQ(bytes::LoadLe16(&bridge.written[1][4]), 0x0102);
  EXPECT_EQ(bridge.written[1].size(), 1024u);

  // Starting at -5 shows that the reply byte 0 really was stored.
  std::int32_t value = -5;
  bridge.GpioReply({0});
  EXPECT_TRUE(bridge.handle.GpioReadByte(4, value));
  EXPECT_EQ(value, 0);
  bridge.GpioReply({7}, "GPIX");
  EXPECT_FALSE(bridge.handle.GpioReadByte(4, value));
  EXPECT_EQ(value, 0) << "left unchanged";

  std::array<std::uint8_t, 512> sector{};
  bridge.transfers.clear();
  // The 9 sits at reply offset 12, the 4-byte signature plus 8. Finding it at sector[12] shows the
  // sector is copied from the start of the reply.
  bridge.GpioReply({0x02, 0, 0, 0, 'P', 'O', 'R', 'T', 9, 0, 0, 0});
  EXPECT_TRUE(bridge.handle.GpioReadSector(6, sector));
  EXPECT_EQ(bridge.transfers.back(), (Transfer{0x3C, 1, 512})) << "one sector";
  EXPECT_EQ(sector[12], 9);

  // The location text sits at bytes 13..42 of the status reply.
  std::vector<std::uint8_t> status(40, 0);
  const char text[] = "BOARD-07 PORT-3";
  std::memcpy(&status[9], text, sizeof text - 1);
  bridge.GpioReply(status);
  std::array<char, 30> location{};
  // Filling with 'z' means any terminator has to come from the zero bytes of the reply.
  location.fill('z');
  bridge.handle.ReadBoardLocationText(location);
  EXPECT_EQ(std::string(location.data()), "BOARD-07 PORT-3");
}

// A failed open is retried until there have been five attempts, with no transfer sent. With four
// failures, the fifth attempt opens and the request goes through.
TEST(UsbTunnel, OpeningAndTargetsWithoutTheTunnel) {
  FakeBridge bridge;
  bridge.failOpens = 100;
  std::array<std::uint8_t, 1024> reply{};
  const std::size_t opens = bridge.fake.io.opens.size();
  EXPECT_FALSE(bridge.handle.GpioRead(7, reply));
  EXPECT_EQ(bridge.fake.io.opens.size() - opens, 5u) << "five attempts";
  EXPECT_TRUE(bridge.transfers.empty());

  bridge.failOpens = 4;  // the fifth attempt opens
  bridge.GpioReply({1});
  EXPECT_TRUE(bridge.handle.GpioRead(7, reply));
  EXPECT_EQ(bridge.fake.io.OpenCount(), 0u);

  // Without KIND_USB_TUNNEL, ReadBoardLocationText sends nothing and zeroes the whole array.
  bridge.handle.SetKindFlags(KIND_PHYSICAL_DRIVE | KIND_NVME_MINIPORT);
  bridge.transfers.clear();
  std::array<char, 30> location;
  location.fill('z');
  bridge.handle.ReadBoardLocationText(location);
  EXPECT_EQ(location, (std::array<char, 30>{}));
  EXPECT_TRUE(bridge.transfers.empty());
}

}  // namespace
}  // namespace vk::device
