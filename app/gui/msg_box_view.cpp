#include "msg_box_view.h"

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include <algorithm>
#include <utility>

#include "console/dialog_message_box.h"
#include "console/msg_box.h"

namespace vk::gui {
namespace {

using console::TFM_MsgBox;

console::DialogRect RectOf(const QRect& rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }

QFont MessageFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (!QFontInfo(font).fixedPitch()) {
    font = QFont(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::TypeWriter);
  }
  return font;
}

// Shows a TFM_MsgBox presenter: the layout it computed, its focus, and it
// closes when the presenter says so. The OK button and every other way of
// closing go to the presenter first.
class MsgBoxDialog final : public QDialog {
 public:
  MsgBoxDialog(TFM_MsgBox& box, QWidget* parent)
      : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint),
        box_(box) {
    setObjectName(QStringLiteral("TFM_MsgBox"));
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QString::fromStdString(box.Caption()));
    const console::DialogRect& bounds = box.Bounds();
    FitOuterSize();

    const int panelHeight = box.Panel1Height();
    auto* panel1 = new QFrame(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel1->setAutoFillBackground(true);
    QPalette white = panel1->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel1->setPalette(white);
    panel1->setGeometry(0, 0, bounds.width, panelHeight);

    auto* panel3 = new QWidget(panel1);
    panel3->setObjectName(QStringLiteral("Panel3"));
    panel3->setGeometry(0, 0, TFM_MsgBox::kPanel3Width, panelHeight);
    auto* icon = new QLabel(panel3);
    icon->setObjectName(QStringLiteral("IMG_Icon"));
    const int iconSize = TFM_MsgBox::kIconSize;
    icon->setGeometry((TFM_MsgBox::kPanel3Width - iconSize) / 2, (panelHeight - iconSize) / 2, iconSize, iconSize);
    if (box.IMG_Icon() == console::MsgBoxPicture::Error)
      icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(iconSize, iconSize));

    auto* panel2 = new QWidget(panel1);
    panel2->setObjectName(QStringLiteral("Panel2"));
    panel2->setGeometry(TFM_MsgBox::kPanel3Width, 0, bounds.width - TFM_MsgBox::kPanel3Width, panelHeight);
    auto* label = new QLabel(QString::fromStdString(box.LB_Msg()), panel2);
    label->setObjectName(QStringLiteral("LB_Msg"));
    label->setFont(MessageFont());
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Inside the panel's bevel: the label is 4 shorter than its panel.
    label->setGeometry(0, 2, panel2->width() - 4, box.LB_MsgHeight());

    const console::MsgBoxButton& ok = box.BTN_OK();
    ok_ = new QPushButton(QString::fromStdString(ok.caption), this);
    ok_->setObjectName(QStringLiteral("BTN_OK"));
    ok_->setGeometry(ok.bounds.left, ok.bounds.top, ok.bounds.width, ok.bounds.height);
    ok_->setVisible(ok.visible);
    connect(ok_, &QPushButton::clicked, this, [this] {
      box_.BTN_OKClick();
      Refresh();
    });
  }

  // The presenter's size is the dialog's outer size, frame and title bar
  // included; the window system tells the frame only once the dialog is up.
  void FitOuterSize() {
    const console::DialogRect& bounds = box_.Bounds();
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    setFixedSize(ClientSizeInside(bounds, frame));
    move(bounds.left, bounds.top);
  }

  // Follows the presenter: the focus once its timer has moved it, and the
  // end of the dialog.
  void Refresh() {
    if (box_.BTN_OK().focused && !focusGiven_) {
      focusGiven_ = true;
      ok_->setFocus(Qt::OtherFocusReason);
    }
    if (!box_.IsOpen() && isVisible()) QDialog::done(box_.Result());
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QDialog::showEvent(event);
    FitOuterSize();
  }

  // Escape, the title bar's close and the system menu all end up here.
  void reject() override {
    box_.CloseOther();
    Refresh();
  }

 private:
  TFM_MsgBox& box_;
  QPushButton* ok_ = nullptr;
  bool focusGiven_ = false;
};

}  // namespace

QSize ClientSizeInside(const console::DialogRect& outer, const QMargins& frame) {
  return {std::max(1, outer.width - frame.left() - frame.right()), std::max(1, outer.height - frame.top() - frame.bottom())};
}

QtMessageBoxPort::QtMessageBoxPort(platform::UiLoop& ui, std::function<QWidget*()> mainWindow)
    : ui_(ui), mainWindow_(std::move(mainWindow)) {}

QDialog* QtMessageBoxPort::Current() const { return current_.data(); }

std::int32_t QtMessageBoxPort::Show(console::MessageOwner owner, const std::string& caption, const std::string& text) {
  // Windows live on the user-interface thread; a worker's message waits there.
  if (!ui_.IsUiThread()) {
    std::int32_t result = console::kMsgBoxClosed;
    ui_.RunAndWait([&] { result = Show(owner, caption, text); });
    return result;
  }
  if (unattended_) {
    unattended_(caption, text);
    return console::kMsgBoxClosed;
  }
  QWidget* main = mainWindow_ ? mainWindow_() : nullptr;
  QPointer<QWidget> mainGuard(main);

  console::MsgBoxHost host;
  host.ui = &ui_;
  if (main) host.mainWindow = [mainGuard] { return mainGuard ? RectOf(mainGuard->frameGeometry()) : console::DialogRect{}; };
  host.screen = [mainGuard] {
    QScreen* screen = mainGuard ? mainGuard->screen() : QGuiApplication::primaryScreen();
    return screen ? RectOf(screen->availableGeometry()) : console::DialogRect{};
  };
  host.runModal = [this, mainGuard](TFM_MsgBox& box) {
    // Over the dialog that is up (the barcode entry, say), else the main window.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent) parent = mainGuard.data();
    QPointer<MsgBoxDialog> dialog = new MsgBoxDialog(box, parent);
    const QPointer<QDialog> outer = current_;
    current_ = dialog.data();
    dialog->show();
    ui_.RunUntil(
        [&] {
          // A dialog taken down with its parent, or the program ending, ends the message.
          if (!dialog || QCoreApplication::closingDown()) return true;
          dialog->Refresh();
          return !box.IsOpen();
        },
        0xFFFFFFFFu);
    delete dialog.data();
    current_ = outer;
  };
  return console::DialogMessageBox(std::move(host)).Show(owner, caption, text);
}

}  // namespace vk::gui
