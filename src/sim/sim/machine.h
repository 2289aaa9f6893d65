#pragma once
// The simulated station machine: everything the station uses through the
// platform port, built from a scenario. Safe to use from many threads at once
// (one device per worker thread plus the user-interface thread).
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/scaled_clock.h"
#include "sim/fault.h"
#include "sim/nvme_identity.h"
#include "sim/request_log.h"
#include "sim/scenario.h"
#include "sim/sim_processes.h"
#include "sim/unlock_challenge.h"
#include "sim/volume_state.h"

namespace vk::sim {

class DeviceNamespace;
class NvmeFirmware;
struct DiskSlot;

struct MachineOptions {
  MachineOptions(double scale = 1.0, std::string folder = ".", std::string station = {})
      : timeScale(scale), programFolder(std::move(folder)), stationFolder(std::move(station)) {}

  double timeScale;  // station time runs this many times slower than real time
  std::string programFolder;
  // The platform folder ("C:\Station\") the station is told it runs from,
  // when that is a drive-letter path: its libraries are the program folder's.
  std::string stationFolder;
  // A host file each accepted identity is appended to ("<process> <disk>
  // <serial>" lines, each made durable before the drive answers), so what
  // the drives carry can be checked after the station was killed.
  std::string identityLog;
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
  // Every process started, in order, with its command line and its end.
  std::vector<ProcessRun> ProcessRuns() const;
  int OpenProcessHandles() const;  // process handles not yet closed

  // The NVMe drives (bus nvme, or behind a tunnel bridge), as their firmware
  // holds them now. Disks without a drive give nullopt or false.
  using Verifier = UnlockVerifier;
  // The last LS info record the drive received, accepted or refused.
  std::optional<std::array<std::uint8_t, 1024>> LastLsInfoRecord(int diskNumber) const;
  std::optional<std::array<std::uint8_t, 1024>> LastAcceptedLsInfoRecord(int diskNumber) const;
  bool IsUnlocked(int diskNumber) const;
  // Checks the drive's signed data from now on; an empty one restores the
  // default. False when the disk has no drive.
  bool SetUnlockVerifier(int diskNumber, Verifier verifier);
  void SetUnlockVerifier(Verifier verifier);  // every drive
  // Every drive checks signatures with this RSA public key (SubjectPublicKeyInfo
  // PEM) from now on. False when the text holds no such key: every unlock is
  // then refused. A scenario's unlock key is installed this way at start.
  bool SetUnlockPublicKey(std::string_view pemText);
  std::optional<std::uint64_t> PowerCycles(int diskNumber) const;
  std::optional<SmartCounters> Smart(int diskNumber) const;
  // Serial, model, firmware revision and the PCI IDs, after any LS info change.
  std::optional<NvmeIdentity> DriveIdentity(int diskNumber) const;
  // NVMe commands the drive has begun and not yet ended (0 or 1).
  std::optional<int> CommandsRunning(int diskNumber) const;
  // A USB bridge disk's slot power; nullopt for other disks.
  std::optional<bool> SlotPowered(int diskNumber) const;

  // The device namespace, for layers that add device kinds on top.
  DeviceNamespace& Devices();

 private:
  DiskSlot* Slot(int diskNumber) const;
  NvmeFirmware* Firmware(int diskNumber) const;

  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace vk::sim
