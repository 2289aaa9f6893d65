#pragma once
// The user-interface loop on any host: a queue of calls and a set of timers,
// served by the thread that made the loop. Front ends and tests drive it with
// Run or RunUntil; workers hand it calls with Post and RunAndWait.
//
// Quit is final: queued calls are dropped, workers waiting in RunAndWait are
// released without their call running, later calls are dropped and timers stop
// firing. Destroying the loop quits it.
//
// A new timer is disabled, with an interval of 1000 ms, tag 0 and no handler;
// an interval of 0 never fires. Make, change and destroy timers on the
// user-interface thread (changing them from a worker is safe too).
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/clock.h"
#include "platform/named_mutex.h"  // kWaitForever
#include "platform/ui_loop.h"

namespace vk::platform {

namespace detail {
struct UiLoopCore;
}

class PortableUiLoop final : public UiLoop {
 public:
  // The calling thread becomes the user-interface thread.
  explicit PortableUiLoop(Clock& clock);
  ~PortableUiLoop() override;
  PortableUiLoop(const PortableUiLoop&) = delete;
  PortableUiLoop& operator=(const PortableUiLoop&) = delete;

  void Post(std::function<void()> call) override;
  void RunAndWait(std::function<void()> call) override;
  void ProcessPendingMessages() override;
  bool IsUiThread() const override;
  std::unique_ptr<UiTimer> CreateTimer() override;

  // Serving belongs to the user-interface thread; from another thread these
  // return at once (Run: -1, RunUntil: done()).
  // Serves calls and timers until Quit; returns the code given to Quit.
  int Run();
  // Callable from any thread.
  void Quit(int code);
  bool QuitRequested() const;
  // Serves calls and timers until done() holds (checked after every call and
  // at least every few real milliseconds). False when `maxMilliseconds` of
  // station time (kWaitForever: no limit) pass first. After Quit it serves
  // nothing but still waits for done().
  bool RunUntil(std::function<bool()> done, std::uint32_t maxMilliseconds) override;
  // Blocks until a call is queued, a timer is due, the loop quits or
  // `maxMilliseconds` of station time pass; serves nothing.
  void WaitForMessage(std::uint32_t maxMilliseconds);

 private:
  std::shared_ptr<detail::UiLoopCore> core_;
};

}  // namespace vk::platform
