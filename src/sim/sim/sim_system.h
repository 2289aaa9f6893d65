#pragma once
// The machine's operating-system facts and its (for now empty) program list.
#include <functional>

#include "platform/errors.h"
#include "platform/processes.h"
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
  bool EnableLoadDriverPrivilege() override { return scenario_.admin; }

 private:
  const Scenario& scenario_;
  std::function<std::uint32_t()> drives_;
};

// No program is registered yet: every start fails as for a missing file.
class SimProcesses final : public platform::Processes {
 public:
  platform::StartResult StartHidden(std::string_view, std::string_view) override {
    return {platform::kNoProcess, platform::err::kFileNotFound};
  }
  bool Wait(platform::ProcessHandle, std::uint32_t) override { return true; }
  void Close(platform::ProcessHandle) override {}
};

}  // namespace vk::sim
