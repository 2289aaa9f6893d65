// vkstation: the station program's command line.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "console/main_form.h"
#include "front_end.h"
#include "ledger_access.h"
#include "ledger_commands.h"
#include "console/program_folder.h"
#include "console/station_console.h"
#include "console/station_settings.h"
#include "ls_info_dump.h"
#include "platform/portable_ui_loop.h"
#include "read_only_files.h"
#include "run_report.h"
#include "scan_report.h"
#include "settings_report.h"
#include "sim/machine.h"
#include "sim/scenario.h"

namespace {

using vk::app::kExitFailed;
using vk::app::kExitOk;
using vk::app::kExitUsage;
using vk::app::kVersion;

// Operator messages: printed on stderr as they come, and kept for the report.
class ReportedMessages final : public vk::console::MessageBoxPort {
 public:
  std::int32_t Show(vk::console::MessageOwner, const std::string& caption, const std::string& text) override {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    shown.push_back(text);
    return vk::console::kMsgBoxOk;
  }
  std::vector<std::string> shown;
};

// One line of scans, kept to `kMaxScanLine` characters (a longer one still
// reaches the dialog as over-long, and is refused there). Reading stops for
// good once `budget` bytes are used, so a source with no end (a device, an
// endless pipe) cannot hold the station or fill its memory.
constexpr std::size_t kMaxScanLine = 256;
constexpr std::size_t kMaxScanBytes = 1 << 20;

bool ReadScanLine(std::istream& in, std::string& line, std::size_t& budget) {
  line.clear();
  bool any = false;
  for (int c; budget > 0 && (c = in.get()) != std::char_traits<char>::eof();) {
    --budget;
    any = true;
    if (c == '\n') return true;
    if (line.size() <= kMaxScanLine) line += static_cast<char>(c);
  }
  return any && budget > 0;
}

// The barcode dialog as a scanner fills it: one serial per line, each ended
// with Enter, then "OK". Without scans the dialog is closed unfinished.
void ScanBarCodes(vk::console::TFM_BarCode& dialog, const std::string& source) {
  dialog.FormShow();
  std::ifstream file;
  std::istream* in = nullptr;
  if (source == "-") {
    in = &std::cin;
  } else if (!source.empty()) {
    file.open(source);
    if (file) in = &file;
    else std::fprintf(stderr, "vkstation: cannot read barcodes from %s\n", source.c_str());
  }
  std::string line;
  std::size_t budget = kMaxScanBytes;
  while (in && dialog.IsOpen() && ReadScanLine(*in, line, budget)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The scanner types the serial (each key released) and ends with Enter.
    dialog.SetBarcodeInput(line);
    if (!line.empty()) dialog.EDT_BarcodeInputKeyUp(static_cast<unsigned char>(line.back()));
    dialog.EDT_BarcodeInputKeyUp(vk::console::TFM_BarCode::kEnterKey);
    if (dialog.NextRow() >= vk::console::TFM_BarCode::kAllRowsFilled) break;
  }
  if (in && dialog.IsOpen()) dialog.BTN_OKClick();
  if (dialog.IsOpen()) dialog.CloseOther();
}

// The station's debug channel: kept by the machine as before, and printed
// on stderr as each line comes when asked.
class EchoedDebugOutput final : public vk::platform::DebugOutput {
 public:
  EchoedDebugOutput(vk::platform::DebugOutput& kept, bool echo) : kept_(kept), echo_(echo) {}
  void Write(std::string_view text) override {
    kept_.Write(text);
    if (!echo_ || text.empty()) return;
    std::string line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::fprintf(stderr, "debug: %s\n", line.c_str());
  }

 private:
  vk::platform::DebugOutput& kept_;
  const bool echo_;
};

// Start-up's reading of the settings, without the writes start-up makes.
std::unique_ptr<vk::console::MainForm> LoadSettingsReadOnly(vk::app::ReadOnlyFiles& files, const std::string& folder,
                                                            vk::platform::DebugOutput* debug) {
  vk::console::MainFormPorts formPorts;
  formPorts.files = &files;
  formPorts.programFolder = folder;
  formPorts.debug = debug;
  auto form = std::make_unique<vk::console::MainForm>(std::move(formPorts));
  form->LoadSettings();
  return form;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"VK4810 MP2 station program.\n"
               "Runs the given operator actions in order on one station (default: mp), as the window\n"
               "would: start-up (settings, signing library, initial scan), then each action.\n"
               "Actions:\n"
               "  mp         press \"Start MP\": run the MP2 job on every attached drive, print each\n"
               "             row's progress as it changes and the device list at the end\n"
               "             (exit 1 unless every drive that ran shows \"Success\")\n"
               "  scan       find the station's drives and attach up to 16 targets\n"
               "  power on   press \"Power ON\": switch the drives on, wait for them, scan\n"
               "  power off  press \"Power OFF\": switch the drives off\n"
               "  rescan     press \"Scan Device\": scan again\n"
               "  settings   show the station and MP settings start-up takes from System.ini\n"
               "Several actions replay an operator session, e.g.: power off power on mp\n"
               "The station is simulated (built-in stations: " +
                   vk::app::BuiltinStationList() + ").",
               "vkstation"};
  vk::app::StationOptions stationOptions;
  bool json = false;
  std::string dumpLsInfo;
  std::string barcodes;
  std::vector<std::string> actions;
  app.add_option("actions", actions, "Operator actions, in order");
  vk::app::AddStationOptions(app, stationOptions);
  bool verbose = false;
  app.add_flag("--json", json, "Print the result as JSON (mp: one object per device-list row)");
  app.add_flag("--verbose", verbose,
               "Print the station's debug output on stderr as it comes (tool command lines, driver and service "
               "steps, failed device requests with their codes)");
  app.add_option("--dump-ls-info", dumpLsInfo,
                 "At the end, write the last LS info record each target received to DIR/slotNN.bin (1024 bytes)");
  app.add_option("--barcodes", barcodes,
                 "When barcode input is on, scan these serials into the barcode dialog: FILE or - (standard "
                 "input), one per line");
  const vk::app::LedgerCommands ledgerCommands(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? kExitOk : kExitUsage;
  }
  if (ledgerCommands.Chosen()) return ledgerCommands.Run(stationOptions.programFolder);
  if (actions.empty()) actions.push_back("mp");
  // "power" takes the next word: "power on", "power off".
  std::vector<std::string> steps;
  for (std::size_t i = 0; i < actions.size(); ++i) {
    const std::string& word = actions[i];
    if (word == "power" && i + 1 < actions.size() && (actions[i + 1] == "on" || actions[i + 1] == "off")) {
      steps.push_back("power " + actions[++i]);
    } else if (word == "mp" || word == "scan" || word == "rescan" || word == "settings") {
      steps.push_back(word);
    } else {
      std::fprintf(stderr, "vkstation: unknown action \"%s\" (see --help)\n", word.c_str());
      return kExitUsage;
    }
  }

  // Showing the settings only reads the folder: it may look while a station runs there.
  stationOptions.readsOnly = std::all_of(steps.begin(), steps.end(), [](const std::string& s) { return s == "settings"; });
  vk::app::Station made = vk::app::MakeStation(stationOptions, "vkstation");
  if (!made.machine) return kExitUsage;
  vk::sim::Machine& machine = *made.machine;
  const std::string& stationName = made.name;
  const std::string& folder = made.programFolder;
  EchoedDebugOutput debug(machine.Port().debug, verbose);
  vk::platform::Platform& m = machine.Port();
  vk::platform::Platform port{m.clock, m.devices, m.setup, m.system, m.services, m.processes, m.libraries, m.files,
                              debug, m.sync};

  // Serials to scan are only taken by a barcode entry: given without one, or
  // from a file that cannot be read, they would be silently lost.
  if (!barcodes.empty()) {
    vk::app::ReadOnlyFiles files(machine.Port().files);
    const auto form = LoadSettingsReadOnly(files, folder, nullptr);
    if (!form->CB_BarCode.visible || !form->CB_BarCode.checked) {
      std::fprintf(stderr,
                   "vkstation: --barcodes given, but barcode input is off (ShowBarCode and EnableBarCode in "
                   "%s)\n",
                   form->File().Path().c_str());
      return kExitUsage;
    }
    if (barcodes != "-" && !std::ifstream(barcodes)) {
      std::fprintf(stderr, "vkstation: cannot read barcodes from %s\n", barcodes.c_str());
      return kExitUsage;
    }
  }
  vk::platform::PortableUiLoop ui(machine.Port().clock);
  ReportedMessages messages;

  bool runActive = false;
  bool showStatus = false;  // print the status line as it changes
  std::string lastStatus;
  vk::app::ProgressLines progress;
  std::unique_ptr<vk::console::StationConsole> station;
  vk::console::StationConsolePorts ports;
  ports.programFolder = folder;
  ports.messages = &messages;
  ports.ledger = vk::app::MakeLedgerAccess(made, stationOptions.ledger);
  ports.showBarCode = [&] { ScanBarCodes(station->BarCode(), barcodes); };
  ports.statusChanged = [&] {
    if (!showStatus || json || !station) return;
    const std::string& status = station->Form().LB_Status1.caption;
    if (status.empty() || status == lastStatus) return;
    lastStatus = status;
    std::printf("%s\n", status.c_str());
    std::fflush(stdout);
  };
  ports.rowChanged = [&](int row) {
    if (!runActive || json || !station) return;
    const std::string line = progress.Changed(station->List(), row);
    if (!line.empty()) std::fputs(line.c_str(), stdout), std::fflush(stdout);
  };

  // Start-up as the window's creation does it, then its first scan.
  bool freshScan = false;
  const auto start = [&]() -> bool {
    if (station) return true;
    station = std::make_unique<vk::console::StationConsole>(port, ui, ports);
    station->Create();
    // The window would show the message and close 100 ms later.
    if (station->Form().TM_AppFail.Enabled()) return false;
    station->Run().TM_MpInitialTimer();
    freshScan = true;
    return true;
  };

  if (!json) std::printf("VK4810 MP2 (%s) on simulated station \"%s\"\n", kVersion, stationName.c_str());
  int exitCode = kExitOk;
  for (const std::string& action : steps) {
    if (action == "scan") {
      if (!start()) return kExitFailed;
      if (!freshScan) {
        station->Run().BTN_RescanClick();
        ui.RunUntil([&] { return !station->Form().TM_MpInitial.Enabled(); }, vk::platform::kWaitForever);
      }
      freshScan = false;
      vk::app::ScanReport report;
      report.station = stationName;
      report.usbMode = station->UsbMode();
      report.messages = messages.shown;
      report.devices = &station->Devices();
      report.targets = station->Run().AttachedCount();
      report.list = &station->List();
      report.testerPicture = station->List().TesterPictureVisible();
      if (json) {
        std::fputs(vk::app::ScanJson(report).c_str(), stdout);
      } else {
        std::printf("\n");
        std::fputs(vk::app::ScanTable(report).c_str(), stdout);
      }
    } else if (action == "power on" || action == "power off" || action == "rescan") {
      if (!start()) return kExitFailed;
      freshScan = false;
      vk::console::RunControl& run = station->Run();
      vk::console::MainForm& form = station->Form();
      if (!json) std::printf("\n%s\n", action == "rescan" ? "Scan Device" : action == "power on" ? "Power ON" : "Power OFF");
      showStatus = true;
      lastStatus.clear();
      if (action == "power on") {
        run.BTN_PowerONClick();
      } else if (action == "power off") {
        run.BTN_PowerOFFClick();
      } else {
        run.BTN_RescanClick();
        ui.RunUntil([&] { return !form.TM_MpInitial.Enabled(); }, vk::platform::kWaitForever);
      }
      showStatus = false;
      if (json) {
        std::fputs(vk::app::RunResultJson(station->List()).c_str(), stdout);
      } else {
        std::printf("\nDevice list (%d drive(s) attached)\n", run.AttachedCount());
        std::fputs(vk::app::DeviceListTable(station->List()).c_str(), stdout);
      }
    } else if (action == "mp") {
      if (!start()) return kExitFailed;
      freshScan = false;
      vk::console::RunControl& run = station->Run();
      if (!json) std::printf("\n%s\nStart MP on %d drive(s)\n", station->Form().LB_Ledger.caption.c_str(), run.AttachedCount());
      progress.Forget();
      runActive = true;
      run.BTN_StartClick();
      ui.RunUntil([&] { return !run.RunActive(); }, vk::platform::kWaitForever);
      runActive = false;
      const bool succeeded = vk::app::AllSucceeded(station->List());
      if (json) {
        std::fputs(vk::app::RunResultJson(station->List()).c_str(), stdout);
      } else {
        std::printf("\n%s\n\n", station->Form().EDT_SpendTime.text.c_str());
        std::fputs(vk::app::RunResultTable(station->List()).c_str(), stdout);
      }
      if (!succeeded) exitCode = kExitFailed;
    } else if (action == "settings") {
      // Start-up's loading, without the write-backs it makes.
      vk::app::ReadOnlyFiles files(machine.Port().files);
      const auto loaded = LoadSettingsReadOnly(files, folder, &debug);
      vk::console::MainForm& form = *loaded;
      form.ShowVersionMenu();
      vk::app::SettingsReport settings{form.File().Path(), form.File().Exists(),
                                       vk::console::LoadNotPaddingSpace(form.File()), &form};
      if (json) {
        std::fputs(vk::app::SettingsJson(settings).c_str(), stdout);
      } else {
        std::printf("\n");
        std::fputs(vk::app::SettingsTable(settings).c_str(), stdout);
      }
    }
  }
  if (station && !dumpLsInfo.empty() && !vk::app::DumpLsInfo(machine, station->Devices(), dumpLsInfo)) {
    return kExitUsage;
  }
  station.reset();
  return exitCode;
}
