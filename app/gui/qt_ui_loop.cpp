#include "qt_ui_loop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <utility>

#include "platform/named_mutex.h"  // kWaitForever
#include "qt_loop_state.h"
#include "qt_ui_timer.h"

namespace vk::gui {
namespace {

// RunUntil looks at done() at least this often (real time): it may turn true
// through something that never reaches Qt's queue (a worker ending).
constexpr std::chrono::milliseconds kDonePoll{10};

// Signals a RunAndWait caller when its call ran or was dropped: the last copy
// of the posted call dies either way.
class Ticket {
 public:
  Ticket(std::shared_ptr<detail::QtLoopState> state, std::shared_ptr<bool> finished)
      : state_(std::move(state)), finished_(std::move(finished)) {}
  Ticket(const Ticket&) = delete;
  Ticket& operator=(const Ticket&) = delete;
  ~Ticket() {
    std::lock_guard lock(state_->waitMutex);
    *finished_ = true;
    state_->changed.notify_all();
  }

 private:
  std::shared_ptr<detail::QtLoopState> state_;
  std::shared_ptr<bool> finished_;  // guarded by state_->waitMutex
};

}  // namespace

QtUiLoop::QtUiLoop(platform::Clock& clock) : clock_(clock), state_(std::make_shared<detail::QtLoopState>()) {
  state_->uiThread = std::this_thread::get_id();
  state_->receiver = new QObject;
  if (QCoreApplication* app = QCoreApplication::instance()) {
    std::shared_ptr<detail::QtLoopState> state = state_;
    QObject::connect(app, &QCoreApplication::aboutToQuit, state_->receiver, [state] { state->MarkQuit(); });
  }
}

QtUiLoop::~QtUiLoop() {
  state_->MarkQuit();
  QObject* receiver = nullptr;
  {
    std::lock_guard lock(state_->mutex);
    std::swap(receiver, state_->receiver);
  }
  // Calls still queued for it are dropped with it, releasing their waiters.
  delete receiver;
}

void QtUiLoop::Quit() { state_->MarkQuit(); }

void QtUiLoop::Post(std::function<void()> call) {
  if (!call || state_->quit) return;
  std::shared_ptr<detail::QtLoopState> state = state_;
  auto posted = [state, call = std::move(call)] {
    if (!state->quit) call();
  };
  std::lock_guard lock(state_->mutex);
  if (state_->receiver) QMetaObject::invokeMethod(state_->receiver, std::move(posted), Qt::QueuedConnection);
}

void QtUiLoop::RunAndWait(std::function<void()> call) {
  if (IsUiThread()) {
    if (!state_->quit && call) call();
    return;
  }
  // The state, not the loop: the loop may go while this worker waits.
  const std::shared_ptr<detail::QtLoopState> state = state_;
  auto finished = std::make_shared<bool>(false);
  {
    auto ticket = std::make_shared<Ticket>(state, finished);
    Post([ticket, call = std::move(call)] {
      if (call) call();
    });
  }
  std::unique_lock lock(state->waitMutex);
  state->changed.wait(lock, [&] { return *finished || state->quit; });
}

void QtUiLoop::ProcessPendingMessages() {
  if (!IsUiThread()) return;
  QCoreApplication::processEvents();
}

bool QtUiLoop::IsUiThread() const { return std::this_thread::get_id() == state_->uiThread; }

bool QtUiLoop::RunUntil(std::function<bool()> done, std::uint32_t maxMilliseconds) {
  if (!done) return false;
  if (!IsUiThread()) return done();
  const std::uint32_t start = clock_.TickCount();
  // Timers that make the wait for events return: a regular poll, and the
  // time limit itself.
  QTimer poll;
  poll.setTimerType(Qt::PreciseTimer);
  poll.start(kDonePoll);
  QTimer limit;
  limit.setTimerType(Qt::PreciseTimer);
  limit.setSingleShot(true);
  if (maxMilliseconds != platform::kWaitForever) {
    limit.start(std::chrono::ceil<std::chrono::milliseconds>(clock_.RealDuration(maxMilliseconds)));
  }
  for (;;) {
    if (done()) return true;
    if (maxMilliseconds != platform::kWaitForever &&
        platform::TicksSince(start, clock_.TickCount()) >= maxMilliseconds) {
      return done();
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
}

std::unique_ptr<platform::UiTimer> QtUiLoop::CreateTimer() { return MakeQtUiTimer(clock_); }

}  // namespace vk::gui
