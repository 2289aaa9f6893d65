#pragma once
// The machine's service control manager, in memory. A kernel driver starts
// only when its binary is a file the machine has and holds the slot driver's
// image; while it runs, it holds that file as a loaded driver does.
#include <map>
#include <mutex>
#include <string>

#include "platform/services.h"
#include "sim/sim_files.h"

namespace vk::sim {

class SimServices final : public platform::Services {
 public:
  SimServices(SimFiles& files, std::string systemDirectory);

  std::uint32_t Create(std::string_view name, std::string_view displayName, std::uint32_t type,
                       std::uint32_t startType, std::string_view binaryPath) override;
  std::uint32_t Start(std::string_view name) override;
  std::uint32_t Stop(std::string_view name) override;
  std::uint32_t Delete(std::string_view name) override;
  std::uint32_t QueryStartType(std::string_view name, std::uint32_t& startType) override;
  std::uint32_t QueryState(std::string_view name, platform::ServiceState& state) override;

  // The file a binary path names: "\??\C:\x.sys", "\SystemRoot\..." and
  // paths relative to the Windows folder are made absolute.
  std::string BinaryFile(std::string_view binaryPath) const;

  // 0 while the service is not running, else a number no other run of any
  // service has: a device opened during one run is not the next run's.
  std::uint64_t RunId(std::string_view name);

 private:
  struct Service {
    std::string displayName;
    std::uint32_t type = 0;
    std::uint32_t startType = 0;
    std::string binaryPath;
    platform::ServiceState state = platform::ServiceState::Stopped;
    bool markedForDelete = false;  // deleted while running: goes when it stops
    std::string heldFile;          // the driver image held while it runs
    std::uint64_t runId = 0;
  };
  Service* Find(std::string_view name);

  SimFiles& files_;
  std::string windowsDirectory_;
  std::mutex mutex_;
  std::uint64_t lastRunId_ = 0;
  std::map<std::string, Service> services_;  // by upper-case name
};

}  // namespace vk::sim
