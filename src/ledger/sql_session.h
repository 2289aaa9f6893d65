#pragma once
// One connection to a ledger's database, as the store's logic sees it: text
// statements with numbered parameters ($1, $2, ...), rows as text. SQLite and
// PostgreSQL each implement it, so both stores share one set of statements
// and rules (sql_ledger.cpp).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vk::ledger {

using SqlValue = std::variant<std::nullptr_t, std::int64_t, std::string>;
using SqlRow = std::vector<std::optional<std::string>>;  // nullopt: NULL

enum class SqlError {
  kNone,
  kConstraint,   // a unique index or check refused the row
  kUnavailable,  // cannot reach, open, lock or write the database now
  kOther,        // anything else (a statement the database refused)
};

struct [[nodiscard]] SqlOutcome {
  SqlError error = SqlError::kNone;
  std::string message;
  std::vector<SqlRow> rows;
  bool Ok() const { return error == SqlError::kNone; }
};

enum class SqlDialect { kSqlite, kPostgres };

class SqlSession {
 public:
  virtual ~SqlSession() = default;
  virtual SqlDialect Dialect() const = 0;
  virtual std::string Describe() const = 0;
  // Connects if not connected (again after a lost connection).
  virtual SqlOutcome Connect() = 0;
  // One statement with parameters, or (no parameters) a script of several.
  virtual SqlOutcome Exec(std::string_view sql, const std::vector<SqlValue>& params = {}) = 0;
  // Starts a transaction that will write: SQLite takes the write lock at
  // once (no lock upgrade to fail later), PostgreSQL a plain BEGIN.
  virtual SqlOutcome BeginWrite() = 0;
  // True once the connection is known lost: the next Connect makes a new one.
  virtual bool Lost() const = 0;
};

}  // namespace vk::ledger
