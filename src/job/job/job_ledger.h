#pragma once
// How a job reaches the production ledger without knowing its store: the run
// control implements this. Both calls come from the job's own thread; the
// implementation must not wait for the user-interface thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "job/job_view.h"

namespace vk::job {

// One step as the job reported it: its row text, and how long it took in
// station milliseconds, up to the next step or the job's end.
struct JobStep {
  std::string step;
  bool ok = false;
  std::string message;  // the row text when the step failed
  std::uint32_t durationMs = 0;
};

struct JobReadBack {
  std::string model, serial, firmware;
};

struct JobOutcome {
  std::vector<JobStep> steps;
  // The identity record went to the drive (or may have): its serial number
  // counts as written whatever the outcome.
  bool identitySent = false;
  bool success = false;
  std::string statusText;
  ProgressColour colour = ProgressColour::Blue;
  std::optional<JobReadBack> readBack;
};

class JobLedger {
 public:
  virtual ~JobLedger() = default;
  // Just before the identity record is sent. True once the ledger holds the
  // row's serial number as written, durably; false: the record must not be
  // sent.
  virtual bool BeforeIdentityWrite(int row) = 0;
  // Once, when the job has ended, before its running bit clears.
  virtual void JobEnded(int row, const JobOutcome& outcome) = 0;
};

}  // namespace vk::job
