#pragma once
// Writes what the simulated drives received: one 1024-byte file per target
// slot whose drive got an LS info record.
#include <string>

#include "controller/disk_device.h"
#include "sim/machine.h"

namespace vk::app {

// False (with a message on stderr) when the folder cannot be written.
bool DumpLsInfo(const sim::Machine& machine, const controller::DiskDevices& devices, const std::string& folder);

}  // namespace vk::app
