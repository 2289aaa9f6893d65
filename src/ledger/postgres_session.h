#pragma once
// One PostgreSQL database for a whole line, through libpq.
#include <memory>
#include <string>

#include "sql_session.h"

namespace vk::ledger {

struct PostgresOptions {
  // Used when the address names none: how long to try to reach the server.
  int connectTimeoutSeconds = 5;
};

// `where`: "postgresql://..." or libpq's "key=value" form (a "host=/dir"
// names a Unix-socket folder).
std::unique_ptr<SqlSession> MakePostgresSession(const std::string& where, const PostgresOptions& options);

}  // namespace vk::ledger
