/*
 * MemoryLedger keeps reserved serials, appended run records and numbered plans in maps and a
 * vector guarded by one mutex, and answers kUnavailable from Reserve, MarkWritten, Release,
 * AppendRun and DrawFromPlan while `available` is false. A serial follows Reserve, then
 * MarkWritten or Release, and only the run id that reserved it last may mark or release it.
 * SharedLedgerHandle passes every call unchanged to a ledger it holds by reference, so several
 * front ends can share one MemoryLedger.
 */
#pragma once
// A production ledger in memory, with the stores' rules, that a test can
// take away (every call then finds it unreachable) and bring back.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ledger/ledger.h"

namespace vk::console::testing {

class MemoryLedger final : public ledger::Ledger {
 public:
  // One reserved serial: `written` turns true once MarkWritten succeeds, and `runId` names the run
  // that may mark or release it.
  struct Entry {
    bool written = false;
    bool wasWritten = false;  // a rerun's number goes back to written when released
    std::string runId;
  };

  std::string Describe() const override { return "memory"; }

  ledger::LedgerResult Reserve(const ledger::ReservationRequest& r) override {
    std::lock_guard lock(mutex_);
    if (!available) return Down();
    // Counted after the availability check, so calls made while down are not counted, but calls
    // with an empty serial are.
    ++reserveCalls;
    if (r.serial.empty()) return {ledger::LedgerStatus::kBadInput, "empty serial"};
    auto it = serials.find(r.serial);
    if (it != serials.end()) {
      // A serial already on record can be taken again only by a request whose driveSerial is that
      // same serial; serial "A" with driveSerial "B" gets kAlreadyUsed.
      if (r.driveSerial != r.serial) return {ledger::LedgerStatus::kAlreadyUsed, r.serial + " already used"};
      // Keeps whether this holding or any earlier one was written, so Release can restore it.
      it->second.wasWritten = it->second.written || it->second.wasWritten;
      it->second.written = false;
      it->second.runId = r.runId;
      return {};
    }
    serials[r.serial] = Entry{false, false, r.runId};
    return {};
  }
  ledger::LedgerResult MarkWritten(const std::string& serial, const std::string& runId) override {
    std::lock_guard lock(mutex_);
    if (!available) return Down();
    auto it = serials.find(serial);
    // A serial held under another run id counts as not held, the same as a serial never reserved.
    if (it == serials.end() || it->second.runId != runId) return {ledger::LedgerStatus::kBadInput, "not held"};
    it->second.written = true;
    return {};
  }
  ledger::LedgerResult Release(const std::string& serial, const std::string& runId) override {
    std::lock_guard lock(mutex_);
    if (!available) return Down();
    auto it = serials.find(serial);
    if (it == serials.end() || it->second.runId != runId) return {ledger::LedgerStatus::kBadInput, "not held"};
    // A written serial can no longer be released; an unwritten one either goes back to written (a
    // rerun) or is forgotten.
    if (it->second.written) return {ledger::LedgerStatus::kAlreadyUsed, "written"};
    if (it->second.wasWritten) it->second.written = true;
    else serials.erase(it);
    return {};
  }
  ledger::LedgerResult AppendRun(const ledger::RunRecord& record) override {
    std::lock_guard lock(mutex_);
    if (!available) return Down();
    runs.push_back(record);
    return {};
  }
  ledger::LedgerResult QueryRuns(const ledger::RunFilter&, std::vector<ledger::RunRecord>* out) override {
    // Ignores the filter and the availability flag, and copies every appended record.
    std::lock_guard lock(mutex_);
    *out = runs;
    return {};
  }
  ledger::LedgerResult DrawFromPlan(const std::string& plan, ledger::PlanDraw* out) override {
    std::lock_guard lock(mutex_);
    if (!available) return Down();
    auto it = plans.find(plan);
    if (it == plans.end()) return {ledger::LedgerStatus::kUnknownPlan, "no plan " + plan};
    // The range is inclusive: with next 3 and last 3, one draw gives 3 and the next is
    // kPlanUsedUp.
    if (it->second.next > it->second.last) return {ledger::LedgerStatus::kPlanUsedUp, "plan used up"};
    *out = {it->second.next++, it->second.mask};
    return {};
  }

  struct Plan {
    std::string mask;
    // Left at the defaults, a plan allows exactly one draw, of 0.
    std::uint64_t next = 0, last = 0;
  };
  // Read and changed by the test thread only while no run is going.
  std::map<std::string, Entry> serials;
  std::vector<ledger::RunRecord> runs;
  std::map<std::string, Plan> plans;
  int reserveCalls = 0;
  // Atomic so a test can flip it from another thread; each call reads it under the lock.
  std::atomic<bool> available{true};

 private:
  static ledger::LedgerResult Down() { return {ledger::LedgerStatus::kUnavailable, "ledger down"}; }
  std::mutex mutex_;
};

// A front end's view of one ledger the test keeps: every open of any
// location gets a handle on it, or fails while `opens` is false.
class SharedLedgerHandle final : public ledger::Ledger {
 public:
  // Keeps only a reference, so the wrapped ledger must outlive the handle.
  explicit SharedLedgerHandle(ledger::Ledger& inner) : inner_(inner) {}
  std::string Describe() const override { return inner_.Describe(); }
  ledger::LedgerResult Reserve(const ledger::ReservationRequest& r) override { return inner_.Reserve(r); }
  ledger::LedgerResult MarkWritten(const std::string& s, const std::string& id) override {
    return inner_.MarkWritten(s, id);
  }
  ledger::LedgerResult Release(const std::string& s, const std::string& id) override { return inner_.Release(s, id); }
  ledger::LedgerResult AppendRun(const ledger::RunRecord& r) override { return inner_.AppendRun(r); }
  ledger::LedgerResult QueryRuns(const ledger::RunFilter& f, std::vector<ledger::RunRecord>* out) override {
    return inner_.QueryRuns(f, out);
  }
  ledger::LedgerResult DrawFromPlan(const std::string& p, ledger::PlanDraw* out) override {
    return inner_.DrawFromPlan(p, out);
  }

 private:
  ledger::Ledger& inner_;
};

}  // namespace vk::console::testing
