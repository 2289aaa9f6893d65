// The barcode serial-number dialog: rows, scans, corrections, the double
// Enter and the completed entry a run takes its serials from.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "console/barcode_dialog.h"

namespace vk::console {
namespace {

struct Shown {
  MessageOwner owner;
  std::string caption;
  std::string text;
};

class RecordingMessages final : public MessageBoxPort {
 public:
  std::int32_t Show(MessageOwner owner, const std::string& caption, const std::string& text) override {
    shown.push_back({owner, caption, text});
    return kMsgBoxOk;
  }
  std::vector<Shown> shown;
};

class BarCode : public ::testing::Test {
 protected:
  // Drives sit in the rows whose Capacity cell is filled.
  void Drives(std::initializer_list<int> rows) {
    for (int row = 0; row < kRows; ++row) list_.Row(row).cells[kCapacity].clear();
    for (int row : rows) list_.Row(row).cells[kCapacity] = "488GB";
  }
  // A scanner types the text (one key release per character) and ends it with Enter.
  void Scan(const std::string& text, int enters = 1) {
    for (std::size_t i = 1; i <= text.size(); ++i) {
      dialog_.SetBarcodeInput(text.substr(0, i));
      dialog_.EDT_BarcodeInputKeyUp(text[i - 1]);
    }
    for (int i = 0; i < enters; ++i) dialog_.EDT_BarcodeInputKeyUp(TFM_BarCode::kEnterKey);
  }
  std::vector<std::string> Serials() const {
    std::vector<std::string> serials;
    for (const BarCodeRow& row : dialog_.LV_Barcode()) serials.push_back(row.serial);
    return serials;
  }

  DeviceList list_{DeviceListStation{}};
  RecordingMessages messages_;
  DialogRect mainWindow_{100, 50, 960, 613};
  TFM_BarCode dialog_{list_, messages_, [this] { return mainWindow_; }};
};

TEST_F(BarCode, ShowListsThePortsThatHoldADrive) {
  Drives({0, 2, 5});
  dialog_.FormShow();
  EXPECT_TRUE(dialog_.IsOpen());
  const auto& rows = dialog_.LV_Barcode();
  EXPECT_EQ(rows[0].caption, "Port1");
  EXPECT_EQ(rows[1].caption, " ");
  EXPECT_EQ(rows[2].caption, "Port3");
  EXPECT_EQ(rows[5].caption, "Port6");
  EXPECT_EQ(rows[15].caption, " ");
  EXPECT_EQ(dialog_.CMB_ChangeOption().items,
            (std::vector<std::string>{"Input SN", "Update SN Port1", "Update SN Port3", "Update SN Port6"}));
  EXPECT_EQ(dialog_.CMB_ChangeOption().itemIndex, 0);
  EXPECT_EQ(dialog_.NextRow(), 0);
  EXPECT_TRUE(dialog_.EDT_BarcodeInput().focused);
  // Centred over the main window: (960 - 320) / 2 and (613 - 480) / 2 rounded toward zero.
  EXPECT_EQ(dialog_.Bounds().left, 100 + 320);
  EXPECT_EQ(dialog_.Bounds().top, 50 + 66);
  EXPECT_EQ(std::string(kBarCodeColumns[0].caption), "Port Number");
  EXPECT_EQ(kBarCodeColumns[1].width, 180);
}

TEST_F(BarCode, ScansFillTheDriveRowsInOrderAndOkCompletes) {
  Drives({0, 2, 5});
  dialog_.FormShow();
  Scan("SN-A");
  EXPECT_EQ(dialog_.NextRow(), 2);
  Scan("SN-B");
  EXPECT_EQ(dialog_.NextRow(), 5);
  Scan("SN-C");
  EXPECT_EQ(dialog_.NextRow(), TFM_BarCode::kAllRowsFilled);
  std::vector<std::string> expected(kRows);
  expected[0] = "SN-A";
  expected[2] = "SN-B";
  expected[5] = "SN-C";
  EXPECT_EQ(Serials(), expected);
  EXPECT_EQ(dialog_.EDT_BarcodeInput().text, "");
  EXPECT_EQ(dialog_.LB_BarcodeInputLen(), "0");

  // A fourth scan has no row left: ignored, and the edit is cleared.
  Scan("SN-D");
  EXPECT_EQ(Serials(), expected);
  EXPECT_EQ(dialog_.EDT_BarcodeInput().text, "");

  EXPECT_FALSE(dialog_.Completed());
  dialog_.BTN_OKClick();
  EXPECT_FALSE(dialog_.IsOpen());
  EXPECT_TRUE(dialog_.Completed());
  EXPECT_EQ(dialog_.SerialForRow(2), "SN-B");
  EXPECT_EQ(dialog_.SerialForRow(1), std::nullopt) << "no drive in row 1";
  EXPECT_EQ(dialog_.SerialForRow(16), std::nullopt);
  EXPECT_EQ(dialog_.SerialForRow(-1), std::nullopt);
  EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(BarCode, OkBeforeEveryDriveRowIsFilledDoesNotComplete) {
  Drives({0, 2, 5});
  dialog_.FormShow();
  Scan("SN-A");
  Scan("SN-B");
  dialog_.BTN_OKClick();
  EXPECT_FALSE(dialog_.IsOpen());
  EXPECT_FALSE(dialog_.Completed());
  EXPECT_EQ(dialog_.SerialForRow(0), std::nullopt) << "an entry not completed hands out nothing";
}

TEST_F(BarCode, ALaterShowingClosedEarlyIsNotCompletedAndHandsOutNoEmptySerial) {
  Drives({0, 2, 5});
  dialog_.FormShow();
  Scan("SN-A");
  Scan("SN-B");
  Scan("SN-C");
  dialog_.BTN_OKClick();
  ASSERT_TRUE(dialog_.Completed());

  // The next run's showing rebuilds the list; closing it at once must not
  // start a run on its empty serials.
  dialog_.FormShow();
  EXPECT_FALSE(dialog_.Completed());
  EXPECT_EQ(dialog_.NextRow(), 0);
  EXPECT_EQ(Serials(), std::vector<std::string>(kRows));
  dialog_.CloseOther();
  EXPECT_FALSE(dialog_.Completed());
  for (int row : {0, 2, 5}) EXPECT_EQ(dialog_.SerialForRow(row), std::nullopt);
}

TEST_F(BarCode, AScannerSendingTwoEntersFillsOneRow) {
  Drives({0, 2, 5});
  dialog_.FormShow();
  Scan("SN-A", 2);
  EXPECT_EQ(dialog_.NextRow(), 2);
  EXPECT_FALSE(dialog_.EnterHandled()) << "the second Enter only clears the flag";
  Scan("SN-B", 2);
  Scan("SN-C", 2);
  std::vector<std::string> expected(kRows);
  expected[0] = "SN-A";
  expected[2] = "SN-B";
  expected[5] = "SN-C";
  EXPECT_EQ(Serials(), expected);

  // Two scans with single Enters right after each other both count: the
  // characters' key releases clear the flag.
  dialog_.BTN_ResetClick();
  Scan("X1");
  Scan("X2");
  EXPECT_EQ(dialog_.LV_Barcode()[0].serial, "X1");
  EXPECT_EQ(dialog_.LV_Barcode()[2].serial, "X2");
}

TEST_F(BarCode, BlankScansAreRefused) {
  Drives({0, 2, 5});
  for (const std::string& text : {std::string(20, ' '), std::string()}) {
    dialog_.FormShow();
    messages_.shown.clear();
    dialog_.SetBarcodeInput(text);
    dialog_.EDT_BarcodeInputKeyUp(' ');
    dialog_.EDT_BarcodeInputKeyUp(TFM_BarCode::kEnterKey);
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].owner, MessageOwner::None);
    EXPECT_EQ(messages_.shown[0].caption, "Error");
    EXPECT_EQ(messages_.shown[0].text, "Please Input Value, It Cannot be Empty!!");
    EXPECT_EQ(dialog_.EDT_BarcodeInput().text, "");
    EXPECT_EQ(dialog_.LB_BarcodeInputLen(), "0");
    EXPECT_EQ(dialog_.NextRow(), 0);
    EXPECT_EQ(Serials(), std::vector<std::string>(kRows));
  }
}

TEST_F(BarCode, TheEditCountsItsCharactersAndTakesSerialsOfUpToTwenty) {
  Drives({3});
  dialog_.FormShow();
  dialog_.SetBarcodeInput("ABC");
  EXPECT_EQ(dialog_.LB_BarcodeInputLen(), "3");
  // A longer label is held whole, so the operator sees its length.
  dialog_.SetBarcodeInput(std::string(25, '7'));
  EXPECT_EQ(dialog_.EDT_BarcodeInput().text, std::string(25, '7'));
  EXPECT_EQ(dialog_.LB_BarcodeInputLen(), "25");
  dialog_.SetBarcodeInput(std::string(1000, '7'));
  EXPECT_EQ(dialog_.EDT_BarcodeInput().text.size(), BarCodeEdit::kHeldLength);
  dialog_.SetBarcodeInput(std::string(20, '7'));
  dialog_.EDT_BarcodeInputKeyUp(TFM_BarCode::kEnterKey);
  EXPECT_EQ(dialog_.LV_Barcode()[3].serial, std::string(20, '7'));
  EXPECT_TRUE(messages_.shown.empty());
}

// A scan that cannot be a drive's serial number is refused whole: never cut,
// never written with a stray byte.
TEST_F(BarCode, ScansThatCannotBeASerialAreRefused) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"TwentyOneCharacters", std::string(21, 'A'), kBarcodeTooLong},
      {"NulInside", std::string("SN\0" "01", 5), kBarcodeBadCharacter},
      {"Tab", "SN\t01", kBarcodeBadCharacter},
      {"Delete", "SN\x7F" "01", kBarcodeBadCharacter},
      {"LetterOfTwoBytes", "SN\xC3\xA9" "01", kBarcodeBadCharacter},
  };
  Drives({0, 2});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialog_.FormShow();
    messages_.shown.clear();
    Scan(c.text);
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].owner, MessageOwner::None);
    EXPECT_EQ(messages_.shown[0].text, c.message);
    EXPECT_EQ(dialog_.EDT_BarcodeInput().text, "");
    EXPECT_EQ(dialog_.NextRow(), 0);
    EXPECT_EQ(Serials(), std::vector<std::string>(kRows));
    // The same through a correction of one port.
    dialog_.SelectChangeOption(2);  // Update SN Port3
    Scan(c.text);
    EXPECT_EQ(messages_.shown.size(), 2u);
    EXPECT_EQ(dialog_.LV_Barcode()[2].serial, "");
  }
}

TEST_F(BarCode, TheSameLabelTwiceInOneEntryIsRefused) {
  Drives({0, 2, 5});
  dialog_.FormShow();
  Scan("SN-A");
  Scan("SN-A");
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].text, kBarcodeRepeated);
  EXPECT_EQ(dialog_.EDT_BarcodeInput().text, "");
  EXPECT_EQ(dialog_.NextRow(), 2) << "the row still waits for its own label";
  Scan("SN-B");
  Scan("SN-C");
  // A correction may not take another port's label either; its own is fine.
  dialog_.SelectChangeOption(2);  // Update SN Port3
  Scan("SN-C");
  EXPECT_EQ(messages_.shown.size(), 2u);
  Scan("SN-B");
  EXPECT_EQ(messages_.shown.size(), 2u);
  std::vector<std::string> expected(kRows);
  expected[0] = "SN-A";
  expected[2] = "SN-B";
  expected[5] = "SN-C";
  EXPECT_EQ(Serials(), expected);
  dialog_.BTN_OKClick();
  EXPECT_TRUE(dialog_.Completed());

  // A new showing is a new entry: the labels of the last one are free again.
  dialog_.FormShow();
  messages_.shown.clear();
  Scan("SN-A");
  EXPECT_TRUE(messages_.shown.empty());
  EXPECT_EQ(dialog_.LV_Barcode()[0].serial, "SN-A");
}

TEST_F(BarCode, UpdateSnChangesOnePortAndKeepsTheSequence) {
  Drives({0, 2, 5});
  dialog_.FormShow();
  Scan("SN-A");
  ASSERT_EQ(dialog_.NextRow(), 2);
  dialog_.SelectChangeOption(2);  // Update SN Port3
  ASSERT_EQ(dialog_.CMB_ChangeOption().items[2], "Update SN Port3");
  Scan("FIX-3");
  Scan("FIX-3B");
  EXPECT_EQ(dialog_.LV_Barcode()[2].serial, "FIX-3B");
  EXPECT_EQ(dialog_.LV_Barcode()[0].serial, "SN-A");
  EXPECT_EQ(dialog_.LV_Barcode()[5].serial, "");
  EXPECT_EQ(dialog_.NextRow(), 2);

  // Back to sequential input: the next scan goes to row 2 as before.
  dialog_.SelectChangeOption(0);
  dialog_.SelectChangeOption(9);  // no such item: the selection stays
  EXPECT_EQ(dialog_.CMB_ChangeOption().itemIndex, 0);
  Scan("SN-B");
  EXPECT_EQ(dialog_.LV_Barcode()[2].serial, "SN-B");
  EXPECT_EQ(dialog_.NextRow(), 5);
}

TEST(UpdateSnRow, OnlyPortsOneToSixteenNameARow) {
  struct Case {
    const char* item;
    std::optional<int> row;
  };
  const Case cases[] = {
      {"Update SN Port1", 0},   {"Update SN Port16", 15},     {"Update SN Port17", std::nullopt},
      {"Update SN Port0", std::nullopt}, {"Update SN Port99", std::nullopt}, {"Update SN Port", std::nullopt},
      {"Update SN Port123", 11},  // two digits at most
      {"Update SN Portx", std::nullopt}, {"Input SN", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(UpdateSnRow(c.item), c.row) << c.item;
}

TEST_F(BarCode, WithoutDrivesTheNextRowKeepsItsValue) {
  Drives({4});
  dialog_.FormShow();
  Scan("ONLY");
  ASSERT_EQ(dialog_.NextRow(), TFM_BarCode::kAllRowsFilled);
  Drives({});
  dialog_.FormShow();
  EXPECT_EQ(dialog_.NextRow(), TFM_BarCode::kAllRowsFilled);
  EXPECT_EQ(dialog_.CMB_ChangeOption().items, std::vector<std::string>{"Input SN"});
  dialog_.BTN_ResetClick();
  EXPECT_EQ(dialog_.NextRow(), 0);
  EXPECT_TRUE(dialog_.IsOpen());
}

TEST_F(BarCode, ResetEmptiesTheListAndStartsAtTheFirstDrive) {
  Drives({1, 7});
  dialog_.FormShow();
  Scan("SN-1", 1);
  dialog_.EDT_BarcodeInputKeyUp(TFM_BarCode::kEnterKey);  // clears the flag
  dialog_.SetBarcodeInput("SN-7");
  dialog_.EDT_BarcodeInputKeyUp(TFM_BarCode::kEnterKey);  // sets it again
  ASSERT_TRUE(dialog_.EnterHandled());
  ASSERT_EQ(dialog_.NextRow(), TFM_BarCode::kAllRowsFilled);
  dialog_.SelectChangeOption(1);
  dialog_.BTN_ResetClick();
  EXPECT_FALSE(dialog_.EnterHandled());
  EXPECT_EQ(dialog_.NextRow(), 1);
  EXPECT_EQ(dialog_.CMB_ChangeOption().itemIndex, 0);
  EXPECT_EQ(Serials(), std::vector<std::string>(kRows));
}

}  // namespace
}  // namespace vk::console
