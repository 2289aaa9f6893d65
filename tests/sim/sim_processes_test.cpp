// Starting the device-configuration tool on the machine: what it accepts as
// a program, the file it holds while it runs, and waits in station time.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/errors.h"
#include "sim_test_support.h"
#include "tool_client.h"

namespace vk::sim {
namespace {

using test::Bytes;
using test::kToolFile;

// A station with C: and the given tool object.
Scenario StationScenario(std::string_view tool) {
  // The disk object is fixed, so stations from this helper differ only in their tool object.
  const std::string disks = R"({"number": 0, "bus": "sata", "letters": ["C"], "scsi": {"port": 0},
      "capacity_blocks": 1000, "inquiry": {"vendor": "ATA", "product": "SYS"}})";
  return test::MustParse(test::StationJson(disks, std::string(R"("tool": )") + std::string(tool)));
}
// Station-time waits on this machine pass quickly in real time, as the fixture below relies on
// (100 s station time in 100 ms real).
std::unique_ptr<Machine> Station(std::string_view tool) { return test::FastMachine(StationScenario(tool)); }

TEST(ProcessStart, OnlyAToolImageStarts) {
  auto machine = Station("{}");
  auto& port = machine->Port();
  const std::string_view header = platform::dev_cfg_tool::kImageHeader;
  // Each case writes its bytes as the tool file, or deletes the file, and then tries a start. Only
  // a missing file gives kFileNotFound. Any present file that is not a tool image gives 193,
  // including a header one byte short, an empty file and a file beginning "MZ".
  struct Case {
    const char* what;
    std::optional<Bytes> file;  // none: no file at all
    std::uint32_t error;
  } cases[] = {
      {"no file", std::nullopt, platform::err::kFileNotFound},
      {"a file of other bytes", Bytes(4096, 0x4D), 193},
      {"the header cut short", Bytes(header.begin(), header.end() - 1), 193},
      {"an empty file", Bytes{}, 193},
      {"a slot driver image", [] {
         const std::string_view driver = "MZ PciProbe slot control driver";
         return Bytes(driver.begin(), driver.end());
       }(), 193},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.file) {
      // File writes and deletes return 0 on success.
      ASSERT_EQ(port.files.Write(kToolFile, *c.file), 0u);
    } else {
      // The delete's result is ignored because on the first case there may be no file to delete.
      port.files.Delete(kToolFile);
    }
    const platform::StartResult r = port.processes.StartHidden(kToolFile, "rescan -sync");
    // A refused start hands back no process handle.
    EXPECT_EQ(r.process, platform::kNoProcess);
    EXPECT_EQ(r.error, c.error);
    if (c.file) {
      EXPECT_EQ(port.files.Delete(kToolFile), 0u) << "a refused file is not held";
    }
  }
  // Refused starts leave no entry in the machine's record of process runs.
  EXPECT_TRUE(machine->ProcessRuns().empty());

  // The header alone is enough to start, as are the 32- and 64-bit image sizes.
  for (std::size_t size : {platform::dev_cfg_tool::kImage32Size, platform::dev_cfg_tool::kImage64Size, header.size()}) {
    SCOPED_TRACE(size);
    EXPECT_TRUE(test::RunTool(port, "rescan -sync", test::ToolImage(size)));
  }
}

// The tool is started in the constructor, and its start tick is taken just before. The destructor
// waits with the largest timeout and then closes the handle, so no test leaves a tool running or a
// handle open.
class RunningTool : public testing::Test {
 protected:
  // A run of 100 s station time: 100 ms real on the fast machine.
  RunningTool() : machine_(Station(R"({"run_ms": 100000})")), port_(machine_->Port()) {
    EXPECT_EQ(port_.files.Write(kToolFile, test::ToolImage(platform::dev_cfg_tool::kImage64Size)), 0u);
    start_ = machine_->Clock().TickCount();
    const platform::StartResult r = port_.processes.StartHidden(kToolFile, "rescan -sync");
    EXPECT_EQ(r.error, 0u);
    process_ = r.process;
  }
  ~RunningTool() override {
    port_.processes.Wait(process_, 0xFFFFFFFFu);
    port_.processes.Close(process_);
  }
  // Station-time milliseconds since just before the start: Wait(…, 2000) adds at least 2000, and a
  // 100000 ms run ends 100000 or more ticks after it starts.
  std::uint32_t Elapsed() { return platform::TicksSince(start_, machine_->Clock().TickCount()); }

  std::unique_ptr<Machine> machine_;
  platform::Platform& port_;
  std::uint32_t start_ = 0;
  platform::ProcessHandle process_ = platform::kNoProcess;
};

TEST_F(RunningTool, HoldsItsFileUntilItEnds) {
  ASSERT_NE(process_, platform::kNoProcess);
  // While the tool runs, both deleting and overwriting its file fail with a sharing violation, and
  // the file stays.
  EXPECT_EQ(port_.files.Delete(kToolFile), platform::err::kSharingViolation);
  EXPECT_EQ(port_.files.Write(kToolFile, test::ToolImage()), platform::err::kSharingViolation);
  EXPECT_TRUE(port_.files.Exists(kToolFile));
  ASSERT_TRUE(port_.processes.Wait(process_, 0xFFFFFFFFu));
  EXPECT_EQ(port_.files.Delete(kToolFile), 0u) << "released when it ended, before its handle is closed";
  EXPECT_FALSE(port_.files.Exists(kToolFile));
}

TEST_F(RunningTool, WaitsInStationTime) {
  ASSERT_NE(process_, platform::kNoProcess);
  // A timeout of 0 only polls; false means the process has not ended.
  EXPECT_FALSE(port_.processes.Wait(process_, 0)) << "still running";
  const std::uint32_t before = Elapsed();
  EXPECT_FALSE(port_.processes.Wait(process_, 2000));
  EXPECT_GE(Elapsed() - before, 2000u) << "the whole limit passed";
  // The 2000 ms wait returned well before the 100000 ms run could have ended.
  EXPECT_LT(Elapsed(), 100000u);
  EXPECT_FALSE(machine_->ProcessRuns().at(0).endTick) << "not ended yet";

  EXPECT_TRUE(port_.processes.Wait(process_, 0xFFFFFFFFu));
  const ProcessRun run = machine_->ProcessRuns().at(0);
  ASSERT_TRUE(run.endTick);
  // The run record keeps the file and parameters it was started with and its start and end ticks.
  EXPECT_GE(platform::TicksSince(run.startTick, *run.endTick), 100000u) << "it ran its whole time";
  EXPECT_EQ(run.file, kToolFile);
  EXPECT_EQ(run.parameters, "rescan -sync");
  EXPECT_TRUE(port_.processes.Wait(process_, 0)) << "an ended process stays ended";
}

TEST_F(RunningTool, CloseReleasesTheHandleNotTheProcess) {
  ASSERT_NE(process_, platform::kNoProcess);
  // OpenProcessHandles counts handles given out and not yet closed.
  EXPECT_EQ(machine_->OpenProcessHandles(), 1);
  port_.processes.Close(process_);
  EXPECT_EQ(machine_->OpenProcessHandles(), 0);
  // After Close the handle is no longer known, so waiting on it returns false even though the
  // process still runs.
  EXPECT_FALSE(port_.processes.Wait(process_, 0)) << "a closed handle cannot be waited for";
  EXPECT_EQ(port_.files.Delete(kToolFile), platform::err::kSharingViolation) << "the process still runs";
  EXPECT_FALSE(port_.processes.Wait(12345, 0)) << "nor can a handle never given";
}

TEST(ProcessesAtTheEnd, AMachineGoesWithAToolStillRunning) {
  // A minute of real time, which the machine must not wait for.
  auto machine = std::make_unique<Machine>(StationScenario(R"({"run_ms": 60000})"), MachineOptions{1.0, "."});
  ASSERT_EQ(machine->Port().files.Write(kToolFile, test::ToolImage()), 0u);
  const platform::StartResult r = machine->Port().processes.StartHidden(kToolFile, "remove \"NVM Express\"");
  ASSERT_EQ(r.error, 0u);
  const auto start = std::chrono::steady_clock::now();
  // Destroying the machine with the tool still running must return well before the run's minute;
  // the 30 s bound allows for slow test hosts.
  machine.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

}  // namespace
}  // namespace vk::sim
