// vkstation: the station program's command line.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "console/device_list.h"
#include "console/initial_scan.h"
#include "console/profile_file.h"
#include "console/program_folder.h"
#include "console/station_settings.h"
#include "console/main_form.h"
#include "console/program_folder.h"
#include "controller/disk_device.h"
#include "station/slot_control.h"
#include "ls_info_dump.h"
#include "read_only_files.h"
#include "scan_report.h"
#include "settings_report.h"
#include "sim/machine.h"
#include "sim/scenario.h"
#include "station/device_inventory.h"
#include "station/target_scan.h"

namespace {

constexpr char kVersion[] = "V1023A";
constexpr int kExitOk = 0;
constexpr int kExitUsage = 2;

std::string ExecutableFolder() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string(".") : self.parent_path().string();
}

std::string BuiltinList() {
  std::string list;
  for (const auto& name : vk::sim::BuiltinScenarioNames()) list += (list.empty() ? "" : ", ") + name;
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"VK4810 MP2 station program.\n"
               "Runs the given operator actions in order on one station (default: scan).\n"
               "Actions:\n"
               "  scan       find the station's drives and attach up to 16 targets\n"
               "  settings   show the station and MP settings start-up takes from System.ini\n"
               "The station is simulated (built-in stations: " +
                   BuiltinList() + ").",
               "vkstation"};
  std::string scenario = vk::sim::kDefaultScenario;
  std::string programFolder = ExecutableFolder();
  double timeScale = 1.0;
  bool json = false;
  std::string dumpLsInfo;
  std::vector<std::string> actions;
  app.set_version_flag("--version", kVersion);
  app.add_option("actions", actions, "Operator actions, in order")->check(CLI::IsMember({"scan", "settings"}));
  app.add_option("--sim", scenario, "Simulated station: a built-in name or a scenario file (JSON)")
      ->capture_default_str();
  app.add_option("--program-folder", programFolder, "Folder of System.ini and CommonDLL (default: the program's)");
  app.add_option("--time-scale", timeScale, "Speed of the simulated clock: 1 real time, 0.01 a hundred times faster")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  app.add_flag("--json", json, "Print the result as JSON");
  app.add_option("--dump-ls-info", dumpLsInfo,
                 "At the end, write the last LS info record each target received to DIR/slotNN.bin (1024 bytes)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? kExitOk : kExitUsage;
  }
  if (actions.empty()) actions.push_back("scan");

  // The simulated machine takes relative paths from the program folder itself.
  std::error_code absoluteError;
  const auto absoluteFolder = std::filesystem::absolute(programFolder, absoluteError);
  if (!absoluteError) programFolder = absoluteFolder.lexically_normal().string();

  auto load = vk::sim::LoadScenario(scenario);
  if (!load.scenario) {
    std::fprintf(stderr, "vkstation: %s\n", load.error.c_str());
    return kExitUsage;
  }
  vk::app::ScanReport report;
  report.station = load.scenario->name;
  vk::sim::Machine machine(std::move(*load.scenario), {timeScale, programFolder});

  vk::station::DeviceInventory inventory(machine.Port());
  vk::controller::DiskDevices devices;
  vk::station::TargetScan scan(inventory, devices, [&](std::string_view caption, std::string_view text) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
    report.messages.emplace_back(text);
  });

  bool usbMode = false;
  vk::station::SlotControl slotControl(machine.Port());
  vk::console::DeviceList list({&devices, &usbMode, &slotControl, nullptr});
  list.CreateDeviceInfoList();
  // The window hides these two columns and sets Capacity's width.
  list.SetColumnWidth(vk::console::kCapSectors + 1, 0);
  list.SetColumnWidth(vk::console::kPartition + 1, 0);
  list.SetColumnWidth(vk::console::kCapacity + 1, 75);

  // The scans take their command time-out and USB-bridge pass from System.ini, as start-up does.
  const vk::console::ProfileFile settingsFile(
      machine.Port().files, vk::console::SettingsPath(vk::console::ProgramFolderFromDirectory(programFolder)));
  const vk::console::StationSettings stationSettings = vk::console::LoadStationSettings(settingsFile);
  const vk::station::ScanSettings scanSettings{stationSettings.UsbBridgeSupported != 0,
                                               stationSettings.DefaultCmdTimeOut};

  if (!json) std::printf("VK4810 MP2 (%s) on simulated station \"%s\"\n", kVersion, report.station.c_str());
  for (const std::string& action : actions) {
    if (action == "scan") {
      const auto outcome = vk::console::RunInitialScan(scan, slotControl, list, scanSettings, true);
      usbMode = outcome.usbMode;
      report.targets = outcome.targets;
      report.usbMode = outcome.usbMode;
      report.devices = &devices;
      report.list = &list;
      report.testerPicture = list.TesterPictureVisible();
      if (json) {
        std::fputs(vk::app::ScanJson(report).c_str(), stdout);
      } else {
        std::printf("\n");
        std::fputs(vk::app::ScanTable(report).c_str(), stdout);
      }
    } else if (action == "settings") {
      // Start-up's loading, without the write-backs it makes.
      vk::app::ReadOnlyFiles files(machine.Port().files);
      vk::console::MainFormPorts ports;
      ports.files = &files;
      ports.programFolder = vk::console::ProgramFolderFromDirectory(programFolder);
      vk::console::MainForm form(std::move(ports));
      form.LoadSettings();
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
  slotControl.TearDown();
  if (!dumpLsInfo.empty() && !vk::app::DumpLsInfo(machine, devices, dumpLsInfo)) return kExitUsage;
  return kExitOk;
}
