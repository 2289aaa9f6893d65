#include "console/dialog_message_box.h"

namespace vk::console {

std::int32_t DialogMessageBox::Show(MessageOwner owner, const std::string& caption, const std::string& text) {
  // Without a loop there is no window to show: the message counts as closed.
  if (!host_.ui) return kMsgBoxClosed;
  TFM_MsgBox box(*host_.ui);
  const DialogRect screen = host_.screen ? host_.screen() : DialogRect{};
  const bool overMain = owner == MessageOwner::MainWindow && host_.mainWindow;
  const DialogRect main = overMain ? host_.mainWindow() : DialogRect{};
  box.Show(overMain ? &main : nullptr, screen, caption, kMsgBoxErrorOk, text);
  if (host_.runModal) host_.runModal(box);
  // A view that returns with the dialog still up has closed it all the same.
  if (box.IsOpen()) box.CloseOther();
  return box.Result();
}

}  // namespace vk::console
