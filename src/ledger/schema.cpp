/*
 * Defines the ledger's tables as an ordered list of numbered SQL migrations, and brings a database
 * up to the newest one. Migrate works inside one write transaction. On PostgreSQL it first takes a
 * lock, then reads the highest version recorded in schema_version. It runs each later migration
 * through ForDialect and records its number, and it commits only after all of them have run. A
 * failed step rolls the whole transaction back, so the database keeps its old version and never
 * stops between two.
 */
#include "schema.h"

#include <cstdlib>

namespace vk::ledger {
namespace {

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  // Each search resumes after the text just inserted, so a replacement that itself contains `from`
  // is not scanned again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Any PostgreSQL advisory-lock key that is ours alone.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(4810202612)";

}  // namespace

// The list is built once, on the first call. Versions must rise with the newest last, because
// LatestSchemaVersion reads back() and Migrate applies the entries in list order. The list is
// never empty, so back() is defined.
const std::vector<Migration>& Migrations() {
  // Version 1 creates the three tables. The unique index runs_one_per_drive_run is the conflict
  // target that lets AppendRun insert the same run twice without adding a second row.
  static const std::vector<Migration> list = {
      {1, R"sql(
CREATE TABLE serials (
  serial        TEXT PRIMARY KEY,
  state         TEXT NOT NULL CHECK (state IN ('reserved', 'written', 'released')),
  ever_written  SMALLINT NOT NULL DEFAULT 0,
  run_id        TEXT NOT NULL,
  row_no        INTEGER NOT NULL,
  location      TEXT NOT NULL,
  drive_serial  TEXT NOT NULL,
  changed_utc   TEXT NOT NULL
);
CREATE TABLE plans (
  name  TEXT PRIMARY KEY,
  mask  TEXT NOT NULL,
  next  BIGINT NOT NULL,
  last  BIGINT NOT NULL
);
CREATE TABLE runs (
  id               {id},
  station          TEXT NOT NULL,
  host             TEXT NOT NULL,
  program_version  TEXT NOT NULL,
  run_id           TEXT NOT NULL,
  row_no           INTEGER NOT NULL,
  location         TEXT NOT NULL,
  started_utc      TEXT NOT NULL,
  ended_utc        TEXT NOT NULL,
  before_serial    TEXT NOT NULL,
  before_model     TEXT NOT NULL,
  before_fw        TEXT NOT NULL,
  capacity         TEXT NOT NULL,
  mode             TEXT NOT NULL,
  power_on_count   BIGINT NOT NULL,
  model_written    TEXT NOT NULL,
  serial_written   TEXT NOT NULL,
  serial_kept      SMALLINT NOT NULL,
  fw_written       TEXT NOT NULL,
  pci_vid          INTEGER NOT NULL,
  pci_did          INTEGER NOT NULL,
  pci_svid         INTEGER NOT NULL,
  pci_ssid         INTEGER NOT NULL,
  clear_smart      SMALLINT NOT NULL,
  unformat         SMALLINT NOT NULL,
  dont_power_off   SMALLINT NOT NULL,
  steps            TEXT NOT NULL,
  status_text      TEXT NOT NULL,
  status_colour    TEXT NOT NULL,
  success          SMALLINT NOT NULL,
  readback_serial  TEXT,
  readback_model   TEXT,
  readback_fw      TEXT,
  recorded_utc     TEXT NOT NULL
);
CREATE UNIQUE INDEX runs_one_per_drive_run ON runs (station, host, run_id, row_no, started_utc);
CREATE INDEX runs_serial_written ON runs (serial_written);
CREATE INDEX runs_before_serial ON runs (before_serial);
CREATE INDEX runs_started ON runs (started_utc);
)sql"},
  };
  return list;
}

int LatestSchemaVersion() { return Migrations().back().version; }

// "{id}" becomes the dialect's auto-incrementing primary key. Both forms of "{now}" produce the
// same text shape, so timestamps written by either store look alike.
std::string ForDialect(const std::string& sql, SqlDialect dialect) {
  std::string out = sql;
  const bool lite = dialect == SqlDialect::kSqlite;
  ReplaceAll(out, "{id}", lite ? "INTEGER PRIMARY KEY AUTOINCREMENT" : "BIGSERIAL PRIMARY KEY");
  ReplaceAll(out, "{now}",
             lite ? "strftime('%Y-%m-%dT%H:%M:%SZ', 'now')"
                  : "to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"')");
  return out;
}

SqlOutcome Migrate(SqlSession& session) {
  // BeginWrite opens the transaction that every later step belongs to, including the PostgreSQL
  // lock. A failure here returns at once, because there is nothing to roll back yet.
  SqlOutcome step = session.BeginWrite();
  if (!step.Ok()) return step;
  // Every failure after BeginWrite goes through this lambda. It skips ROLLBACK when the connection
  // is already lost, since the statement could not be sent, and returns the original failure
  // unchanged.
  const auto fail = [&](SqlOutcome failed) {
    if (!session.Lost()) (void)session.Exec("ROLLBACK");
    return failed;
  };
  if (session.Dialect() == SqlDialect::kPostgres) {
    // Two stations opening a new database at once: the second waits here,
    // then finds the tables made.
    step = session.Exec(kMigrationLock);
    if (!step.Ok()) return fail(step);
  }
  // The table is created inside the transaction, so a brand-new database keeps it only if the
  // whole migration commits.
  step = session.Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
  if (!step.Ok()) return fail(step);
  // COALESCE turns an empty table into 0, so a new database counts as being before version 1 and
  // receives every migration.
  step = session.Exec("SELECT COALESCE(MAX(version), 0) FROM schema_version");
  if (!step.Ok()) return fail(step);
  int current = 0;
  // A missing row, a NULL cell or non-numeric text leaves current at 0, because atoi yields 0 for
  // such text.
  if (!step.rows.empty() && step.rows[0].size() == 1 && step.rows[0][0]) current = std::atoi(step.rows[0][0]->c_str());
  if (current > LatestSchemaVersion()) {
    // A database migrated by a newer program is refused rather than used with tables this code
    // does not know. For example, a current version of 3 against a latest of 1 fails, and both
    // numbers appear in the message.
    return fail({SqlError::kUnavailable,
                 "the ledger's schema is version " + std::to_string(current) + ", newer than this program knows (" +
                     std::to_string(LatestSchemaVersion()) + ")",
                 {}});
  }
  // Example: with current 0, version 1 is applied and recorded. On the next open current is 1, and
  // the loop runs nothing.
  for (const Migration& migration : Migrations()) {
    if (migration.version <= current) continue;
    step = session.Exec(ForDialect(migration.sql, session.Dialect()));
    if (!step.Ok()) return fail(step);
    step = session.Exec("INSERT INTO schema_version (version) VALUES ($1)", {SqlValue{std::int64_t{migration.version}}});
    if (!step.Ok()) return fail(step);
  }
  step = session.Exec("COMMIT");
  if (!step.Ok()) return fail(step);
  return {};
}

}  // namespace vk::ledger
