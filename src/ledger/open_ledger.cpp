#include "ledger/ledger.h"
#include "postgres_session.h"
#include "sql_ledger.h"
#include "sqlite_session.h"

namespace vk::ledger {

bool IsPostgresAddress(const std::string& where) {
  if (where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0) return true;
  // libpq's "key=value ..." form, e.g. "host=/run/postgresql dbname=line".
  return where.find('=') != std::string::npos &&
         (where.find("host=") != std::string::npos || where.find("dbname=") != std::string::npos);
}

OpenedLedger OpenLedger(const std::string& where) {
  if (where.empty()) return {nullptr, {LedgerStatus::kBadInput, "no ledger given"}};
  if (IsPostgresAddress(where)) return OpenSqlLedger(MakePostgresSession(where, PostgresOptions{}));
  return OpenSqlLedger(MakeSqliteSession(where, SqliteOptions{}));
}

}  // namespace vk::ledger
