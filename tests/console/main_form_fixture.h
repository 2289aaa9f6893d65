#pragma once
// A main window over settings files in memory, with a device list and a
// barcode dialog beside it, for the tests of the MP settings and options.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/barcode_dialog.h"
#include "console/main_form.h"
#include "console/profile_text.h"
#include "memory_files.h"

namespace vk::console::testing {

inline constexpr char kStationFolder[] = "C:\\Station\\";
inline constexpr char kStationIni[] = "C:\\Station\\System.ini";

class NoMessages final : public MessageBoxPort {
 public:
  std::int32_t Show(MessageOwner, const std::string&, const std::string& text) override {
    shown.push_back(text);
    return kMsgBoxOk;
  }
  std::vector<std::string> shown;
};

class MainFormTest : public ::testing::Test {
 protected:
  // Starts the window on this settings file; none when `ini` is empty.
  MainForm& Start(const std::string& ini) {
    if (!ini.empty()) files_.Put(kStationIni, ini);
    MainFormPorts ports;
    ports.files = &files_;
    ports.programFolder = kStationFolder;
    ports.list = &list_;
    ports.barCode = &barCode_;
    form_ = std::make_unique<MainForm>(std::move(ports));
    form_->FormCreate();
    return *form_;
  }
  MainForm& Form() { return *form_; }

  std::optional<std::string> Stored(const char* section, const char* key) const {
    if (!files_.files.count(kStationIni)) return std::nullopt;
    return FindProfileValue(files_.Text(kStationIni), section, key);
  }

  // Rows holding a drive, with the serial number each reported.
  void Drives(std::initializer_list<std::pair<int, const char*>> rows) {
    for (const auto& [row, serial] : rows) {
      list_.Row(row).cells[kCapacity] = "488GB";
      list_.Row(row).cells[kSerialNumber] = serial;
    }
  }
  // The operator scans one serial per drive row and presses OK.
  void ScanBarCodes(std::initializer_list<const char*> serials) {
    barCode_.FormShow();
    for (const char* serial : serials) {
      barCode_.SetBarcodeInput(serial);
      barCode_.EDT_BarcodeInputKeyUp('0');
      barCode_.EDT_BarcodeInputKeyUp(TFM_BarCode::kEnterKey);
    }
    barCode_.BTN_OKClick();
  }

  MemoryFiles files_;
  DeviceList list_{DeviceListStation{}};
  NoMessages messages_;
  TFM_BarCode barCode_{list_, messages_, [] { return DialogRect{0, 0, 960, 613}; }};
  std::unique_ptr<MainForm> form_;
};

}  // namespace vk::console::testing
