#pragma once
// InitialDiskThread: one drive's MP job on its own worker thread. Check the
// run mode, write the LS info record, optionally unlock and clear SMART and
// unformat, read the identity back, and report every step into the row.
// Created suspended by the run control, resumed once, waited for and
// destroyed by it; the job clears its running-mask bit as its last act.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "controller/signing_library.h"
#include "job/job_ledger.h"
#include "job/job_settings.h"
#include "job/job_view.h"
#include "job/ls_info_record.h"
#include "job/running_mask.h"
#include "platform/clock.h"
#include "platform/ui_loop.h"
#include "platform/worker_thread.h"

namespace vk::job {

// Progress figures and pauses of the steps.
inline constexpr int kPercentCheckRunMode = 5, kPercentLsInfo = 30, kPercentClearSmart = 50, kPercentUnformat = 97,
                     kPercentDone = 100;
inline constexpr std::uint32_t kStepPauseMs = 200, kFinalPauseMs = 1000;
inline constexpr std::uint32_t kUnformatNamespace = 1;

// What every job of a run shares.
struct JobContext {
  platform::UiLoop& ui;
  platform::Clock& clock;
  RunningMask& mask;
  JobView& view;
  controller::SigningLibrary* signing = nullptr;  // none: an unlock fails at signing
  platform::ThreadStarter* threads = nullptr;      // none: the host's threads
  JobLedger* ledger = nullptr;                     // none: nothing is recorded
};

class InitialDiskThread {
 public:
  explicit InitialDiskThread(JobContext context);  // suspended
  InitialDiskThread(const InitialDiskThread&) = delete;
  InitialDiskThread& operator=(const InitialDiskThread&) = delete;
  // Asks a running job to end and waits for it.
  ~InitialDiskThread();

  void SetJob(JobSettings* job) { job_ = job; }
  void SetLsInfoRecord(const LsInfoRecord& record) { record_ = record; }
  // False when no thread could be made: the job never runs.
  bool Resume() { return thread_.Resume(); }
  // From the user-interface thread: the job skips its remaining steps.
  void RequestAbort() { abort_.store(true); }
  // The run control's "terminate": as abort, and the thread is then waited for.
  void Terminate();
  bool Started() const { return thread_.Started(); }
  bool Finished() const { return thread_.Finished(); }

  // Stores the report, runs the row update on the user-interface thread and
  // waits for it, then pauses `pauseMs` of station time.
  void ReportProgress(int percent, const std::string& message, std::uint32_t pauseMs, ProgressColour colour);

  // The last report's message and the failing step's (empty after a success).
  std::string Message() const;
  std::string ErrorText() const;

 private:
  void Run();
  // False when a step failed; the row then shows which.
  [[nodiscard]] bool Body(controller::DiskDevice& disk);
  bool Fail(const std::string& message);
  // Fail for a job cut short: "Timeout abort" in red, with no pause.
  bool FailAborted();
  bool FailWith(const std::string& message, std::uint32_t pauseMs);
  bool Aborted() const;
  // The step the job reports next closes the one before it.
  void NoteStep(const std::string& message, ProgressColour colour, int percent);

  // Owned by the job's thread while it runs.
  JobOutcome outcome_;
  std::uint32_t stepStart_ = 0;
  bool stepOpen_ = false;

  JobContext context_;
  JobSettings* job_ = nullptr;
  LsInfoRecord record_{};
  std::atomic<bool> abort_{false};
  mutable std::mutex reportMutex_;
  std::string message_;
  std::string errorText_;
  platform::WorkerThread thread_;  // last: it may run while the fields above exist
};

}  // namespace vk::job
