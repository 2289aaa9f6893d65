/*
 * Runs a worker body on a thread made by a ThreadStarter. done_, guarded by mutex_, marks the end,
 * whether the body returned, threw, or never got a thread. Wait and the destructor block on
 * done_cv_ until it is set.
 */
#include "platform/worker_thread.h"

#include <system_error>
#include <utility>

#include "platform/named_mutex.h"

namespace vk::platform {

namespace {

class HostThreadStarter final : public ThreadStarter {
 public:
  bool Start(std::thread& thread, std::function<void()> body) override {
    try {
      thread = std::thread(std::move(body));
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }
};

}  // namespace

ThreadStarter& HostThreads() {
  static HostThreadStarter host;
  return host;
}

WorkerThread::WorkerThread(Body body, ThreadStarter* starter)
    : body_(std::move(body)), starter_(starter ? *starter : HostThreads()) {}

WorkerThread::~WorkerThread() {
  if (!thread_.joinable()) return;
  // Terminate is only a request: join blocks until the body sees the flag and returns.
  if (!Finished()) RequestTerminate();
  thread_.join();
}

bool WorkerThread::Resume() {
  std::lock_guard lock(mutex_);
  // A repeated Resume makes no new thread. It returns false only after a failed start, when done_
  // is set and there is nothing to join.
  if (started_.load()) return !done_ || thread_.joinable();
  started_.store(true);
  if (starter_.Start(thread_, [this] { RunBody(); })) return true;
  // No thread could be made: the body never runs, and waiting for it must
  // not hang.
  done_ = true;
  done_cv_.notify_all();
  return false;
}

void WorkerThread::RunBody() {
  if (body_) {
    try {
      body_(*this);
    } catch (...) {
      // A body that throws has still ended; nothing may escape the thread.
    }
  }
  std::lock_guard lock(mutex_);
  done_ = true;
  done_cv_.notify_all();
}

bool WorkerThread::Finished() const {
  std::lock_guard lock(mutex_);
  return done_;
}

bool WorkerThread::Wait(const Clock& clock, std::uint32_t milliseconds) {
  std::unique_lock lock(mutex_);
  if (!started_.load()) return false;
  if (milliseconds == kWaitForever) {
    done_cv_.wait(lock, [this] { return done_; });
    return true;
  }
  // The station milliseconds go through the clock, so a scaled clock stretches or shrinks the real
  // wait.
  return done_cv_.wait_for(lock, clock.RealDuration(milliseconds), [this] { return done_; });
}

void WorkerThread::Wait() {
  std::unique_lock lock(mutex_);
  if (!started_.load()) return;
  done_cv_.wait(lock, [this] { return done_; });
}

}  // namespace vk::platform
