#pragma once
// How operator-facing errors reach the operator. Each front end implements
// the port: the window shows TFM_MsgBox, the command line prints the text.
#include <cstdint>
#include <string>

namespace vk::console {

// What the message dialog answers.
inline constexpr std::int32_t kMsgBoxOk = 1;      // the "OK" button
inline constexpr std::int32_t kMsgBoxClosed = 2;  // closed by any other means

// Whose window the message is centred over.
enum class MessageOwner { None, MainWindow };

class MessageBoxPort {
 public:
  virtual ~MessageBoxPort() = default;
  // Shows the message modally; kMsgBoxOk or kMsgBoxClosed.
  virtual std::int32_t Show(MessageOwner owner, const std::string& caption, const std::string& text) = 0;
};

// The one way the station reports an error: caption "Error", the error icon
// and a single "OK" button. The answer is not needed by any caller.
inline void ShowMessageBox(MessageBoxPort& port, MessageOwner owner, const std::string& message) {
  port.Show(owner, "Error", message);
}

}  // namespace vk::console
