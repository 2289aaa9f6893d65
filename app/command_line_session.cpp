/*
 * Drives one station console from the command line. Run starts the station when an action first
 * needs it (Settings never does), then hands the action to a handler that clicks the console's
 * buttons, pumps the UI loop until that work is done, and prints a table or JSON. The callbacks
 * wired up in Start print only while a flag is set: status lines need showStatus_, which Button
 * sets, and progress lines need runActive_, which Mp sets, each around its clicks. freshScan_ lets
 * the first Scan after start-up report the scan that start-up already made.
 */
#include "command_line_session.h"

#include <cstdio>

#include "barcode_scans.h"
#include "console/station_settings.h"
#include "front_end.h"
#include "read_only_files.h"
#include "read_only_settings.h"
#include "scan_report.h"
#include "settings_report.h"

namespace vk::app {

// Every message box is answered OK, so the console always takes its OK path. Each text is also
// kept so that Scan can list it.
std::int32_t ReportedMessages::Show(console::MessageOwner, const std::string& caption, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  shown.push_back(text);
  return console::kMsgBoxOk;
}

CommandLineSession::CommandLineSession(sim::Machine& machine, platform::Platform& port, SessionOptions options)
    : machine_(machine), port_(port), options_(std::move(options)), ui_(machine.Port().clock) {}

CommandLineSession::~CommandLineSession() { station_.reset(); }

bool CommandLineSession::Run(Action action) {
  if (action == Action::Settings) {
    Settings();
    return true;
  }
  // A false return means start-up stopped on an application failure, and no action is run.
  if (!Start()) return false;
  switch (action) {
    case Action::Scan: Scan(); break;
    case Action::PowerOn:
    case Action::PowerOff:
    case Action::Rescan: Button(action); break;
    case Action::Mp: Mp(); break;
    case Action::Settings: break;
  }
  // After any action, the start-up scan counts as reported, so a later Scan clicks Rescan first.
  freshScan_ = false;
  return true;
}

// Start-up as the window's creation does it, then its first scan.
bool CommandLineSession::Start() {
  // Start builds the station at most once; later actions reuse it.
  if (station_) return true;
  console::StationConsolePorts ports;
  ports.programFolder = options_.programFolder;
  ports.messages = &messages_;
  ports.ledger = options_.ledger;
  ports.showBarCode = [this] { ScanBarCodes(station_->BarCode(), options_.barcodes); };
  ports.statusChanged = [this] {
    // Prints a status line only while Button is running and only when the text has changed, never
    // in JSON mode.
    if (!showStatus_ || options_.json || !station_) return;
    const std::string& status = station_->Form().LB_Status1.caption;
    if (status.empty() || status == lastStatus_) return;
    lastStatus_ = status;
    std::printf("%s\n", status.c_str());
    std::fflush(stdout);
  };
  ports.rowChanged = [this](int row) {
    // Progress lines are printed only during an MP run. An empty line from progress_ means there
    // is nothing new for that row.
    if (!runActive_ || options_.json || !station_) return;
    const std::string line = progress_.Changed(station_->List(), row);
    if (!line.empty()) std::fputs(line.c_str(), stdout), std::fflush(stdout);
  };
  station_ = std::make_unique<console::StationConsole>(port_, ui_, std::move(ports));
  station_->Create();
  // The window would show the message and close 100 ms later.
  if (station_->Form().TM_AppFail.Enabled()) return false;
  // The first scan is started here rather than left to the timer, and freshScan_ marks its result
  // as not yet reported.
  station_->Run().TM_MpInitialTimer();
  freshScan_ = true;
  return true;
}

void CommandLineSession::Scan() {
  // Right after start-up the first scan is the one reported.
  if (!freshScan_) {
    station_->Run().BTN_RescanClick();
    // Waits with no time limit until the initial-scan timer is off, that is, until the rescan has
    // finished, before the report reads the list.
    ui_.RunUntil([this] { return !station_->Form().TM_MpInitial.Enabled(); }, platform::kWaitForever);
  }
  ScanReport report;
  report.station = options_.stationName;
  report.usbMode = station_->Run().UsbMode();
  // A copy of every message shown so far in the session, not only those from this scan.
  report.messages = messages_.shown;
  report.devices = &station_->Devices();
  report.targets = station_->Run().AttachedCount();
  report.list = &station_->List();
  report.testerPicture = station_->List().TesterPictureVisible();
  if (options_.json) {
    std::fputs(ScanJson(report).c_str(), stdout);
  } else {
    std::printf("\n");
    std::fputs(ScanTable(report).c_str(), stdout);
  }
}

// "Power ON", "Power OFF" and "Scan Device", with the status line as it changes.
void CommandLineSession::Button(Action action) {
  console::RunControl& run = station_->Run();
  if (!options_.json) {
    std::printf("\n%s\n", action == Action::Rescan ? "Scan Device" : action == Action::PowerOn ? "Power ON" : "Power OFF");
  }
  showStatus_ = true;
  // Cleared so that the first status after the click is printed even if it matches the last one
  // printed by an earlier button.
  lastStatus_.clear();
  if (action == Action::PowerOn) {
    run.BTN_PowerONClick();
  } else if (action == Action::PowerOff) {
    run.BTN_PowerOFFClick();
  } else {
    run.BTN_RescanClick();
    // Only Rescan is waited for here; the power clicks return at once and their result is read
    // straight away.
    ui_.RunUntil([this] { return !station_->Form().TM_MpInitial.Enabled(); }, platform::kWaitForever);
  }
  showStatus_ = false;
  if (options_.json) {
    std::fputs(RunResultJson(station_->List()).c_str(), stdout);
  } else {
    std::printf("\nDevice list (%d drive(s) attached)\n", run.AttachedCount());
    std::fputs(DeviceListTable(station_->List()).c_str(), stdout);
  }
}

void CommandLineSession::Mp() {
  console::RunControl& run = station_->Run();
  if (!options_.json) {
    std::printf("\n%s\nStart MP on %d drive(s)\n", station_->Form().LB_Ledger.caption.c_str(), run.AttachedCount());
  }
  // Earlier runs' progress is forgotten so it cannot hide this run's lines.
  progress_.Forget();
  runActive_ = true;
  run.BTN_StartClick();
  ui_.RunUntil([&run] { return !run.RunActive(); }, platform::kWaitForever);
  runActive_ = false;
  // One drive without "Success" sets kExitFailed. Nothing resets exitCode_, so a later successful
  // run does not clear it.
  const bool succeeded = AllSucceeded(station_->List());
  if (options_.json) {
    std::fputs(RunResultJson(station_->List()).c_str(), stdout);
  } else {
    std::printf("\n%s\n\n", station_->Form().EDT_SpendTime.text.c_str());
    std::fputs(RunResultTable(station_->List()).c_str(), stdout);
  }
  if (!succeeded) exitCode_ = kExitFailed;
}

// Start-up's loading, without the write-backs it makes.
void CommandLineSession::Settings() {
  // Settings are read through ReadOnlyFiles, so loading them cannot write back to the program
  // folder that a running station may share.
  ReadOnlyFiles files(machine_.Port().files);
  const auto loaded = LoadSettingsReadOnly(files, options_.programFolder, &port_.debug);
  console::MainForm& form = *loaded;
  form.ShowVersionMenu();
  SettingsReport settings{form.File().Path(), form.File().Exists(), console::LoadNotPaddingSpace(form.File()), &form};
  if (options_.json) {
    std::fputs(SettingsJson(settings).c_str(), stdout);
  } else {
    std::printf("\n");
    std::fputs(SettingsTable(settings).c_str(), stdout);
  }
}

}  // namespace vk::app
