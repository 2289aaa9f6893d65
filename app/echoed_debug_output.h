#pragma once
// The station's debug channel on the command line: kept by the machine as
// before, and printed on stderr as each line comes when asked.
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/debug_output.h"

namespace vk::app {

class EchoedDebugOutput final : public platform::DebugOutput {
 public:
  EchoedDebugOutput(platform::DebugOutput& kept, bool echo) : kept_(kept), echo_(echo) {}
  void Write(std::string_view text) override {
    kept_.Write(text);
    if (!echo_ || text.empty()) return;
    std::string line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::fprintf(stderr, "debug: %s\n", line.c_str());
  }

 private:
  platform::DebugOutput& kept_;
  const bool echo_;
};

}  // namespace vk::app
