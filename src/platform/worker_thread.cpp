#include "platform/worker_thread.h"

#include <system_error>
#include <utility>

#include "platform/named_mutex.h"

namespace vk::platform {

WorkerThread::WorkerThread(Body body) : body_(std::move(body)) {}

WorkerThread::~WorkerThread() {
  if (!thread_.joinable()) return;
  if (!Finished()) RequestTerminate();
  thread_.join();
}

void WorkerThread::Resume() {
  std::lock_guard lock(mutex_);
  if (started_.load()) return;
  started_.store(true);
  try {
    thread_ = std::thread([this] { RunBody(); });
  } catch (const std::system_error&) {
    // The host could not start a thread: the body never runs, and waiting for
    // it must not hang.
    done_ = true;
    done_cv_.notify_all();
  }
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
  return done_cv_.wait_for(lock, clock.RealDuration(milliseconds), [this] { return done_; });
}

void WorkerThread::Wait() {
  std::unique_lock lock(mutex_);
  if (!started_.load()) return;
  done_cv_.wait(lock, [this] { return done_; });
}

}  // namespace vk::platform
