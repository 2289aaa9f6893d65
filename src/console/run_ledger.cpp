/*
 * Keeps, for each row of a run, one drive's ledger record and whether a serial was reserved for
 * it, and appends that record to the ledger when the row closes. Begin sets the ledger and run id
 * and clears all rows and notes. Open starts a row's record, Reserve claims a serial, and
 * BeforeIdentityWrite marks it written. JobEnded or NotRun closes the row, and Finish closes any
 * row still open as "Not run" and hands back the failure notes. Without a ledger, rows are still
 * opened and closed but nothing is sent; only the notes list is guarded by a mutex.
 */
#include "console/run_ledger.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <utility>

namespace vk::console {
namespace {

// Row methods return early for rows outside [0, kLedgerRows): Reserve reports kBadInput and
// BeforeIdentityWrite returns false.
bool InRange(int row) { return row >= 0 && row < kLedgerRows; }

// Any colour other than Red is recorded as "blue".
const char* Colour(job::ProgressColour colour) { return colour == job::ProgressColour::Red ? "red" : "blue"; }

}  // namespace

void RunLedger::Begin(ledger::Ledger* ledger, std::string runId) {
  ledger_ = ledger;
  runId_ = std::move(runId);
  rows_ = {};
  std::lock_guard lock(notesMutex_);
  notes_.clear();
}

void RunLedger::Open(int row, ledger::RunRecord record) {
  if (!InRange(row)) return;
  Row& r = rows_[static_cast<std::size_t>(row)];
  // Reopening a row discards its old ended and reserved flags, so a reused row can be closed
  // again.
  r = Row{};
  r.open = true;
  r.record = std::move(record);
  r.record.runId = runId_;
  r.record.row = row;
  r.record.startedUtc = utcNow_();
}

ledger::LedgerResult RunLedger::Reserve(int row, const std::string& serial, const std::string& driveSerial) {
  if (!InRange(row)) return {ledger::LedgerStatus::kBadInput, "no such row"};
  Row& r = rows_[static_cast<std::size_t>(row)];
  // With no ledger, the call returns a default result and leaves the row unreserved, so no
  // MarkWritten or Release follows.
  if (!ledger_) return {};
  ledger::ReservationRequest request{serial, runId_, row, r.record.location, driveSerial};
  ledger::LedgerResult result = ledger_->Reserve(request);
  // Only a successful reservation lets BeforeIdentityWrite mark the serial and lets Close release
  // it.
  r.reserved = result.Ok();
  return result;
}

void RunLedger::NotRun(int row, const std::string& text) {
  if (!InRange(row)) return;
  job::JobOutcome outcome;
  outcome.statusText = text;
  outcome.colour = job::ProgressColour::Red;
  Close(rows_[static_cast<std::size_t>(row)], outcome);
}

bool RunLedger::BeforeIdentityWrite(int row) {
  if (!InRange(row)) return false;
  Row& r = rows_[static_cast<std::size_t>(row)];
  // A drive that keeps its own number reserved none.
  if (!ledger_ || !r.reserved) return true;
  const ledger::LedgerResult result = ledger_->MarkWritten(r.record.serialWritten, runId_);
  if (result.Ok()) return true;
  Note("Ledger: " + r.record.serialWritten + " not marked written: " + result.message);
  // False tells the caller the serial was not marked, and the reason is also kept for Finish.
  return false;
}

void RunLedger::JobEnded(int row, const job::JobOutcome& outcome) {
  if (!InRange(row)) return;
  Close(rows_[static_cast<std::size_t>(row)], outcome);
}

void RunLedger::Close(Row& r, const job::JobOutcome& outcome) {
  // Each opened row is closed at most once, whichever of NotRun, JobEnded or Finish comes first;
  // unopened rows are skipped.
  if (!r.open || r.ended) return;
  // The row counts as ended even without a ledger, so Finish will not close it again.
  r.ended = true;
  if (!ledger_) return;
  ledger::RunRecord& record = r.record;
  // A number whose record never reached the drive is free again.
  if (r.reserved && !outcome.identitySent) {
    const ledger::LedgerResult released = ledger_->Release(record.serialWritten, runId_);
    if (!released.Ok()) Note("Ledger: " + record.serialWritten + " not released: " + released.message);
  }
  record.endedUtc = utcNow_();
  // Cleared first so the record holds only this outcome's steps.
  record.steps.clear();
  for (const job::JobStep& step : outcome.steps) {
    record.steps.push_back({step.step, step.ok, step.message, static_cast<std::int64_t>(step.durationMs)});
  }
  record.statusText = outcome.statusText;
  record.statusColour = Colour(outcome.colour);
  record.success = outcome.success;
  // Without a read-back, the record keeps the readBack it had when opened.
  if (outcome.readBack) {
    record.readBack = ledger::DriveIdentity{outcome.readBack->serial, outcome.readBack->model,
                                            outcome.readBack->firmware};
  }
  // A failed append is only noted; the caller learns of it from Finish.
  const ledger::LedgerResult appended = ledger_->AppendRun(record);
  if (!appended.Ok()) {
    Note("Ledger: run record of row " + std::to_string(record.row) + " not kept: " + appended.message);
  }
}

std::vector<std::string> RunLedger::Finish() {
  for (Row& r : rows_) {
    if (r.open && !r.ended) {
      job::JobOutcome outcome;
      outcome.statusText = "Not run";
      outcome.colour = job::ProgressColour::Red;
      Close(r, outcome);
    }
  }
  std::lock_guard lock(notesMutex_);
  // The notes are swapped for an empty list, so a second Finish returns only notes added since.
  return std::exchange(notes_, {});
}

void RunLedger::Note(const std::string& line) {
  std::lock_guard lock(notesMutex_);
  notes_.push_back(line);
}

std::string UtcNowText() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  // Broken down as UTC, giving the form year-month-dayThour:minute:secondZ, which fits the 32-byte
  // buffer.
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string NewRunId(const std::string& station, const std::string& utcNow) {
  std::random_device random;
  char part[20];
  // Two 32-bit random values, each as 8 hex digits, make 16 characters plus the NUL in 20 bytes.
  // The id is then station/time/hex.
  std::snprintf(part, sizeof part, "%08x%08x", random(), random());
  return station + "/" + utcNow + "/" + part;
}

}  // namespace vk::console
