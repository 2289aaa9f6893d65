/*
 * Creates the output folder, then walks the controller's slots. For each attached target that has
 * a disk number and for which the machine holds a last LS info record, it writes that record's
 * bytes to slotNN.bin in the folder. The first folder or write failure stops the walk with a
 * message on stderr.
 */
#include "ls_info_dump.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace vk::app {

bool DumpLsInfo(const sim::Machine& machine, const controller::DiskDevices& devices, const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "vkstation: --dump-ls-info %s: %s\n", folder.c_str(), error.message().c_str());
    return false;
  }
  for (std::size_t slot = 0; slot < devices.slots.size(); ++slot) {
    const controller::DiskDevice& disk = devices.slots[slot];
    const device::DeviceHandle* handle = disk.Handle();
    // A target found only through its SCSI port has no disk number.
    if (!disk.IsAttached() || !handle || (handle->GetKindFlags() & device::KIND_SCSI_PORT_ONLY)) continue;
    const auto record = machine.LastLsInfoRecord(handle->GetDeviceNumber());
    if (!record) continue;
    char name[32];
    // Files are numbered from one, so slot index 0 is written as slot01.bin and index 11 as
    // slot12.bin.
    std::snprintf(name, sizeof name, "slot%02zu.bin", slot + 1);
    const auto path = std::filesystem::path(folder) / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(record->data()), static_cast<std::streamsize>(record->size()));
    if (!out) {
      std::fprintf(stderr, "vkstation: cannot write %s\n", path.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace vk::app
