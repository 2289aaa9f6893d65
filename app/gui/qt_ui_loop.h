#pragma once
// The user-interface loop on Qt's GUI thread: posted calls travel as queued
// calls to an object living on that thread, timers are QTimers, and waiting
// serves Qt's own events, so windows stay live while workers run.
//
// Workers waiting in RunAndWait are released (without their call) when the
// application quits or the loop is destroyed. Timer intervals are station
// time: a QTimer runs for clock.RealDuration(interval), so a simulated station
// running faster than real time fires its timers faster too.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/clock.h"
#include "platform/ui_loop.h"

class QObject;

namespace vk::gui {

namespace detail {
struct QtLoopState;
}

class QtUiLoop final : public platform::UiLoop {
 public:
  // Call on the GUI thread, with the QApplication made.
  explicit QtUiLoop(platform::Clock& clock);
  ~QtUiLoop() override;
  QtUiLoop(const QtUiLoop&) = delete;
  QtUiLoop& operator=(const QtUiLoop&) = delete;

  void Post(std::function<void()> call) override;
  void RunAndWait(std::function<void()> call) override;
  void ProcessPendingMessages() override;
  bool IsUiThread() const override;
  bool RunUntil(std::function<bool()> done, std::uint32_t maxMilliseconds) override;
  std::unique_ptr<platform::UiTimer> CreateTimer() override;

  // From then on posted calls are dropped and waiting workers released; the
  // application's quitting does this too.
  void Quit();

 private:
  platform::Clock& clock_;
  std::shared_ptr<detail::QtLoopState> state_;
};

}  // namespace vk::gui
