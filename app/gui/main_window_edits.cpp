// TMainForm's edits: typing, the key filters the presenter answers, Enter,
// and leaving an edit, each handed to the presenter and shown again.
#include "console/edit_keys.h"
#include "main_window.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace vk::gui {

void MainWindow::BindEdits() {
  console::MainForm& form = station_->Form();
  const MainWindowControls& c = controls_;
  edits_ = {
      {c.EDT_ModelName2, &form.EDT_ModelName2, EditKind::Plain},
      {c.EDT_FwRev2, &form.EDT_FwRev2, EditKind::Plain},
      {c.EDT_PciVID2, &form.EDT_PciVID2, EditKind::Id},
      {c.EDT_PciDID2, &form.EDT_PciDID2, EditKind::Id},
      {c.EDT_PciSVID2, &form.EDT_PciSVID2, EditKind::Id},
      {c.EDT_PciSSID2, &form.EDT_PciSSID2, EditKind::Id},
      {c.EDT_NvmeVID2, &form.EDT_NvmeVID2, EditKind::Id},
      {c.EDT_NvmeSVID2, &form.EDT_NvmeSVID2, EditKind::Id},
      {c.EDT_SerialBeg2, &form.EDT_SerialBeg2, EditKind::Serial},
      {c.EDT_SerialEnd2, &form.EDT_SerialEnd2, EditKind::Serial},
      {c.EDT_SerialMask2, &form.EDT_SerialMask2, EditKind::Mask},
  };
  for (const EditBinding& edit : edits_) {
    edit.widget->installEventFilter(this);
    // Composed characters would bypass the key filters; the edits with a
    // filter take none.
    if (edit.kind != EditKind::Plain) edit.widget->setAttribute(Qt::WA_InputMethodEnabled, false);
    console::EditControl* control = edit.control;
    connect(edit.widget, &QLineEdit::textEdited, this, [this, control](const QString& text) {
      station_->Form().EditChanged(*control, text.toStdString());
      Refresh();
    });
  }
}

const MainWindow::EditBinding* MainWindow::FindEdit(const QObject* widget) const {
  for (const EditBinding& edit : edits_) {
    if (edit.widget == widget) return &edit;
  }
  return nullptr;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  const EditBinding* edit = station_ ? FindEdit(watched) : nullptr;
  if (edit == nullptr) return QMainWindow::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress:
      return KeyPressed(*edit, static_cast<QKeyEvent&>(*event));
    case QEvent::KeyRelease: {
      const auto& key = static_cast<QKeyEvent&>(*event);
      if (edit->kind == EditKind::Mask && (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)) {
        station_->Form().EDT_SerialMask2KeyUp(console::kKeyEnter);
        Refresh();
      }
      return false;
    }
    case QEvent::FocusOut: {
      // Leaving the edit for another control of the window; the window
      // itself losing the focus (a dialog, another program) is no exit.
      const Qt::FocusReason reason = static_cast<QFocusEvent&>(*event).reason();
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) Left(*edit);
      return false;
    }
    default:
      return false;
  }
}

bool MainWindow::KeyPressed(const EditBinding& edit, QKeyEvent& key) {
  console::MainForm& form = station_->Form();
  const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
  char typed = 0;
  if (enter) {
    typed = console::kKeyEnter;
  } else if (key.key() == Qt::Key_Backspace) {
    typed = console::kKeyBackspace;
  } else {
    const QString text = key.text();
    // Keys that insert nothing (arrows, Delete, Tab, shortcuts such as
    // Ctrl+V, whose text goes through the presenter's change rule) work as
    // the edit has them.
    if (text.isEmpty() || (text.size() == 1 && !text[0].isPrint())) return false;
    if (text.size() != 1 || text[0].unicode() > 0x7E) {
      // A character beyond ASCII, or several at once: the filtered edits and
      // the mask never take it (it would reach a drive as several bytes).
      return edit.kind != EditKind::Plain;
    }
    typed = static_cast<char>(text[0].unicode());
  }
  std::optional<char> answer = typed;
  if (edit.kind == EditKind::Id) answer = form.EDT_PciVID2KeyPress(*edit.control, typed);
  if (edit.kind == EditKind::Serial) answer = form.EDT_SerialBeg2KeyPress(*edit.control, typed);
  if (enter) {
    // The presenter ran its Enter rule (if any); the edit inserts nothing.
    Refresh();
    return true;
  }
  if (!answer) return true;  // refused
  if (*answer == typed) return false;  // the edit inserts it as typed
  // Another character in its place (a capital letter): inserted as the
  // operator's typing.
  if (*answer == console::kKeyBackspace) {
    edit.widget->backspace();
  } else {
    edit.widget->insert(QString(QChar::fromLatin1(*answer)));
  }
  form.EditChanged(*edit.control, edit.widget->text().toStdString());
  Refresh();
  return true;
}

void MainWindow::Left(const EditBinding& edit) {
  console::MainForm& form = station_->Form();
  switch (edit.kind) {
    case EditKind::Id:
      form.EDT_PciVID2Exit(*edit.control);
      break;
    case EditKind::Serial:
      form.EDT_SerialBeg2Exit(*edit.control);
      break;
    case EditKind::Mask:
      form.EDT_SerialMask2Exit();
      break;
    case EditKind::Plain:
      return;
  }
  Refresh();
}

}  // namespace vk::gui
