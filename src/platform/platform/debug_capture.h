#pragma once
// Debug output kept in memory, for tests and for showing it in a window. Each
// Write ends a line; text holding newlines makes one line per piece ("\r\n"
// and "\n" both end a line). The oldest lines go once `maxLines` are kept.
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/debug_output.h"

namespace vk::platform {

class CapturedDebugOutput final : public DebugOutput {
 public:
  explicit CapturedDebugOutput(std::size_t maxLines = 100000) : maxLines_(maxLines ? maxLines : 1) {}

  void Write(std::string_view text) override;
  std::vector<std::string> Lines() const;
  // True when some kept line holds `fragment`.
  bool Contains(std::string_view fragment) const;
  void Clear();

 private:
  const std::size_t maxLines_;
  mutable std::mutex mutex_;
  std::deque<std::string> lines_;
};

}  // namespace vk::platform
