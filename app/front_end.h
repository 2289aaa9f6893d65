#pragma once
// What both front ends (the command line and the window) share: the options
// that choose the station and the program folder, and how they are turned
// into a simulated machine.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>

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
};

// "usb-bridge, mixed, ..." for the help text.
std::string BuiltinStationList();
// Adds --version, --sim, --program-folder and --time-scale.
void AddStationOptions(CLI::App& app, StationOptions& options);

struct Station {
  std::unique_ptr<sim::Machine> machine;
  std::string name;
  std::string programFolder;  // absolute, ending in its separator (the station's form)
};

// The machine for the options; none (the reason printed on stderr with
// `program` in front) when the scenario is refused.
Station MakeStation(const StationOptions& options, const char* program);

}  // namespace vk::app
