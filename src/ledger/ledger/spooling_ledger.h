#pragma once
// A ledger that keeps a run going through a store outage: marks, releases
// and run records the store cannot take are kept in a local spool file
// (appended and synced to disk before the call returns) and written to the
// store, in order, once it answers again: before each later call, and when
// the ledger is opened. Reservations and plan draws are never spooled: no
// serial number is handed out while the store is unreachable.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "ledger/ledger.h"

namespace vk::ledger {

class SpoolFile;

class SpoolingLedger final : public Ledger {
 public:
  SpoolingLedger(std::unique_ptr<Ledger> store, std::string spoolPath);
  ~SpoolingLedger() override;

  std::string Describe() const override;
  LedgerResult Reserve(const ReservationRequest& request) override;
  // kOk with a message saying so when the change went to the spool;
  // kUnavailable only when the spool could not keep it either.
  LedgerResult MarkWritten(const std::string& serial, const std::string& runId) override;
  LedgerResult Release(const std::string& serial, const std::string& runId) override;
  LedgerResult AppendRun(const RunRecord& record) override;
  LedgerResult QueryRuns(const RunFilter& filter, std::vector<RunRecord>* out) override;
  LedgerResult DrawFromPlan(const std::string& plan, PlanDraw* out) override;
  LedgerResult DefinePlan(const PlanDefinition& plan) override;

  // Writes what the spool holds to the store; kOk once it is empty.
  LedgerResult Flush();
  // Changes waiting in the spool.
  std::size_t Pending() const;
  // Spooled changes the store refused or that were damaged in the file:
  // dropped, counted, the last reason kept for the debug output.
  std::size_t Dropped() const;
  std::string LastDropReason() const;

 private:
  struct Change;
  LedgerResult FlushLocked();
  LedgerResult Keep(const Change& change);

  std::unique_ptr<Ledger> store_;
  std::unique_ptr<SpoolFile> spool_;
  mutable std::mutex mutex_;
  std::size_t pending_ = 0;
  std::size_t dropped_ = 0;
  std::string lastDropReason_;
};

// Opens the store `where` names (as OpenLedger) behind a spool at
// `spoolPath`, and writes what an earlier run left in the spool. Fails, as
// OpenLedger does, when the store cannot be opened.
[[nodiscard]] OpenedLedger OpenSpooledLedger(const std::string& where, const std::string& spoolPath);

}  // namespace vk::ledger
