#pragma once
// What the command line prints of an MP run: one line per change of a row's
// progress while the run goes, then the rows as the device list shows them.
#include <array>
#include <string>

#include "console/device_list.h"

namespace vk::app {

// Remembers what each row showed last, so only changes are printed.
class ProgressLines {
 public:
  // "Disk3  30%  Do LS info change" when the row's status or gauge differs
  // from the last line printed for it; empty otherwise (or when the status
  // is empty).
  std::string Changed(const console::DeviceList& list, int row);
  void Forget() { shown_ = {}; }

 private:
  std::array<std::string, console::kRows> shown_{};
};

// Every row with a drive or a status: Dev No, Status, Serial Number, Model
// Name, FW Rev., and "FAIL" where the gauge is red.
std::string RunResultTable(const console::DeviceList& list);
// One JSON object per row (all sixteen), one per line.
std::string RunResultJson(const console::DeviceList& list);
// True when at least one row ran and every row with a status shows "Success".
bool AllSucceeded(const console::DeviceList& list);

}  // namespace vk::app
