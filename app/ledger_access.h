#pragma once
// How the front ends reach the production ledger: `--ledger`, else
// System.ini's [LEDGER] Url, else Production.db in the program folder; a
// relative file is taken from the program folder.
#include <string>

#include "console/ledger_access.h"
#include "front_end.h"

namespace vk::app {

// The spool that keeps records written while the ledger cannot be reached.
inline constexpr char kLedgerSpoolFile[] = "Production.spool";

// True for a PostgreSQL address or key=value connection string.
bool IsServerLedger(const std::string& where);

console::LedgerAccess MakeLedgerAccess(const Station& station, const std::string& commandLine);

// The ledger a run in the folder `options` names would write to, for the
// commands that read or prepare it: `--ledger`, else the folder's [LEDGER]
// Url, else its Production.db. Empty when the station cannot be made (the
// reason is already printed).
std::string ConfiguredLedgerLocation(const StationOptions& options);

}  // namespace vk::app
