#pragma once
// TFM_MsgBox in Qt: the window front end's message port. Each message gets
// its own presenter and dialog, shown modally over the main window (or the
// screen) while the station's loop keeps running, and both are gone again
// once the operator has closed it.
#include <QMargins>
#include <QPointer>
#include <QSize>

#include <cstdint>
#include <functional>
#include <string>

#include "console/dialog_rect.h"
#include "console/message_box_port.h"
#include "platform/ui_loop.h"

class QDialog;
class QWidget;

namespace vk::gui {

// The client area of a dialog whose outer size is `outer`, inside the frame
// the window system draws around it.
QSize ClientSizeInside(const console::DialogRect& outer, const QMargins& frame);

class QtMessageBoxPort final : public console::MessageBoxPort {
 public:
  QtMessageBoxPort(platform::UiLoop& ui, std::function<QWidget*()> mainWindow);
  std::int32_t Show(console::MessageOwner owner, const std::string& caption, const std::string& text) override;
  // The dialog being shown (the innermost one when a message comes up over
  // another); nullptr when none.
  QDialog* Current() const;
  // With no one to close a dialog (a picture taken unattended): a message is
  // handed here instead of shown, and reads as closed without its button.
  using Unattended = std::function<void(const std::string& caption, const std::string& text)>;
  void SetUnattended(Unattended unattended) { unattended_ = std::move(unattended); }

 private:
  platform::UiLoop& ui_;
  std::function<QWidget*()> mainWindow_;
  QPointer<QDialog> current_;
  Unattended unattended_;
};

}  // namespace vk::gui
