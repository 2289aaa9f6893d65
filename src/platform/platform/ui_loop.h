#pragma once
// The user-interface thread. Everything that touches windows runs here;
// workers hand it calls and wait for them. A thread that waits for workers on
// the user-interface thread must keep serving these calls (RunUntil,
// ProcessPendingMessages), or a worker waiting on it never ends.
#include <cstdint>
#include <functional>
#include <memory>

namespace vk::platform {

class UiTimer {
 public:
  virtual ~UiTimer() = default;
  virtual void SetInterval(std::uint32_t milliseconds) = 0;
  virtual std::uint32_t Interval() const = 0;
  virtual void SetEnabled(bool enabled) = 0;  // enabling restarts the period
  virtual bool Enabled() const = 0;
  virtual void SetTag(int tag) = 0;
  virtual int Tag() const = 0;
  virtual void SetHandler(std::function<void(UiTimer&)> handler) = 0;
};

class UiLoop {
 public:
  virtual ~UiLoop() = default;
  // Queues a call for the user-interface thread; callable from any thread.
  virtual void Post(std::function<void()> call) = 0;
  // Runs the call on the user-interface thread and returns when it is done;
  // on the user-interface thread itself it runs at once.
  virtual void RunAndWait(std::function<void()> call) = 0;
  // From inside a handler: serve what is queued and the timers that are due.
  virtual void ProcessPendingMessages() = 0;
  virtual bool IsUiThread() const = 0;
  // On the user-interface thread: serves calls and timers until done() holds;
  // false when `maxMilliseconds` of station time (0xFFFFFFFF: no limit) pass
  // first. How the thread waits for workers without starving them.
  virtual bool RunUntil(std::function<bool()> done, std::uint32_t maxMilliseconds) = 0;
  // Timers fire on the user-interface thread while it serves messages.
  virtual std::unique_ptr<UiTimer> CreateTimer() = 0;
};

}  // namespace vk::platform
