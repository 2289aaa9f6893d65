#pragma once
// TFM_MsgBox, the station's own message dialog, as a presenter: it sizes the
// dialog to the message, centres it over its owner or the screen, and keeps
// the result. The view shows this state modally until IsOpen() turns false
// and forwards the button click and any other way of closing.
#include <cstdint>
#include <memory>
#include <string>

#include "console/dialog_rect.h"
#include "console/message_box_port.h"
#include "platform/ui_loop.h"

namespace vk::console {

// The kind the station passes: error icon, a single "OK" button.
inline constexpr std::uint32_t kMsgBoxErrorOk = 0x10;

enum class MsgBoxPicture { None, Error };

struct MsgBoxButton {
  std::string caption;
  DialogRect bounds{0, 0, 80, 29};
  bool visible = false;
  bool focused = false;
};

class TFM_MsgBox {
 public:
  // Window layout figures.
  static constexpr int kPanel1LayoutHeight = 77;
  static constexpr int kPanel3Width = 71;  // the icon's column
  static constexpr int kIconSize = 48;
  static constexpr std::uint32_t kFocusDelayMs = 10;

  explicit TFM_MsgBox(platform::UiLoop& ui);

  // Lays the dialog out for `message` and opens it, result 2 until a button
  // says otherwise. `owner` is the owner window's place, or none for the
  // screen. The caller then serves the loop until !IsOpen().
  void Show(const DialogRect* owner, const DialogRect& screen, const std::string& title, std::uint32_t kind,
            const std::string& message);
  void BTN_OKClick();
  // The system menu, Alt+F4 or Escape: the result stays as it is.
  void CloseOther();
  void TM_SetFoucsTimer();

  bool IsOpen() const { return open_; }
  std::int32_t Result() const { return result_; }

  const std::string& Caption() const { return caption_; }
  const DialogRect& Bounds() const { return bounds_; }
  int Lines() const { return lines_; }
  int Panel1Height() const { return panel1Height_; }
  int LB_MsgHeight() const { return labelHeight_; }
  const std::string& LB_Msg() const { return message_; }
  const MsgBoxButton& BTN_OK() const { return ok_; }
  MsgBoxPicture IMG_Icon() const { return icon_; }
  const platform::UiTimer& TM_SetFoucs() const { return *focusTimer_; }

 private:
  std::unique_ptr<platform::UiTimer> focusTimer_;
  bool open_ = false;
  std::int32_t result_ = 0;
  std::string caption_;
  std::string message_;
  DialogRect bounds_{};
  int lines_ = 0;
  int panel1Height_ = kPanel1LayoutHeight;
  int labelHeight_ = kPanel1LayoutHeight - 4;
  MsgBoxButton ok_{};
  MsgBoxPicture icon_ = MsgBoxPicture::None;
};

}  // namespace vk::console
