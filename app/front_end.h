#pragma once
// What both front ends (the command line and the window) share: the options
// that choose the station and the program folder, and how they are turned
// into a simulated machine.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "platform/host_folder_lock.h"
#include "sim/machine.h"

namespace vk::app {

inline constexpr char kVersion[] = "V1023A";
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct StationOptions {
  std::string scenario;       // a built-in name or a scenario file
  std::string programFolder;  // default: the program's own folder
  double timeScale = 1.0;
  // Only reads the program folder (shows the settings): shares it with a
  // station that runs there instead of holding it.
  bool readsOnly = false;
  std::string ledger;  // --ledger: the production ledger instead of System.ini's
  std::string identityLog;  // --sim-identity-log: where the drives' accepted identities are appended
};

// "usb-bridge, mixed, ..." for the help text.
std::string BuiltinStationList();
// Adds --version, --sim, --program-folder, --ledger and --time-scale (a number from
// kMinTimeScale to kMaxTimeScale; anything else is a usage error).
void AddStationOptions(CLI::App& app, StationOptions& options);

struct Station {
  std::unique_ptr<sim::Machine> machine;
  std::string name;
  std::string programFolder;  // absolute, ending in its separator (the station's form)
  std::string hostFolder;     // the same folder as the host names it
  // Held for the station's life: a second station on the same folder would
  // hand out the same serial numbers.
  platform::HostFolderLock folderLock;
};

// The machine for the options; none (the reason printed on stderr with
// `program` in front) when the scenario is refused, the program folder is
// missing, or another station holds it. A station that holds its folder
// first removes the temporary files interrupted saves of "System.ini" left.
Station MakeStation(const StationOptions& options, const char* program);

}  // namespace vk::app
