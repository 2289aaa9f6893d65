#include "postgres_session.h"

#include <libpq-fe.h>

#include <cstring>

namespace vk::ledger {
namespace {

constexpr char kUniqueViolation[] = "23505";

// The address without its password, for the status line and the debug output.
std::string DescribeAddress(const std::string& where) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(where.c_str(), &error);
  if (!options) {
    PQfreemem(error);
    return "PostgreSQL ledger (unreadable address)";
  }
  std::string text = "PostgreSQL ledger";
  for (const char* key : {"host", "hostaddr", "port", "dbname", "user"}) {
    for (PQconninfoOption* o = options; o->keyword; ++o) {
      if (std::strcmp(o->keyword, key) == 0 && o->val && *o->val) text += std::string(" ") + key + "=" + o->val;
    }
  }
  PQconninfoFree(options);
  return text;
}

std::string Trimmed(const char* text) {
  std::string out = text ? text : "";
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

class PostgresSession final : public SqlSession {
 public:
  PostgresSession(std::string where, PostgresOptions options)
      : where_(std::move(where)), described_(DescribeAddress(where_)), options_(options) {}
  ~PostgresSession() override { Drop(); }

  SqlDialect Dialect() const override { return SqlDialect::kPostgres; }
  std::string Describe() const override { return described_; }
  bool Lost() const override { return conn_ == nullptr; }

  SqlOutcome Connect() override {
    if (conn_ && PQstatus(conn_) == CONNECTION_OK) return {};
    Drop();
    // Defaults first: the address's own settings, expanded from "dbname",
    // come later and win. Keep-alives notice a cut network within seconds
    // instead of the system's hours.
    const std::string timeout = std::to_string(options_.connectTimeoutSeconds);
    const char* keys[] = {"connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval",
                          "keepalives_count", "application_name", "dbname", nullptr};
    const char* values[] = {timeout.c_str(), "1", "5", "2", "3", "vkstation", where_.c_str(), nullptr};
    conn_ = PQconnectdbParams(keys, values, 1);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      SqlOutcome failed{SqlError::kUnavailable,
                        "cannot connect to " + described_ + ": " + Trimmed(conn_ ? PQerrorMessage(conn_) : "out of memory"),
                        {}};
      Drop();
      return failed;
    }
    // Notices (e.g. "relation already exists, skipping") are not ours to print.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    return {};
  }

  SqlOutcome Exec(std::string_view sql, const std::vector<SqlValue>& params) override {
    if (!conn_) return {SqlError::kUnavailable, "not connected to " + described_, {}};
    const std::string text(sql);
    PGresult* result = nullptr;
    if (params.empty()) {
      result = PQexec(conn_, text.c_str());
    } else {
      std::vector<std::string> held(params.size());
      std::vector<const char*> values(params.size(), nullptr);
      for (std::size_t i = 0; i < params.size(); ++i) {
        if (const auto* n = std::get_if<std::int64_t>(&params[i])) held[i] = std::to_string(*n);
        else if (const auto* s = std::get_if<std::string>(&params[i])) held[i] = *s;
        else continue;
        values[i] = held[i].c_str();
      }
      result = PQexecParams(conn_, text.c_str(), static_cast<int>(params.size()), nullptr, values.data(), nullptr,
                            nullptr, 0);
    }
    SqlOutcome outcome;
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
      const int rows = PQntuples(result);
      const int columns = PQnfields(result);
      for (int r = 0; r < rows; ++r) {
        SqlRow row;
        for (int c = 0; c < columns; ++c) {
          if (PQgetisnull(result, r, c)) row.emplace_back(std::nullopt);
          else row.emplace_back(std::string(PQgetvalue(result, r, c), static_cast<std::size_t>(PQgetlength(result, r, c))));
        }
        outcome.rows.push_back(std::move(row));
      }
    } else {
      const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
      outcome.message = Trimmed(result ? PQresultErrorMessage(result) : PQerrorMessage(conn_));
      if (PQstatus(conn_) != CONNECTION_OK) {
        outcome.error = SqlError::kUnavailable;
        outcome.message = "lost the connection to " + described_ + ": " + outcome.message;
        Drop();  // a new one on the next call
      } else if (state && std::strcmp(state, kUniqueViolation) == 0) {
        outcome.error = SqlError::kConstraint;
      } else if (state && (std::strncmp(state, "08", 2) == 0 || std::strncmp(state, "57", 2) == 0 ||
                           std::strncmp(state, "53", 2) == 0 || std::strncmp(state, "40", 2) == 0)) {
        // Connection, operator intervention (shutdown), resources, roll-back
        // (serialisation, deadlock): the database cannot serve us now.
        outcome.error = SqlError::kUnavailable;
      } else {
        outcome.error = SqlError::kOther;
      }
    }
    PQclear(result);
    return outcome;
  }

  SqlOutcome BeginWrite() override { return Exec("BEGIN", {}); }

 private:
  void Drop() {
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
  }

  const std::string where_;
  const std::string described_;
  const PostgresOptions options_;
  PGconn* conn_ = nullptr;
};

}  // namespace

std::unique_ptr<SqlSession> MakePostgresSession(const std::string& where, const PostgresOptions& options) {
  return std::make_unique<PostgresSession>(where, options);
}

}  // namespace vk::ledger
