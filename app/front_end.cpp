/*
 * Turns the shared command-line options into a station. AddStationOptions registers those options
 * with CLI11 and fills in their defaults. MakeStation loads the scenario, checks the program
 * folder and, unless only reading, locks it, then builds the simulated machine over the folder's
 * absolute path. A returned Station with no machine means a failure whose reason is already on
 * stderr.
 */
#include "front_end.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "console/program_folder.h"
#include "platform/errors.h"
#include "platform/host_files.h"
#include "platform/scaled_clock.h"
#include "sim/scenario.h"

namespace vk::app {
namespace {

std::string ExecutableFolder() {
  std::error_code error;
  // This path exists only on Linux. On any error the current directory "." is used instead.
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string(".") : self.parent_path().string();
}

// Empty when `text` is a speed the clock can keep, else why not.
std::string CheckTimeScale(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // The whole text must be a finite number: "0.5x" fails because end stops at 'x', "" fails, and
  // "inf" or "nan" fail isfinite.
  const bool number = !text.empty() && end && *end == '\0' && std::isfinite(value);
  if (number && value >= platform::kMinTimeScale && value <= platform::kMaxTimeScale) return {};
  char why[96];
  std::snprintf(why, sizeof why, "must be a number from %g to %g", platform::kMinTimeScale, platform::kMaxTimeScale);
  // CLI11 treats a non-empty string from a validator as the error message, so this text becomes
  // the usage error.
  return why;
}

// Holds the program folder for this station; false (the reason printed)
// when the folder is missing or taken.
bool HoldProgramFolder(const std::string& folder, bool readsOnly, const char* program, Station& station) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    // Both a failed check and a path that is not a directory land here; exists only chooses which
    // reason is printed.
    const bool missing = !std::filesystem::exists(folder, error);
    std::fprintf(stderr, "%s: program folder %s %s\n", program, folder.c_str(),
                 missing ? "does not exist" : "is not a folder");
    return false;
  }
  // A reader shares the folder without locking it, so it works next to a running station.
  if (readsOnly) return true;
  const std::uint32_t code = station.folderLock.Acquire(folder);
  // A sharing violation means another station program holds the lock; any other non-success code
  // is printed as a number.
  if (code == platform::err::kSharingViolation) {
    std::fprintf(stderr, "%s: program folder %s is in use by another station program\n", program, folder.c_str());
    return false;
  }
  if (code != platform::err::kSuccess) {
    std::fprintf(stderr, "%s: cannot hold program folder %s (error %u)\n", program, folder.c_str(),
                 static_cast<unsigned>(code));
    return false;
  }
  // Held: no other station writes here, so what an interrupted save left is stale.
  platform::HostFiles().RemoveStaleTemporaries(console::SettingsPath(console::ProgramFolderFromDirectory(folder)));
  return true;
}

}  // namespace

std::string BuiltinStationList() {
  std::string list;
  // Joins the names with ", ", with no separator before the first name.
  for (const auto& name : sim::BuiltinScenarioNames()) list += (list.empty() ? "" : ", ") + name;
  return list;
}

void AddStationOptions(CLI::App& app, StationOptions& options) {
  // Defaults are set before the options are registered, so capture_default_str shows them in the
  // help.
  options.scenario = sim::kDefaultScenario;
  options.programFolder = ExecutableFolder();
  app.set_version_flag("--version", kVersion);
  app.add_option("--sim", options.scenario, "Simulated station: a built-in name or a scenario file (JSON)")
      ->capture_default_str();
  app.add_option("--program-folder", options.programFolder,
                 "Folder of System.ini and CommonDLL (signing library, key) (default: the program's)");
  app.add_option("--ledger", options.ledger,
                 "Production ledger: postgresql://... or an SQLite file (default: [LEDGER] Url in System.ini, "
                 "else Production.db in the program folder)");
  app.add_option("--sim-identity-log", options.identityLog,
                 "Append each identity a simulated drive accepts to FILE (\"<process> <disk> <serial>\" lines, "
                 "synced to disk before the drive answers)");
  app.add_option("--time-scale", options.timeScale,
                 "Speed of the simulated clock: 1 real time, 0.01 a hundred times faster")
      ->check(CLI::Validator(CheckTimeScale, "SCALE", "TimeScale"))
      ->capture_default_str();
}

Station MakeStation(const StationOptions& options, const char* program) {
  // The simulated machine takes relative paths from the program folder itself.
  std::string folder = options.programFolder;
  std::error_code error;
  const auto absolute = std::filesystem::absolute(folder, error);
  // If absolute() fails, the path is kept as given. Otherwise lexically_normal removes "." and
  // ".." parts: with a working directory of /w, "a/./b/../c" becomes "/w/a/c".
  if (!error) folder = absolute.lexically_normal().string();

  Station station;
  // The scenario is loaded before the folder is locked, so a refused scenario never takes the
  // lock.
  auto load = sim::LoadScenario(options.scenario);
  if (!load.scenario) {
    std::fprintf(stderr, "%s: %s\n", program, load.error.c_str());
    return station;
  }
  // The lock is taken into station.folderLock and lasts as long as that Station; a failure here
  // returns it with no machine.
  if (!HoldProgramFolder(folder, options.readsOnly, program, station)) return station;
  station.name = load.scenario->name;
  station.programFolder = console::ProgramFolderFromDirectory(folder);
  station.hostFolder = folder;
  sim::MachineOptions machineOptions{options.timeScale, folder};
  machineOptions.identityLog = options.identityLog;
  // The machine is built last, so a non-null machine means every check passed.
  station.machine = std::make_unique<sim::Machine>(std::move(*load.scenario), std::move(machineOptions));
  return station;
}

}  // namespace vk::app
