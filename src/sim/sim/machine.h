#pragma once
// The simulated station machine: everything the station uses through the
// platform port, built from a scenario. Safe to use from many threads at once
// (one device per worker thread plus the user-interface thread).
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/scaled_clock.h"
#include "sim/fault.h"
#include "sim/request_log.h"
#include "sim/scenario.h"
#include "sim/volume_state.h"

namespace vk::sim {

class DeviceNamespace;

struct MachineOptions {
  double timeScale = 1.0;  // station time runs this many times slower than real time
  std::string programFolder = ".";
};

class Machine {
 public:
  Machine(Scenario scenario, MachineOptions options);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  platform::Platform& Port();
  platform::ScaledClock& Clock();
  const Scenario& GetScenario() const;

  // Arms a fault on a disk, with the same effect as one in the scenario;
  // false when the machine has no such disk.
  bool InjectFault(int diskNumber, Fault fault);

  std::vector<RequestLogEntry> RequestLog() const;
  void ClearRequestLog();
  VolumeState Volume(char letter) const;
  int OpenHandleCount() const;  // handles currently open on devices
  std::vector<std::string> DebugLines() const;

  // The device namespace, for layers that add device kinds on top.
  DeviceNamespace& Devices();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace vk::sim
