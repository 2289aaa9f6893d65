/*
 * Answers the station's operating-system questions straight from the scenario, except the drive
 * mask, which it takes from the `drives` callback on every call, so drives added or removed later
 * show up.
 */
#pragma once
// The machine's operating-system facts.
#include <functional>

#include "platform/system_info.h"
#include "sim/scenario.h"

namespace vk::sim {

class SimSystemInfo final : public platform::SystemInfo {
 public:
  SimSystemInfo(const Scenario& scenario, std::function<std::uint32_t()> drives)
      : scenario_(scenario), drives_(std::move(drives)) {}
  std::uint32_t OsMajorVersion() override { return scenario_.osMajorVersion; }
  std::optional<bool> QueryWow64() override { return scenario_.wow64; }
  std::string SystemDirectory() override { return scenario_.systemDirectory; }
  std::uint32_t LogicalDrives() override { return drives_(); }
  // The privilege is granted exactly when the scenario runs as administrator.
  bool EnableLoadDriverPrivilege() override { return scenario_.admin; }

 private:
  // Held by reference: the scenario must outlive this object.
  const Scenario& scenario_;
  std::function<std::uint32_t()> drives_;
};

}  // namespace vk::sim
