#pragma once
// One run's side of the production ledger: each row's reservation, the
// "written" mark the job asks for before it sends the identity record, the
// release of a number whose job ended before that, and the row's run record
// at the end. The run control fills the rows on the user-interface thread
// before the jobs run; each job then touches only its own row, from its own
// thread, until it has ended; Finish runs once every job is torn down.
#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "job/job_ledger.h"
#include "ledger/ledger.h"

namespace vk::console {

inline constexpr int kLedgerRows = 16;

class RunLedger final : public job::JobLedger {
 public:
  // `utcNow` gives the ISO 8601 UTC time the records carry.
  explicit RunLedger(std::function<std::string()> utcNow) : utcNow_(std::move(utcNow)) {}
  // The time the records carry, now.
  std::string Now() const { return utcNow_(); }

  // A new run on `ledger` (none: nothing is recorded).
  void Begin(ledger::Ledger* ledger, std::string runId);
  const std::string& RunId() const { return runId_; }

  // The row's record as far as the start knows it (who, where, what the
  // drive was, what will be written). Starts the row's clock.
  void Open(int row, ledger::RunRecord record);
  // The row's record while the start fills it in.
  ledger::RunRecord& Draft(int row) { return rows_.at(static_cast<std::size_t>(row)).record; }
  // Reserves the row's serial number for the drive that reported
  // `driveSerial`; the row keeps it until written or released.
  [[nodiscard]] ledger::LedgerResult Reserve(int row, const std::string& serial, const std::string& driveSerial);
  // The row will not run: its number (if any) is released and its record
  // says why.
  void NotRun(int row, const std::string& text);

  bool BeforeIdentityWrite(int row) override;
  void JobEnded(int row, const job::JobOutcome& outcome) override;

  // After every job is torn down: a row whose job never ended is closed as
  // not run. Returns the debug lines of every ledger call that failed.
  std::vector<std::string> Finish();

 private:
  struct Row {
    bool open = false;
    bool reserved = false;  // this run holds the number
    bool ended = false;
    ledger::RunRecord record;
  };
  void Close(Row& row, const job::JobOutcome& outcome);
  void Note(const std::string& line);

  std::function<std::string()> utcNow_;
  ledger::Ledger* ledger_ = nullptr;
  std::string runId_;
  std::array<Row, kLedgerRows> rows_{};
  std::mutex notesMutex_;
  std::vector<std::string> notes_;
};

// "2026-12-13T07:40:00Z" of the host's clock.
std::string UtcNowText();
// A run id that no other Start of any station repeats: the station, the
// time and a random part.
std::string NewRunId(const std::string& station, const std::string& utcNow);

}  // namespace vk::console
