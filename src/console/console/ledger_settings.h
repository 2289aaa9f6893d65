#pragma once
// The [LEDGER] section of "System.ini": where the station keeps its
// production ledger, the shared plan it draws serial numbers from, and the
// name its run records carry.
#include <string>

#include "console/profile_file.h"

namespace vk::console {

// The ledger file the station makes in its program folder when nothing else
// is named.
inline constexpr char kDefaultLedgerFile[] = "Production.db";

struct LedgerSettings {
  std::string url;         // "postgresql://..." or a file path; empty: the default file
  std::string sharedPlan;  // empty: the station's own BegSN plan
  std::string station;     // empty: the host name
};

// Read anew at each call (the file may change between runs); blanks at the
// ends of a value are not part of it.
LedgerSettings LoadLedgerSettings(const ProfileFile& file);

// Where the ledger is: the command line's choice, else System.ini's, else
// the default file in the program folder.
std::string LedgerLocation(const std::string& commandLine, const LedgerSettings& settings,
                           const std::string& defaultLocation);

// The location as the operator and the debug output may see it: a
// password in an address is replaced by "***".
std::string RedactedLocation(const std::string& where);

}  // namespace vk::console
