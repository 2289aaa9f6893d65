#pragma once
// TMainForm in Qt: the station's main window over the console presenters.
// It shows the presenters' state (one Refresh after every event) and hands
// every operator action to them; no rule of the station lives here.
// The window's classes declare no signals or slots of their own (no
// Q_OBJECT): they connect lambdas, and stay clear of the station headers'
// clash with Qt's "slots" keyword in one generated file.
#include "console/controls.h"
#include "console/station_console.h"
#include "main_window_controls.h"
#include "platform/platform.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QTimer;

namespace vk::gui {

class QtMessageBoxPort;
class QtUiLoop;

class MainWindow final : public QMainWindow {
 public:
  // `programFolder` ends in its separator (as in "C:\\Station\\").
  // `ledger`: the production ledger (none by default: tests of the views).
  MainWindow(platform::Platform& platform, std::string programFolder, console::LedgerAccess ledger = {});
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // The window's creation: settings, signing library, and the initial scan
  // from its timer once the loop runs.
  void Create();
  // Shows every control's state as the presenters hold it.
  void Refresh();
  // No operator: a dialog that would open is handed to `opened` (its caption
  // and text) instead; a message reads as closed, a barcode entry as not
  // completed. Set before Create.
  void SetUnattended(std::function<void(const std::string& caption, const std::string& text)> opened);

  console::StationConsole& Station() { return *station_; }
  QtUiLoop& Ui() { return *ui_; }
  QtMessageBoxPort& Messages() { return *messages_; }
  const MainWindowControls& Controls() const { return controls_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class EditKind { Plain, Id, Serial, Mask };
  struct EditBinding {
    QLineEdit* widget;
    console::EditControl* control;
    EditKind kind;
  };

  void BindEdits();
  void BindChoices();
  const EditBinding* FindEdit(const QObject* widget) const;
  bool KeyPressed(const EditBinding& edit, QKeyEvent& key);
  void Left(const EditBinding& edit);
  void ScheduleRefresh();
  void RefreshEdits();

  std::unique_ptr<QtUiLoop> ui_;
  std::unique_ptr<QtMessageBoxPort> messages_;
  std::unique_ptr<console::StationConsole> station_;
  MainWindowControls controls_;
  std::vector<EditBinding> edits_;
  QAction* versionItem_ = nullptr;
  QTimer* refreshTimer_ = nullptr;
  bool refreshQueued_ = false;
  bool shown_ = false;
  std::function<void(const std::string& caption, const std::string& text)> unattended_;
};

}  // namespace vk::gui
