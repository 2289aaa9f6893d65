#pragma once
// What a view shows of the main window's controls, as plain state: the
// presenter changes it, a window or the command line shows it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui_loop.h"

namespace vk::console {

struct EditControl {
  std::string text;
  int maxLength = 0;  // 0: no limit
  bool visible = true;
  bool enabled = true;
};

struct CheckBoxControl {
  bool checked = false;
  bool visible = true;
  bool enabled = true;
};

struct ComboControl {
  std::vector<std::string> items;
  int itemIndex = -1;
  bool visible = true;
  bool enabled = true;
};

struct LabelControl {
  std::string caption;
  bool visible = true;
  bool enabled = true;
};

struct PanelControl {
  int left = 0;
  int top = 0;
  int width = 0;
  bool visible = true;
  bool enabled = true;  // a disabled panel greys out every control on it
};

struct ButtonControl {
  std::string caption;
  int left = 0;
  bool visible = true;
  bool enabled = true;
};

// A timer of the window: plain state until it is bound to the loop, then the
// loop's own timer, which calls the handler on the user-interface thread.
class TimerControl {
 public:
  TimerControl() = default;
  explicit TimerControl(std::uint32_t interval) : interval_(interval) {}

  // Keeps the state set so far.
  void Bind(platform::UiLoop& ui, std::function<void()> handler);
  bool Bound() const { return timer_ != nullptr; }

  bool Enabled() const { return timer_ ? timer_->Enabled() : enabled_; }
  void SetEnabled(bool enabled);  // enabling restarts the period
  std::uint32_t Interval() const { return timer_ ? timer_->Interval() : interval_; }
  void SetInterval(std::uint32_t milliseconds);
  int Tag() const { return timer_ ? timer_->Tag() : tag_; }
  void SetTag(int tag);

 private:
  std::unique_ptr<platform::UiTimer> timer_;
  std::uint32_t interval_ = 1000;
  bool enabled_ = false;
  int tag_ = 0;
};

}  // namespace vk::console
