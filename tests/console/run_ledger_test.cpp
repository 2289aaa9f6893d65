// The production ledger as the station uses it: where it is, the
// reservation of each row's serial number before its job, the "written"
// mark before the identity record goes out, the release of a number whose
// job ended before that, the run records, a shared plan, and a ledger that
// cannot be reached.
#include <gtest/gtest.h>

#include <set>

#include "../station/station_builder.h"
#include "job/job_messages.h"
#include "run_control_fixture.h"
#include "sim/fault.h"

namespace vk::console::testing {
namespace {

using vk::testing::BuiltinStation;
using vk::testing::NvmeDisk;
using vk::testing::ParseStation;
using vk::testing::Station;

sim::Scenario Drives(int count) {
  std::vector<std::string> disks{vk::testing::kSystemDisk};
  for (int n = 1; n <= count; ++n) disks.push_back(NvmeDisk(n, n + 1));
  return ParseStation(Station(disks));
}

class LedgerRunTest : public RunControlTest {
 protected:
  LedgerRunTest() { ledger_ = &store_; }
  bool DebugHas(const std::string& text) {
    for (const std::string& line : Machine().DebugLines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // The barcode entry scans `labels`, one per row, then OK.
  void ScanLabels(std::vector<std::string> labels) {
    showBarCode_ = [labels](TFM_BarCode& dialog) {
      dialog.FormShow();
      for (const std::string& label : labels) {
        dialog.SetBarcodeInput(label);
        dialog.EDT_BarcodeInputKeyUp(static_cast<unsigned char>(label.back()));
        dialog.EDT_BarcodeInputKeyUp(TFM_BarCode::kEnterKey);
      }
      dialog.BTN_OKClick();
    };
  }
  MemoryLedger store_;
};

inline std::string BarCodeIni() {
  std::string ini = kPlanIni;
  ini.insert(ini.find("[MP2]"), "ShowBarCode=1\r\n");
  return ini + "EnableBarCode=1\r\n";
}

TEST_F(LedgerRunTest, EveryDriveIsReservedWrittenAndRecordedOnce) {
  std::string ini = kPlanIni;
  ini += "[LEDGER]\r\nStation=Line 3 / A\r\n";
  Start(BuiltinStation("usb-bridge"), ini);
  EXPECT_EQ(Form().LB_Ledger.caption, "Ledger: memory");
  RunMp();

  ASSERT_EQ(store_.serials.size(), 16u);
  for (const auto& [serial, entry] : store_.serials) EXPECT_TRUE(entry.written) << serial;
  ASSERT_EQ(store_.runs.size(), 16u);
  std::set<int> rows;
  for (const ledger::RunRecord& r : store_.runs) {
    SCOPED_TRACE(r.row);
    rows.insert(r.row);
    EXPECT_EQ(r.stationName, "Line 3 / A");
    EXPECT_EQ(r.host, "line-host");
    EXPECT_EQ(r.programVersion, "V-test");
    EXPECT_EQ(r.runId, Run().LastRunId());
    EXPECT_FALSE(r.location.empty());
    EXPECT_FALSE(r.startedUtc.empty());
    EXPECT_LE(r.startedUtc, r.endedUtc);
    EXPECT_FALSE(r.before.serial.empty());
    EXPECT_EQ(r.serialWritten, WrittenSerial(Machine(), r.row + 1));
    EXPECT_EQ(r.modelWritten, "KVN TEST");
    EXPECT_FALSE(r.serialKept);
    ASSERT_EQ(r.steps.size(), 2u);
    EXPECT_EQ(r.steps[0].step, job::messages::kCheckRunMode);
    EXPECT_EQ(r.steps[1].step, job::messages::kLsInfoChange);
    for (const auto& step : r.steps) {
      EXPECT_TRUE(step.ok);
      // Each step lasts at least its pause on the station's clock.
      EXPECT_GE(step.durationMs, 200);
    }
    EXPECT_EQ(r.statusText, "Success");
    EXPECT_EQ(r.statusColour, "blue");
    EXPECT_TRUE(r.success);
    ASSERT_TRUE(r.readBack);
    EXPECT_EQ(r.readBack->serial, r.serialWritten);
  }
  EXPECT_EQ(rows.size(), 16u);
}

// A job that ends before its identity record is sent gives its number back;
// once the record was sent the number stays written, whatever the drive said.
TEST_F(LedgerRunTest, FailedJobsReleaseOnlyNumbersTheyNeverSent) {
  Start(Drives(3), kPlanIni);
  ASSERT_EQ(Run().AttachedCount(), 3);
  sim::Fault flashId;  // drive 1: fails before the record
  flashId.request = sim::RequestKind::Miniport;
  flashId.effect = sim::FaultEffect::NvmeStatus;
  flashId.nvmeStatus = 0x0006;
  Machine().InjectFault(1, flashId);
  sim::Fault lsInfo = flashId;  // drive 2: the record itself fails
  lsInfo.opcode = 0xC1;
  Machine().InjectFault(2, lsInfo);
  RunMp();

  ASSERT_EQ(Status(0), "Read Flash ID fail!");
  ASSERT_EQ(Status(1), "LS Change Command Fail!");
  ASSERT_EQ(Status(2), "Success");
  EXPECT_FALSE(store_.serials.count("KVN240000001"));  // released
  ASSERT_TRUE(store_.serials.count("KVN240000002"));
  EXPECT_TRUE(store_.serials["KVN240000002"].written);
  EXPECT_TRUE(store_.serials["KVN240000003"].written);
  // The plan is not stepped back: the released number is simply unused.
  EXPECT_EQ(Stored("MP2", "BegSN"), "KVN240000004");

  ASSERT_EQ(store_.runs.size(), 3u);
  for (const ledger::RunRecord& r : store_.runs) {
    SCOPED_TRACE(r.row);
    EXPECT_EQ(r.statusText, Status(r.row));
    EXPECT_EQ(r.success, r.row == 2);
    EXPECT_EQ(r.statusColour, r.row == 2 ? "blue" : "red");
    ASSERT_FALSE(r.steps.empty());
    EXPECT_EQ(r.steps.back().ok, r.row == 2);
  }
  const auto& failed = store_.runs[0].row == 0 ? store_.runs[0] : store_.runs[1].row == 0 ? store_.runs[1] : store_.runs[2];
  EXPECT_EQ(failed.steps.back().step, job::messages::kCheckRunMode);
  EXPECT_EQ(failed.steps.back().message, "Read Flash ID fail!");
  EXPECT_FALSE(failed.readBack);
}

TEST_F(LedgerRunTest, KeptSerialsReserveNothingButAreRecorded) {
  std::string ini = kPlanIni;
  ini += "SerialMode=1\r\n";
  Start(Drives(2), ini);
  RunMp();
  ASSERT_EQ(Status(0), "Success");
  EXPECT_EQ(store_.reserveCalls, 0);
  ASSERT_EQ(store_.runs.size(), 2u);
  for (const ledger::RunRecord& r : store_.runs) {
    EXPECT_TRUE(r.serialKept);
    EXPECT_TRUE(r.serialWritten.empty());
    EXPECT_TRUE(r.success);
  }
}

// No number is handed out without the ledger, and the local plan is never
// used in its place.
TEST_F(LedgerRunTest, ALedgerThatCannotBeOpenedStartsNothing) {
  ledgerOpens_ = false;
  Start(Drives(2), kPlanIni);
  EXPECT_EQ(Form().LB_Ledger.caption, "Ledger: /station/Production.db (unavailable)");
  Run().BTN_StartClick();
  EXPECT_FALSE(Run().RunActive());
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_NE(messages_.shown[0].find("cannot be opened: server down"), std::string::npos) << messages_.shown[0];
  EXPECT_TRUE(DebugHas("cannot be opened"));
  EXPECT_FALSE(Machine().LastLsInfoRecord(1));
  EXPECT_EQ(Stored("MP2", "BegSN"), "KVN240000001");

  // Back again: the next Start opens it and runs.
  ledgerOpens_ = true;
  RunMp();
  EXPECT_EQ(Status(0), "Success");
  EXPECT_EQ(Form().LB_Ledger.caption, "Ledger: memory");
  EXPECT_EQ(store_.serials.size(), 2u);
}

TEST_F(LedgerRunTest, ALedgerLostBeforeStartStartsNoJob) {
  Start(Drives(3), kPlanIni);
  store_.available = false;
  Run().BTN_StartClick();
  EXPECT_FALSE(Run().RunActive());
  EXPECT_TRUE(Form().PL_BaseForm.enabled);
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_NE(messages_.shown[0].find("no job started"), std::string::npos);
  for (int slot = 1; slot <= 3; ++slot) EXPECT_FALSE(Machine().LastLsInfoRecord(slot)) << slot;
  EXPECT_EQ(Status(0), kLedgerUnavailable);
}

// The ledger goes away while the jobs run: no job sends an identity record
// whose number the ledger did not take as written.
TEST_F(LedgerRunTest, NoRecordIsSentWhoseNumberCouldNotBeMarkedWritten) {
  Start(Drives(3), kPlanIni);
  rowChanged_ = [this](int row) {
    if (Status(row) == job::messages::kCheckRunMode) store_.available = false;
  };
  RunMp();
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(Status(row), job::messages::kLedgerWriteFail) << row;
    EXPECT_FALSE(Machine().LastLsInfoRecord(row + 1)) << row;
  }
  // Still held as reserved: a number the ledger could not release is not
  // handed out again.
  EXPECT_EQ(store_.serials.size(), 3u);
  EXPECT_TRUE(DebugHas("not marked written"));
}

// A drive run again with its own label keeps its number (a rerun); the
// label of one drive scanned for another is refused.
TEST_F(LedgerRunTest, ARerunTakesItsOwnNumberAgainButNoOtherDrives) {
  Start(Drives(2), BarCodeIni());
  ScanLabels({"LBL-1", "LBL-2"});
  RunMp();
  ASSERT_EQ(WrittenSerial(Machine(), 1), "LBL-1");
  ASSERT_EQ(WrittenSerial(Machine(), 2), "LBL-2");

  Run().BTN_PowerONClick();
  ASSERT_EQ(List().Row(0).cells[kSerialNumber], "LBL-1");
  RunMp();  // the same labels on the same drives
  EXPECT_EQ(Status(0), "Success");
  EXPECT_EQ(Status(1), "Success");

  Run().BTN_PowerONClick();
  ScanLabels({"LBL-2", "LBL-1"});  // swapped
  RunMp();
  EXPECT_EQ(Status(0), kSerialAlreadyUsed);
  EXPECT_EQ(Status(1), kSerialAlreadyUsed);
  EXPECT_EQ(WrittenSerial(Machine(), 1), "LBL-1");
  EXPECT_EQ(WrittenSerial(Machine(), 2), "LBL-2");
  EXPECT_TRUE(DebugHas("SN LBL-2 refused by the ledger"));
  EXPECT_TRUE(store_.serials["LBL-1"].written);
  EXPECT_TRUE(store_.serials["LBL-2"].written);
}

TEST_F(LedgerRunTest, SharedPlanDrawsFromTheLedgerAndLeavesTheLocalPlan) {
  store_.plans["LINE"] = {"SP24####", 7, 8};
  std::string ini = kPlanIni;
  ini += "[LEDGER]\r\nSharedPlan=LINE\r\n";
  Start(Drives(3), ini);
  RunMp();
  EXPECT_EQ(WrittenSerial(Machine(), 1), "SP240007");
  EXPECT_EQ(WrittenSerial(Machine(), 2), "SP240008");
  EXPECT_EQ(Status(2), kSharedPlanUsedUp);
  EXPECT_FALSE(Machine().LastLsInfoRecord(3));
  EXPECT_EQ(Stored("MP2", "BegSN"), "KVN240000001");
  EXPECT_TRUE(store_.serials["SP240008"].written);
}

TEST_F(LedgerRunTest, SharedPlanRefusalsNameTheirCause) {
  struct Case {
    const char* name;
    MemoryLedger::Plan plan;
    const char* status;
  };
  const Case cases[] = {
      {"unknown plan", {"", 0, 0}, kSharedPlanUnknown},
      {"number wider than the mask", {"SP#", 10, 20}, kSharedPlanBadMask},
      {"mask without a counter", {"SPXX", 0, 5}, kSharedPlanBadMask},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_.plans.clear();
    if (*c.plan.mask.c_str()) store_.plans["LINE"] = c.plan;
    std::string ini = kPlanIni;
    ini += "[LEDGER]\r\nSharedPlan=LINE\r\n";
    NextBatch(Drives(1), ini);
    RunMp();
    EXPECT_EQ(Status(0), c.status);
    EXPECT_FALSE(Machine().LastLsInfoRecord(1));
  }
}

// The command line wins over System.ini, which wins over the default file.
TEST_F(LedgerRunTest, TheLocationComesFromTheCommandLineThenSystemIniThenTheDefault) {
  struct Case {
    const char* commandLine;
    const char* url;
    const char* opened;
  };
  const Case cases[] = {
      {"", "", "/station/Production.db"},
      {"", "postgresql://mp@db/line", "postgresql://mp@db/line"},
      {"/tmp/other.db", "postgresql://mp@db/line", "/tmp/other.db"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opened);
    ledgerCommandLine_ = c.commandLine;
    std::string ini = kPlanIni;
    if (*c.url) ini += std::string("[LEDGER]\r\nUrl=  ") + c.url + " \r\n";
    openedAt_.clear();
    NextBatch(Drives(1), ini);
    ASSERT_FALSE(openedAt_.empty());
    EXPECT_EQ(openedAt_.back(), c.opened);
  }
}

}  // namespace
}  // namespace vk::console::testing
