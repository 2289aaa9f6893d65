// vkstation-gui: the station program's window.
#include "front_end.h"
#include "ledger_access.h"
#include "console/station_console.h"
#include "main_window.h"
#include "platform/named_mutex.h"
#include "qt_ui_loop.h"
#include "sim/machine.h"
#include "sim/scenario.h"

#include <CLI/CLI.hpp>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QPushButton>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using vk::app::kExitFailed;
using vk::app::kExitOk;
using vk::app::kExitUsage;

// A picture needs no display: without a platform asked for, draw offscreen.
void OffscreenForScreenshot(int argc, char** argv) {
  // Runs before QApplication is built, because the platform plugin is chosen when that object is
  // constructed; a platform already set in the environment is left alone.
  for (int i = 1; i < argc; ++i) {
    // Matches both spellings of the option; 13 is the length of "--screenshot=".
    if (std::strcmp(argv[i], "--screenshot") == 0 || std::strncmp(argv[i], "--screenshot=", 13) == 0) {
      if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"VK4810 MP2 station program, the window.\n"
               "Opens the main window on a simulated station (built-in stations: " +
                   vk::app::BuiltinStationList() + ").",
               "vkstation-gui"};
  vk::app::StationOptions stationOptions;
  std::string screenshot;
  std::string after = "scan";
  vk::app::AddStationOptions(app, stationOptions);
  app.add_option("--screenshot", screenshot,
                 "Draw the window (offscreen unless QT_QPA_PLATFORM says otherwise) into this PNG file and exit");
  app.add_option("--after", after, "With --screenshot: after the initial scan, or after a whole MP run")
      ->check(CLI::IsMember({"scan", "mp"}))
      ->capture_default_str();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help or the error; a zero result, as for --help, becomes success,
    // anything else the usage code.
    const int code = app.exit(e);
    return code == 0 ? kExitOk : kExitUsage;
  }

  vk::app::Station made = vk::app::MakeStation(stationOptions, "vkstation-gui");
  // A station returned without a machine ends the program with the usage code.
  if (!made.machine) return kExitUsage;

  // Must come before the QApplication constructor, which reads QT_QPA_PLATFORM.
  if (!screenshot.empty()) OffscreenForScreenshot(argc, argv);
  QApplication qt(argc, argv);
  vk::gui::MainWindow window(made.machine->Port(), made.programFolder,
                            vk::app::MakeLedgerAccess(made, stationOptions.ledger));
  // No one is there to close a dialog: the first one that would open ends
  // the picture with its message.
  bool dialogOpened = false;
  if (!screenshot.empty()) {
    window.SetUnattended([&](const std::string& caption, const std::string& text) {
      if (!dialogOpened) std::fprintf(stderr, "vkstation-gui: a dialog opened (%s): %s\n", caption.c_str(), text.c_str());
      dialogOpened = true;
    });
  }
  window.Create();
  window.show();
  // Without --screenshot this is the ordinary interactive window.
  if (screenshot.empty()) return qt.exec();

  // The picture: after the initial scan, or after a whole run from "Start MP".
  vk::console::StationConsole& station = window.Station();
  vk::gui::QtUiLoop& ui = window.Ui();
  // Waits until the initial-scan timer is disabled, the window has closed or a dialog has been
  // reported.
  ui.RunUntil([&] { return !station.Form().TM_MpInitial.Enabled() || !window.isVisible() || dialogOpened; },
              vk::platform::kWaitForever);
  if (!window.isVisible() || dialogOpened) return kExitFailed;
  if (after == "mp") {
    window.Refresh();
    // Refresh first, so the button's enabled state matches the presenter before it is checked.
    if (!window.Controls().BTN_Start->isEnabled()) {
      std::fprintf(stderr, "vkstation-gui: no drive to run (\"Start MP\" is disabled)\n");
      return kExitFailed;
    }
    // click() goes through the same clicked connection as an operator's press, so the handler
    // bound in BindChoices runs.
    window.Controls().BTN_Start->click();
    // Waits for the run to end; the next wait covers the rescan that follows it.
    ui.RunUntil([&] { return !station.Run().RunActive(); }, vk::platform::kWaitForever);
    // The end of a run scans again when the station stays powered.
    ui.RunUntil([&] { return !station.Form().TM_MpInitial.Enabled(); }, vk::platform::kWaitForever);
    if (dialogOpened) return kExitFailed;
  }
  window.Refresh();
  // Lets pending layout and paint events run, so grab captures the refreshed controls.
  QApplication::processEvents();
  if (!window.grab().save(QString::fromStdString(screenshot), "PNG")) {
    std::fprintf(stderr, "vkstation-gui: cannot write %s\n", screenshot.c_str());
    return kExitFailed;
  }
  window.close();
  return kExitOk;
}
