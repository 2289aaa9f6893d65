// vkstation: the station program's command line.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <string>

#include "sim/machine.h"
#include "sim/scenario.h"
#include "station_survey.h"
#include "survey_report.h"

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
  CLI::App app{"VK4810 MP2 station program. Finds the station's drives and lists them.\n"
               "Runs on a simulated station (built-in stations: " +
                   BuiltinList() + ").",
               "vkstation"};
  std::string scenario = vk::sim::kDefaultScenario;
  std::string programFolder = ExecutableFolder();
  double timeScale = 1.0;
  bool json = false;
  app.set_version_flag("--version", kVersion);
  app.add_option("--sim", scenario, "Simulated station: a built-in name or a scenario file (JSON)")
      ->capture_default_str();
  app.add_option("--program-folder", programFolder, "Folder of System.ini and CommonDLL (default: the program's)");
  app.add_option("--time-scale", timeScale, "Speed of the simulated clock: 1 real time, 0.01 a hundred times faster")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  app.add_flag("--json", json, "Print the result as JSON");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? kExitOk : kExitUsage;
  }

  auto load = vk::sim::LoadScenario(scenario);
  if (!load.scenario) {
    std::fprintf(stderr, "vkstation: %s\n", load.error.c_str());
    return kExitUsage;
  }
  const std::string name = load.scenario->name;
  vk::sim::Machine machine(std::move(*load.scenario), {timeScale, programFolder});

  const vk::app::Survey survey = vk::app::SurveyStation(machine.Port());
  if (json) {
    std::fputs(vk::app::SurveyJson(survey, name).c_str(), stdout);
  } else {
    std::printf("VK4810 MP2 (%s) on simulated station \"%s\"\n\n", kVersion, name.c_str());
    std::fputs(vk::app::SurveyTable(survey).c_str(), stdout);
  }
  return kExitOk;
}
