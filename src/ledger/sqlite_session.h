#pragma once
// The SQLite file behind the embedded ledger.
#include <memory>
#include <string>

#include "sql_session.h"

namespace vk::ledger {

struct SqliteOptions {
  // How long a call waits for another process's write lock before the
  // ledger counts as unavailable.
  int busyTimeoutMs = 10000;
};

std::unique_ptr<SqlSession> MakeSqliteSession(const std::string& path, const SqliteOptions& options);

}  // namespace vk::ledger
