#pragma once
// Starting hidden processes and waiting for them.
#include <cstdint>
#include <string_view>

namespace vk::platform {

using ProcessHandle = std::int64_t;
inline constexpr ProcessHandle kNoProcess = -1;

struct StartResult {
  ProcessHandle process = kNoProcess;
  std::uint32_t error = 0;
};

class Processes {
 public:
  virtual ~Processes() = default;
  // Starts `file` with `parameters` in a hidden window.
  virtual StartResult StartHidden(std::string_view file, std::string_view parameters) = 0;
  // True when the process ended within the wait (0xFFFFFFFF waits forever).
  virtual bool Wait(ProcessHandle process, std::uint32_t milliseconds) = 0;
  virtual void Close(ProcessHandle process) = 0;
};

}  // namespace vk::platform
