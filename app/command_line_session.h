#pragma once
// One operator session on the command line: start-up as the window's
// creation does it, then each action in turn, its result printed as a table
// or JSON. The station is started by the first action that needs it.
#include <memory>
#include <string>
#include <vector>

#include "actions.h"
#include "console/message_box_port.h"
#include "console/station_console.h"
#include "platform/platform.h"
#include "platform/portable_ui_loop.h"
#include "run_report.h"
#include "console/ledger_access.h"
#include "sim/machine.h"

namespace vk::app {

struct SessionOptions {
  std::string stationName;
  std::string programFolder;
  bool json = false;
  std::string barcodes;  // where the barcode dialog's scans come from: a file, "-", or none
  console::LedgerAccess ledger;
};

// Operator messages: printed on stderr as they come, and kept for the report.
class ReportedMessages final : public console::MessageBoxPort {
 public:
  std::int32_t Show(console::MessageOwner, const std::string& caption, const std::string& text) override;
  std::vector<std::string> shown;
};

class CommandLineSession {
 public:
  // `port` is the machine's port with its debug channel as the session shows it.
  CommandLineSession(sim::Machine& machine, platform::Platform& port, SessionOptions options);
  CommandLineSession(const CommandLineSession&) = delete;
  CommandLineSession& operator=(const CommandLineSession&) = delete;
  ~CommandLineSession();

  // Runs one action; false when the station could not start (the window
  // would have shown why and closed).
  bool Run(Action action);
  // kExitFailed once an MP run left a drive without "Success", else kExitOk.
  int ExitCode() const { return exitCode_; }
  // The started station, if any.
  console::StationConsole* Station() { return station_.get(); }

 private:
  bool Start();
  void Scan();
  void Button(Action action);
  void Mp();
  void Settings();

  sim::Machine& machine_;
  platform::Platform& port_;
  SessionOptions options_;
  platform::PortableUiLoop ui_;
  ReportedMessages messages_;
  ProgressLines progress_;
  std::unique_ptr<console::StationConsole> station_;
  bool runActive_ = false;
  bool showStatus_ = false;  // print the status line as it changes
  std::string lastStatus_;
  bool freshScan_ = false;   // the start-up scan has not been reported yet
  int exitCode_ = 0;
};

}  // namespace vk::app
