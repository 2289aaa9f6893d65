// Every way the station's own plan could hand a serial number out again,
// driven as an operator would: each ends with the repeated number refused
// by the production ledger ("SN already used!"), never on a second drive.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "../station/station_builder.h"
#include "run_control_fixture.h"

namespace vk::console::testing {
namespace {

using vk::testing::BuiltinStation;

std::string Without(std::string ini, const std::string& line) {
  const std::size_t at = ini.find(line);
  if (at != std::string::npos) ini.erase(at, line.size());
  return ini;
}

class DuplicateSerialTest : public RunControlTest {
 public:
  // What the operator's steps between runs use.
  using RunControlTest::Form;
  using RunControlTest::NextBatch;
  using RunControlTest::RestartWindow;
  using RunControlTest::Run;
  using RunControlTest::StoredIni;

 protected:
  DuplicateSerialTest() { ledger_ = &store_; }

 public:

  // Every drive's serial number on this machine, by drive.
  void TakeSerials(const std::string& machineName) {
    for (int slot = 1; slot <= kRows; ++slot) {
      const std::string serial = WrittenSerial(Machine(), slot);
      if (!serial.empty()) carried_[machineName + "/" + std::to_string(slot)] = serial;
    }
  }
  // The barcode entry scans LABEL0001.. for rows `shift`.. on (the first
  // labels go to the last rows).
  void ScanLabels(int shift) {
    showBarCode_ = [shift](TFM_BarCode& dialog) {
      dialog.FormShow();
      for (int row = 0; row < kRows; ++row) {
        const std::string label = "LABEL" + std::to_string(1001 + (row + kRows - shift) % kRows);
        dialog.SetBarcodeInput(label);
        dialog.EDT_BarcodeInputKeyUp(static_cast<unsigned char>(label.back()));
        dialog.EDT_BarcodeInputKeyUp(TFM_BarCode::kEnterKey);
      }
      dialog.BTN_OKClick();
    };
  }
  int RowsShowing(const std::string& text) {
    int count = 0;
    for (int row = 0; row < kRows; ++row) count += Status(row) == text;
    return count;
  }

  MemoryLedger store_;
  std::map<std::string, std::string> carried_;  // drive -> serial number it carries
};

// A 12-character plan counting from KVN240000001; the second run (when
// there is one) follows the operator's step on the same station.
constexpr char kIni[] =
    "[SYSTEM]\r\nInitTime=3600\r\n[MP2]\r\nModelName=KVN TEST\r\nSerialIndex=8\r\nBegSN=KVN240000001\r\n"
    "EndSN=KVN249999999\r\nMskSN=KVN24#######\r\n";
// The same length, counting positions only.
constexpr char kDigitsIni[] =
    "[SYSTEM]\r\nInitTime=3600\r\n[MP2]\r\nModelName=KVN TEST\r\nSerialIndex=8\r\nBegSN=000000000001\r\n"
    "EndSN=999999999999\r\nMskSN=############\r\n";

struct DuplicatePath {
  const char* name;
  std::string ini;
  // Between the first and the second run; none: one run shows the repeat.
  std::function<void(DuplicateSerialTest&)> between;
  // Rows of the last run the ledger refuses.
  int refused;
};

class DuplicatePaths : public DuplicateSerialTest, public ::testing::WithParamInterface<DuplicatePath> {};

TEST_P(DuplicatePaths, EndWithTheRepeatedNumberRefused) {
  const DuplicatePath& path = GetParam();
  ScanLabels(0);
  Start(BuiltinStation("usb-bridge"), path.ini);
  ASSERT_EQ(Run().AttachedCount(), kRows);
  RunMp();
  if (path.between) {
    for (int row = 0; row < kRows; ++row) ASSERT_EQ(Status(row), "Success") << row;
    path.between(*this);
    RunMp();

  }
  TakeSerials("this");
  EXPECT_EQ(RowsShowing(kSerialAlreadyUsed), path.refused);
  EXPECT_EQ(RowsShowing("Success") + path.refused, kRows);
  // No number on two drives.
  std::map<std::string, std::string> onDrive;
  for (const auto& [drive, serial] : carried_) {
    const auto [at, fresh] = onDrive.emplace(serial, drive);
    EXPECT_TRUE(fresh) << serial << " on " << at->second << " and " << drive;
  }
  // Every number a drive carries is written in the ledger.
  for (const auto& [drive, serial] : carried_) {
    ASSERT_TRUE(store_.serials.count(serial)) << serial;
    EXPECT_TRUE(store_.serials[serial].written) << serial;
  }
}

std::string Ini(const std::string& mp2Lines, const std::string& systemLines = "") {
  std::string ini = kIni;
  ini.insert(ini.find("[MP2]"), systemLines);
  return ini + mp2Lines;
}

INSTANTIATE_TEST_SUITE_P(
    Station, DuplicatePaths,
    ::testing::Values(
        // One counting position: 16 drives would take 10 numbers.
        DuplicatePath{"CounterWraps", Without(Without(Without(kIni, "BegSN=KVN240000001\r\n"), "MskSN=KVN24#######\r\n"),
                                              "EndSN=KVN249999999\r\n") +
                                          "BegSN=KVN240000005\r\nEndSN=KVN240000009\r\nMskSN=KVN24000000#\r\n",
                      nullptr, 6},
        // The mask typed again: numbering starts over from zeros.
        DuplicatePath{"MaskRetyped", kIni,
                      [](DuplicateSerialTest& test) {
                        // Cleared, then typed key by key.
                        const std::string mask = "KVN24#######";
                        for (std::size_t typed = 0; typed <= mask.size(); ++typed) {
                          test.Form().EditChanged(test.Form().EDT_SerialMask2, mask.substr(0, typed));
                        }
                        test.Form().EDT_SerialMask2Exit();
                        test.Run().BTN_PowerONClick();
                      },
                      15},
        // Shorter, then the length it was: the low digits are gone.
        DuplicatePath{"LengthDownAndUp", kIni,
                      [](DuplicateSerialTest& test) {
                        ASSERT_TRUE(test.Form().SelectSerialLength(4));
                        ASSERT_TRUE(test.Form().SelectSerialLength(8));
                        test.Run().BTN_PowerONClick();
                      },
                      15},
        // A mask one '#' short while typing cuts Begin; filled up again it
        // lies behind the numbers already handed out.
        DuplicatePath{"MaskOneShort", kIni,
                      [](DuplicateSerialTest& test) {
                        test.Form().EditChanged(test.Form().EDT_SerialMask2, "KVN24######");
                        test.Form().EDT_SerialMask2Exit();
                        test.Run().BTN_PowerONClick();
                      },
                      7},
        // A file that lost its mask (garbled, or edited by hand): Begin
        // starts over from zeros at the next start-up.
        DuplicatePath{"BeginWithoutMask", kDigitsIni,
                      [](DuplicateSerialTest& test) { test.RestartWindow(Without(test.StoredIni(), "MskSN=############\r\n")); },
                      15},
        // The same barcode labels scanned again, each for another drive (the
        // entry itself refuses one label twice in a run).
        DuplicatePath{"LabelsScannedAgain", Ini("EnableBarCode=1\r\n", "ShowBarCode=1\r\n"),
                      [](DuplicateSerialTest& test) {
                        test.ScanLabels(1);  // each label one row further on
                        test.Run().BTN_PowerONClick();
                      },
                      16},
        // A second station (or a second copy of the program) given the same
        // plan: its own drives, the same numbers.
        DuplicatePath{"TwoStationsOnePlan", kIni,
                      [](DuplicateSerialTest& test) {
                        test.TakeSerials("first station");
                        test.NextBatch(BuiltinStation("usb-bridge"), kIni);
                      },
                      16}),
    [](const auto& path) { return std::string(path.param.name); });

}  // namespace
}  // namespace vk::console::testing
