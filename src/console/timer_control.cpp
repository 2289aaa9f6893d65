/*
 * Holds a timer's interval, tag and enabled flag before the timer exists, and forwards each later
 * change to the live timer once Bind has created it.
 */
#include "console/controls.h"

namespace vk::console {

void TimerControl::Bind(platform::UiLoop& ui, std::function<void()> handler) {
  timer_ = ui.CreateTimer();
  timer_->SetInterval(interval_);
  timer_->SetTag(tag_);
  timer_->SetHandler([handler = std::move(handler)](platform::UiTimer&) {
    // An empty handler makes each tick do nothing.
    if (handler) handler();
  });
  // Enabled last, after the interval and handler are set, so the timer cannot run with stale
  // settings.
  timer_->SetEnabled(enabled_);
}

void TimerControl::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (timer_) timer_->SetEnabled(enabled);
}

void TimerControl::SetInterval(std::uint32_t milliseconds) {
  interval_ = milliseconds;
  if (timer_) timer_->SetInterval(milliseconds);
}

void TimerControl::SetTag(int tag) {
  tag_ = tag;
  if (timer_) timer_->SetTag(tag);
}

}  // namespace vk::console
