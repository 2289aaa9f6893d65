/*
 * Builds the console::LedgerAccess the front ends use. It resolves relative ledger files against
 * the station's host folder, recognises server addresses, and pairs every opened ledger with a
 * spool file in that folder. ConfiguredLedgerLocation makes the same choice read-only to tell
 * which ledger a run would use.
 */
#include "ledger_access.h"

#include <unistd.h>

#include <climits>
#include <filesystem>

#include "console/ledger_settings.h"
#include "console/profile_file.h"
#include "console/program_folder.h"
#include "ledger/ledger.h"
#include "ledger/spooling_ledger.h"

namespace vk::app {
namespace {

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  // The size passed leaves the last byte zero, so the name stays terminated even if gethostname
  // truncates it.
  if (gethostname(name, sizeof name - 1) != 0) return "unknown-host";
  return name;
}

std::string InFolder(const std::string& folder, const std::string& where) {
  // Empty text, server addresses and absolute paths pass unchanged; "data/../Production.db" in
  // "/opt/vk" becomes "/opt/vk/Production.db".
  if (where.empty() || IsServerLedger(where) || std::filesystem::path(where).is_absolute()) return where;
  return (std::filesystem::path(folder) / where).lexically_normal().string();
}

}  // namespace

bool IsServerLedger(const std::string& where) {
  // A prefix test through rfind at position 0, or a host= or dbname= anywhere in the text.
  return where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0 ||
         where.find("host=") != std::string::npos || where.find("dbname=") != std::string::npos;
}

console::LedgerAccess MakeLedgerAccess(const Station& station, const std::string& commandLine) {
  const std::string folder = station.hostFolder;
  console::LedgerAccess access;
  access.commandLine = InFolder(folder, commandLine);
  access.defaultLocation = (std::filesystem::path(folder) / console::kDefaultLedgerFile).string();
  access.host = HostName();
  access.programVersion = kVersion;
  // Records and marks that meet an unreachable store wait in the spool
  // beside System.ini and go to the ledger once it is back.
  const std::string spool = (std::filesystem::path(folder) / kLedgerSpoolFile).string();
  access.open = [folder, spool](const std::string& where) {
    return ledger::OpenSpooledLedger(InFolder(folder, where), spool);
  };
  return access;
}

std::string ConfiguredLedgerLocation(const StationOptions& options) {
  StationOptions readOnly = options;
  readOnly.readsOnly = true;  // it may look while a station runs in the folder
  const Station made = MakeStation(readOnly, "vkstation");
  if (!made.machine) return {};
  const console::ProfileFile settings(made.machine->Port().files, console::SettingsPath(made.programFolder));
  const console::LedgerAccess access = MakeLedgerAccess(made, options.ledger);
  // The chosen location is resolved against the folder again, since a settings Url may itself be
  // relative.
  return InFolder(made.hostFolder, console::LedgerLocation(access.commandLine, console::LoadLedgerSettings(settings),
                                                           access.defaultLocation));
}

}  // namespace vk::app
