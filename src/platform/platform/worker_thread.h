#pragma once
// A worker thread as the station uses them: created suspended, resumed once,
// asked to end through a cooperative terminate flag, waited for, destroyed.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/clock.h"

namespace vk::platform {

class WorkerThread {
 public:
  using Body = std::function<void(WorkerThread& self)>;

  explicit WorkerThread(Body body);
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  // Destroying a running thread asks it to end and waits for it; a thread
  // that was never resumed never runs.
  ~WorkerThread();

  void Resume();
  void RequestTerminate() { terminate_.store(true); }
  bool TerminateRequested() const { return terminate_.load(); }
  bool Started() const { return started_; }
  bool Finished() const;
  // Waits up to `milliseconds` of station time (kWaitForever: no limit) for
  // the body to return. Waiting for a thread that was never resumed returns at
  // once (false), so a forgotten Resume cannot hang the caller.
  bool Wait(const Clock& clock, std::uint32_t milliseconds);
  void Wait();

 private:
  Body body_;
  std::thread thread_;
  std::atomic<bool> terminate_{false};
  std::atomic<bool> started_{false};
  mutable std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;

  void RunBody();
};

}  // namespace vk::platform
