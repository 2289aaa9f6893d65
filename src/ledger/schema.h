#pragma once
// The ledger's schema, the same in both stores: an ordered list of
// migrations, each applied once, recorded in `schema_version`.
#include <string>
#include <vector>

#include "sql_session.h"

namespace vk::ledger {

struct Migration {
  int version;
  std::string sql;  // "{id}" and "{now}" are filled in for the dialect
};

const std::vector<Migration>& Migrations();
int LatestSchemaVersion();

// "{now}": the database's current UTC time as "YYYY-MM-DDTHH:MM:SSZ".
std::string ForDialect(const std::string& sql, SqlDialect dialect);

// Brings the database to the latest version in one transaction; several
// processes opening a new ledger at once apply each migration once.
SqlOutcome Migrate(SqlSession& session);

}  // namespace vk::ledger
