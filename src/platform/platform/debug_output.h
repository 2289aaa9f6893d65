#pragma once
// The debugger output channel.
#include <string_view>

namespace vk::platform {

class DebugOutput {
 public:
  virtual ~DebugOutput() = default;
  virtual void Write(std::string_view text) = 0;
};

}  // namespace vk::platform
