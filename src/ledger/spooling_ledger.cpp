/*
 * Wraps another Ledger so that changes the store cannot take right now (status kUnavailable) are
 * written to a local spool file and replayed later, in the order they were made. Every public call
 * takes the mutex and first runs FlushLocked. That call replays the spool into the store, drops
 * entries the store refuses for other reasons, and rewrites the spool with what is left.
 * MarkWritten, Release and AppendRun go through Keep and may be spooled. Reserve, QueryRuns and
 * the plan calls go straight to the store after the flush attempt, whatever its outcome. pending_,
 * dropped_ and lastDropReason_ are the state these paths share.
 */
#include "ledger/spooling_ledger.h"

#include "spool_file.h"

namespace vk::ledger {

// Wraps one SpoolEntry as the unit of change that Keep takes.
struct SpoolingLedger::Change {
  SpoolEntry entry;
};

namespace {

// Maps a spooled entry to the matching store call. The final return is reached only for a kind
// outside the enum.
LedgerResult Apply(Ledger& store, const SpoolEntry& entry) {
  switch (entry.kind) {
    case SpoolEntry::Kind::kMarkWritten:
      return store.MarkWritten(entry.serial, entry.runId);
    case SpoolEntry::Kind::kRelease:
      return store.Release(entry.serial, entry.runId);
    case SpoolEntry::Kind::kAppendRun:
      return store.AppendRun(entry.record);
  }
  return {LedgerStatus::kBadInput, "unknown spooled change"};
}

}  // namespace

SpoolingLedger::SpoolingLedger(std::unique_ptr<Ledger> store, std::string spoolPath)
    : store_(std::move(store)), spool_(std::make_unique<SpoolFile>(std::move(spoolPath))) {
  const SpoolContents contents = spool_->Read();
  // Damaged lines count as pending until a flush has looked at them (and
  // dropped them). A spool that cannot be read at all is reported, not
  // waited for: the store still takes new changes directly.
  pending_ = contents.entries.size() + contents.skipped;
  if (!contents.error.empty()) {
    // A spool that cannot be read counts as one drop.
    ++dropped_;
    lastDropReason_ = contents.error;
  }
}

SpoolingLedger::~SpoolingLedger() = default;

std::string SpoolingLedger::Describe() const { return store_->Describe(); }

LedgerResult SpoolingLedger::FlushLocked() {
  // With nothing pending, the spool file is not even opened.
  if (pending_ == 0) return {};
  SpoolContents contents = spool_->Read();
  // An unreadable spool is given up on. pending_ is cleared so new changes reach the store
  // directly instead of waiting behind the spool forever.
  if (!contents.error.empty()) {
    pending_ = 0;
    ++dropped_;
    lastDropReason_ = contents.error;
    return {LedgerStatus::kUnavailable, contents.error};
  }
  if (contents.skipped) {
    // Damaged lines become drops here and are not written back.
    dropped_ += contents.skipped;
    lastDropReason_ = std::to_string(contents.skipped) + " damaged line(s) in the spool " + spool_->Path();
  }
  std::size_t done = 0;
  LedgerResult result;
  // Replay stops at the first kUnavailable, so no later change is applied ahead of it. Any other
  // failure is dropped, and replay moves on. Example: with entries [a, b, c], where b is refused
  // as bad input and c finds the store down, a is applied, b is dropped, rest becomes [c], and
  // pending_ becomes 1.
  for (; done < contents.entries.size(); ++done) {
    const LedgerResult applied = Apply(*store_, contents.entries[done]);
    if (applied.status == LedgerStatus::kUnavailable) {
      result = applied;
      break;
    }
    if (!applied.Ok()) {
      ++dropped_;
      lastDropReason_ = applied.message;
    }
  }
  const std::vector<SpoolEntry> rest(contents.entries.begin() + static_cast<std::ptrdiff_t>(done), contents.entries.end());
  std::string why;
  // Entries applied but still in the file (a failed rewrite) are applied
  // again next time, which every change allows.
  if (!spool_->Replace(rest, &why)) return {LedgerStatus::kUnavailable, why};
  pending_ = rest.size();
  return result;
}

LedgerResult SpoolingLedger::Keep(const Change& change) {
  std::lock_guard lock(mutex_);
  (void)FlushLocked();
  // Changes reach the store in the order they were made: while older ones
  // wait, a new one waits behind them.
  if (pending_ == 0) {
    LedgerResult result = Apply(*store_, change.entry);
    // Any answer other than kUnavailable, including a refusal, is final and returned as it is.
    // Only an unreachable store leads to spooling.
    if (result.status != LedgerStatus::kUnavailable) return result;
  }
  std::string why;
  if (!spool_->Append(change.entry, &why)) return {LedgerStatus::kUnavailable, "ledger unavailable and " + why};
  ++pending_;
  // The caller sees kOk: the change is now on disk in the spool and reaches the store on a later
  // flush.
  return {LedgerStatus::kOk, "ledger unavailable: kept in the spool " + spool_->Path()};
}

LedgerResult SpoolingLedger::Reserve(const ReservationRequest& request) {
  std::lock_guard lock(mutex_);
  (void)FlushLocked();
  // The flush result is ignored, so a reservation reaches the store even while older spooled
  // changes still wait.
  return store_->Reserve(request);
}

LedgerResult SpoolingLedger::MarkWritten(const std::string& serial, const std::string& runId) {
  return Keep({{SpoolEntry::Kind::kMarkWritten, serial, runId, {}}});
}

LedgerResult SpoolingLedger::Release(const std::string& serial, const std::string& runId) {
  return Keep({{SpoolEntry::Kind::kRelease, serial, runId, {}}});
}

LedgerResult SpoolingLedger::AppendRun(const RunRecord& record) {
  return Keep({{SpoolEntry::Kind::kAppendRun, {}, {}, record}});
}

LedgerResult SpoolingLedger::QueryRuns(const RunFilter& filter, std::vector<RunRecord>* out) {
  std::lock_guard lock(mutex_);
  (void)FlushLocked();
  return store_->QueryRuns(filter, out);
}

LedgerResult SpoolingLedger::DrawFromPlan(const std::string& plan, PlanDraw* out) {
  std::lock_guard lock(mutex_);
  (void)FlushLocked();
  return store_->DrawFromPlan(plan, out);
}

LedgerResult SpoolingLedger::DefinePlan(const PlanDefinition& plan) {
  std::lock_guard lock(mutex_);
  (void)FlushLocked();
  return store_->DefinePlan(plan);
}

LedgerResult SpoolingLedger::Flush() {
  std::lock_guard lock(mutex_);
  return FlushLocked();
}

std::size_t SpoolingLedger::Pending() const {
  std::lock_guard lock(mutex_);
  return pending_;
}

std::size_t SpoolingLedger::Dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

std::string SpoolingLedger::LastDropReason() const {
  std::lock_guard lock(mutex_);
  return lastDropReason_;
}

OpenedLedger OpenSpooledLedger(const std::string& where, const std::string& spoolPath) {
  OpenedLedger opened = OpenLedger(where);
  // If the store cannot be opened, the failure is returned with no spool attached.
  if (!opened.ledger) return opened;
  auto spooling = std::make_unique<SpoolingLedger>(std::move(opened.ledger), spoolPath);
  (void)spooling->Flush();
  return {std::move(spooling), {}};
}

}  // namespace vk::ledger
