// The device-configuration tool runner: how long it waits for an old tool to
// let go of its file, which image it writes, the command lines, and the order
// of start, pauses, wait and clean-up.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/dev_cfg_tool_records.h"
#include "station/dev_cfg_tool.h"
#include "tool_port.h"

namespace vk::station {
namespace {

namespace tool = platform::dev_cfg_tool;
using testing::CountOf;
using testing::Events;

// Members are built in declaration order, fake, pumps and ui before runner, which takes fake's
// port and ui.
struct Tool : ::testing::Test {
  testing::ToolPort fake;
  int pumps = 0;
  // The first StationUi callback is the message pump; it counts calls and logs "pump" so the order
  // of pauses, attempts and pumps can be checked.
  StationUi ui{[this] {
                 ++pumps;
                 fake.events.push_back("pump");
               },
               {}, {}, {}, {}};
  DevCfgTool runner{fake.port, ui};

  // Leaves a three-byte old tool at the tool path, so a wait or deploy has a file to delete.
  void PutOldTool() { fake.files.files[tool::kToolPath] = {'o', 'l', 'd'}; }
  // The events from the start of the tool on.
  Events FromStart() const {
    // Returns the events from the first "start " on, or none when the tool never started.
    for (std::size_t i = 0; i < fake.events.size(); ++i) {
      if (fake.events[i].starts_with("start ")) return Events(fake.events.begin() + static_cast<long>(i), fake.events.end());
    }
    return {};
  }
};

TEST_F(Tool, ToolGoneWaitMakesItsAttemptsHalfASecondApart) {
  struct Case {
    bool extraWait;
    int n;
    int heldFor;  // failing delete attempts; -1 all
    int attempts;
    bool gone;
  } cases[] = {
      {false, 30, -1, 29, false},
      {true, 30, -1, 60, false},
      {false, 30, 3, 4, true},  // gone at the fourth attempt
      {true, 0, -1, 0, false},  // no budget left: no attempt
      {false, 1, -1, 0, false},
  };
  // Without extraWait the runner makes n - 1 attempts (30 gives 29, 1 gives none); with it, 2n (30
  // gives 60, 0 gives none); heldFor 3 fails three deletes and the fourth removes the file.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.extraWait << " " << c.n << " " << c.heldFor);
    fake.events.clear();
    pumps = 0;
    PutOldTool();
    fake.files.heldFor = c.heldFor;
    EXPECT_EQ(runner.WaitToolGone(c.extraWait, c.n), c.gone);
    EXPECT_EQ(CountOf(fake.events, "delete"), c.attempts);
    EXPECT_EQ(CountOf(fake.events, "sleep 500"), c.attempts);
    // Worked counts: 29 attempts give 15 pumps, 60 give 30 and 4 give 2.
    EXPECT_EQ(pumps, (c.attempts + 1) / 2) << "messages after every odd-numbered attempt";
    if (c.attempts > 0) {
      EXPECT_EQ(fake.events[0], "sleep 500") << "the pause comes before the attempt";
      EXPECT_EQ(fake.events[2], "pump");
    }
    // Cleared so the next case starts with no file.
    fake.files.files.clear();
  }
  fake.events.clear();
  EXPECT_TRUE(runner.WaitToolGone(true, 30));
  // With no file at the tool path the wait returns true at once, without sleeping or deleting.
  EXPECT_TRUE(fake.events.empty()) << "no file, no attempt";
}

TEST_F(Tool, DeployWritesTheImageForTheProcessWidth) {
  struct Case {
    std::optional<bool> wow64;
    std::size_t size;
  } cases[] = {{std::nullopt, tool::kImage32Size}, {false, tool::kImage32Size}, {true, tool::kImage64Size}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // An unknown or false WOW64 answer selects the 32-bit image; only true selects the 64-bit one.
    fake.system.wow64 = c.wow64;
    PutOldTool();  // left over and no longer held: replaced
    EXPECT_EQ(runner.Deploy(), tool::kToolPath);
    const auto& image = fake.files.files[tool::kToolPath];
    ASSERT_EQ(image.size(), c.size);
    EXPECT_EQ(std::memcmp(image.data(), tool::kImageHeader, std::strlen(tool::kImageHeader)), 0);
  }
}

TEST_F(Tool, OldToolStillRunningIsNotReplacedAndNothingStarts) {
  PutOldTool();
  fake.files.heldFor = -1;
  runner.RescanWithWait();
  // The held file survives 29 attempts and Deploy's own delete; the old bytes stay and nothing
  // starts.
  EXPECT_EQ(CountOf(fake.events, "delete"), 29 + 1) << "29 attempts, then the writer's own delete";
  EXPECT_EQ(fake.files.files[tool::kToolPath], (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_TRUE(FromStart().empty());

  fake.events.clear();
  EXPECT_EQ(runner.Deploy(), kNotDeployed);
}

TEST_F(Tool, CommandsRunInOrderAndLeaveNoFile) {
  // Expected runs: rescan and chgproperty pause between start and wait while remove does not; each
  // then waits on handle 7, closes it, pauses, deletes the file and pumps.
  const std::string start = std::string("start ") + tool::kToolPath + " ";
  struct Case {
    const char* name;
    std::function<void(DevCfgTool&)> run;
    Events expected;
  } cases[] = {
      {"rescan", [](DevCfgTool& t) { t.RescanWithWait(); },
       {start + "rescan -sync", "sleep 500", "wait 7 4294967295", "close 7", "sleep 500", "delete", "pump"}},
      {"chgproperty", [](DevCfgTool& t) { t.ChangePropertyWithWait(0x874810B5); },
       {start + "chgproperty \"10B58748\"", "sleep 500", "wait 7 4294967295", "close 7", "sleep 500", "delete", "pump"}},
      {"remove", [](DevCfgTool& t) { t.RemoveWithWait(); },
       {start + "remove \"NVM Express\"", "wait 7 4294967295", "close 7", "sleep 500", "delete", "pump"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.events.clear();
    c.run(runner);
    EXPECT_EQ(FromStart(), c.expected);
    EXPECT_FALSE(fake.files.Exists(tool::kToolPath));
  }
}

TEST_F(Tool, RescanTellsTheDebugChannelFirst) {
  runner.RescanWithWait();
  ASSERT_FALSE(fake.events.empty());
  // Rescan's first event is its fixed debug line, logged before the tool is deployed.
  EXPECT_EQ(fake.events.front(), "debug ZUVovo: cmdHwRescan\n");
  fake.events.clear();
  runner.ChangePropertyWithWait(0x861810B5);
  runner.RemoveWithWait();
  // Besides that, each run tells only its command line, as it starts.
  std::vector<std::string> debug;
  for (const std::string& e : fake.events) {
    if (e.starts_with("debug")) debug.push_back(e);
  }
  const std::string tool = std::string("debug ") + tool::kToolPath + " ";
  // 0x861810B5 becomes "10B58618": the low 16 bits are printed first.
  EXPECT_EQ(debug, (std::vector<std::string>{tool + "chgproperty \"10B58618\"\n", tool + "remove \"NVM Express\"\n"}));
}

TEST_F(Tool, FileThatCannotBeDeletedStaysAfterSixtyAttempts) {
  // heldAfterEnd -1 keeps the file held after the tool exits, so every delete fails.
  fake.processes.heldAfterEnd = -1;
  runner.RemoveWithWait();
  EXPECT_EQ(CountOf(FromStart(), "delete"), 60);
  EXPECT_TRUE(fake.files.Exists(tool::kToolPath));

  // Still held at the next run: the old file is given 29 more attempts and nothing starts.
  fake.events.clear();
  runner.RescanWithWait();
  // The held file gets 29 attempts, as in the first wait case, and no start follows.
  EXPECT_TRUE(FromStart().empty());
}

TEST_F(Tool, ToolThatDoesNotStartIsNotWaitedFor) {
  // A failed start leaves no handle to wait on or close, but the file is still deleted.
  fake.processes.startFails = true;
  runner.ChangePropertyWithWait(0x874810B5);
  for (const std::string& e : fake.events) {
    EXPECT_FALSE(e.starts_with("wait") || e.starts_with("close")) << e;
  }
  EXPECT_FALSE(fake.files.Exists(tool::kToolPath));
}

TEST(ChangePropertyCommand, VendorHalfComesFirst) {
  struct Case {
    std::uint32_t identity;
    const char* command;
  } cases[] = {
      {0x874810B5, "chgproperty \"10B58748\""},
      {0x861810B5, "chgproperty \"10B58618\""},
      {0x0000000A, "chgproperty \"000A0000\""},
      {0xFFFF0001, "chgproperty \"0001FFFF\""},
  };
  // The value is split into 16-bit halves printed as four uppercase hex digits each, low half
  // first: 0x874810B5 gives 10B5 then 8748, and 0x0000000A gives 000A then 0000.
  for (const Case& c : cases) EXPECT_EQ(ChangePropertyCommand(c.identity), c.command);
}

}  // namespace
}  // namespace vk::station
