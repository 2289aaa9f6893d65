#pragma once
// The window front end's message port: each message gets its own TFM_MsgBox,
// laid out over the main window or the screen, shown modally by the view and
// destroyed again, so nothing carries over from one report to the next.
#include <functional>
#include <utility>

#include "console/dialog_rect.h"
#include "console/message_box_port.h"
#include "console/msg_box.h"
#include "platform/ui_loop.h"

namespace vk::console {

struct MsgBoxHost {
  platform::UiLoop* ui = nullptr;
  std::function<DialogRect()> mainWindow;  // the owner's place
  std::function<DialogRect()> screen;
  // Shows the dialog and serves the loop until it closes.
  std::function<void(TFM_MsgBox&)> runModal;
};

class DialogMessageBox final : public MessageBoxPort {
 public:
  explicit DialogMessageBox(MsgBoxHost host) : host_(std::move(host)) {}
  std::int32_t Show(MessageOwner owner, const std::string& caption, const std::string& text) override;

 private:
  MsgBoxHost host_;
};

}  // namespace vk::console
