#include "ledger_access.h"

#include <unistd.h>

#include <climits>
#include <filesystem>

#include "console/ledger_settings.h"
#include "ledger/ledger.h"
#include "ledger/spooling_ledger.h"

namespace vk::app {
namespace {

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "unknown-host";
  return name;
}

std::string InFolder(const std::string& folder, const std::string& where) {
  if (where.empty() || IsServerLedger(where) || std::filesystem::path(where).is_absolute()) return where;
  return (std::filesystem::path(folder) / where).lexically_normal().string();
}

}  // namespace

bool IsServerLedger(const std::string& where) {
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

}  // namespace vk::app
