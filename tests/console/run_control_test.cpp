// The production run as the operator drives it: start-up, "Start MP", the
// poll, the end of the run, the power buttons and the close rules, on
// simulated stations.
#include <gtest/gtest.h>

#include <set>

#include "../station/station_builder.h"
#include "console/serial_mask.h"
#include "run_control_fixture.h"
#include "sim/fault.h"
#include "unlock_keys.h"

namespace vk::console::testing {
namespace {

using vk::testing::BuiltinStation;
using vk::testing::NvmeDisk;
using vk::testing::ParseStation;
using vk::testing::Station;

std::string SerialOfRecord(const std::array<std::uint8_t, 1024>& record) {
  std::string serial(record.begin() + 24, record.begin() + 44);
  while (!serial.empty() && serial.back() == ' ') serial.pop_back();
  return serial;
}

TEST_F(RunControlTest, UsbStationRunsEveryDriveToSuccessWithDistinctPlannedSerials) {
  Start(BuiltinStation("usb-bridge"), kPlanIni);
  ASSERT_EQ(Run().AttachedCount(), 16);
  EXPECT_TRUE(Form().BTN_Start.enabled);
  RunMp();

  std::set<std::string> serials;
  for (int row = 0; row < kRows; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(Status(row), "Success");
    EXPECT_EQ(List().Row(row).gauge.colour, GaugeColour::Blue);
    EXPECT_EQ(List().Row(row).gauge.position, 100);
    const auto record = Machine().LastLsInfoRecord(row + 1);
    ASSERT_TRUE(record);
    // The read-back shows what the record carried.
    EXPECT_EQ(List().Row(row).cells[kSerialNumber], SerialOfRecord(*record));
    EXPECT_EQ(List().Row(row).cells[kModelName].substr(0, 8), "KVN TEST");
    serials.insert(SerialOfRecord(*record));
  }
  EXPECT_EQ(serials.size(), 16u);
  EXPECT_EQ(*serials.begin(), "KVN240000001");
  EXPECT_EQ(Stored("MP2", "BegSN"), "KVN240000017");
  // Each row went through the steps in order.
  const std::vector<std::string> steps{"Check Run Mode", "Do LS info change", "Success"};
  std::vector<std::string> seen;
  for (const std::string& s : statuses_[3]) {
    if (!s.empty() && (seen.empty() || seen.back() != s)) seen.push_back(s);
  }
  EXPECT_EQ(seen, steps);
  // Without "Don't power off" the run ends with the drives off and only Power ON offered.
  EXPECT_EQ(Machine().SlotPowered(1), false);
  EXPECT_TRUE(Form().BTN_PowerON.enabled);
  EXPECT_FALSE(Form().BTN_Start.enabled);
  EXPECT_TRUE(Form().PL_BaseForm.enabled);
  const std::string& spent = Form().EDT_SpendTime.text;  // "Time: 0:MM:SS"
  EXPECT_TRUE(spent.size() == 13 && spent.rfind("Time: 0:", 0) == 0 && spent[10] == ':') << spent;
  EXPECT_EQ(Run().RunningMask(), 0u);
}

TEST_F(RunControlTest, SerialPlanIsStoredBeforeTheJobsRun) {
  Start(BuiltinStation("usb-bridge"), kPlanIni);
  Run().BTN_StartClick();
  // The jobs have only begun; the file already holds the next free number.
  EXPECT_EQ(Stored("MP2", "BegSN"), "KVN240000017");
  ASSERT_TRUE(ServeUntil([this] { return !Run().RunActive(); }));
}

TEST_F(RunControlTest, ClicksWhileTheRunStartsOrEndsStartNothingAndCannotClose) {
  Start(BuiltinStation("usb-bridge"), kPlanIni);
  // The start and the end serve the loop; the operator clicks again then.
  int clicks = 0;
  bool closeAllowed = false;
  statusChanged_ = [&] {
    if (!Run().RunActive() || clicks >= 3) return;
    ++clicks;
    Run().BTN_StartClick();
    closeAllowed = closeAllowed || Run().FormCloseQuery();
  };
  RunMp();
  EXPECT_EQ(clicks, 3);
  EXPECT_FALSE(closeAllowed);
  // One run: sixteen numbers taken from the plan, not more.
  EXPECT_EQ(Stored("MP2", "BegSN"), "KVN240000017");
  for (int row = 0; row < kRows; ++row) EXPECT_EQ(Status(row), "Success") << row;
}

TEST_F(RunControlTest, NoDriveShowsNoDeviceSelectedAndStartsNothing) {
  Start(ParseStation(Station({vk::testing::kSystemDisk})), kPlanIni);
  EXPECT_EQ(Run().AttachedCount(), 0);
  EXPECT_FALSE(Form().BTN_Start.enabled);
  Run().BTN_StartClick();
  EXPECT_EQ(messages_.shown, std::vector<std::string>{"NO Device selected"});
  EXPECT_FALSE(Run().RunActive());
  EXPECT_EQ(Stored("MP2", "BegSN"), "KVN240000001");
}

TEST_F(RunControlTest, APlanThatCannotNumberTheDrivesStartsNothingAndSaysWhy) {
  struct Case {
    const char* name;
    const char* mask;   // in the file instead of the plan's; none: the plan's
    const char* typed;  // Begin typed and not left; none: as loaded
    const char* message;
  };
  const Case cases[] = {
      {"BeginLongerThanTheMask", nullptr, "12345678", kBeginNotFitting},
      {"LetterWhereTheMaskCounts", nullptr, "KVN24000000B", kBeginNotDecimal},
      {"MaskWithoutCountingPosition", "KVN24ABCDEFG", nullptr, kMaskNoCounter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string ini = kPlanIni;
    if (c.mask) ini.replace(ini.find("KVN24#######"), 12, c.mask);
    messages_.shown.clear();
    station_.reset();  // the last case's window goes before its station
    Start(BuiltinStation("usb-bridge"), ini);
    ASSERT_EQ(Run().AttachedCount(), 16);
    const std::optional<std::string> stored = Stored("MP2", "BegSN");
    if (c.typed) Form().EditChanged(Form().EDT_SerialBeg2, c.typed);
    Run().BTN_StartClick();
    EXPECT_EQ(messages_.shown, std::vector<std::string>{c.message});
    EXPECT_FALSE(Run().RunActive());
    EXPECT_TRUE(Form().PL_BaseForm.enabled);
    EXPECT_EQ(Stored("MP2", "BegSN"), stored);
    EXPECT_FALSE(Machine().LastLsInfoRecord(1));
  }
}

TEST_F(RunControlTest, KeepSnRunsADriveThatReportedNoSerialAndWritesNone) {
  // Disk 2 reports an empty serial number at the scan.
  const std::string blank =
      R"({ "number": 2, "bus": "nvme", "scsi": {"port": 3}, "capacity_blocks": 1000000,
           "nvme": {"serial": "", "model": "VK4810 512GB", "firmware": "V1023A0", "vendor_id": "0x1D79"} })";
  Start(ParseStation(Station({vk::testing::kSystemDisk, NvmeDisk(1, 2), blank})),
        std::string(kPlanIni) + "SerialMode=1\r\n");
  ASSERT_EQ(Run().AttachedCount(), 2);
  int blankRow = -1;
  for (int row = 0; row < 2; ++row) {
    if (List().Row(row).cells[kSerialNumber].empty()) blankRow = row;
  }
  ASSERT_NE(blankRow, -1);
  RunMp();
  for (int row = 0; row < 2; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(Status(row), "Success");
  }
  for (int disk = 1; disk <= 2; ++disk) {
    const auto record = Machine().LastLsInfoRecord(disk);
    ASSERT_TRUE(record) << disk;
    EXPECT_EQ((*record)[0] & 0x02, 0) << "disk " << disk << " was given a serial number";
  }
  EXPECT_EQ(Stored("MP2", "BegSN"), "KVN240000001");
}

TEST_F(RunControlTest, CloseIsRefusedDuringARunAndAllowedAfter) {
  Start(BuiltinStation("usb-bridge"), kPlanIni);
  Run().BTN_StartClick();
  EXPECT_FALSE(Run().FormCloseQuery());
  ASSERT_TRUE(ServeUntil([this] { return !Run().RunActive(); }));
  EXPECT_TRUE(Run().FormCloseQuery());
}

TEST_F(RunControlTest, DontPowerOffRescansKeepsTheDrivesPoweredAndTheResultsShown) {
  std::string ini = kPlanIni;
  ini.insert(ini.find("[MP2]"), "ShowDonotPoweroff=1\r\n");
  ini += "EnableDonotPoweroff=1\r\n";
  Start(BuiltinStation("usb-bridge"), ini);
  ASSERT_TRUE(Form().DonotPoweroff());
  RunMp();
  EXPECT_EQ(Machine().SlotPowered(1), true);
  EXPECT_TRUE(Form().BTN_Start.enabled);
  EXPECT_TRUE(Form().BTN_PowerOFF.enabled);
  EXPECT_EQ(Run().AttachedCount(), 16);
  for (int row = 0; row < kRows; ++row) {
    SCOPED_TRACE(row);
    // The rescan read the new identity from the drives, and the run's outcome stays.
    EXPECT_EQ(Status(row), "Success");
    EXPECT_EQ(List().Row(row).cells[kSerialNumber].substr(0, 5), "KVN24");
  }
}

// A PCIe station whose drives each fail their own way.
TEST_F(RunControlTest, EachFailingDriveShowsItsMessageAndTheOthersFinish) {
  std::vector<std::string> disks{vk::testing::kSystemDisk};
  for (int n = 1; n <= 6; ++n) disks.push_back(NvmeDisk(n, n + 1));
  std::string ini = kPlanIni;
  ini.insert(ini.find("[MP2]"), "ShowClearSmart=1\r\n");
  ini += "Unformat=1\r\n";
  UseRealSigner();
  Start(ParseStation(Station(disks)), ini);
  ASSERT_EQ(Run().AttachedCount(), 6);

  sim::Fault error;  // every command of drive 1 fails
  error.request = sim::RequestKind::Miniport;
  error.effect = sim::FaultEffect::NvmeStatus;
  error.nvmeStatus = 0x0006;
  Machine().InjectFault(1, error);
  sim::Fault gone;  // drive 2 goes away when its record is sent
  gone.request = sim::RequestKind::Miniport;
  gone.opcode = 0xC1;
  gone.effect = sim::FaultEffect::Gone;
  Machine().InjectFault(2, gone);
  sim::Fault slow;  // drive 3's format never answers
  slow.request = sim::RequestKind::Miniport;
  slow.opcode = 0x80;
  slow.effect = sim::FaultEffect::Timeout;
  slow.delayMs = 20000;
  Machine().InjectFault(3, slow);
  RunMp();

  EXPECT_EQ(Status(0), "Read Flash ID fail!");
  EXPECT_EQ(Status(1), "LS Change Command Fail!");
  EXPECT_EQ(Status(2), "Unformat fail");
  for (int row = 0; row < 3; ++row) EXPECT_EQ(List().Row(row).gauge.colour, GaugeColour::Red) << row;
  for (int row = 3; row < 6; ++row) {
    EXPECT_EQ(Status(row), "Success") << row;
    EXPECT_EQ(List().Row(row).gauge.colour, GaugeColour::Blue) << row;
  }
}

TEST_F(RunControlTest, QuickFailuresEndTheRunAtTheNextPoll) {
  std::vector<std::string> disks{vk::testing::kSystemDisk};
  for (int n = 1; n <= 4; ++n) disks.push_back(NvmeDisk(n, n + 1, "", R"(, "run_mode": 1)"));
  // The drives stay powered, so the run ends with a scan rather than the
  // power-off's pauses.
  std::string ini = kPlanIni;
  ini.insert(ini.find("[MP2]"), "ShowDonotPoweroff=1\r\n");
  ini += "EnableDonotPoweroff=1\r\n";
  Start(ParseStation(Station(disks)), ini);
  // The poll looks every 100 ms.
  EXPECT_EQ(Form().TM_WaitInitializeCardFinish.Interval(), 100u);
  // The last failure shown, and the first poll that finds every job done
  // (each poll shows the elapsed time, with its own timer stopped).
  std::uint32_t lastFailure = 0;
  std::optional<std::uint32_t> ended;
  bool polled = false;  // a poll has run
  // Looks at an armed poll after the mask was seen empty. One may come: a job
  // can clear its bit between the poll's own look and ours.
  int armedAfterEnd = 0;
  statusChanged_ = [&] {
    if (!Run().RunActive()) return;
    const bool armed = Form().TM_WaitInitializeCardFinish.Enabled();
    if (ended && armed) ++armedAfterEnd;
    if (armed) polled = true;
    if (polled && !armed && !ended && Run().RunningMask() == 0) ended = Machine().Port().clock.TickCount();
  };
  rowChanged_ = [&](int row) {
    if (!ended && Status(row) == "Drive not under ISP mode!") lastFailure = Machine().Port().clock.TickCount();
  };
  RunMp();
  for (int row = 0; row < 4; ++row) EXPECT_EQ(Status(row), "Drive not under ISP mode!") << row;
  ASSERT_TRUE(ended);
  // The job pauses 1000 ms after its failure before it clears its bit; the
  // poll that then finds the mask empty ends the run (no time-out, no
  // further poll), long before the hour's count-down.
  EXPECT_GE(*ended - lastFailure, 1000u);
  EXPECT_LE(armedAfterEnd, 1);
  EXPECT_LT(*ended - lastFailure, 3600u * 1000u);
}

TEST_F(RunControlTest, RunTimeOutAbortsTheJobsAndNeverShowsSuccess) {
  std::vector<std::string> disks{vk::testing::kSystemDisk};
  for (int n = 1; n <= 3; ++n) disks.push_back(NvmeDisk(n, n + 1, "", R"(, "timing": {"ls_info_ms": 60000})"));
  std::string ini = kPlanIni;
  ini.replace(ini.find("InitTime=3600"), 13, "InitTime=1");
  Start(ParseStation(Station(disks)), ini);
  RunMp();
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(Status(row), "Timeout abort");
    EXPECT_EQ(List().Row(row).gauge.colour, GaugeColour::Red);
  }
  EXPECT_EQ(Form().LB_Status3.caption, "") << "the count-down label ends empty";
}

// Every drive takes a minute over its LS info change ...
sim::Scenario WithSlowLsInfoChange(sim::Scenario station) {
  for (sim::DiskConfig& disk : station.disks) {
    if (disk.nvme) disk.nvme->timing.lsInfoMs = 60000;
  }
  return station;
}

// ... and the run's count-down lasts one second.
std::string OneSecondRunIni() {
  std::string ini = kPlanIni;
  ini.replace(ini.find("InitTime=3600"), 13, "InitTime=1");
  return ini;
}

// The count-down runs out while every drive of a USB station is in its LS info
// change: the drives are powered off through the handles their jobs still
// use, each job stops after its request in progress, and no row claims
// "Success" for a run that timed out.
TEST_F(RunControlTest, UsbRunTimeOutPowersOffUnderTheJobsAndNeverShowsSuccess) {
  Start(WithSlowLsInfoChange(BuiltinStation("usb-bridge")), OneSecondRunIni());
  ASSERT_EQ(Run().AttachedCount(), 16);
  RunMp();
  for (int row = 0; row < kRows; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(Status(row), "Timeout abort");
    EXPECT_EQ(List().Row(row).gauge.colour, GaugeColour::Red);
    EXPECT_EQ(Machine().SlotPowered(row + 1), false) << "powered off";
  }
  EXPECT_TRUE(Form().BTN_PowerON.enabled);
  EXPECT_EQ(Run().RunningMask(), 0u);
}

// On a tester station the power cut ends the drives' LS info change: no drive
// takes its new identity and no row shows "Success".
TEST_F(RunControlTest, PcieRunTimeOutCutsTheCommandsInProgress) {
  Start(WithSlowLsInfoChange(BuiltinStation("pcie-8748-vb517")), OneSecondRunIni());
  const int attached = Run().AttachedCount();
  ASSERT_GT(attached, 0);
  RunMp();
  for (int row = 0; row < kRows; ++row) {
    SCOPED_TRACE(row);
    EXPECT_NE(Status(row), "Success");
  }
  for (const sim::DiskConfig& disk : Machine().GetScenario().disks) {
    if (disk.nvme) {
      EXPECT_FALSE(Machine().LastAcceptedLsInfoRecord(disk.number)) << disk.number;
    }
  }
}

TEST_F(RunControlTest, BarCodeSerialsGoToTheirDrives) {
  std::string ini = kPlanIni;
  ini.insert(ini.find("[MP2]"), "ShowBarCode=1\r\n");
  ini += "EnableBarCode=1\r\n";
  Start(BuiltinStation("usb-bridge"), ini);
  ASSERT_TRUE(Form().CB_BarCode.checked);
  showBarCode_ = [](TFM_BarCode& dialog) {
    dialog.FormShow();
    for (int i = 1; i <= kRows; ++i) {
      dialog.SetBarcodeInput("SCAN" + std::to_string(1000 + i));
      dialog.EDT_BarcodeInputKeyUp('0' + i % 10);  // the scanner types, then sends Enter
      dialog.EDT_BarcodeInputKeyUp(TFM_BarCode::kEnterKey);
    }
    dialog.BTN_OKClick();
  };
  RunMp();
  EXPECT_TRUE(messages_.shown.empty()) << messages_.shown.front();
  for (int row = 0; row < kRows; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(Status(row), "Success");
    const auto record = Machine().LastLsInfoRecord(row + 1);
    ASSERT_TRUE(record);
    EXPECT_EQ(SerialOfRecord(*record), "SCAN" + std::to_string(1001 + row));
  }
  // The plan was not touched.
  EXPECT_EQ(Stored("MP2", "BegSN"), "KVN240000001");
}

TEST_F(RunControlTest, CancelledBarCodeEntryStartsNothing) {
  std::string ini = kPlanIni;
  ini.insert(ini.find("[MP2]"), "ShowBarCode=1\r\n");
  ini += "EnableBarCode=1\r\n";
  Start(BuiltinStation("usb-bridge"), ini);
  showBarCode_ = [](TFM_BarCode& dialog) {
    dialog.FormShow();
    dialog.CloseOther();
  };
  Run().BTN_StartClick();
  EXPECT_EQ(messages_.shown, std::vector<std::string>{"BarCode SN input canceled !!"});
  EXPECT_FALSE(Run().RunActive());
  EXPECT_FALSE(Machine().LastLsInfoRecord(1));
}

// A signing library whose export always fails.
extern "C" std::int32_t SignFails(std::uint8_t*, std::int32_t, const char*, std::int32_t) { return -1; }

class FailingSigner final : public platform::Libraries {
 public:
  platform::LoadResult Load(std::string_view) override { return {&token_, 0}; }
  void* FindExport(platform::LibraryHandle, std::string_view name) override {
    return name == controller::kSignExport ? reinterpret_cast<void*>(&SignFails) : nullptr;
  }
  void Free(platform::LibraryHandle) override {}

 private:
  int token_ = 0;
};

TEST_F(RunControlTest, FailingSignerFailsTheClearSmartStepOnEveryDrive) {
  static FailingSigner signer;  // outlives the window, which frees the library at its end
  std::string ini = kPlanIni;
  ini.insert(ini.find("[MP2]"), "ShowClearSmart=1\r\n");
  ini += "ClearSmart=1\r\n";
  machineSetup_ = [this] { Put("C:\\Station\\CommonDLL\\private.pem", test_keys::StationKeys().privatePem); };
  Start(BuiltinStation("usb-bridge"), ini, &signer);
  ASSERT_FALSE(Form().TM_AppFail.Enabled()) << (messages_.shown.empty() ? "" : messages_.shown.front());
  RunMp();
  for (int row = 0; row < kRows; ++row) EXPECT_EQ(Status(row), "SendSignDataForUnlock Fail") << row;
  std::int32_t code = 0;
  EXPECT_EQ(station_->Signing().LastSigningError(&code), "Generate RSA Sign Chanlleng fail!");
  EXPECT_EQ(code, -1);
}

TEST_F(RunControlTest, RealSignatureUnlocksAndClearsSmart) {
  std::string ini = kPlanIni;
  ini.insert(ini.find("[MP2]"), "ShowClearSmart=1\r\n");
  ini += "ClearSmart=1\r\n";
  UseRealSigner();
  Start(BuiltinStation("usb-bridge"), ini);
  ASSERT_FALSE(Form().TM_AppFail.Enabled()) << (messages_.shown.empty() ? "" : messages_.shown.front());
  RunMp();
  for (int row = 0; row < kRows; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(Status(row), "Success");
    EXPECT_EQ(Machine().Smart(row + 1)->powerOnHours, 0u) << "SMART cleared";
  }
}

TEST_F(RunControlTest, MissingSigningLibraryClosesTheWindowAfterTheMessage) {
  std::string ini = kPlanIni;
  ini.insert(ini.find("[MP2]"), "ShowClearSmart=1\r\n");
  programFolder_ = "/nonexistent-folder";
  Start(BuiltinStation("usb-bridge"), ini);
  EXPECT_EQ(messages_.shown, std::vector<std::string>{"Open RsaSigner dll file fail!"});
  ASSERT_TRUE(ServeUntil([this] { return closed_; }));
}

TEST_F(RunControlTest, PcieRunEndsWithTheDrivesOffAndPowerOnBringsThemBack) {
  Start(BuiltinStation("pcie-8748-vb516"), kPlanIni);
  ASSERT_EQ(Run().AttachedCount(), 8);
  ASSERT_FALSE(Run().UsbMode());
  const auto cyclesBefore = Machine().PowerCycles(1);
  RunMp();
  for (int row = 0; row < 8; ++row) EXPECT_EQ(Status(row), "Success") << row;
  // Only "Power ON" is offered, and a scan finds no drive.
  EXPECT_TRUE(Form().BTN_PowerON.enabled);
  EXPECT_FALSE(Form().BTN_Start.enabled);
  Run().BTN_RescanClick();
  ASSERT_TRUE(ServeUntil([this] { return !Form().TM_MpInitial.Enabled(); }));
  EXPECT_EQ(Run().AttachedCount(), 0);

  Run().BTN_PowerONClick();
  EXPECT_EQ(Run().AttachedCount(), 8);
  EXPECT_TRUE(Form().BTN_Start.enabled);
  EXPECT_GT(Machine().PowerCycles(1).value_or(0), cyclesBefore.value_or(0));
}

}  // namespace
}  // namespace vk::console::testing
