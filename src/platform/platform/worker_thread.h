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

// How the station's threads come to exist. The host's starter makes a real
// thread; a back end or a test may refuse, as a system out of resources does.
class ThreadStarter {
 public:
  virtual ~ThreadStarter() = default;
  // Runs `body` on a new thread held by `thread`; false when none could be
  // made (the body then never runs).
  virtual bool Start(std::thread& thread, std::function<void()> body) = 0;
};

// The host's threads.
ThreadStarter& HostThreads();

class WorkerThread {
 public:
  using Body = std::function<void(WorkerThread& self)>;

  // Without a starter the host's threads are used.
  explicit WorkerThread(Body body, ThreadStarter* starter = nullptr);
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  // Destroying a running thread asks it to end and waits for it; a thread
  // that was never resumed never runs.
  ~WorkerThread();

  // False when the thread could not be made: the body never runs and the
  // thread reads as finished.
  bool Resume();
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
  ThreadStarter& starter_;
  std::thread thread_;
  std::atomic<bool> terminate_{false};
  std::atomic<bool> started_{false};
  mutable std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;

  void RunBody();
};

}  // namespace vk::platform
