// The slot driver's requests against a scripted driver: listing SSDs, the
// pending wait, configuration space and the link status walk.
#include <gtest/gtest.h>

#include <cstring>

#include "../device/fake_port.h"
#include "platform/bytes.h"
#include "platform/errors.h"
#include "station/slot_driver.h"

namespace vk::station {
namespace {

// The scripted driver answers each request by its code. A query gets `count` as four little-endian
// bytes, and a table request gets one 32-byte entry per ID with its location set to its index. A
// configuration read gets `config`, and any other code gets success with no bytes.
struct Driver : ::testing::Test {
  testing::FakePort fake;
  SlotDriver driver{fake.port};
  std::uint32_t count = 0;
  std::vector<std::uint32_t> ids;  // PCI IDs of the table entries
  std::array<std::uint8_t, 256> config{};

  void SetUp() override {
    fake.io.onControl = [this](const testing::RecordedRequest& r, std::uint8_t* out) {
      switch (r.code) {
        case slot::kQuery:
          bytes::StoreLe32(out, count);
          return platform::IoResult{true, 0, 4};
        case slot::kGetTable:
          // A table request whose output is shorter than slot::kTableSize fails with 122 and no
          // bytes.
          if (r.outLength < slot::kTableSize) return platform::IoResult{false, 122, 0};
          // At most 32 entries are written; the 1024 bytes returned are 32 entries of 32 bytes.
          for (std::size_t i = 0; i < ids.size() && i < 32; ++i) {
            bytes::StoreLe32(out + 32 * i + slot::ssd_entry::kLocation, static_cast<std::uint32_t>(i));
            bytes::StoreLe32(out + 32 * i + slot::ssd_entry::kPciId, ids[i]);
          }
          return platform::IoResult{true, 0, 1024};
        case slot::kReadConfig:
          std::memcpy(out, config.data(), std::min<std::size_t>(r.outLength, config.size()));
          return platform::IoResult{true, 0, 256};
        default:
          return platform::IoResult{true, 0, 0};
      }
    };
  }
};

// Two entries of which only the first ID is known give 1, and the kept entry holds that ID. Forty
// known entries give 32, and a count of 1000 with no destination still gives 32, so the count from
// the query is capped.
TEST_F(Driver, ListsOnlyKnownSsdsAndAtMostThirtyTwo) {
  count = 2;
  ids = {0xF1A88086, 0x12345678};
  std::array<SsdEntry, 32> entries{};
  EXPECT_EQ(driver.ListSsds(entries), 1);
  EXPECT_EQ(bytes::LoadLe32(&entries[0][slot::ssd_entry::kPciId]), 0xF1A88086u);

  count = 40;
  ids.assign(40, 0x4820F1A7);
  EXPECT_EQ(driver.ListSsds(entries), 32);
  count = 1000;
  EXPECT_EQ(driver.ListSsds({}), 32) << "counting without a destination";
  EXPECT_EQ(fake.io.OpenCount(), 0u) << "opened for the group of requests and closed";
  EXPECT_EQ(fake.io.opens.back(), "\\??\\PciProbeDev");
}

TEST_F(Driver, PendingRequestWaitsForItsCompletion) {
  struct PendingIo : platform::DeviceIo {
    testing::FakeDeviceIo& inner;
    int polls = 0;
    int pendingPolls;
    // Every request reports pending. The status stays still-pending for the first n polls and is 0
    // after that.
    PendingIo(testing::FakeDeviceIo& io, int n) : inner(io), pendingPolls(n) {}
    platform::OpenResult Open(std::string_view p, std::uint32_t a, std::uint32_t s, std::uint32_t d) override {
      return inner.Open(p, a, s, d);
    }
    platform::IoResult Control(platform::OsHandle, std::uint32_t, const void*, std::uint32_t, void*,
                               std::uint32_t) override {
      return {false, platform::err::kIoPending, 0};
    }
    bool Close(platform::OsHandle h) override { return inner.Close(h); }
    std::uint32_t PendingStatus(platform::OsHandle) override {
      return ++polls <= pendingPolls ? platform::kStillPending : 0u;
    }
  };
  PendingIo io(fake.io, 5);
  platform::Platform port{fake.port};
  platform::Platform pendingPort{port.clock,     io,          port.setup, port.system, port.services,
                                 port.processes, port.libraries, port.files, port.debug,  port.sync};
  SlotDriver pending(pendingPort);
  // With five pending polls the request completes on the sixth, so PortLinksOff polls until
  // completion and then succeeds.
  EXPECT_TRUE(pending.PortLinksOff());
  EXPECT_EQ(io.polls, 6);
}

TEST_F(Driver, LinkStatusFollowsTheCapabilityList) {
  // The capability pointer at 0x34 leads to 0x40 (ID 0x01, next 0x70) and then to 0x70 (ID 0x10,
  // next 0). The PCI Express link status is read 18 bytes into that capability, so 0x43 comes
  // back.
  config[0x34] = 0x40;
  config[0x40] = 0x01;  // power management
  config[0x41] = 0x70;
  config[0x70] = 0x10;  // PCI Express
  config[0x71] = 0x00;
  config[0x70 + 18] = 0x43;
  EXPECT_EQ(driver.LinkStatus(0x300), 0x43);
  const auto& in = fake.io.requests.back().in;
  ASSERT_EQ(in.size(), 4u);
  EXPECT_EQ(bytes::LoadLe32(in.data()), 0x300u);

  // 0x40 points to 0x70 and 0x70 points back to 0x40, and neither has ID 0x10; the walk still ends
  // and gives 0.
  config[0x71] = 0x40;  // a list that loops without the capability
  config[0x70] = 0x05;
  EXPECT_EQ(driver.LinkStatus(0x300), 0);
  config[0x34] = 0xFF;  // a pointer at the very end
  EXPECT_EQ(driver.LinkStatus(0x300), 0);
  config[0x34] = 0x40;
  // 0xF0 plus 18 is 0x102, past the last byte at 0xFF.
  config[0x41] = 0xF0;
  config[0xF0] = 0x10;  // the link status would lie past the 256 bytes
  EXPECT_EQ(driver.LinkStatus(0x300), 0);
}

}  // namespace
}  // namespace vk::station
