#pragma once
// TFM_BarCode, the barcode serial-number dialog, as a presenter: one scanned
// serial number per station port that holds a drive, taken in port order,
// with single ports correctable. The view shows this state, forwards typing,
// key releases, the drop-down selection and the buttons, and closes when
// IsOpen() turns false. One instance lives as long as the program: the next
// row and the Enter-handled flag survive between showings.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/device_info.h"
#include "console/device_list.h"
#include "console/dialog_rect.h"
#include "console/message_box_port.h"

namespace vk::console {

struct BarCodeColumn {
  const char* caption;
  int width;
};
inline constexpr std::array<BarCodeColumn, 2> kBarCodeColumns{{{"Port Number", 90}, {"Serial Number", 180}}};

struct BarCodeRow {
  std::string caption;  // "PortN" when the port holds a drive, else " "
  std::string serial;
};

struct BarCodeEdit {
  // A serial number's longest.
  static constexpr std::size_t kMaxLength = 20;
  // What the edit holds: more than a serial, so a longer label is seen and
  // refused rather than cut.
  static constexpr std::size_t kHeldLength = 256;
  std::string text;
  bool focused = false;
};

struct BarCodeOptions {
  std::vector<std::string> items;  // "Input SN", then "Update SN PortN" for each drive's port
  int itemIndex = -1;
};

// Scans the dialog refuses, besides an empty one.
inline constexpr char kBarcodeEmpty[] = "Please Input Value, It Cannot be Empty!!";
inline constexpr char kBarcodeTooLong[] = "SN Is Too Long, It Cannot be Over 20 Characters!!";
inline constexpr char kBarcodeBadCharacter[] = "SN Has An Invalid Character, It Cannot be Used!!";
inline constexpr char kBarcodeRepeated[] = "SN Already Scanned, It Cannot be Used Twice!!";

// The row an "Update SN PortN" item names: the number of up to two digits
// after "Update SN Port", minus one. None for another item or a number
// outside 1..16.
std::optional<int> UpdateSnRow(const std::string& item);

class TFM_BarCode {
 public:
  static constexpr int kEnterKey = 13;
  static constexpr int kAllRowsFilled = kRows;  // the next row once every drive row has a serial
  // Size of the dialog in the window layout.
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 480;

  // `list` tells which rows hold a drive (their Capacity cell is not empty);
  // `mainWindow` gives the main window's place for centring.
  TFM_BarCode(const DeviceList& list, MessageBoxPort& messages, std::function<DialogRect()> mainWindow);

  // Handlers.
  void FormShow();
  void EDT_BarcodeInputChange();
  void EDT_BarcodeInputKeyUp(int key);
  void BTN_ResetClick();
  void BTN_OKClick();

  // View events: the edit's text changed (typing, pasting, a scanner) — the
  // edit keeps its first kHeldLength characters and runs the change handler; a
  // drop-down item was picked (an index outside the list is ignored); the
  // dialog was closed some other way.
  void SetBarcodeInput(const std::string& text);
  void SelectChangeOption(int index);
  void CloseOther();

  bool IsOpen() const { return open_; }
  // Set once a showing ended with "OK" and a serial in every drive row;
  // cleared at each showing, so an earlier entry never counts for a later run.
  bool Completed() const { return completed_; }
  // The serial for the job of row `row`: only after a completed entry, only
  // for a row with a drive, and never empty.
  std::optional<std::string> SerialForRow(int row) const;

  const DialogRect& Bounds() const { return bounds_; }
  const BarCodeEdit& EDT_BarcodeInput() const { return edit_; }
  const std::string& LB_BarcodeInputLen() const { return inputLen_; }
  const BarCodeOptions& CMB_ChangeOption() const { return options_; }
  const std::array<BarCodeRow, kRows>& LV_Barcode() const { return rows_; }
  int NextRow() const { return nextRow_; }
  bool EnterHandled() const { return enterHandled_; }

 private:
  bool RowHoldsDrive(int row) const;
  void AcceptEntry();
  // True when a row other than `row` already holds the edit's text.
  bool RepeatsAnotherRow(int row) const;
  void Refuse(const char* message);
  void SetEditText(std::string text);

  const DeviceList& list_;
  MessageBoxPort& messages_;
  std::function<DialogRect()> mainWindow_;

  // Kept for the life of the program.
  int nextRow_ = 0;
  bool enterHandled_ = false;
  bool completed_ = false;

  bool open_ = false;
  DialogRect bounds_{0, 0, kWidth, kHeight};
  BarCodeEdit edit_{};
  std::string inputLen_ = "0";
  BarCodeOptions options_{};
  std::array<BarCodeRow, kRows> rows_{};
};

}  // namespace vk::console
