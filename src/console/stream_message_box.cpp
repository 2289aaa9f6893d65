#include "console/stream_message_box.h"

namespace vk::console {

std::int32_t StreamMessageBox::Show(MessageOwner, const std::string& caption, const std::string& text) {
  if (out_) {
    // Written whole so a message with a NUL or a percent sign comes out as given.
    std::fwrite(caption.data(), 1, caption.size(), out_);
    std::fputs(": ", out_);
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
  }
  return kMsgBoxOk;
}

}  // namespace vk::console
