// vkstation: the station program's command line.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "actions.h"
#include "command_line_session.h"
#include "echoed_debug_output.h"
#include "front_end.h"
#include "ledger_access.h"
#include "ledger_commands.h"
#include "ls_info_dump.h"
#include "read_only_files.h"
#include "read_only_settings.h"

namespace {

using vk::app::kExitFailed;
using vk::app::kExitOk;
using vk::app::kExitUsage;
using vk::app::kVersion;

// Everything ParseCommandLine gathers for main: the station options, the actions in the order
// given, and the output switches. An empty dumpLsInfo or barcodes leaves that step off.
struct CommandLine {
  vk::app::StationOptions station;
  std::vector<vk::app::Action> actions;
  bool json = false;
  bool verbose = false;
  std::string dumpLsInfo;
  std::string barcodes;
};

// The options and actions; an exit code when there is nothing to run (help,
// version, or a usage error, already printed).
std::optional<CommandLine> ParseCommandLine(int argc, char** argv, int& exitCode) {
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
                   vk::app::BuiltinStationList() +
                   ").\n"
                   "Examples (the same as README's):\n"
                   "  vkstation mp                       # the MP2 job (the default action)\n"
                   "  vkstation --json mp                # one JSON object per device-list row at the end\n"
                   "  vkstation --barcodes scans.txt mp  # with barcode input on: one scanned serial per line\n"
                   "  vkstation scan                     # find the drives, attach up to 16 targets, show the list\n"
                   "  vkstation power off power on mp    # an operator session: drives off and on, then the job\n"
                   "  vkstation --sim pcie-8748-vb516 power off power on scan  # PCIe power sequences\n"
                   "  vkstation --sim pcie-nvme scan     # another built-in station\n"
                   "  vkstation --sim scenarios/pcie-nvme.json --json\n"
                   "  vkstation --time-scale 0.01        # the station's fixed pauses a hundred times faster\n"
                   "  vkstation --dump-ls-info out/      # also write the LS info record each drive received\n"
                   "  vkstation --verbose mp             # also print the station's debug output on stderr\n"
                   "  vkstation records --status fail --csv  # the production ledger's run records\n"
                   "  vkstation plan LINE-A --mask 'KVN24#######' --first 1 --last 9999999  # a shared serial-number plan",
               "vkstation"};
  CommandLine line;
  std::vector<std::string> words;
  // The positional words are kept raw here and are turned into actions only after parsing, and
  // only when no ledger command was chosen.
  app.add_option("actions", words, "Operator actions, in order");
  vk::app::AddStationOptions(app, line.station);
  app.add_flag("--json", line.json, "Print the result as JSON (mp: one object per device-list row)");
  app.add_flag("--verbose", line.verbose,
               "Print the station's debug output on stderr as it comes (tool command lines, driver and service "
               "steps, failed device requests with their codes)");
  app.add_option("--dump-ls-info", line.dumpLsInfo,
                 "At the end, write the last LS info record each target received to DIR/slotNN.bin (1024 bytes)");
  app.add_option("--barcodes", line.barcodes,
                 "When barcode input is on, scan these serials into the barcode dialog: FILE or - (standard "
                 "input), one per line");
  // Built before parse so its subcommands and their options are registered on app; after parse it
  // only reports whether one was chosen and runs it.
  const vk::app::LedgerCommands ledgerCommands(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help, version or error text and returns zero for help and version. Those
    // therefore end with kExitOk, and real usage errors end with kExitUsage.
    exitCode = app.exit(e) == 0 ? kExitOk : kExitUsage;
    return std::nullopt;
  }
  if (ledgerCommands.Chosen()) {
    // The ledger is resolved from the station options, including the top-level --ledger. An empty
    // location is a usage error, and no ledger command runs.
    const std::string where = vk::app::ConfiguredLedgerLocation(line.station);
    exitCode = where.empty() ? kExitUsage : ledgerCommands.Run(where);
    return std::nullopt;
  }
  // An unknown word stops the program before any station is made.
  vk::app::ParsedActions parsed = vk::app::ParseActions(words);
  if (parsed.unknown) {
    std::fprintf(stderr, "vkstation: unknown action \"%s\" (see --help)\n", parsed.unknown->c_str());
    exitCode = kExitUsage;
    return std::nullopt;
  }
  line.actions = std::move(parsed.actions);
  // Showing the settings only reads the folder: it may look while a station runs there.
  line.station.readsOnly = true;
  // readsOnly stays true only when every parsed action is Settings; any other action clears it, so
  // start-up may then write to the folder.
  for (const vk::app::Action action : line.actions) {
    if (action != vk::app::Action::Settings) line.station.readsOnly = false;
  }
  return line;
}

// Serials to scan are only taken by a barcode entry: given without one, or
// from a file that cannot be read, they would be silently lost.
bool BarcodesUsable(const std::string& barcodes, vk::platform::Files& stationFiles, const std::string& folder) {
  // With no barcodes given there is nothing to lose, so the settings are not read at all.
  if (barcodes.empty()) return true;
  // Reading through ReadOnlyFiles refuses start-up's writes to System.ini, so this check leaves
  // the station's folder unchanged.
  vk::app::ReadOnlyFiles files(stationFiles);
  const auto form = vk::app::LoadSettingsReadOnly(files, folder, nullptr);
  // Barcode input counts as on only when the checkbox is both visible and checked.
  if (!form->CB_BarCode.visible || !form->CB_BarCode.checked) {
    std::fprintf(stderr,
                 "vkstation: --barcodes given, but barcode input is off (ShowBarCode and EnableBarCode in "
                 "%s)\n",
                 form->File().Path().c_str());
    return false;
  }
  // Standard input ("-") is not checked here; a file is only checked for opening, not read.
  if (barcodes != "-" && !std::ifstream(barcodes)) {
    std::fprintf(stderr, "vkstation: cannot read barcodes from %s\n", barcodes.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int exitCode = kExitOk;
  const std::optional<CommandLine> line = ParseCommandLine(argc, argv, exitCode);
  if (!line) return exitCode;

  vk::app::Station made = vk::app::MakeStation(line->station, "vkstation");
  // A station without a machine ends the program with a usage error before anything is printed.
  if (!made.machine) return kExitUsage;
  vk::sim::Machine& machine = *made.machine;
  vk::app::EchoedDebugOutput debug(machine.Port().debug, line->verbose);
  vk::platform::Platform& m = machine.Port();
  // port carries the machine's own clock, devices, files and other ports, with only debug swapped
  // for the echoing wrapper, so the session's debug output goes through it.
  vk::platform::Platform port{m.clock, m.devices, m.setup, m.system, m.services, m.processes, m.libraries, m.files,
                              debug, m.sync};
  // This runs before the session is built, so a bad --barcodes stops with a usage error before any
  // action runs.
  if (!BarcodesUsable(line->barcodes, m.files, made.programFolder)) return kExitUsage;

  vk::app::CommandLineSession session(
      machine, port,
      {made.name, made.programFolder, line->json, line->barcodes, vk::app::MakeLedgerAccess(made, line->station.ledger)});
  // The banner is left out under --json so standard output holds only JSON.
  if (!line->json) std::printf("VK4810 MP2 (%s) on simulated station \"%s\"\n", kVersion, made.name.c_str());
  for (const vk::app::Action action : line->actions) {
    // Actions run in the order given. The first one that fails ends the program with kExitFailed,
    // skipping later actions and the LS info dump.
    if (!session.Run(action)) return kExitFailed;
  }
  vk::console::StationConsole* station = session.Station();
  // The dump runs only after every action succeeded, and only with a station console from the
  // session and a --dump-ls-info folder. A dump failure exits with kExitUsage.
  if (station && !line->dumpLsInfo.empty() && !vk::app::DumpLsInfo(machine, station->Devices(), line->dumpLsInfo)) {
    return kExitUsage;
  }
  // Otherwise the exit code is the one the session settled on from its actions.
  return session.ExitCode();
}
