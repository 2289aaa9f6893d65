/*
 * Abstract service control for a kernel driver, filled in by a back end: Create installs a service
 * under a name, and every later call finds it by that same name; the two queries return the error
 * code and write their answer through a reference argument.
 */
#pragma once
// The service control manager, for the station's kernel driver.
// Every operation returns the platform error code, 0 on success.
#include <cstdint>
#include <string>
#include <string_view>

namespace vk::platform {

inline constexpr std::uint32_t kServiceKernelDriver = 0x1;
// Start types, for Create's startType and for what QueryStartType writes back; kStartBoot is 0, so
// zero is a real start type, not an empty one.
inline constexpr std::uint32_t kStartBoot = 0, kStartSystem = 1, kStartAuto = 2, kStartDemand = 3,
                               kStartDisabled = 4;

// What QueryState writes; the values start at 1, so a zero-initialised ServiceState matches none
// of them.
enum class ServiceState { Stopped = 1, StartPending = 2, StopPending = 3, Running = 4 };

class Services {
 public:
  virtual ~Services() = default;
  virtual std::uint32_t Create(std::string_view name, std::string_view displayName, std::uint32_t type,
                               std::uint32_t startType, std::string_view binaryPath) = 0;
  virtual std::uint32_t Start(std::string_view name) = 0;
  virtual std::uint32_t Stop(std::string_view name) = 0;
  virtual std::uint32_t Delete(std::string_view name) = 0;
  virtual std::uint32_t QueryStartType(std::string_view name, std::uint32_t& startType) = 0;
  virtual std::uint32_t QueryState(std::string_view name, ServiceState& state) = 0;
};

}  // namespace vk::platform
