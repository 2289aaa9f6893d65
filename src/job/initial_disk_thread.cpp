#include "job/initial_disk_thread.h"

#include <array>
#include <cstddef>
#include <span>

#include "controller/security_unlock.h"
#include "device/device_handle.h"
#include "job/job_messages.h"
#include "platform/discard.h"
#include "platform/nvme_command_set.h"

namespace vk::job {

namespace {

namespace nvme = platform::nvme;
namespace id = nvme::identify;

// An Identify text: stops at a zero byte, trailing spaces dropped.
std::string IdentityText(std::span<const std::uint8_t> data, std::size_t at, std::size_t width) {
  std::string text;
  for (std::size_t i = at; i < at + width && i < data.size() && data[i] != 0; ++i) {
    text.push_back(static_cast<char>(data[i]));
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

InitialDiskThread::InitialDiskThread(JobContext context)
    : context_(context), thread_([this](platform::WorkerThread&) { Run(); }, context.threads) {}

InitialDiskThread::~InitialDiskThread() {
  Terminate();
  // A job waiting for a row update would never end if the user-interface
  // thread blocked here, so that thread serves the loop while it waits.
  if (thread_.Started() && context_.ui.IsUiThread()) {
    context_.ui.RunUntil([this] { return thread_.Finished(); }, platform::kWaitForever);
  }
  // thread_ (the last member) is destroyed first and joins the thread.
}

void InitialDiskThread::Terminate() {
  abort_.store(true);
  thread_.RequestTerminate();
}

bool InitialDiskThread::Aborted() const { return abort_.load() || thread_.TerminateRequested(); }

void InitialDiskThread::ReportProgress(int percent, const std::string& message, std::uint32_t pauseMs,
                                       ProgressColour colour) {
  {
    std::lock_guard lock(reportMutex_);
    message_ = message;
  }
  NoteStep(message, colour, percent);
  const int row = job_ ? job_->rowIndex : 0;
  // Only the row update: serving other pending calls here would run their
  // handlers nested under this worker's call.
  context_.ui.RunAndWait([&] { context_.view.ShowProgress(row, percent, message, colour); });
  if (pauseMs > 0) context_.clock.Sleep(pauseMs);
}

std::string InitialDiskThread::Message() const {
  std::lock_guard lock(reportMutex_);
  return message_;
}

std::string InitialDiskThread::ErrorText() const {
  std::lock_guard lock(reportMutex_);
  return errorText_;
}

void InitialDiskThread::NoteStep(const std::string& message, ProgressColour colour, int percent) {
  const std::uint32_t now = context_.clock.TickCount();
  const bool open = !outcome_.steps.empty() && stepOpen_;
  if (open) {
    JobStep& last = outcome_.steps.back();
    last.durationMs = platform::TicksSince(stepStart_, now);
    last.ok = colour == ProgressColour::Blue;
    stepOpen_ = false;
  }
  outcome_.statusText = message;
  outcome_.colour = colour;
  if (colour == ProgressColour::Red) {
    // The failure belongs to the step it ended; a job that failed before
    // any step shows it as a step of its own.
    if (!open) outcome_.steps.push_back(JobStep{message, false, message, 0});
    else outcome_.steps.back().message = message;
    return;
  }
  if (percent >= kPercentDone) return;
  outcome_.steps.push_back(JobStep{message, false, {}, 0});
  stepStart_ = now;
  stepOpen_ = true;
}

void InitialDiskThread::Run() {
  JobSettings* job = job_;
  if (job == nullptr) return;
  {
    std::lock_guard lock(reportMutex_);
    errorText_.clear();
  }
  outcome_ = JobOutcome{};
  stepOpen_ = false;
  controller::DiskDevice* disk = job->Disk();
  if (disk == nullptr) {
    if (context_.ledger) context_.ledger->JobEnded(job->rowIndex, outcome_);
    // A bit left set would hold the run open until its time-out.
    context_.mask.Clear(job->rowIndex);
    return;
  }
  const device::DeviceHandle* handle = disk->Handle();
  const std::uint32_t timeout = handle ? handle->GetTimeout() : device::kDefaultTimeoutSeconds;
  outcome_.success = Body(*disk);
  disk->SetTimeout(timeout);
  // Before the bit clears: the run control reads the ledger's rows once
  // every job has ended.
  if (context_.ledger) context_.ledger->JobEnded(job->rowIndex, outcome_);
  // Last: once the bit is clear the run control may end the run and rescan,
  // so the drive must no longer be touched.
  context_.mask.Clear(job->rowIndex);
}

bool InitialDiskThread::Fail(const std::string& message) { return FailWith(message, kFinalPauseMs); }

// A job cut short ends at once, so the run can end quickly.
bool InitialDiskThread::FailAborted() { return FailWith(messages::kTimeoutAbort, 0); }

bool InitialDiskThread::FailWith(const std::string& message, std::uint32_t pauseMs) {
  {
    std::lock_guard lock(reportMutex_);
    errorText_ = message;
  }
  ReportProgress(kPercentDone, message, pauseMs, ProgressColour::Red);
  return false;
}

bool InitialDiskThread::Body(controller::DiskDevice& disk) {
  using namespace messages;
  const JobSettings& job = *job_;

  if (Aborted()) return FailAborted();
  ReportProgress(kPercentCheckRunMode, kCheckRunMode, kStepPauseMs, ProgressColour::Blue);
  if (Aborted()) return FailAborted();
  std::array<std::uint8_t, controller::kFlashIdPageSize> page{};
  const controller::CommandResult flashId = disk.ReadFlashId(page, controller::kFlashIdPageSize, 0);
  if (Aborted()) return FailAborted();
  if (!flashId.Ok()) return Fail(kReadFlashIdFail);
  if (page[controller::kFlashIdRunMode] != controller::kRunModeIsp) return Fail(kNotIspMode);

  ReportProgress(kPercentLsInfo, kLsInfoChange, kStepPauseMs, ProgressColour::Blue);
  if (Aborted()) return FailAborted();
  // The number counts as written from here on, whatever the drive answers:
  // the ledger must hold it so before the record can reach the drive.
  if (context_.ledger && !context_.ledger->BeforeIdentityWrite(job.rowIndex)) return Fail(kLedgerWriteFail);
  outcome_.identitySent = true;
  const controller::CommandResult lsChange = disk.ChangeLsInfo(record_, static_cast<std::uint32_t>(record_.size()));
  if (Aborted()) return FailAborted();
  if (!lsChange.Ok()) return Fail(kLsChangeFail);

  if (job.clearSmart) {
    ReportProgress(kPercentClearSmart, kClearSmart, kStepPauseMs, ProgressColour::Blue);
    if (Aborted()) return FailAborted();
    // Without a signing library nothing can be signed: the unlock fails there.
    const controller::CommandResult unlock =
        context_.signing != nullptr ? controller::SecurityUnlock(disk, *context_.signing)
                                    : controller::CommandResult::Failed(controller::CommandOutcome::kRefused)
                                          .WithMessage(controller::kSendSignDataFail);
    if (Aborted()) return FailAborted();
    if (!unlock.Ok()) return Fail(unlock.Message());
    const controller::CommandResult clear = disk.ClearSmart();
    if (Aborted()) return FailAborted();
    if (!clear.Ok()) return Fail(kClearSmartFail);
  }

  if (job.unformat) {
    ReportProgress(kPercentUnformat, kUnformat, kStepPauseMs, ProgressColour::Blue);
    if (Aborted()) return FailAborted();
    const controller::CommandResult unformat = disk.Unformat(kUnformatNamespace);
    if (Aborted()) return FailAborted();
    if (!unformat.Ok()) return Fail(kUnformatFail);
  }

  std::array<std::uint8_t, nvme::kIdentifySize> identify{};
  // The read-back only fills the row: a drive that does not answer it has
  // still taken its identity.
  const bool identified = disk.Identify(identify, nvme::Cns::kController).Ok();
  if (Aborted()) return FailAborted();
  if (identified) {
    std::string model = IdentityText(identify, id::kModel, id::kModelSize);
    std::string serial = IdentityText(identify, id::kSerial, id::kSerialSize);
    std::string firmware = IdentityText(identify, id::kFirmware, id::kFirmwareSize);
    outcome_.readBack = JobReadBack{model, serial, firmware};
    JobSettings* settings = job_;
    const int row = job.rowIndex;
    // The texts change on the user-interface thread, where the run control
    // and the window read them while jobs run.
    context_.ui.RunAndWait([&] {
      settings->modelName = model;
      settings->serialNumber = serial;
      settings->fwRevision = firmware;
      context_.view.ShowIdentity(row, model, serial, firmware);
    });
  }
  if (Aborted()) return FailAborted();

  ReportProgress(kPercentDone, kSuccess, kFinalPauseMs, ProgressColour::Blue);
  return true;
}

}  // namespace vk::job
