#pragma once
// The ledger's rules over one database connection; both stores are this
// class with their own session.
#include <memory>
#include <mutex>

#include "ledger/ledger.h"
#include "sql_session.h"

namespace vk::ledger {

// Connects and migrates; null ledger (and why) when the store cannot be used.
OpenedLedger OpenSqlLedger(std::unique_ptr<SqlSession> session);

}  // namespace vk::ledger
