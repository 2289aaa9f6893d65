#include "front_end.h"

#include <cstdio>
#include <filesystem>

#include "console/program_folder.h"
#include "sim/scenario.h"

namespace vk::app {
namespace {

std::string ExecutableFolder() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string(".") : self.parent_path().string();
}

}  // namespace

std::string BuiltinStationList() {
  std::string list;
  for (const auto& name : sim::BuiltinScenarioNames()) list += (list.empty() ? "" : ", ") + name;
  return list;
}

void AddStationOptions(CLI::App& app, StationOptions& options) {
  options.scenario = sim::kDefaultScenario;
  options.programFolder = ExecutableFolder();
  app.set_version_flag("--version", kVersion);
  app.add_option("--sim", options.scenario, "Simulated station: a built-in name or a scenario file (JSON)")
      ->capture_default_str();
  app.add_option("--program-folder", options.programFolder,
                 "Folder of System.ini and CommonDLL (signing library, key) (default: the program's)");
  app.add_option("--time-scale", options.timeScale,
                 "Speed of the simulated clock: 1 real time, 0.01 a hundred times faster")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
}

Station MakeStation(const StationOptions& options, const char* program) {
  // The simulated machine takes relative paths from the program folder itself.
  std::string folder = options.programFolder;
  std::error_code error;
  const auto absolute = std::filesystem::absolute(folder, error);
  if (!error) folder = absolute.lexically_normal().string();

  Station station;
  auto load = sim::LoadScenario(options.scenario);
  if (!load.scenario) {
    std::fprintf(stderr, "%s: %s\n", program, load.error.c_str());
    return station;
  }
  station.name = load.scenario->name;
  station.programFolder = console::ProgramFolderFromDirectory(folder);
  station.machine = std::make_unique<sim::Machine>(std::move(*load.scenario), sim::MachineOptions{options.timeScale, folder});
  return station;
}

}  // namespace vk::app
