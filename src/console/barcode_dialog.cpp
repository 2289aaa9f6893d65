#include "console/barcode_dialog.h"

#include <cstdio>
#include <utility>

namespace vk::console {
namespace {

constexpr const char* kInputSn = "Input SN";
constexpr const char* kUpdateSn = "Update SN ";
// "Update SN Port": the port number follows these characters.
constexpr std::size_t kUpdatePrefixLength = 14;

bool Blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// A serial number goes into the drive's field as it is: printable ASCII only
// (no control character, no letter of several bytes).
bool Printable(const std::string& text) {
  for (const char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

std::string CountText(std::size_t count) {
  char text[24];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(count));
  return text;
}

}  // namespace

std::optional<int> UpdateSnRow(const std::string& item) {
  if (item.rfind(kUpdateSn, 0) != 0) return std::nullopt;
  int port = 0;
  for (std::size_t i = kUpdatePrefixLength; i < item.size() && i < kUpdatePrefixLength + 2; ++i) {
    const char c = item[i];
    if (c < '0' || c > '9') break;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > kRows) return std::nullopt;
  return port - 1;
}

TFM_BarCode::TFM_BarCode(const DeviceList& list, MessageBoxPort& messages, std::function<DialogRect()> mainWindow)
    : list_(list), messages_(messages), mainWindow_(std::move(mainWindow)) {}

bool TFM_BarCode::RowHoldsDrive(int row) const {
  return row >= 0 && row < kRows && !list_.Row(row).cells[kCapacity].empty();
}

void TFM_BarCode::FormShow() {
  open_ = true;
  // A showing starts a new entry: without this, an entry completed for an
  // earlier run would let a run start on this showing's empty serials.
  completed_ = false;
  const DialogRect owner = mainWindow_ ? mainWindow_() : DialogRect{};
  bounds_ = CentredOver(owner, kWidth, kHeight);

  options_.items.assign(1, kInputSn);
  int firstDriveRow = -1;
  for (int row = 0; row < kRows; ++row) {
    BarCodeRow& entry = rows_[static_cast<std::size_t>(row)];
    entry.caption = " ";
    entry.serial.clear();
    if (!RowHoldsDrive(row)) continue;
    char caption[16];
    std::snprintf(caption, sizeof caption, "Port%d", row + 1);
    entry.caption = caption;
    options_.items.push_back(std::string(kUpdateSn) + caption);
    if (firstDriveRow < 0) firstDriveRow = row;
  }
  options_.itemIndex = 0;
  if (firstDriveRow >= 0) nextRow_ = firstDriveRow;
  edit_.focused = true;
}

void TFM_BarCode::EDT_BarcodeInputChange() { inputLen_ = CountText(edit_.text.size()); }

void TFM_BarCode::SetEditText(std::string text) {
  if (text.size() > BarCodeEdit::kHeldLength) text.resize(BarCodeEdit::kHeldLength);
  if (text == edit_.text) return;
  edit_.text = std::move(text);
  EDT_BarcodeInputChange();
}

void TFM_BarCode::SetBarcodeInput(const std::string& text) { SetEditText(text); }

void TFM_BarCode::SelectChangeOption(int index) {
  if (index < 0 || index >= static_cast<int>(options_.items.size())) return;
  options_.itemIndex = index;
}

void TFM_BarCode::EDT_BarcodeInputKeyUp(int key) {
  if (key == kEnterKey) {
    // A scanner may send its Enter twice; only the first release takes the entry.
    if (!enterHandled_) {
      AcceptEntry();
      enterHandled_ = true;
    } else {
      enterHandled_ = false;
    }
  } else {
    enterHandled_ = false;
  }
  inputLen_ = CountText(edit_.text.size());
}

void TFM_BarCode::Refuse(const char* message) {
  ShowMessageBox(messages_, MessageOwner::None, message);
  SetEditText("");
}

bool TFM_BarCode::RepeatsAnotherRow(int row) const {
  for (int other = 0; other < kRows; ++other) {
    if (other != row && rows_[static_cast<std::size_t>(other)].serial == edit_.text) return true;
  }
  return false;
}

void TFM_BarCode::AcceptEntry() {
  if (Blank(edit_.text)) return Refuse(kBarcodeEmpty);
  // A label cut to fit, or one with a stray byte, would go into the drive
  // as a serial number nobody scanned.
  if (edit_.text.size() > BarCodeEdit::kMaxLength) return Refuse(kBarcodeTooLong);
  if (!Printable(edit_.text)) return Refuse(kBarcodeBadCharacter);
  const std::string& item = options_.itemIndex >= 0 && options_.itemIndex < static_cast<int>(options_.items.size())
                                ? options_.items[static_cast<std::size_t>(options_.itemIndex)]
                                : std::string(kInputSn);
  if (item.rfind(kUpdateSn, 0) == 0) {
    // An item naming no row 1..16 is dropped rather than written past the list.
    if (const std::optional<int> row = UpdateSnRow(item)) {
      // Two drives never get the same serial number.
      if (RepeatsAnotherRow(*row)) return Refuse(kBarcodeRepeated);
      rows_[static_cast<std::size_t>(*row)].serial = edit_.text;
    }
  } else {
    if (nextRow_ < 0 || nextRow_ >= kAllRowsFilled) {
      SetEditText("");
      return;
    }
    if (RepeatsAnotherRow(nextRow_)) return Refuse(kBarcodeRepeated);
    rows_[static_cast<std::size_t>(nextRow_)].serial = edit_.text;
    int next = nextRow_ + 1;
    while (next < kRows && !RowHoldsDrive(next)) ++next;
    nextRow_ = next;
  }
  SetEditText("");
}

void TFM_BarCode::BTN_ResetClick() {
  nextRow_ = 0;
  enterHandled_ = false;
  FormShow();
}

void TFM_BarCode::BTN_OKClick() {
  bool allFilled = nextRow_ >= kAllRowsFilled;
  for (int row = 0; allFilled && row < kRows; ++row)
    if (RowHoldsDrive(row) && rows_[static_cast<std::size_t>(row)].serial.empty()) allFilled = false;
  if (allFilled) completed_ = true;
  open_ = false;
}

void TFM_BarCode::CloseOther() { open_ = false; }

std::optional<std::string> TFM_BarCode::SerialForRow(int row) const {
  if (!completed_ || row < 0 || row >= kRows || !RowHoldsDrive(row)) return std::nullopt;
  const std::string& serial = rows_[static_cast<std::size_t>(row)].serial;
  if (serial.empty()) return std::nullopt;
  return serial;
}

}  // namespace vk::console
