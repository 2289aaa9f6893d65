/*
 * Implements the Ledger on an SqlSession for both SQL dialects. Serial numbers move through the
 * states reserved, written and released in the serials table. Each drive run is appended to runs,
 * and numbered plans hand out counters from plans. Inputs are checked and text fields cleaned
 * before any SQL runs. Each database call goes through Call, which holds the mutex, connects, and
 * retries once on a lost connection. Writes go through Transaction, which is built on Call. Every
 * SQL failure maps to kUnavailable, the status that Call retries on and the spooling wrapper waits
 * on.
 */
#include "sql_ledger.h"

#include <cstdlib>
#include <limits>

#include "ledger/run_record_json.h"
#include "schema.h"
#include "utf8_text.h"

namespace vk::ledger {
namespace {

// These limits are compared with byte lengths (std::string::size), so multi-byte UTF-8 text
// reaches them sooner than the character count suggests.
constexpr std::size_t kMaxSerialChars = 64;
constexpr std::size_t kMaxRunIdChars = 128;
constexpr std::size_t kMaxPlanNameChars = 64;
constexpr std::size_t kMaxStepsJsonBytes = 1 << 20;
// Most records one query returns: a whole line's years would not fit in
// memory, so a wider query is refused and asked to be narrowed.
constexpr std::size_t kMaxQueryRecords = 500000;

// Every SQL failure, whatever its cause, becomes kUnavailable.
LedgerResult FromSql(const SqlOutcome& outcome) {
  if (outcome.Ok()) return {};
  return {LedgerStatus::kUnavailable, "ledger unavailable: " + outcome.message};
}

// Empty when `text` can be a key of the ledger.
std::string CheckKey(const char* what, const std::string& text, std::size_t maxChars) {
  // The checks run in order: empty, then length, then control bytes, then UTF-8. Only the first
  // failure is named.
  if (text.empty()) return std::string("empty ") + what;
  if (text.size() > maxChars) return std::string(what) + " longer than " + std::to_string(maxChars) + " characters";
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::string(what) + " holds a control character";
  }
  if (!IsUtf8(text)) return std::string(what) + " is not UTF-8 text";
  return {};
}

std::string Text(const SqlRow& row, std::size_t column) {
  // A missing column or an SQL NULL reads as empty text.
  return column < row.size() && row[column] ? *row[column] : std::string();
}

std::int64_t Number(const SqlRow& row, std::size_t column) {
  // NULL, empty text or text with trailing non-digits all give 0. For example, "12" gives 12 and
  // "12a" gives 0.
  const std::string text = Text(row, column);
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  return end && *end == '\0' ? value : 0;
}

std::string Clean(const std::string& text) { return CleanUtf8(text, kMaxFieldChars); }

class SqlLedger final : public Ledger {
 public:
  explicit SqlLedger(std::unique_ptr<SqlSession> session) : session_(std::move(session)) {}

  // Connects and migrates under the mutex, without Call's retry, so a first connection failure is
  // reported directly.
  LedgerResult Open() {
    std::lock_guard lock(mutex_);
    SqlOutcome step = session_->Connect();
    if (step.Ok()) step = Migrate(*session_);
    return FromSql(step);
  }

  std::string Describe() const override { return session_->Describe(); }

  LedgerResult Reserve(const ReservationRequest& request) override {
    // Serial and run id are checked as keys. Location is checked only for length, and location and
    // drive serial are cleaned before they are stored.
    for (const auto& why : {CheckKey("serial", request.serial, kMaxSerialChars),
                            CheckKey("run id", request.runId, kMaxRunIdChars)}) {
      if (!why.empty()) return {LedgerStatus::kBadInput, why};
    }
    if (request.location.size() > kMaxFieldChars) return {LedgerStatus::kBadInput, "location too long"};
    return Transaction([&]() -> LedgerResult {
      // One statement decides: a new number, a released one, the drive that
      // already carries it (a rerun), or the same reservation asked again.
      SqlOutcome taken = session_->Exec(
          ForDialect(R"sql(
INSERT INTO serials (serial, state, ever_written, run_id, row_no, location, drive_serial, changed_utc)
VALUES ($1, 'reserved', 0, $2, $3, $4, $5, {now})
ON CONFLICT (serial) DO UPDATE SET state = 'reserved', run_id = excluded.run_id, row_no = excluded.row_no,
  location = excluded.location, drive_serial = excluded.drive_serial, changed_utc = excluded.changed_utc
WHERE serials.state = 'released' OR excluded.drive_serial = serials.serial
   OR (serials.state = 'reserved' AND serials.run_id = excluded.run_id AND serials.row_no = excluded.row_no
       AND serials.location = excluded.location)
RETURNING state)sql",
                     session_->Dialect()),
          {request.serial, request.runId, std::int64_t{request.row}, Clean(request.location),
           Clean(request.driveSerial)});
      if (!taken.Ok()) return FromSql(taken);
      // A returned row means the insert or one of the allowed updates took place. When the WHERE
      // rejects the update, ON CONFLICT returns no row. The update also leaves ever_written alone,
      // so a number once written stays marked after a rerun reserves it.
      if (!taken.rows.empty()) return {};
      // The holder is read only to name it in the message. Example: a serial reserved by run R1,
      // row 2, and asked for by R2 yields kAlreadyUsed with "(reserved by run R1, row 2)".
      SqlOutcome holder = session_->Exec("SELECT state, run_id, row_no FROM serials WHERE serial = $1", {request.serial});
      if (!holder.Ok()) return FromSql(holder);
      std::string who;
      if (!holder.rows.empty()) {
        who = " (" + Text(holder.rows[0], 0) + " by run " + Text(holder.rows[0], 1) + ", row " +
              Text(holder.rows[0], 2) + ")";
      }
      return {LedgerStatus::kAlreadyUsed, "serial number " + request.serial + " is already used" + who};
    });
  }

  LedgerResult MarkWritten(const std::string& serial, const std::string& runId) override {
    return ChangeHeld(serial, runId, true);
  }
  LedgerResult Release(const std::string& serial, const std::string& runId) override {
    return ChangeHeld(serial, runId, false);
  }

  LedgerResult AppendRun(const RunRecord& record) override {
    if (const std::string why = CheckRunRecord(record); !why.empty()) return {LedgerStatus::kBadInput, why};
    const RunRecord& r = record;
    // The order must match $1..$29 in the column list below. The three read-back values fill
    // $30..$32, as NULLs when there was no read-back, so the positions never shift.
    std::vector<SqlValue> values = {
        Clean(r.stationName), Clean(r.host), Clean(r.programVersion), Clean(r.runId), std::int64_t{r.row},
        Clean(r.location), Clean(r.startedUtc), Clean(r.endedUtc), Clean(r.before.serial), Clean(r.before.model),
        Clean(r.before.fwRevision), Clean(r.capacity), Clean(r.mode), std::int64_t{r.powerOnCount},
        Clean(r.modelWritten), Clean(r.serialWritten), std::int64_t{r.serialKept}, Clean(r.fwWritten),
        std::int64_t{r.pciVendorId}, std::int64_t{r.pciDeviceId}, std::int64_t{r.pciSubsystemVendorId},
        std::int64_t{r.pciSubsystemId}, std::int64_t{r.clearSmart}, std::int64_t{r.unformat},
        std::int64_t{r.dontPowerOff},
        StepsToJson(r.steps).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), Clean(r.statusText),
        Clean(r.statusColour), std::int64_t{r.success}};
    if (r.readBack) {
      for (const std::string* text : {&r.readBack->serial, &r.readBack->model, &r.readBack->fwRevision}) {
        values.emplace_back(Clean(*text));
      }
    } else {
      values.insert(values.end(), 3, SqlValue{nullptr});
    }
    // A conflict on the unique index runs_one_per_drive_run makes a repeated record, such as a
    // retried call or a replayed spool line, insert nothing and still succeed.
    const std::string sql = ForDialect(R"sql(
INSERT INTO runs (station, host, program_version, run_id, row_no, location, started_utc, ended_utc,
  before_serial, before_model, before_fw, capacity, mode, power_on_count, model_written, serial_written,
  serial_kept, fw_written, pci_vid, pci_did, pci_svid, pci_ssid, clear_smart, unformat, dont_power_off,
  steps, status_text, status_colour, success, readback_serial, readback_model, readback_fw, recorded_utc)
VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19, $20, $21, $22,
  $23, $24, $25, $26, $27, $28, $29, $30, $31, $32, {now})
ON CONFLICT (station, host, run_id, row_no, started_utc) DO NOTHING)sql",
                                       session_->Dialect());
    return Transaction([&]() { return FromSql(session_->Exec(sql, values)); });
  }

  LedgerResult QueryRuns(const RunFilter& filter, std::vector<RunRecord>* out) override {
    if (!out) return {LedgerStatus::kBadInput, "no list for the records"};
    std::string sql =
        "SELECT station, host, program_version, run_id, row_no, location, started_utc, ended_utc, before_serial, "
        "before_model, before_fw, capacity, mode, power_on_count, model_written, serial_written, serial_kept, "
        "fw_written, pci_vid, pci_did, pci_svid, pci_ssid, clear_smart, unformat, dont_power_off, steps, "
        "status_text, status_colour, success, readback_serial, readback_model, readback_fw FROM runs WHERE 1 = 1";
    std::vector<SqlValue> values;
    // Appends a value and returns its placeholder, so the numbering follows the order in which
    // filters are added. For example, serial and station give $1 and $2.
    const auto param = [&](std::string value) {
      values.emplace_back(std::move(value));
      return "$" + std::to_string(values.size());
    };
    if (filter.serial) {
      const std::string p = param(*filter.serial);
      // One placeholder is used three times, so a run matches if the serial was written to the
      // drive, found on it before, or read back afterwards.
      sql += " AND (serial_written = " + p + " OR before_serial = " + p + " OR readback_serial = " + p + ")";
    }
    if (filter.sinceUtc) sql += " AND started_utc >= " + param(*filter.sinceUtc);
    if (filter.station) sql += " AND station = " + param(*filter.station);
    // A fixed 1 or 0 goes straight into the text, so it needs no parameter.
    if (filter.success) sql += std::string(" AND success = ") + (*filter.success ? "1" : "0");
    // A run's drives together, in the device list's order.
    sql += " ORDER BY started_utc, run_id, row_no, id LIMIT " + std::to_string(kMaxQueryRecords + 1);
    // Every value here was pushed by param as a string, so std::get cannot throw. The lengths are
    // checked before any SQL runs.
    for (const SqlValue& value : values) {
      if (std::get<std::string>(value).size() > kMaxFieldChars) return {LedgerStatus::kBadInput, "filter too long"};
    }
    SqlOutcome rows;
    // Read-only, so Call is used without a transaction.
    LedgerResult result = Call([&]() -> LedgerResult {
      rows = session_->Exec(sql, values);
      return FromSql(rows);
    });
    if (!result.Ok()) return result;
    // The LIMIT of one more than the cap shows an over-wide result without reading all of it:
    // 500001 rows back means more than 500000 matched.
    if (rows.rows.size() > kMaxQueryRecords) {
      return {LedgerStatus::kBadInput, "more than " + std::to_string(kMaxQueryRecords) +
                                           " records match: narrow the query (since, station, serial)"};
    }
    // `out` is cleared only on success, so a failed or refused query leaves the caller's list
    // untouched.
    out->clear();
    for (const SqlRow& row : rows.rows) out->push_back(Decode(row));
    return {};
  }

  LedgerResult DrawFromPlan(const std::string& plan, PlanDraw* out) override {
    if (!out) return {LedgerStatus::kBadInput, "no place for the number"};
    if (const std::string why = CheckKey("plan name", plan, kMaxPlanNameChars); !why.empty()) {
      return {LedgerStatus::kBadInput, why};
    }
    return Transaction([&]() -> LedgerResult {
      // One UPDATE both checks and advances the counter, and RETURNING next - 1 gives the value
      // from before the increment. With next 5 and last 7 it returns 5 and leaves next at 6. Once
      // next reaches 8, no row matches.
      SqlOutcome drawn = session_->Exec(
          "UPDATE plans SET next = next + 1 WHERE name = $1 AND next <= last RETURNING next - 1, mask", {plan});
      if (!drawn.Ok()) return FromSql(drawn);
      if (!drawn.rows.empty()) {
        const std::int64_t number = Number(drawn.rows[0], 0);
        if (number < 0) return {LedgerStatus::kUnavailable, "plan " + plan + " holds a negative number"};
        out->number = static_cast<std::uint64_t>(number);
        out->mask = Text(drawn.rows[0], 1);
        return {};
      }
      // No row from the UPDATE means either that no such plan exists or that it is used up. This
      // read only tells the two apart.
      SqlOutcome known = session_->Exec("SELECT last FROM plans WHERE name = $1", {plan});
      if (!known.Ok()) return FromSql(known);
      if (known.rows.empty()) return {LedgerStatus::kUnknownPlan, "no shared plan named " + plan};
      return {LedgerStatus::kPlanUsedUp, "shared plan " + plan + " has handed out its last number " + Text(known.rows[0], 0)};
    });
  }

  LedgerResult DefinePlan(const PlanDefinition& plan) override {
    if (const std::string why = CheckKey("plan name", plan.name, kMaxPlanNameChars); !why.empty()) {
      return {LedgerStatus::kBadInput, why};
    }
    if (const std::string why = CheckKey("mask", plan.mask, kMaxSerialChars); !why.empty()) {
      return {LedgerStatus::kBadInput, why};
    }
    std::size_t counters = 0;
    // CheckKey has already refused bytes below 0x20 and 0x7f, so with this test only printable
    // ASCII remains. Each '#' counts as one digit position.
    for (const char c : plan.mask) {
      if (static_cast<unsigned char>(c) > 0x7e) return {LedgerStatus::kBadInput, "the mask takes printable ASCII only"};
      counters += c == '#';
    }
    if (counters == 0) return {LedgerStatus::kBadInput, "the mask has no '#' to count"};
    if (plan.first > plan.last) return {LedgerStatus::kBadInput, "the plan's first number is after its last"};
    // `next` goes one past `last`, and stays a signed 64-bit number.
    if (plan.last >= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return {LedgerStatus::kBadInput, "the plan's last number is too large"};
    }
    // Even counting in hexadecimal, the mask's '#'s cannot hold more.
    if (counters < 16 && plan.last >= (std::uint64_t{1} << (4 * counters))) {
      return {LedgerStatus::kBadInput, "the plan's last number does not fit the mask's '#'s"};
    }
    return Transaction([&]() -> LedgerResult {
      // DO NOTHING leaves an existing plan's counter untouched. No returned row then means the
      // name was already taken.
      SqlOutcome made = session_->Exec(
          "INSERT INTO plans (name, mask, next, last) VALUES ($1, $2, $3, $4) ON CONFLICT (name) DO NOTHING "
          "RETURNING name",
          {plan.name, plan.mask, static_cast<std::int64_t>(plan.first), static_cast<std::int64_t>(plan.last)});
      if (!made.Ok()) return FromSql(made);
      if (made.rows.empty()) return {LedgerStatus::kAlreadyUsed, "a shared plan named " + plan.name + " exists"};
      return {};
    });
  }

 private:
  // MarkWritten (`written`) or Release by the run that holds the number.
  LedgerResult ChangeHeld(const std::string& serial, const std::string& runId, bool written) {
    for (const auto& why : {CheckKey("serial", serial, kMaxSerialChars), CheckKey("run id", runId, kMaxRunIdChars)}) {
      if (!why.empty()) return {LedgerStatus::kBadInput, why};
    }
    return Transaction([&]() -> LedgerResult {
      // Releasing a rerun's reservation leaves the number written: the
      // drive still carries it.
      const char* change =
          written ? "UPDATE serials SET state = 'written', ever_written = 1, changed_utc = {now} "
                    "WHERE serial = $1 AND run_id = $2 AND state IN ('reserved', 'written') RETURNING state"
                  : "UPDATE serials SET state = CASE WHEN ever_written = 1 THEN 'written' ELSE 'released' END, "
                    "changed_utc = {now} WHERE serial = $1 AND run_id = $2 AND state = 'reserved' RETURNING state";
      // MarkWritten also accepts a number this run has already written, so repeating it succeeds.
      // Release acts only on 'reserved'. Example: run A writes S (ever_written 1), rerun B
      // reserves S, then B releases it, and S reads 'written' again, held by B.
      SqlOutcome changed = session_->Exec(ForDialect(change, session_->Dialect()), {serial, runId});
      if (!changed.Ok()) return FromSql(changed);
      if (!changed.rows.empty()) return {};
      // When no row changed, the current state is read only to choose the status and message.
      SqlOutcome now = session_->Exec("SELECT state, run_id FROM serials WHERE serial = $1", {serial});
      if (!now.Ok()) return FromSql(now);
      if (now.rows.empty()) return {LedgerStatus::kBadInput, "serial number " + serial + " is not reserved"};
      const std::string state = Text(now.rows[0], 0);
      const std::string holder = Text(now.rows[0], 1);
      // A number held by another run is refused whatever its state.
      if (holder != runId) {
        return {LedgerStatus::kAlreadyUsed, "serial number " + serial + " is held by run " + holder + ", not " + runId};
      }
      if (!written && state == "released") return {};  // asked again
      if (!written) return {LedgerStatus::kAlreadyUsed, "serial number " + serial + " is written: it cannot be released"};
      // Reached when MarkWritten is called on a number this run has already released.
      return {LedgerStatus::kBadInput, "serial number " + serial + " was released by run " + runId};
    });
  }

  // One call on a live connection. A connection found lost (a restarted
  // server) is made anew and the call made once more: every call is safe to
  // repeat (see the notes on each).
  template <typename Op>
  LedgerResult Call(Op op) {
    // The mutex is held for the whole call, including the retry. op must not call Call or
    // Transaction again, because std::mutex is not recursive.
    std::lock_guard lock(mutex_);
    LedgerResult result;
    // There are at most two attempts. The second happens only when the first reported
    // kUnavailable, its connection was not new, and the session is now lost. A failure on a
    // freshly made connection is returned at once.
    for (int attempt = 0; attempt < 2; ++attempt) {
      const bool fresh = session_->Lost();
      // Connect runs before every attempt, and a failure to connect is returned without running
      // op.
      if (SqlOutcome connected = session_->Connect(); !connected.Ok()) return FromSql(connected);
      result = op();
      if (result.status != LedgerStatus::kUnavailable || fresh || !session_->Lost()) break;
    }
    return result;
  }

  template <typename Op>
  LedgerResult Transaction(Op op) {
    return Call([&]() -> LedgerResult {
      // BeginWrite and the closing COMMIT wrap op inside each attempt, so a retry starts a whole
      // new transaction.
      if (SqlOutcome begun = session_->BeginWrite(); !begun.Ok()) return FromSql(begun);
      LedgerResult result = op();
      if (result.status == LedgerStatus::kUnavailable) {
        if (!session_->Lost()) (void)session_->Exec("ROLLBACK");
        return result;
      }
      // A refusal changed nothing; commit either way so the lock is let go.
      if (SqlOutcome committed = session_->Exec("COMMIT"); !committed.Ok()) return FromSql(committed);
      return result;
    });
  }

  static RunRecord Decode(const SqlRow& row) {
    // Columns are read in the exact order of QueryRuns' SELECT list, with c advancing once per
    // column, so the two must change together. Number fields default to 0, flags are true when
    // nonzero, and the PCI ids are cut to 16 bits.
    RunRecord r;
    std::size_t c = 0;
    r.stationName = Text(row, c++);
    r.host = Text(row, c++);
    r.programVersion = Text(row, c++);
    r.runId = Text(row, c++);
    r.row = static_cast<int>(Number(row, c++));
    r.location = Text(row, c++);
    r.startedUtc = Text(row, c++);
    r.endedUtc = Text(row, c++);
    r.before.serial = Text(row, c++);
    r.before.model = Text(row, c++);
    r.before.fwRevision = Text(row, c++);
    r.capacity = Text(row, c++);
    r.mode = Text(row, c++);
    r.powerOnCount = Number(row, c++);
    r.modelWritten = Text(row, c++);
    r.serialWritten = Text(row, c++);
    r.serialKept = Number(row, c++) != 0;
    r.fwWritten = Text(row, c++);
    r.pciVendorId = static_cast<std::uint16_t>(Number(row, c++));
    r.pciDeviceId = static_cast<std::uint16_t>(Number(row, c++));
    r.pciSubsystemVendorId = static_cast<std::uint16_t>(Number(row, c++));
    r.pciSubsystemId = static_cast<std::uint16_t>(Number(row, c++));
    r.clearSmart = Number(row, c++) != 0;
    r.unformat = Number(row, c++) != 0;
    r.dontPowerOff = Number(row, c++) != 0;
    // The steps column is read back as untrusted text: a damaged one reads
    // as no steps rather than failing the whole query.
    const std::string steps = Text(row, c++);
    // Steps text above 1 MiB is not parsed at all, and the record keeps no steps.
    if (steps.size() <= kMaxStepsJsonBytes) {
      const auto parsed = nlohmann::json::parse(steps, nullptr, false);
      if (auto list = StepsFromJson(parsed)) r.steps = std::move(*list);
    }
    r.statusText = Text(row, c++);
    r.statusColour = Text(row, c++);
    r.success = Number(row, c++) != 0;
    // The read-back is present only when readback_serial is non-NULL. AppendRun always writes the
    // three read-back columns together.
    if (c < row.size() && row[c]) r.readBack = DriveIdentity{Text(row, c), Text(row, c + 1), Text(row, c + 2)};
    return r;
  }

  // Serializes every use of the session, from Open through each Call.
  std::mutex mutex_;
  std::unique_ptr<SqlSession> session_;
};

}  // namespace

// The ledger is handed out only if both connecting and migrating succeeded. Otherwise
// opened.ledger stays empty and result carries the failure.
OpenedLedger OpenSqlLedger(std::unique_ptr<SqlSession> session) {
  auto ledger = std::make_unique<SqlLedger>(std::move(session));
  OpenedLedger opened;
  opened.result = ledger->Open();
  if (opened.result.Ok()) opened.ledger = std::move(ledger);
  return opened;
}

}  // namespace vk::ledger
