#pragma once
// Facts about the operating system the station runs on.
#include <cstdint>
#include <optional>
#include <string>

namespace vk::platform {

class SystemInfo {
 public:
  virtual ~SystemInfo() = default;
  virtual std::uint32_t OsMajorVersion() = 0;
  // Whether the program runs as a 32-bit process on a 64-bit system;
  // nullopt when the system has no such query (counts as not WOW64).
  virtual std::optional<bool> QueryWow64() = 0;
  // The system directory, for example "C:\Windows\system32".
  virtual std::string SystemDirectory() = 0;
  // Bit i set = drive letter 'A' + i exists.
  virtual std::uint32_t LogicalDrives() = 0;
  // Enables the load-driver privilege in the process token; true when the
  // adjustment left no error.
  virtual bool EnableLoadDriverPrivilege() = 0;
};

}  // namespace vk::platform
