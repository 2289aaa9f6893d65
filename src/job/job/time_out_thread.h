#pragma once
// TimeOutThread: counts seconds down on a label and tells its owner when the
// count has run out. The run control starts one per run ("Initial ", InitTime
// seconds); the end of the count is the run's time-out.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "platform/ui_loop.h"
#include "platform/worker_thread.h"

namespace vk::job {

inline constexpr std::uint32_t kCountStepMs = 970;
inline constexpr std::uint32_t kStopSettleMs = 950;

class TimeOutThread {
 public:
  // Sets the label's caption; runs on the user-interface thread. Empty: no label.
  using Label = std::function<void(const std::string& text)>;

  // Created suspended: timed out reads true until the count has begun.
  // Without a starter the host's threads are used.
  TimeOutThread(platform::UiLoop& ui, platform::Clock& clock, Label label,
                platform::ThreadStarter* threads = nullptr);
  TimeOutThread(const TimeOutThread&) = delete;
  TimeOutThread& operator=(const TimeOutThread&) = delete;
  ~TimeOutThread();

  // Before Resume.
  void Configure(std::string caption, std::int32_t seconds);
  // False when no thread could be made: the count never begins.
  bool Resume() { return thread_.Resume(); }
  // Keeps the text and sets the label on the user-interface thread, waiting
  // for that.
  void ShowText(const std::string& text);
  bool IsTimedOut() const { return timedOut_.load(); }
  // Whether the count has begun (before that, IsTimedOut reads true).
  bool Begun() const { return begun_.load(); }
  // On the user-interface thread: ends the count early; the label ends empty.
  void Stop();
  void Terminate();
  bool Started() const { return thread_.Started(); }
  bool Finished() const { return thread_.Finished(); }
  std::string DisplayText() const;

 private:
  void Run();
  // Waits one step of station time; returns early when stopped or terminated.
  void StepPause();
  bool StopOrTerminateLocked() const;
  // The count's own ShowText: false (nothing shown) once a stop is asked.
  bool ShowCount(const std::string& text);

  platform::UiLoop& ui_;
  platform::Clock& clock_;
  Label label_;
  std::string caption_;
  std::int32_t seconds_ = 0;
  std::atomic<bool> timedOut_{true};
  std::atomic<bool> begun_{false};
  std::atomic<bool> stop_{true};
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::string displayText_;
  // Written only by Stop and read by the count, so a Stop that comes before
  // the count begins still holds; stop_ says whether it is counting.
  bool stopRequested_ = false;
  bool showingCount_ = false;  // the count is inside ShowText
  bool inLabel_ = false;       // user-interface thread only: a label call is running
  platform::WorkerThread thread_;  // last
};

}  // namespace vk::job
