#pragma once
// What the station's long operations need from the main window: keeping it
// alive, its status line, its responsive wait, its message box and the
// target scan. Each call is optional; one that is not given does nothing
// (and the scan finds no drive).
#include <cstdint>
#include <functional>
#include <string>

namespace vk::station {

struct StationUi {
  std::function<void()> processPendingMessages;
  std::function<void(const std::string&)> setStatus;  // the status line LB_Status1
  // The window's wait that keeps it alive (with its count-down), for `milliseconds`.
  std::function<void(std::uint32_t milliseconds)> delay;
  std::function<void(const std::string&)> showMessage;  // a message box owned by the main window
  std::function<int()> scanTargets;                     // drives attached by a target scan

  void ProcessPending() const {
    if (processPendingMessages) processPendingMessages();
  }
  void Status(const std::string& text) const {
    if (setStatus) setStatus(text);
  }
  void Delay(std::uint32_t milliseconds) const {
    if (delay) delay(milliseconds);
  }
  void Message(const std::string& text) const {
    if (showMessage) showMessage(text);
  }
  int ScanTargets() const { return scanTargets ? scanTargets() : 0; }
};

}  // namespace vk::station
