#pragma once
// The whole main window without a toolkit, assembled once for a front end:
// the drives and their slots, the device list, the barcode dialog, the
// signing library, TMainForm's settings side and its run control. The
// command line and the window both build this and only add how things are
// shown.
#include <functional>
#include <memory>
#include <string>

#include "console/barcode_dialog.h"
#include "console/device_list.h"
#include "console/dialog_rect.h"
#include "console/ledger_access.h"
#include "console/main_form.h"
#include "console/message_box_port.h"
#include "console/run_control.h"
#include "controller/disk_device.h"
#include "controller/signing_library.h"
#include "platform/platform.h"
#include "platform/ui_loop.h"
#include "station/device_inventory.h"
#include "station/power_sequences.h"
#include "station/slot_control.h"
#include "station/target_scan.h"

namespace vk::console {

struct StationConsolePorts {
  std::string programFolder;  // ends in its separator
  MessageBoxPort* messages = nullptr;  // none: messages are shown nowhere
  std::function<void()> showBarCode;  // shows TFM_BarCode modally
  std::function<void()> closeWindow;
  std::function<DialogRect()> mainWindow;  // where the window is, for centring dialogs
  std::function<void(int row)> rowChanged;
  std::function<void()> statusChanged;
  // The production ledger (no opener: none is kept).
  LedgerAccess ledger;
};

class StationConsole {
 public:
  StationConsole(platform::Platform& platform, platform::UiLoop& ui, StationConsolePorts ports);
  StationConsole(const StationConsole&) = delete;
  StationConsole& operator=(const StationConsole&) = delete;
  ~StationConsole();

  // The window's creation (FormCreate): rows, job records, the mutex,
  // settings, the signing library, the initial-scan timer; then the
  // production ledger is opened, so the window shows where it writes (Start
  // checks it again).
  void Create();

  MainForm& Form() { return *form_; }
  RunControl& Run() { return *run_; }
  DeviceList& List() { return list_; }
  TFM_BarCode& BarCode() { return barCode_; }
  controller::DiskDevices& Devices() { return devices_; }
  station::SlotControl& Slots() { return slots_; }
  controller::SigningLibrary& Signing() { return signing_; }
  station::PowerSequences& Power() { return power_; }

 private:
  station::StationUi PowerUi();

  platform::Platform& platform_;
  platform::UiLoop& ui_;
  StationConsolePorts ports_;
  MessageBoxPort& messages_;  // the front end's, or one that shows nothing
  station::DeviceInventory inventory_;
  controller::DiskDevices devices_;
  station::TargetScan scan_;
  station::SlotControl slots_;
  DeviceList list_;
  TFM_BarCode barCode_;
  controller::SigningLibrary signing_;
  station::PowerSequences power_;
  std::unique_ptr<MainForm> form_;
  std::unique_ptr<RunControl> run_;
};

}  // namespace vk::console
