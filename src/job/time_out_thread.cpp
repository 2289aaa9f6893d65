#include "job/time_out_thread.h"

#include <cstdio>
#include <utility>

#include "platform/named_mutex.h"

namespace vk::job {

TimeOutThread::TimeOutThread(platform::UiLoop& ui, platform::Clock& clock, Label label,
                             platform::ThreadStarter* threads)
    : ui_(ui),
      clock_(clock),
      label_(std::move(label)),
      thread_([this](platform::WorkerThread&) { Run(); }, threads) {}

TimeOutThread::~TimeOutThread() {
  Terminate();
  // The count may be waiting for a label update: the user-interface thread
  // serves the loop until it has ended rather than block on it.
  if (thread_.Started() && ui_.IsUiThread()) {
    ui_.RunUntil([this] { return thread_.Finished(); }, platform::kWaitForever);
  }
}

void TimeOutThread::Configure(std::string caption, std::int32_t seconds) {
  std::lock_guard lock(mutex_);
  caption_ = std::move(caption);
  seconds_ = seconds;
}

void TimeOutThread::ShowText(const std::string& text) {
  {
    std::lock_guard lock(mutex_);
    displayText_ = text;
  }
  if (label_) {
    ui_.RunAndWait([&] {
      const bool outer = inLabel_;
      inLabel_ = true;
      label_(text);
      inLabel_ = outer;
    });
  }
}

std::string TimeOutThread::DisplayText() const {
  std::lock_guard lock(mutex_);
  return displayText_;
}

bool TimeOutThread::StopOrTerminateLocked() const { return stopRequested_ || thread_.TerminateRequested(); }

bool TimeOutThread::ShowCount(const std::string& text) {
  {
    std::lock_guard lock(mutex_);
    if (StopOrTerminateLocked()) return false;
    showingCount_ = true;
  }
  ShowText(text);
  std::lock_guard lock(mutex_);
  showingCount_ = false;
  return true;
}

void TimeOutThread::StepPause() {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, clock_.RealDuration(kCountStepMs), [this] { return StopOrTerminateLocked(); });
}

void TimeOutThread::Run() {
  std::string caption;
  std::int32_t seconds = 0;
  {
    std::lock_guard lock(mutex_);
    caption = caption_;
    seconds = seconds_;
    stop_.store(stopRequested_);
    timedOut_.store(false);
    begun_.store(true);
  }
  for (std::int32_t n = seconds; n >= 0; --n) {
    char text[128];
    std::snprintf(text, sizeof text, "%sTimeOut:%dS", caption.c_str(), static_cast<int>(n));
    if (!ShowCount(text)) break;
    StepPause();
  }
  std::lock_guard lock(mutex_);
  // A count that was stopped or terminated has not run out.
  if (!StopOrTerminateLocked()) timedOut_.store(true);
  stop_.store(true);
}

void TimeOutThread::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
    stop_.store(true);
  }
  wake_.notify_all();
  // Serve rather than sleep: a count text queued just before the stop must
  // land before the empty text, not after it.
  ui_.RunUntil([] { return false; }, kStopSettleMs);
  // Then any count text still on its way lands first. Not from inside a label
  // call: that count waits for this very call to return.
  if (ui_.IsUiThread() && !inLabel_) {
    ui_.RunUntil(
        [this] {
          std::lock_guard lock(mutex_);
          return !showingCount_;
        },
        platform::kWaitForever);
  }
  ShowText("");
}

void TimeOutThread::Terminate() {
  thread_.RequestTerminate();
  // Taking the lock orders the flag with a count that is about to wait.
  { std::lock_guard lock(mutex_); }
  wake_.notify_all();
}

}  // namespace vk::job
