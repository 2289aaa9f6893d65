#pragma once
// What a front end tells the station about its production ledger: the
// command line's choice, the default file, how a ledger is opened, and who
// the station is in its records.
#include <functional>
#include <string>

#include "ledger/ledger.h"

namespace vk::console {

struct LedgerAccess {
  std::string commandLine;      // --ledger: wins over System.ini's [LEDGER] Url
  std::string defaultLocation;  // the program folder's Production.db
  // None: the station keeps no ledger (a front end without one, or a test of
  // something else).
  std::function<ledger::OpenedLedger(const std::string& where)> open;
  std::string host;
  std::string programVersion;
  std::function<std::string()> utcNow;  // none: the host's clock
};

}  // namespace vk::console
