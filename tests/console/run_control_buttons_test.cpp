// The buttons around a run: the USB power buttons with their count-down, and
// the order in which closing leaves the station. What the initial scan
// offers is in initial_scan_buttons_test.cpp.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

#include "../platform/manual_clock.h"
#include "../station/station_builder.h"
#include "run_control_fixture.h"
#include "scan_stations.h"

namespace vk::console::testing {
namespace {

using vk::testing::BuiltinStation;
using vk::testing::NvmeDisk;
using vk::testing::ParseStation;
using vk::testing::Station;

// The window's clock moves only as the status line counts: each count-down
// text is one 100 ms look of the wait, so the texts do not depend on how fast
// the machine runs.
class UsbPowerTest : public RunControlTest {
 protected:
  void StartUsb(const std::string& ini, sim::Scenario station = BuiltinStation("usb-bridge")) {
    clock_ = &clock_source_;
    Start(std::move(station), ini);
    statusChanged_ = [this] {
      const std::string& text = Form().LB_Status1.caption;
      if (text.rfind("Wait device Power On: ", 0) != 0) return;
      if (counts_.empty() || counts_.back() != text) counts_.push_back(text);
      clock_source_.Advance(100);
    };
  }
  // The window goes before the clock it reads.
  void TearDown() override { station_.reset(); }
  static std::vector<std::string> CountDown(int from) {
    std::vector<std::string> texts;
    for (int n = from; n >= 1; --n) texts.push_back("Wait device Power On: " + std::to_string(n));
    return texts;
  }
  int PoweredSlots() {
    int powered = 0;
    for (int disk = 1; disk <= kRows; ++disk) powered += Machine().SlotPowered(disk).value_or(false) ? 1 : 0;
    return powered;
  }

  platform::testing::ManualClock clock_source_{1000};
  std::vector<std::string> counts_;
};

TEST_F(UsbPowerTest, PowerOffSwitchesEveryDriveOffAndOffersOnlyPowerOn) {
  StartUsb(kPlanIni);
  ASSERT_EQ(PoweredSlots(), kRows);
  Run().BTN_PowerOFFClick();
  EXPECT_EQ(PoweredSlots(), 0);
  EXPECT_TRUE(Form().BTN_PowerON.enabled);
  EXPECT_FALSE(Form().BTN_PowerOFF.enabled);
  EXPECT_FALSE(Form().BTN_Start.enabled);
  EXPECT_FALSE(Form().BTN_Rescan.enabled);
  EXPECT_TRUE(Form().PL_BaseForm.enabled);
  EXPECT_TRUE(counts_.empty());
}

TEST_F(UsbPowerTest, PowerOnSwitchesTheDrivesOnCountsTheWaitDownAndScans) {
  std::string ini = kPlanIni;
  ini.insert(ini.find("[MP2]"), "UsbPowerOnWaitTime=12\r\n");
  StartUsb(ini);
  Run().BTN_PowerOFFClick();
  Run().BTN_PowerONClick();
  EXPECT_EQ(PoweredSlots(), kRows);
  EXPECT_EQ(counts_, CountDown(12));
  EXPECT_EQ(Run().AttachedCount(), kRows);
  EXPECT_TRUE(Form().BTN_Start.enabled);
  EXPECT_TRUE(Form().BTN_PowerOFF.enabled);
  EXPECT_TRUE(Form().BTN_Rescan.enabled);
  EXPECT_FALSE(Form().BTN_PowerON.enabled);
  EXPECT_EQ(Form().LB_Status1.caption, "");
}

TEST_F(UsbPowerTest, PowerOnWithNoDriveStillCountsTheWaitDown) {
  machineSetup_ = [this] { NoDriveAttaches(Machine()); };
  StartUsb(kPlanIni, OneUsbBridge());
  ASSERT_TRUE(Run().UsbMode());
  ASSERT_EQ(Run().AttachedCount(), 0);
  const std::uint32_t before = clock_source_.TickCount();
  Machine().ClearRequestLog();
  std::optional<std::size_t> sentBeforeCount;
  const auto counting = statusChanged_;
  statusChanged_ = [&] {
    if (!sentBeforeCount && Form().LB_Status1.caption.rfind("Wait device Power On: ", 0) == 0) {
      sentBeforeCount = Machine().RequestLog().size();
    }
    counting();
  };
  Run().BTN_PowerONClick();
  // The 8 s floor, down to the last whole second; no drive was asked to switch on.
  EXPECT_EQ(counts_, CountDown(8));
  EXPECT_GE(clock_source_.TickCount() - before, 7000u);
  EXPECT_EQ(sentBeforeCount, std::optional<std::size_t>(0));
}

TEST_F(UsbPowerTest, AWaitTooLongToCountInMillisecondsIsBounded) {
  std::string ini = kPlanIni;
  ini.insert(ini.find("[MP2]"), "UsbPowerOnWaitTime=4294968\r\n");
  StartUsb(ini);
  // 4294968 s in milliseconds would wrap to 704 ms: no count-down at all.
  EXPECT_EQ(Form().Settings().UsbPowerOnWaitTime, kMaxUsbPowerOnWaitTime);
  bool noted = false;
  for (const std::string& line : Machine().DebugLines()) noted = noted || line.find("UsbPowerOnWaitTime") != std::string::npos;
  EXPECT_TRUE(noted);
  // Let the count begin, then stop looking: the first text holds the whole wait.
  statusChanged_ = [this] {
    const std::string& text = Form().LB_Status1.caption;
    if (text.rfind("Wait device Power On: ", 0) != 0) return;
    if (counts_.empty()) counts_.push_back(text);
    clock_source_.Advance(kMaxUsbPowerOnWaitTime * 1000u);
  };
  Run().BTN_PowerONClick();
  ASSERT_FALSE(counts_.empty());
  EXPECT_EQ(counts_.front(), "Wait device Power On: " + std::to_string(kMaxUsbPowerOnWaitTime));
}

// Closing leaves the drives powered, then lets go of the slot control, the
// signing library, the mutex and the gauges' timer, in that order.
TEST_F(RunControlTest, FormCloseLeavesTheDrivesPoweredThenReleasesEverything) {
  std::string ini = kPlanIni;
  ini.insert(ini.find("[MP2]"), "ShowClearSmart=1\r\n");
  UseRealSigner();
  Start(BuiltinStation("pcie-8748-vb516"), ini);
  ASSERT_TRUE(station_->Slots().IsReady());
  ASSERT_TRUE(station_->Signing().IsLoaded());
  Run().BTN_PowerOFFClick();
  ASSERT_TRUE(Form().BTN_PowerON.enabled);
  const auto cyclesBefore = Machine().PowerCycles(1);
  ASSERT_TRUE(Run().FormCloseQuery());

  // What each step of the power-on found already done.
  bool closingSeen = false, slotsReadySeen = true, signingSeen = true, mutexSeen = true;
  statusChanged_ = [&] {
    if (Form().LB_Status1.caption.empty()) return;
    closingSeen = Run().Closing();
    slotsReadySeen = slotsReadySeen && station_->Slots().IsReady();
    signingSeen = signingSeen && station_->Signing().IsLoaded();
    mutexSeen = mutexSeen && Form().ThreadMap() != nullptr;
  };
  Run().FormClose();
  EXPECT_TRUE(closingSeen) << "the closing flag comes first";
  EXPECT_TRUE(slotsReadySeen && signingSeen && mutexSeen) << "the power-on runs before anything is released";
  EXPECT_GT(Machine().PowerCycles(1).value_or(0), cyclesBefore.value_or(0)) << "the drives were powered again";
  EXPECT_FALSE(station_->Slots().IsReady());
  EXPECT_FALSE(station_->Signing().IsLoaded());
  EXPECT_EQ(Form().ThreadMap(), nullptr);
  EXPECT_FALSE(Run().FormCloseQuery()) << "closing once is enough";
}

TEST_F(RunControlTest, FormCloseWithPowerOnNotOfferedSwitchesNothing) {
  Start(BuiltinStation("usb-bridge"), kPlanIni);
  Run().BTN_PowerONClick();
  ASSERT_FALSE(Form().BTN_PowerON.enabled);
  Machine().ClearRequestLog();
  Run().FormClose();
  EXPECT_TRUE(Machine().RequestLog().empty()) << "no drive was touched";
  EXPECT_EQ(Form().ThreadMap(), nullptr);
}

}  // namespace
}  // namespace vk::console::testing
