#pragma once
// The command line's message port: "<caption>: <message>" on a stream
// (standard error in the program), answered with OK at once.
#include <cstdio>

#include "console/message_box_port.h"

namespace vk::console {

class StreamMessageBox final : public MessageBoxPort {
 public:
  explicit StreamMessageBox(std::FILE* out = stderr) : out_(out) {}
  std::int32_t Show(MessageOwner owner, const std::string& caption, const std::string& text) override;

 private:
  std::FILE* out_;
};

}  // namespace vk::console
