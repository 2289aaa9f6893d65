// What keeps a run whole: no scan while the jobs use the drives, each drive's
// result kept with that drive across the end-of-run scan, and threads the
// host cannot make.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>

#include "../station/station_builder.h"
#include "run_control_fixture.h"
#include "sim/fault.h"

namespace vk::console::testing {
namespace {

using vk::testing::BuiltinStation;
using vk::testing::NvmeDisk;
using vk::testing::ParseStation;
using vk::testing::Station;

std::string DontPowerOffIni() {
  std::string ini = kPlanIni;
  ini.insert(ini.find("[MP2]"), "ShowDonotPoweroff=1\r\n");
  return ini + "EnableDonotPoweroff=1\r\n";
}

TEST_F(RunControlTest, NoScanRunsWhileTheJobsUseTheDrives) {
  Start(BuiltinStation("usb-bridge"), kPlanIni);
  int scansInRun = 0;
  statusChanged_ = [&] {
    if (Run().RunActive() && Form().LB_Status1.caption == kScanningText) ++scansInRun;
  };
  // The scan timer fires again in the middle of the jobs.
  bool armed = false;
  rowChanged_ = [&](int row) {
    if (!armed && row == 5 && Status(row) == "Do LS info change") {
      armed = true;
      Form().TM_MpInitial.SetEnabled(true);
    }
  };
  // "Scan Device", then "Start MP" before the scan's timer has fired.
  Run().BTN_RescanClick();
  ASSERT_TRUE(Form().TM_MpInitial.Enabled());
  RunMp();
  EXPECT_TRUE(armed);
  EXPECT_EQ(scansInRun, 0);
  EXPECT_FALSE(Form().TM_MpInitial.Enabled());
  for (int row = 0; row < kRows; ++row) EXPECT_EQ(Status(row), "Success") << row;
}

TEST_F(RunControlTest, ScanDeviceRunsAgainOnceTheRunHasEnded) {
  Start(BuiltinStation("usb-bridge"), DontPowerOffIni());
  Run().BTN_RescanClick();
  RunMp();
  // The station stays usable: the next "Scan Device" scans.
  bool scanned = false;
  statusChanged_ = [&] { scanned = scanned || Form().LB_Status1.caption == kScanningText; };
  Run().BTN_RescanClick();
  ASSERT_TRUE(ServeUntil([this] { return !Form().TM_MpInitial.Enabled(); }));
  EXPECT_TRUE(scanned);
  EXPECT_EQ(Run().AttachedCount(), 16);
}

// Drive 1 goes away when its record is sent; the scan after the run then lays
// drives 2..4 out over rows 0..2.
TEST_F(RunControlTest, KeptResultsStayWithTheirDriveWhenTheRowsMove) {
  std::vector<std::string> disks{vk::testing::kSystemDisk};
  for (int n = 1; n <= 4; ++n) disks.push_back(NvmeDisk(n, n + 1));
  Start(ParseStation(Station(disks)), DontPowerOffIni());
  ASSERT_EQ(Run().AttachedCount(), 4);
  sim::Fault gone;
  gone.request = sim::RequestKind::Miniport;
  gone.opcode = 0xC1;
  gone.effect = sim::FaultEffect::Gone;
  Machine().InjectFault(1, gone);
  RunMp();

  ASSERT_EQ(Run().AttachedCount(), 3);
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    // The drive of the row is drive row + 2, and the result shown is its own.
    EXPECT_EQ(List().Row(row).cells[kSerialNumber].substr(0, 5), "KVN24");
    EXPECT_EQ(Status(row), "Success");
    EXPECT_EQ(List().Row(row).gauge.colour, GaugeColour::Blue);
  }
  // No drive in row 3: no result, least of all another drive's "Success".
  EXPECT_EQ(Status(3), "");
  EXPECT_EQ(List().Row(3).gauge.position, 0);
  for (int row = 0; row < kRows; ++row) EXPECT_NE(Status(row), "LS Change Command Fail!") << row;
}

// The host's threads, except the calls numbered in `refused` (from 1).
class RefusingThreads final : public platform::ThreadStarter {
 public:
  explicit RefusingThreads(std::set<int> refused) : refused_(std::move(refused)) {}
  bool Start(std::thread& thread, std::function<void()> body) override {
    if (refused_.count(++calls_) != 0) return false;
    return platform::HostThreads().Start(thread, std::move(body));
  }

 private:
  std::set<int> refused_;
  std::atomic<int> calls_{0};
};

class RefusingSync final : public platform::Synchronization {
 public:
  RefusingSync(platform::Synchronization& inner, std::set<int> refused)
      : inner_(inner), threads_(std::move(refused)) {}
  std::unique_ptr<platform::NamedMutex> CreateNamedMutex(std::string_view name) override {
    return inner_.CreateNamedMutex(name);
  }
  platform::ThreadStarter& Threads() override { return threads_; }

 private:
  platform::Synchronization& inner_;
  RefusingThreads threads_;
};

// The jobs' threads come first (row order), then the count-down's.
class ThreadRefusedTest : public RunControlTest {
 protected:
  void StartRefusing(sim::Scenario station, const std::string& ini, std::set<int> refused) {
    refused_ = std::move(refused);
    machineSetup_ = [this] {
      refusing_ = std::make_unique<RefusingSync>(Machine().Port().sync, refused_);
      sync_ = refusing_.get();
    };
    Start(std::move(station), ini);
  }
  std::set<int> refused_;
  std::unique_ptr<RefusingSync> refusing_;
};

TEST_F(ThreadRefusedTest, AJobWithoutAThreadFailsItsRowAndTheRunEndsWithTheOthers) {
  StartRefusing(BuiltinStation("usb-bridge"), kPlanIni, {3});
  ASSERT_EQ(Run().AttachedCount(), 16);
  // InitTime is an hour: a bit left set would hold the run past the test's limit.
  RunMp();
  EXPECT_EQ(Status(2), "Create job thread fail!");
  EXPECT_EQ(List().Row(2).gauge.colour, GaugeColour::Red);
  for (int row = 0; row < kRows; ++row) {
    if (row != 2) {
      EXPECT_EQ(Status(row), "Success") << row;
    }
  }
  EXPECT_FALSE(Machine().LastLsInfoRecord(3)) << "nothing reached the drive";
  EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(ThreadRefusedTest, ACountDownWithoutAThreadIsReportedAndTheRunEnds) {
  StartRefusing(BuiltinStation("usb-bridge"), kPlanIni, {17});
  Run().BTN_StartClick();
  EXPECT_EQ(messages_.shown, std::vector<std::string>{"Create TimeOut thread fail!"});
  ASSERT_TRUE(ServeUntil([this] { return !Run().RunActive(); }));
  EXPECT_EQ(Run().RunningMask(), 0u);
  // The run ended as any other: drives off, "Power ON" offered, the window can close.
  EXPECT_TRUE(Form().BTN_PowerON.enabled);
  EXPECT_TRUE(Form().PL_BaseForm.enabled);
  EXPECT_TRUE(Run().FormCloseQuery());
}

}  // namespace
}  // namespace vk::console::testing
