/*
 * Builds the Qt main window over the station console presenters and keeps every widget in step
 * with them. The constructor hands the presenters a set of callback ports, builds the controls,
 * binds check boxes, lists and buttons to presenter handlers, and starts a polling timer. Each
 * handler ends in Refresh, which copies captions, texts, items, visibility and enablement from the
 * presenter's controls onto the widgets, touching a widget only where it differs. Row and status
 * notices add one queued Refresh. Close, first show and moves go to the presenter, which can
 * refuse a close.
 */
#include "main_window.h"

#include "barcode_view.h"
#include "device_list_view.h"
#include "msg_box_view.h"
#include "qt_ui_loop.h"
#include "tester_picture.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

namespace vk::gui {
namespace {

// Between the refreshes that follow the presenters' own notices: a change a
// timer handler made without telling still shows soon (real time).
constexpr int kRefreshPollMs = 100;

}  // namespace

// The frame gets a title, a system menu, minimise and close; no maximise button is among the
// hints.
MainWindow::MainWindow(platform::Platform& platform, std::string programFolder, console::LedgerAccess ledger)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      ui_(std::make_unique<QtUiLoop>(platform.clock)),
      messages_(std::make_unique<QtMessageBoxPort>(*ui_, [this]() -> QWidget* { return this; })) {
  setObjectName(QStringLiteral("TMainForm"));

  // The ports are the presenter's only way back into the window, so all of them are filled in
  // before the StationConsole is constructed below, which takes them by move.
  console::StationConsolePorts ports;
  ports.programFolder = std::move(programFolder);
  ports.messages = messages_.get();
  ports.ledger = std::move(ledger);
  // Unattended, no dialog appears: the callback reports it, then the barcode presenter's FormShow
  // and CloseOther run directly, so the entry ends without being completed.
  ports.showBarCode = [this] {
    if (!unattended_) {
      ShowBarCodeDialog(station_->BarCode(), this);
      return;
    }
    unattended_("Barcode Serial Number", "the barcode entry opened");
    station_->BarCode().FormShow();
    station_->BarCode().CloseOther();
  };
  // Queued: the presenter's handler finishes before the close rules run.
  ports.closeWindow = [this] { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); };
  // Reports the outer frame, title bar included, in screen coordinates.
  ports.mainWindow = [this] {
    const QRect frame = frameGeometry();
    return console::DialogRect{frame.x(), frame.y(), frame.width(), frame.height()};
  };
  // A row change repaints that row at once and also queues one full Refresh.
  ports.rowChanged = [this](int row) {
    controls_.LV_DeviceArray2->RowChanged(row);
    ScheduleRefresh();
  };
  // Refresh runs now and once more after the raising handler returns, so later changes made in
  // that same handler also show.
  ports.statusChanged = [this] {
    Refresh();
    ScheduleRefresh();
  };
  station_ = std::make_unique<console::StationConsole>(platform, *ui_, std::move(ports));

  // The base widget becomes the central widget below, which hands its ownership to the window.
  auto* base = new QWidget(this);
  controls_ = BuildMainWindowControls(base, station_->List());
  setCentralWidget(base);
  // The version appears as a bare menu bar action whose text stays empty until Refresh sets it.
  versionItem_ = menuBar()->addAction(QString());
  versionItem_->setObjectName(QStringLiteral("MI_Version"));
  // Fixed single border: the window is exactly the client area and its menu.
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  // Both bindings read widgets from controls_, so they must follow BuildMainWindowControls.
  BindEdits();
  BindChoices();
  refreshTimer_ = new QTimer(this);
  connect(refreshTimer_, &QTimer::timeout, this, &MainWindow::Refresh);
  // Polls every 100 ms whether or not any notice arrived.
  refreshTimer_->start(kRefreshPollMs);
  Refresh();
}

MainWindow::~MainWindow() {
  refreshTimer_->stop();
  // The station goes first: its workers may still reach the loop and the
  // message port while it tears a run down.
  station_.reset();
}

// Kept here for the barcode port and handed to the message port as well, so both kinds of dialog
// reach the same callback.
void MainWindow::SetUnattended(std::function<void(const std::string& caption, const std::string& text)> opened) {
  unattended_ = std::move(opened);
  messages_->SetUnattended(unattended_);
}

void MainWindow::Create() {
  station_->Create();
  Refresh();
}

void MainWindow::BindChoices() {
  console::MainForm& form = station_->Form();
  console::RunControl& run = station_->Run();
  // The click is passed to the presenter, which decides the checked state; Refresh writes that
  // state back, overriding the widget's own toggle if the two differ.
  const auto check = [this, &form](QCheckBox* widget, console::CheckBoxControl& box) {
    connect(widget, &QCheckBox::clicked, this, [this, &form, &box] {
      form.ClickCheckBox(box);
      Refresh();
    });
  };
  check(controls_.CB_BarCode, form.CB_BarCode);
  check(controls_.CB_DonotPoweroff, form.CB_DonotPoweroff);
  check(controls_.CB_ClearSmart, form.CB_ClearSmart);
  check(controls_.CB_Unformat, form.CB_Unformat);
  // activated fires only on the user's choice, not when Apply sets the index, so Refresh cannot
  // feed back into the presenter.
  connect(controls_.CMB_SerialMode2, &QComboBox::activated, this, [this, &form](int index) {
    form.SelectSerialMode(index);
    Refresh();
  });
  connect(controls_.CMB_SerialLen2, &QComboBox::activated, this, [this, &form](int index) {
    form.SelectSerialLength(index);
    Refresh();
  });
  // A member-function pointer lets all four buttons share one connection shape.
  const auto button = [this](QPushButton* widget, void (console::RunControl::*handler)(),
                             console::RunControl& control) {
    connect(widget, &QPushButton::clicked, this, [this, handler, &control] {
      (control.*handler)();
      Refresh();
    });
  };
  button(controls_.BTN_Start, &console::RunControl::BTN_StartClick, run);
  button(controls_.BTN_PowerON, &console::RunControl::BTN_PowerONClick, run);
  button(controls_.BTN_PowerOFF, &console::RunControl::BTN_PowerOFFClick, run);
  button(controls_.BTN_Rescan, &console::RunControl::BTN_RescanClick, run);
}

void MainWindow::ScheduleRefresh() {
  // After the presenter's handler has finished its other changes.
  if (refreshQueued_) return;
  // Any number of notices raised within one handler yield a single queued Refresh.
  refreshQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before Refresh, so a notice raised during that Refresh queues another one.
        refreshQueued_ = false;
        Refresh();
      },
      Qt::QueuedConnection);
}

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

void Show(QWidget* widget, bool visible, bool enabled) {
  // isVisibleTo compares the widget's own flag relative to its parent, so this works before the
  // window is first shown; setters run only when something differs.
  if (widget->isVisibleTo(widget->parentWidget()) != visible) widget->setVisible(visible);
  if (widget->isEnabled() != enabled) widget->setEnabled(enabled);
}

void Apply(QLabel* widget, const console::LabelControl& label) {
  if (widget->text() != Text(label.caption)) widget->setText(Text(label.caption));
  Show(widget, label.visible, label.enabled);
}

// The serial labels keep the design's captions; the presenter decides only
// whether they show and are enabled.
void ApplyState(QLabel* widget, const console::LabelControl& label) { Show(widget, label.visible, label.enabled); }

void Apply(QCheckBox* widget, const console::CheckBoxControl& box) {
  if (widget->isChecked() != box.checked) {
    // The blocker keeps this programmatic change from emitting the box's signals back into the
    // window.
    const QSignalBlocker quiet(widget);
    widget->setChecked(box.checked);
  }
  Show(widget, box.visible, box.enabled);
}

void Apply(QComboBox* widget, const console::ComboControl& combo) {
  // Blocked for the whole body, because clear, addItem and setCurrentIndex all emit index-change
  // signals.
  const QSignalBlocker quiet(widget);
  // The list is rebuilt only if its count or any item text differs; an equal list leaves the
  // widget untouched.
  bool same = widget->count() == static_cast<int>(combo.items.size());
  for (int i = 0; same && i < widget->count(); ++i) same = widget->itemText(i) == Text(combo.items[static_cast<std::size_t>(i)]);
  if (!same) {
    widget->clear();
    for (const std::string& item : combo.items) widget->addItem(Text(item));
  }
  if (widget->currentIndex() != combo.itemIndex) widget->setCurrentIndex(combo.itemIndex);
  Show(widget, combo.visible, combo.enabled);
}

void Apply(QPushButton* widget, const console::ButtonControl& button) {
  if (widget->text() != Text(button.caption)) widget->setText(Text(button.caption));
  Show(widget, button.visible, button.enabled);
}

void Apply(QWidget* widget, const console::PanelControl& panel) { Show(widget, panel.visible, panel.enabled); }

void Apply(QLineEdit* widget, const console::EditControl& edit) {
  // A maxLength of 0 or less means no limit; 32767 is QLineEdit's own default maximum.
  const int limit = edit.maxLength > 0 ? edit.maxLength : 32767;
  if (widget->maxLength() != limit) widget->setMaxLength(limit);
  const QString text = Text(edit.text);
  if (widget->text() != text) {
    // The caret stays where it was, clamped to the new length: a caret at 8 in a new
    // five-character text ends at 5.
    const int caret = widget->cursorPosition();
    widget->setText(text);
    widget->setCursorPosition(std::min(caret, static_cast<int>(text.size())));
  }
  Show(widget, edit.visible, edit.enabled);
}

}  // namespace

void MainWindow::Refresh() {
  // Covers a call while station_ is empty, either before it is assigned in the constructor or
  // after the destructor resets it.
  if (!station_) return;
  console::MainForm& form = station_->Form();
  const MainWindowControls& c = controls_;
  if (windowTitle() != Text(form.Caption)) setWindowTitle(Text(form.Caption));
  if (versionItem_->text() != Text(form.MI_Version)) versionItem_->setText(Text(form.MI_Version));

  Apply(c.PL_BaseForm, form.PL_BaseForm);
  Apply(c.PL_Mp2, form.PL_Mp2);
  Apply(c.PL_Mp2Setting, form.PL_Mp2Setting);
  Apply(c.PL_Pcie, form.PL_Pcie);
  Apply(c.PL_NVMeID, form.PL_NVMeID);
  Apply(c.PL_Misc, form.PL_Misc);
  // Where the design places the groups and the start button.
  const auto placeLeft = [](QWidget* widget, int left) {
    // A left edge of 0 or less keeps the design position; only x changes, y stays.
    if (left > 0 && widget->x() != left) widget->move(left, widget->y());
  };
  placeLeft(c.PL_Pcie, form.PL_Pcie.left);
  placeLeft(c.PL_Misc, form.PL_Misc.left);
  placeLeft(c.BTN_Start, form.BTN_Start.left);
  const bool tester = station_->List().TesterPictureVisible();
  // The tester picture follows the device list's state, not the form's.
  if (c.PL_Tester->isVisibleTo(c.PL_BaseForm) != tester) c.PL_Tester->setVisible(tester);

  RefreshEdits();
  ApplyState(c.LB_SerialMode2, form.LB_SerialMode2);
  Apply(c.CMB_SerialMode2, form.CMB_SerialMode2);
  ApplyState(c.LB_SerialLen2, form.LB_SerialLen2);
  Apply(c.CMB_SerialLen2, form.CMB_SerialLen2);
  ApplyState(c.LB_SerialBeg2, form.LB_SerialBeg2);
  ApplyState(c.LB_SerialEnd2, form.LB_SerialEnd2);
  ApplyState(c.LB_SerialMask2, form.LB_SerialMask2);
  Apply(c.CB_BarCode, form.CB_BarCode);
  Apply(c.CB_DonotPoweroff, form.CB_DonotPoweroff);
  Apply(c.CB_ClearSmart, form.CB_ClearSmart);
  Apply(c.CB_Unformat, form.CB_Unformat);

  Apply(c.BTN_Start, form.BTN_Start);
  Apply(c.BTN_PowerON, form.BTN_PowerON);
  Apply(c.BTN_PowerOFF, form.BTN_PowerOFF);
  Apply(c.BTN_Rescan, form.BTN_Rescan);
  Apply(c.LB_Status1, form.LB_Status1);
  Apply(c.LB_Status3, form.LB_Status3);
  Apply(c.LB_Ledger, form.LB_Ledger);
  // Shown, never edited: read-only rather than greyed.
  if (c.EDT_SpendTime->text() != Text(form.EDT_SpendTime.text)) c.EDT_SpendTime->setText(Text(form.EDT_SpendTime.text));
  Show(c.EDT_SpendTime, form.EDT_SpendTime.visible, true);
  // Column widths are re-read on every Refresh, so a presenter change shows within one poll.
  c.LV_DeviceArray2->RefreshColumns();
}

void MainWindow::RefreshEdits() {
  console::MainForm& form = station_->Form();
  for (const EditBinding& edit : edits_) Apply(edit.widget, *edit.control);
  // CaretToEnd names the presenter's edit whose caret should jump to the end; it is honoured once
  // and then cleared.
  if (form.CaretToEnd) {
    if (const EditBinding* edit = [&]() -> const EditBinding* {
          for (const EditBinding& e : edits_) {
            if (e.control == form.CaretToEnd) return &e;
          }
          return nullptr;
        }()) {
      // Done after the Apply loop, so the edit already holds its new text.
      edit->widget->setCursorPosition(static_cast<int>(edit->widget->text().size()));
    }
    form.CaretToEnd = nullptr;
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  console::RunControl& run = station_->Run();
  // On refusal the window stays open, and Refresh shows whatever the presenter changed while
  // deciding.
  if (!run.FormCloseQuery()) {
    event->ignore();
    Refresh();
    return;
  }
  // Only after the presenter agrees; the timer stops so no poll runs while the window closes.
  run.FormClose();
  refreshTimer_->stop();
  event->accept();
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Only the first show places the window; later shows keep wherever it is.
  if (shown_) return;
  shown_ = true;
  // The first show places the window as the presenter decides.
  console::MainForm& form = station_->Form();
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  // Falls back to 1280 x 1024 when Qt reports no screen at all; the list below holds each screen's
  // available area.
  const QRect available = screen ? screen->geometry() : QRect(0, 0, 1280, 1024);
  std::vector<console::DialogRect> screens;
  for (const QScreen* each : QGuiApplication::screens()) {
    const QRect area = each->availableGeometry();
    screens.push_back({area.x(), area.y(), area.width(), area.height()});
  }
  form.FormShow(available.width(), available.height(), screens);
  // This move raises moveEvent, which reports the new position straight back to the presenter.
  move(form.Left, form.Top);
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  // Guarded because the window can receive a move while station_ is empty.
  if (station_) station_->Form().Moved(x(), y());
}

}  // namespace vk::gui
