/*
 * Assembles a simulated machine. Parts owns every simulated component, built in member order so
 * each can take references to those declared above it, and Machine reaches it through one
 * unique_ptr. After building, the constructor installs the scenario's unlock verifier on every
 * disk. When an identity log path is set, it also installs a log writer on each of disks 1 to
 * kMaxLoggedDisks that has firmware. The remaining methods forward to the parts.
 */
#include "sim/machine.h"

#include "platform/debug_capture.h"
#include "platform/host_files.h"
#include "platform/process_sync.h"
#include "sim/dev_cfg_tool.h"
#include "sim/device_namespace.h"
#include "sim/identity_log.h"
#include "sim/nvme_firmware.h"
#include "sim/pcie_fabric.h"
#include "sim/rsa_unlock_verifier.h"
#include "sim/sim_device_setup.h"
#include "sim/sim_files.h"
#include "sim/sim_libraries.h"
#include "sim/sim_processes.h"
#include "sim/sim_services.h"
#include "sim/sim_system.h"
#include "sim/slot_driver_device.h"
#include "sim/usb_hub_devices.h"
#include "sim/usb_topology.h"

namespace vk::sim {

// Members in construction order: each part takes the ones above it.
struct Machine::Parts {
  Parts(Scenario s, MachineOptions o)
      : scenario(std::move(s)),
        options(std::move(o)),
        clock(options.timeScale, scenario.tickStart),
        devices(scenario, clock, log),
        usb(scenario),
        usbHubs(usb, devices),
        setup(scenario, usb, devices),
        system(scenario, [this] { return devices.LogicalDrives(); }),
        files(hostFiles, options.programFolder, [this] { return devices.LogicalDrives(); }),
        services(files, scenario.systemDirectory),
        pcie(scenario, devices),
        slotDriver(pcie, services, clock, scenario.pcie),
        tool(pcie, scenario.tool),
        processes(files, clock, scenario.tool.runMs,
                  [this](std::string_view parameters) { return tool.Run(parameters); }),
        libraries(options.programFolder, options.stationFolder),
        sync(clock),
        port{clock, devices, setup, system, services, processes, libraries, files, debug, sync} {
    // The families are added in the constructor body, only after usbHubs and slotDriver are fully
    // built.
    devices.AddFamily(usbHubs);
    devices.AddFamily(slotDriver);
  }

  Scenario scenario;
  MachineOptions options;
  platform::ScaledClock clock;
  sim::RequestLog log;
  DeviceNamespace devices;
  UsbTopology usb;
  UsbHubDevices usbHubs;
  SimDeviceSetup setup;
  SimSystemInfo system;
  platform::HostFiles hostFiles;
  SimFiles files;
  SimServices services;
  PcieFabric pcie;
  SlotDriverDevice slotDriver;
  DevCfgTool tool;
  SimProcesses processes;  // before the parts its programs use go
  SimLibraries libraries;
  platform::CapturedDebugOutput debug;
  platform::ProcessSynchronization sync;
  // port holds references to parts declared above it, so it must stay the last member.
  platform::Platform port;
};

Machine::Machine(Scenario scenario, MachineOptions options)
    : parts_(std::make_unique<Parts>(std::move(scenario), std::move(options))) {
  // The key is read once, from the program folder of the real file system.
  if (const auto& key = parts_->scenario.unlock) {
    SetUnlockVerifier(ScenarioUnlockVerifier(*key, parts_->options.programFolder, parts_->hostFiles));
  }
  if (!parts_->options.identityLog.empty()) {
    // Every disk writes to the same file; each writer carries its own number, so the lines tell
    // the disks apart.
    for (int disk = 1; disk <= kMaxLoggedDisks; ++disk) {
      if (NvmeFirmware* firmware = Firmware(disk)) {
        firmware->SetIdentityWritten(IdentityLogWriter(parts_->options.identityLog, disk));
      }
    }
  }
}

// Defined here, where Parts is complete, so the unique_ptr can destroy it.
Machine::~Machine() = default;

platform::Platform& Machine::Port() { return parts_->port; }
platform::ScaledClock& Machine::Clock() { return parts_->clock; }
const Scenario& Machine::GetScenario() const { return parts_->scenario; }
bool Machine::InjectFault(int diskNumber, Fault fault) {
  return parts_->devices.InjectFault(diskNumber, std::move(fault));
}
// Returns a copy of the entries, not a live view.
std::vector<RequestLogEntry> Machine::RequestLog() const { return parts_->log.Entries(); }
void Machine::ClearRequestLog() { parts_->log.Clear(); }
VolumeState Machine::Volume(char letter) const { return parts_->devices.Volume(letter); }
int Machine::OpenHandleCount() const { return parts_->devices.OpenHandleCount(); }
std::vector<std::string> Machine::DebugLines() const { return parts_->debug.Lines(); }
DeviceNamespace& Machine::Devices() { return parts_->devices; }
std::vector<ProcessRun> Machine::ProcessRuns() const { return parts_->processes.Runs(); }
int Machine::OpenProcessHandles() const { return parts_->processes.OpenHandles(); }
DiskSlot* Machine::Slot(int diskNumber) const { return parts_->devices.Disk(diskNumber); }

}  // namespace vk::sim
