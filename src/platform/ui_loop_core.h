#pragma once
// Inside the portable user-interface loop: the queue of calls, the timers and
// the one condition variable the user-interface thread sleeps on. Timers keep
// the core alive, so a timer may outlive its loop.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/ui_loop.h"

namespace vk::platform::detail {

// Tells a worker in RunAndWait that its call is over, whether it ran or was
// dropped by Quit.
class Completion {
 public:
  void Signal();
  void Wait();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
};

struct Message {
  // Declared before the call so it signals only once the call is destroyed.
  struct Ticket {
    std::shared_ptr<Completion> completion;
    Ticket() = default;
    explicit Ticket(std::shared_ptr<Completion> c) : completion(std::move(c)) {}
    Ticket(Ticket&&) = default;
    Ticket& operator=(Ticket&& other) noexcept;
    ~Ticket();
  } ticket;
  std::function<void()> call;
};

struct TimerState {
  UiTimer* owner = nullptr;  // null once the timer is destroyed
  std::uint32_t interval = 1000;
  bool enabled = false;
  int tag = 0;
  std::shared_ptr<std::function<void(UiTimer&)>> handler;
  std::uint64_t due = 0;  // station ms on the core's unwrapped time line
  bool running = false;
};

struct UiLoopCore {
  explicit UiLoopCore(Clock& c);

  // All of these take the lock themselves.
  bool Post(Message message);  // false (message dropped) after Quit
  void Quit(int code);
  bool ServeOne();             // runs the oldest queued call; false if none
  std::size_t QueuedCount();
  void FireDueTimers();
  // Waits for a call, a due timer, a timer change or Quit, at most
  // `stationMs` of station time and `realCap` of real time.
  void Wait(std::uint32_t stationMs, std::chrono::nanoseconds realCap);

  // Station time without the 32-bit wrap; caller holds the lock.
  std::uint64_t NowLocked();
  void TimersChangedLocked();

  Clock& clock;
  const std::thread::id uiThread;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Message> queue;
  std::vector<std::shared_ptr<TimerState>> timers;
  std::uint64_t timerGeneration = 0;
  bool quit = false;
  int exitCode = 0;

 private:
  std::optional<std::uint64_t> UntilNextTimerLocked(std::uint64_t now) const;

  std::uint32_t lastTick_;
  std::uint64_t now_ = 0;
};

std::unique_ptr<UiTimer> MakeTimer(std::shared_ptr<UiLoopCore> core);

}  // namespace vk::platform::detail
