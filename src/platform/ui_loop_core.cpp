/*
 * Workers post messages under the one mutex. The user-interface thread serves them one at a time,
 * fires due timers, and sleeps in Wait until a post, a timer change or Quit wakes it. Calls and
 * timer handlers run with the mutex released, so they may post, change timers or quit. Station
 * time is kept without its wrap in now_ by adding 32-bit tick differences.
 */
#include "ui_loop_core.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/named_mutex.h"

namespace vk::platform::detail {

void Completion::Signal() {
  std::lock_guard lock(mutex_);
  done_ = true;
  cv_.notify_all();
}

void Completion::Wait() {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [this] { return done_; });
}

// Replacing a ticket signals the completion it held first, so a worker cannot be left waiting on a
// message that was overwritten.
Message::Ticket& Message::Ticket::operator=(Ticket&& other) noexcept {
  if (this != &other) {
    if (completion) completion->Signal();
    completion = std::move(other.completion);
  }
  return *this;
}

Message::Ticket::~Ticket() {
  if (completion) completion->Signal();
}

UiLoopCore::UiLoopCore(Clock& c)
    : clock(c), uiThread(std::this_thread::get_id()), lastTick_(c.TickCount()) {}

std::uint64_t UiLoopCore::NowLocked() {
  const std::uint32_t tick = clock.TickCount();
  // Unsigned subtraction survives one wrap. A last tick of 0xFFFFFFF0 and a new tick of 0x10 give
  // 0x20, so now_ grows by 32.
  now_ += static_cast<std::uint32_t>(tick - lastTick_);
  lastTick_ = tick;
  return now_;
}

void UiLoopCore::TimersChangedLocked() {
  ++timerGeneration;
  wake.notify_all();
}

bool UiLoopCore::Post(Message message) {
  {
    std::lock_guard lock(mutex);
    if (!quit) {
      queue.push_back(std::move(message));
      wake.notify_all();
      return true;
    }
  }
  return false;  // `message` dies here, outside the lock
}

void UiLoopCore::Quit(int code) {
  std::deque<Message> dropped;
  {
    std::lock_guard lock(mutex);
    if (quit) return;
    quit = true;
    exitCode = code;
    dropped.swap(queue);
    wake.notify_all();
  }
  // Destroying the dropped calls releases the workers waiting on them.
}

bool UiLoopCore::ServeOne() {
  Message message;
  {
    std::lock_guard lock(mutex);
    if (quit || queue.empty()) return false;
    message = std::move(queue.front());
    queue.pop_front();
  }
  // The call runs outside the lock, so it may post or quit. The message, and its ticket with it,
  // is destroyed after the call, and that releases a worker in RunAndWait.
  if (message.call) message.call();
  return true;
}

std::size_t UiLoopCore::QueuedCount() {
  std::lock_guard lock(mutex);
  return queue.size();
}

namespace {
bool Eligible(const TimerState& t) { return t.owner && t.enabled && t.interval > 0 && !t.running; }
}  // namespace

void UiLoopCore::FireDueTimers() {
  std::vector<std::shared_ptr<TimerState>> due;
  {
    std::lock_guard lock(mutex);
    if (quit) return;
    const std::uint64_t now = NowLocked();
    for (const auto& t : timers) {
      if (Eligible(*t) && t->due <= now) due.push_back(t);
    }
  }
  for (const auto& t : due) {
    UiTimer* owner = nullptr;
    std::shared_ptr<std::function<void(UiTimer&)>> handler;
    {
      std::lock_guard lock(mutex);
      // An earlier handler may have destroyed, disabled or restarted it.
      const std::uint64_t now = NowLocked();
      if (quit || !Eligible(*t) || t->due > now) continue;
      // While running is set, the timer fails Eligible, so a FireDueTimers nested inside its
      // handler skips it. Done clears the flag on scope exit, even if the handler throws.
      t->running = true;
      // The next firing counts from now, not from the old due time. A loop that fell behind
      // therefore fires once, not once for each missed interval.
      t->due = now + t->interval;
      owner = t->owner;
      handler = t->handler;
    }
    struct Done {
      UiLoopCore& core;
      TimerState& timer;
      ~Done() {
        std::lock_guard lock(core.mutex);
        timer.running = false;
      }
    } done{*this, *t};
    if (handler && *handler) (*handler)(*owner);
  }
}

std::optional<std::uint64_t> UiLoopCore::UntilNextTimerLocked(std::uint64_t now) const {
  if (quit) return std::nullopt;
  std::optional<std::uint64_t> next;
  for (const auto& t : timers) {
    if (!Eligible(*t)) continue;
    const std::uint64_t wait = t->due > now ? t->due - now : 0;
    if (!next || wait < *next) next = wait;
  }
  return next;
}

void UiLoopCore::Wait(std::uint32_t stationMs, std::chrono::nanoseconds realCap) {
  std::unique_lock lock(mutex);
  if (!queue.empty()) return;
  std::uint64_t station = stationMs == kWaitForever ? std::numeric_limits<std::uint64_t>::max() : stationMs;
  if (const auto next = UntilNextTimerLocked(NowLocked())) station = std::min(station, *next);
  // A timer that is already due means there is nothing to sleep for.
  if (station == 0) return;

  std::chrono::nanoseconds real = std::chrono::nanoseconds::max();
  // Station spans of kWaitForever or more are not converted; only realCap bounds such a wait.
  if (station < kWaitForever) real = clock.RealDuration(static_cast<std::uint32_t>(station));
  real = std::min(real, realCap);

  const bool wasQuit = quit;
  const std::uint64_t generation = timerGeneration;
  // The predicate compares against snapshots taken on entry, so spurious wakeups sleep again. Any
  // timer change returns, which lets the caller recompute its deadline.
  const auto woken = [&] { return !queue.empty() || timerGeneration != generation || quit != wasQuit; };
  if (real == std::chrono::nanoseconds::max()) {
    wake.wait(lock, woken);
  } else {
    wake.wait_for(lock, real, woken);
  }
}

}  // namespace vk::platform::detail
