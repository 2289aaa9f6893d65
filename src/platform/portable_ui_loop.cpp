#include "platform/portable_ui_loop.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/named_mutex.h"
#include "ui_loop_core.h"

namespace vk::platform {
namespace {
// How often RunUntil looks at done() when nothing wakes it: done() may turn
// true through something that never posts to the loop (a worker ending).
// Soon after the loop served something, then less and less often while it
// stays idle, so a long wait (a run's count-down) costs next to no CPU.
constexpr std::chrono::milliseconds kDonePollFirst{1};
constexpr std::chrono::milliseconds kDonePollIdle{20};
}  // namespace

PortableUiLoop::PortableUiLoop(Clock& clock) : core_(std::make_shared<detail::UiLoopCore>(clock)) {}

PortableUiLoop::~PortableUiLoop() { core_->Quit(0); }

void PortableUiLoop::Post(std::function<void()> call) {
  detail::Message message;
  message.call = std::move(call);
  core_->Post(std::move(message));
}

void PortableUiLoop::RunAndWait(std::function<void()> call) {
  if (IsUiThread()) {
    if (!QuitRequested() && call) call();
    return;
  }
  auto completion = std::make_shared<detail::Completion>();
  detail::Message message;
  message.ticket = detail::Message::Ticket(completion);
  message.call = std::move(call);
  // A dropped message signals its completion as it dies, so this never hangs
  // on a loop that has quit.
  core_->Post(std::move(message));
  completion->Wait();
}

void PortableUiLoop::ProcessPendingMessages() {
  if (!IsUiThread()) return;
  // Only what is queued now: a call that posts again must not keep us here.
  for (std::size_t n = core_->QueuedCount(); n > 0; --n) {
    if (!core_->ServeOne()) break;
  }
  core_->FireDueTimers();
}

bool PortableUiLoop::IsUiThread() const { return std::this_thread::get_id() == core_->uiThread; }

std::unique_ptr<UiTimer> PortableUiLoop::CreateTimer() { return detail::MakeTimer(core_); }

int PortableUiLoop::Run() {
  if (!IsUiThread()) return -1;
  for (;;) {
    ProcessPendingMessages();
    {
      std::lock_guard lock(core_->mutex);
      if (core_->quit) return core_->exitCode;
    }
    core_->Wait(kWaitForever, std::chrono::nanoseconds::max());
  }
}

void PortableUiLoop::Quit(int code) { core_->Quit(code); }

bool PortableUiLoop::QuitRequested() const {
  std::lock_guard lock(core_->mutex);
  return core_->quit;
}

bool PortableUiLoop::RunUntil(std::function<bool()> done, std::uint32_t maxMilliseconds) {
  if (!done) return false;
  if (!IsUiThread()) return done();
  const std::uint32_t start = core_->clock.TickCount();
  std::chrono::milliseconds poll = kDonePollFirst;
  for (;;) {
    if (done()) return true;
    bool served = false;
    for (std::size_t n = core_->QueuedCount(); n > 0; --n) {
      if (!core_->ServeOne()) break;
      served = true;
      if (done()) return true;
    }
    core_->FireDueTimers();
    if (done()) return true;
    std::uint32_t left = kWaitForever;
    if (maxMilliseconds != kWaitForever) {
      const std::uint32_t elapsed = TicksSince(start, core_->clock.TickCount());
      if (elapsed >= maxMilliseconds) return false;
      left = maxMilliseconds - elapsed;
    }
    core_->Wait(left, poll);
    poll = served ? kDonePollFirst : std::min(poll * 2, kDonePollIdle);
  }
}

void PortableUiLoop::WaitForMessage(std::uint32_t maxMilliseconds) {
  if (!IsUiThread()) return;
  core_->Wait(maxMilliseconds, std::chrono::nanoseconds::max());
}

}  // namespace vk::platform
