#include "console/msg_box.h"

#include <algorithm>

namespace vk::console {

TFM_MsgBox::TFM_MsgBox(platform::UiLoop& ui) : focusTimer_(ui.CreateTimer()) {
  focusTimer_->SetEnabled(false);
  focusTimer_->SetInterval(kFocusDelayMs);
  focusTimer_->SetHandler([this](platform::UiTimer&) { TM_SetFoucsTimer(); });
}

void TFM_MsgBox::Show(const DialogRect* owner, const DialogRect& screen, const std::string& title, std::uint32_t,
                      const std::string& message) {
  // Messages are short; the bound keeps the arithmetic in int for any text.
  const int length = static_cast<int>(std::min<std::size_t>(message.size(), 1u << 20));
  lines_ = length / 75;
  const int base = std::clamp(8 * length, 330, 600);
  const int width = length <= 100 ? base + 50 : base + 550;

  panel1Height_ = std::max(panel1Height_, lines_ * 24 + 24);
  labelHeight_ = panel1Height_ - 4;
  const int height = panel1Height_ + 80;
  bounds_ = CentredOver(owner ? *owner : screen, width, height);

  result_ = kMsgBoxClosed;
  ok_.caption = "OK";
  ok_.bounds.left = width - 100;
  ok_.bounds.top = panel1Height_ + 10;
  ok_.visible = true;
  ok_.focused = false;
  // Every kind the station passes shows the error picture.
  icon_ = MsgBoxPicture::Error;
  caption_ = title;
  message_ = message;

  focusTimer_->SetEnabled(true);
  open_ = true;
}

void TFM_MsgBox::BTN_OKClick() {
  result_ = kMsgBoxOk;
  open_ = false;
  focusTimer_->SetEnabled(false);
}

void TFM_MsgBox::CloseOther() {
  open_ = false;
  focusTimer_->SetEnabled(false);
}

void TFM_MsgBox::TM_SetFoucsTimer() {
  focusTimer_->SetEnabled(false);
  ok_.focused = true;
}

}  // namespace vk::console
