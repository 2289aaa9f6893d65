/*
 * Wraps a QTimer as a platform::UiTimer whose settings may be changed from any thread. The
 * interval, enabled flag, tag and handler sit in a TimerShared under its mutex. Each setter that
 * affects timing calls Apply, which runs ApplyHere on the QTimer's own thread, either directly or
 * as a queued call. The timeout slot captures only the shared block, not the QtUiTimer, so it
 * reads the handler and owner under the lock and does nothing once the destructor has cleared the
 * owner.
 */
#include "qt_ui_timer.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>

namespace vk::gui {
namespace {

// Settings live under a lock so a worker may change them; the QTimer itself
// is touched only on its own (the GUI) thread.
struct TimerShared {
  std::mutex mutex;
  std::uint32_t interval = 1000;
  bool enabled = false;
  int tag = 0;
  // Held through a shared_ptr so a timeout keeps the function it is calling alive even if
  // SetHandler replaces it meanwhile.
  std::shared_ptr<std::function<void(platform::UiTimer&)>> handler;
  // Cleared by the destructor, so a timeout that arrives afterwards sees null and returns.
  platform::UiTimer* owner = nullptr;
  bool firing = false;  // only read and written on the GUI thread
};

class QtUiTimer final : public platform::UiTimer {
 public:
  explicit QtUiTimer(platform::Clock& clock) : clock_(clock), shared_(std::make_shared<TimerShared>()), timer_(new QTimer) {
    shared_->owner = this;
    timer_->setTimerType(Qt::PreciseTimer);
    std::shared_ptr<TimerShared> shared = shared_;
    QObject::connect(timer_, &QTimer::timeout, timer_, [shared] {
      std::shared_ptr<std::function<void(platform::UiTimer&)>> handler;
      platform::UiTimer* owner = nullptr;
      {
        std::lock_guard lock(shared->mutex);
        handler = shared->handler;
        owner = shared->owner;
      }
      if (!owner || !handler || !*handler) return;
      shared->firing = true;
      (*handler)(*owner);  // may destroy the owner: nothing of it is used after
      shared->firing = false;
    });
  }

  ~QtUiTimer() override {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->owner = nullptr;
    }
    // A timer destroyed by its own handler, or from a worker, goes once Qt is
    // done with it.
    if (shared_->firing || QThread::currentThread() != timer_->thread()) {
      // AutoConnection runs the stop at once on the timer's thread and queues it from a worker;
      // deleteLater then frees the QTimer from its own event loop.
      QMetaObject::invokeMethod(timer_, [timer = timer_] { timer->stop(); }, Qt::AutoConnection);
      timer_->deleteLater();
    } else {
      delete timer_;
    }
  }

  void SetInterval(std::uint32_t milliseconds) override {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->interval = milliseconds;
    }
    Apply();
  }

  std::uint32_t Interval() const override {
    std::lock_guard lock(shared_->mutex);
    return shared_->interval;
  }

  void SetEnabled(bool enabled) override {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->enabled = enabled;
    }
    Apply();
  }

  bool Enabled() const override {
    std::lock_guard lock(shared_->mutex);
    return shared_->enabled;
  }

  void SetTag(int tag) override {
    std::lock_guard lock(shared_->mutex);
    shared_->tag = tag;
  }

  int Tag() const override {
    std::lock_guard lock(shared_->mutex);
    return shared_->tag;
  }

  void SetHandler(std::function<void(platform::UiTimer&)> handler) override {
    auto made = std::make_shared<std::function<void(platform::UiTimer&)>>(std::move(handler));
    std::lock_guard lock(shared_->mutex);
    // After the swap `made` holds the old handler; the lock guard is destroyed first, so the old
    // function is destroyed outside the mutex.
    std::swap(shared_->handler, made);
  }

 private:
  // Starts (restarting the period) or stops the QTimer from the settings.
  void Apply() {
    if (QThread::currentThread() == timer_->thread()) {
      ApplyHere(timer_, clock_, *shared_);
      return;
    }
    std::shared_ptr<TimerShared> shared = shared_;
    platform::Clock* clock = &clock_;
    QTimer* timer = timer_;
    QMetaObject::invokeMethod(timer_, [timer, clock, shared] { ApplyHere(timer, *clock, *shared); },
                              Qt::QueuedConnection);
  }

  static void ApplyHere(QTimer* timer, platform::Clock& clock, TimerShared& shared) {
    std::uint32_t interval = 0;
    bool enabled = false;
    {
      std::lock_guard lock(shared.mutex);
      interval = shared.interval;
      enabled = shared.enabled;
    }
    // An interval of 0 stops the timer rather than starting a zero-delay QTimer, which would fire
    // on every pass of the event loop.
    if (!enabled || interval == 0) {
      timer->stop();
      return;
    }
    // The station-time interval becomes real time through the clock and is rounded up, so a
    // fraction of a millisecond never becomes 0.
    const auto real = std::chrono::ceil<std::chrono::milliseconds>(clock.RealDuration(interval));
    constexpr std::chrono::milliseconds kLongest{0x7FFFFFFF};
    // start restarts the period; the clamp keeps the value between 1 ms and the largest int
    // millisecond count a QTimer takes.
    timer->start(std::clamp(real, std::chrono::milliseconds{1}, kLongest));
  }

  platform::Clock& clock_;
  std::shared_ptr<TimerShared> shared_;
  QTimer* timer_;
};

}  // namespace

std::unique_ptr<platform::UiTimer> MakeQtUiTimer(platform::Clock& clock) { return std::make_unique<QtUiTimer>(clock); }

}  // namespace vk::gui
