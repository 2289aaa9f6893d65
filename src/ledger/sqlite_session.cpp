/*
 * Runs the ledger's SQL on one SQLite file. Statements arrive with $N parameters and are rewritten
 * to SQLite's ?N. Connect must succeed before Exec, which otherwise answers "not open". Connect
 * opens the file and sets WAL, FULL sync and foreign keys. Exec runs a statement or a script and
 * returns the rows of the last statement as text. Failures are classified into constraint,
 * unavailable or other; any open transaction is rolled back. An unavailable error, other than busy
 * or locked, closes the handle, so Lost turns true and the next Connect reopens it.
 */
#include "sqlite_session.h"

#include <sqlite3.h>

#include <cctype>
#include <string_view>

namespace vk::ledger {
namespace {

// "$N" parameters become SQLite's "?N" (the same numbering).
std::string ToSqliteParams(std::string_view sql) {
  std::string out(sql);
  // Only the '$' is changed, so "$12" becomes "?12" with the same number; a '$' in the last
  // position is left alone.
  for (std::size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] == '$' && std::isdigit(static_cast<unsigned char>(out[i + 1]))) out[i] = '?';
  }
  return out;
}

SqlError Classify(int code) {
  // Extended result codes are on (Connect), so the primary code is the low byte:
  // SQLITE_CONSTRAINT_UNIQUE (2067) & 0xff is 19, SQLITE_CONSTRAINT.
  switch (code & 0xff) {
    case SQLITE_CONSTRAINT:
      return SqlError::kConstraint;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_IOERR:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_FULL:
    case SQLITE_PERM:
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_PROTOCOL:
    case SQLITE_NOLFS:
    case SQLITE_AUTH:
      return SqlError::kUnavailable;
    default:
      return SqlError::kOther;
  }
}

class SqliteSession final : public SqlSession {
 public:
  SqliteSession(std::string path, SqliteOptions options) : path_(std::move(path)), options_(options) {}
  ~SqliteSession() override { Close(); }

  SqlDialect Dialect() const override { return SqlDialect::kSqlite; }
  std::string Describe() const override { return "SQLite ledger " + path_; }
  bool Lost() const override { return db_ == nullptr; }

  SqlOutcome Connect() override {
    if (db_) return {};
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    const int code = sqlite3_open_v2(path_.c_str(), &db, flags, nullptr);
    if (code != SQLITE_OK) {
      SqlOutcome failed{Classify(code), "cannot open " + path_ + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(code)), {}};
      // Any failure to open counts as unavailable, so the caller may retry. The handle can exist
      // even on failure, which is why its message is preferred and it is closed.
      if (failed.error == SqlError::kOther) failed.error = SqlError::kUnavailable;
      sqlite3_close(db);
      return failed;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, options_.busyTimeoutMs);
    db_ = db;
    // WAL lets readers and the one writer go on together; FULL makes each
    // commit durable before it is acknowledged (a kill or power cut after
    // a reservation's answer keeps it).
    SqlOutcome set = Exec("PRAGMA journal_mode=WAL", {});
    if (set.Ok() && (set.rows.empty() || !set.rows[0][0] || *set.rows[0][0] != "wal")) {
      set = {SqlError::kUnavailable, "cannot switch " + path_ + " to write-ahead logging", {}};
    }
    // Passed without parameters, so Exec runs both statements of the script.
    if (set.Ok()) set = Exec("PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON", {});
    if (!set.Ok()) {
      // Leaves the session unopened, so the next Connect repeats the whole setup.
      Close();
      return set;
    }
    return {};
  }

  SqlOutcome Exec(std::string_view sqlText, const std::vector<SqlValue>& params) override {
    if (!db_) return {SqlError::kUnavailable, "not open", {}};
    const std::string sql = ToSqliteParams(sqlText);
    SqlOutcome outcome;
    const char* next = sql.c_str();
    const char* end = sql.c_str() + sql.size();
    while (next < end) {
      sqlite3_stmt* stmt = nullptr;
      const char* tail = nullptr;
      // Only the first statement in the remaining text is compiled; tail points past it, and the
      // loop carries on from there.
      int code = sqlite3_prepare_v2(db_, next, static_cast<int>(end - next), &stmt, &tail);
      if (code != SQLITE_OK) return Failed(code);
      next = tail;
      if (!stmt) continue;  // blanks or a comment
      if (!params.empty()) {
        for (std::size_t i = 0; i < params.size(); ++i) {
          const int index = static_cast<int>(i + 1);
          const SqlValue& value = params[i];
          if (std::holds_alternative<std::nullptr_t>(value)) code = sqlite3_bind_null(stmt, index);
          else if (const auto* n = std::get_if<std::int64_t>(&value)) code = sqlite3_bind_int64(stmt, index, *n);
          else {
            const std::string& text = std::get<std::string>(value);
            // SQLITE_TRANSIENT makes SQLite copy the text, since `value` is not kept after this
            // call.
            code = sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
          }
          // SQLITE_RANGE is ignored, so a parameter list longer than the statement's placeholders
          // still runs.
          if (code != SQLITE_OK && code != SQLITE_RANGE) {
            sqlite3_finalize(stmt);
            return Failed(code);
          }
        }
      }
      // Cleared for each statement, so a script returns only its last statement's rows.
      outcome.rows.clear();
      while ((code = sqlite3_step(stmt)) == SQLITE_ROW) {
        SqlRow row;
        const int columns = sqlite3_column_count(stmt);
        for (int c = 0; c < columns; ++c) {
          if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
            row.emplace_back(std::nullopt);
          } else {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            // The length comes from column_bytes, so embedded NULs are kept. Every value, integers
            // included, arrives as SQLite's text form.
            row.emplace_back(std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
          }
        }
        outcome.rows.push_back(std::move(row));
      }
      sqlite3_finalize(stmt);
      if (code != SQLITE_DONE) return Failed(code);
      // With parameters, any statements after the first are not run.
      if (!params.empty()) break;  // parameters belong to one statement
    }
    return outcome;
  }

  SqlOutcome BeginWrite() override { return Exec("BEGIN IMMEDIATE", {}); }

 private:
  SqlOutcome Failed(int code) {
    // The message is taken before the ROLLBACK below, which would replace it.
    SqlOutcome failed{Classify(code), std::string(sqlite3_errmsg(db_)) + " (" + path_ + ")", {}};
    // A failed statement inside a transaction leaves it open: end it, so the
    // next call starts clean.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    // Busy or locked may clear by waiting, so the connection is kept; other unavailable errors
    // drop it.
    if (failed.error == SqlError::kUnavailable && (code & 0xff) != SQLITE_BUSY && (code & 0xff) != SQLITE_LOCKED) {
      Close();  // reopened on the next call
    }
    return failed;
  }
  void Close() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
  }

  const std::string path_;
  const SqliteOptions options_;
  // Null means not open; Lost reports exactly this.
  sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<SqlSession> MakeSqliteSession(const std::string& path, const SqliteOptions& options) {
  // Does not connect; the caller must call Connect first.
  return std::make_unique<SqliteSession>(path, options);
}

}  // namespace vk::ledger
