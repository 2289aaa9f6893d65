// The drive's standard commands through both routes: the SMART log page,
// Format NVM, Identify against the capacity the disk reports, and the time
// each command takes on the machine's clock.
#include <gtest/gtest.h>

#include "both_routes.h"
#include "platform/bytes.h"

namespace vk::sim {
namespace {

using test::Bytes;
using test::RouteKind;
namespace cmd = test::cmd;

std::uint64_t Counter(const Bytes& page, std::size_t at) {
  EXPECT_EQ(bytes::LoadLe64(&page[at + 8]), 0u) << "high half of the counter at " << at;
  return bytes::LoadLe64(&page[at]);
}

class DriveCommands : public test::OnBothRoutes {};

TEST_P(DriveCommands, SmartLogCarriesTheScenariosCounters) {
  Start(R"("power_cycles": 41, "power_on_hours": "0x123456789", "unsafe_shutdowns": 5)");
  for (std::uint32_t nsid : {0u, 1u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(nsid);
    const auto a = Send(cmd::LogPage(2, 512, nsid));
    ASSERT_TRUE(a.completed);
    ASSERT_EQ(a.status, 0);
    const Bytes& p = a.data;
    EXPECT_EQ(bytes::LoadLe16(&p[1]), 308);  // Kelvin
    EXPECT_EQ(p[3], 100);                    // available spare
    EXPECT_EQ(Counter(p, 32), 52000u);       // data units read
    EXPECT_EQ(Counter(p, 48), 41000u);       // data units written
    EXPECT_EQ(Counter(p, 112), 41u);
    EXPECT_EQ(Counter(p, 128), 0x123456789u);
    EXPECT_EQ(Counter(p, 144), 5u);
  }
}

TEST_P(DriveCommands, LogPageMovesOnlyWhatWasAskedAndRefusesTheRest) {
  Start();
  // 64 bytes asked, in a 512-byte data area: the rest stays as it was.
  test::NvmeCommand shortRead = cmd::LogPage(2, 64);
  shortRead.dataLength = 512;
  const auto a = Send(shortRead);
  ASSERT_EQ(a.status, 0);
  EXPECT_EQ(bytes::LoadLe16(&a.data[1]), 308);
  EXPECT_EQ(Bytes(a.data.begin() + 64, a.data.end()), Bytes(448, 0));

  // NUMD's upper half in CDW11 counts: a page asked as 0x10000 dwords still gives 512 bytes.
  EXPECT_EQ(Send(test::NvmeCommand::Make(0x02, 0xFFFFFFFF, {0x02, 0x0001}, 512)).status, 0);

  EXPECT_EQ(Status(cmd::LogPage(1, 512)), 0x0109);    // error log: not kept
  EXPECT_EQ(Status(cmd::LogPage(0xC0, 512)), 0x0109);
  EXPECT_EQ(Status(cmd::LogPage(2, 512, 2)), 0x000B);
}

TEST_P(DriveCommands, FormatNvmTakesNamespaceOneOrAll) {
  Start();
  EXPECT_EQ(Status(cmd::FormatNvm(1)), 0);
  EXPECT_EQ(Status(cmd::FormatNvm(0xFFFFFFFF)), 0);
  EXPECT_EQ(Status(cmd::FormatNvm(0)), 0x000B);
  EXPECT_EQ(Status(cmd::FormatNvm(2)), 0x000B);
}

TEST_P(DriveCommands, IdentifyNamespaceMatchesTheDisksCapacity) {
  Start();
  const auto ns = Send(cmd::Identify(0, 1));
  ASSERT_EQ(ns.status, 0);
  EXPECT_EQ(bytes::LoadLe64(&ns.data[0]), 2048u);
  EXPECT_EQ(ns.data[130], 9);  // 512-byte blocks

  // What READ CAPACITY (16) tells through the disk's own path.
  auto& io = machine_->Port().devices;
  const auto h = test::OpenOk(io, "\\\\.\\PHYSICALDRIVE" + std::to_string(Disk()));
  test::PassThrough capacity({0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}, 32);
  ASSERT_TRUE(capacity.Send(io, h).ok);
  EXPECT_EQ(bytes::LoadBe64(capacity.data.data()) + 1, bytes::LoadLe64(&ns.data[0]));
  EXPECT_EQ(bytes::LoadBe32(capacity.data.data() + 8), 512u);
  io.Close(h);
}

TEST_P(DriveCommands, EachCommandTakesItsTimeInStationTime) {
  Start(R"("timing": {"command_ms": 40, "format_ms": 3000, "ls_info_ms": 700, "unlock_ms": 900})");
  auto& clock = machine_->Clock();
  struct Case {
    const char* what;
    test::NvmeCommand command;
    std::uint32_t atLeast;
  };
  const Bytes record(1024, 0);  // refused for its digest, after the time it takes
  for (const Case& c : {Case{"identify", cmd::Identify(1, 0), 40}, Case{"format", cmd::FormatNvm(1), 3000},
                        Case{"LS info", cmd::LsInfoChange(record), 700},
                        Case{"signed data", cmd::SignedData(Bytes(512, 0)), 900},
                        Case{"unknown opcode", test::NvmeCommand::Make(0x7F, 0, {}), 40}}) {
    SCOPED_TRACE(c.what);
    const std::uint32_t start = clock.TickCount();
    EXPECT_TRUE(Send(c.command).completed);
    EXPECT_GE(platform::TicksSince(start, clock.TickCount()), c.atLeast);
  }
}

TEST_P(DriveCommands, DefaultTimesAreAFewMillisecondsAndFormatLonger) {
  Start();
  auto& clock = machine_->Clock();
  std::uint32_t start = clock.TickCount();
  EXPECT_EQ(Status(cmd::FormatNvm(1)), 0);
  EXPECT_GE(platform::TicksSince(start, clock.TickCount()), 2000u);
  start = clock.TickCount();
  EXPECT_EQ(Status(cmd::Identify(1, 0)), 0);
  EXPECT_GE(platform::TicksSince(start, clock.TickCount()), 2u);
}

INSTANTIATE_TEST_SUITE_P(Routes, DriveCommands, testing::Values(RouteKind::Miniport, RouteKind::Tunnel),
                         test::RouteName);

}  // namespace
}  // namespace vk::sim
