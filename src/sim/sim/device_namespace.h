#pragma once
// The machine's device namespace: \\.\PHYSICALDRIVE<n>, \\.\<L>:, \\.\Scsi<p>:
// and the disks' interface paths. Opens devices, routes each request to the
// storage stack's handler for its code, and logs every request.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/device_io.h"
#include "sim/device_family.h"
#include "sim/device_request.h"
#include "sim/disk_slot.h"
#include "sim/random_source.h"
#include "sim/request_log.h"
#include "sim/scenario.h"
#include "sim/volume_table.h"

namespace vk::sim {

class DeviceNamespace final : public platform::DeviceIo {
 public:
  DeviceNamespace(const Scenario& scenario, platform::Clock& clock, RequestLog& log);

  platform::OpenResult Open(std::string_view path, std::uint32_t access, std::uint32_t share,
                            std::uint32_t disposition) override;
  platform::IoResult Control(platform::OsHandle handle, std::uint32_t code, const void* in,
                             std::uint32_t inLength, void* out, std::uint32_t outLength) override;
  bool Close(platform::OsHandle handle) override;
  std::uint32_t PendingStatus(platform::OsHandle handle) override;  // a family's; 0 for every other device

  // A family of other devices, asked for paths the namespace does not know;
  // added while the machine is built, before any open.
  void AddFamily(DeviceFamily& family) { families_.push_back(&family); }

  // The path the device tree names a disk's interface by; opening it reaches the disk.
  void SetInterfacePath(int diskNumber, std::string_view path);

  bool InjectFault(int diskNumber, Fault fault);
  VolumeState Volume(char letter) const { return volumes_.State(letter); }
  int OpenHandleCount() const;
  // Letters of the volumes whose disk is present.
  std::uint32_t LogicalDrives() const;
  // The slot of a disk by number; nullptr if the scenario has none.
  DiskSlot* Disk(int number);
  const DiskSlot* Disk(int number) const;

 private:
  enum class Kind { Disk, Volume, Port, Family };
  struct Device {
    Kind kind = Kind::Disk;
    DiskSlot* disk = nullptr;  // for a port: the drive its miniport driver reaches, if any
    char letter = 0;
    int port = -1;
    std::string name;  // canonical, for the request log
    DeviceFamily* family = nullptr;  // Kind::Family: who answers, and its id for the device
    int familyId = 0;
  };

  std::optional<Device> Resolve(std::string_view path) const;
  platform::OpenResult OpenFamilyDevice(std::string_view path);
  platform::IoResult Route(platform::OsHandle handle, const Device& device, std::uint32_t code,
                           const DeviceRequest& request);
  platform::IoResult VolumeRequest(platform::OsHandle handle, const Device& device, std::uint32_t code);

  platform::Clock& clock_;
  RequestLog& log_;
  bool admin_;
  RandomSource random_;  // the drives' nonces; before the disks that use it
  std::vector<std::unique_ptr<DiskSlot>> disks_;
  std::vector<std::string> interfacePaths_;  // per disk, lower case; empty for a port-only drive
  VolumeTable volumes_;
  std::vector<DeviceFamily*> families_;

  mutable std::mutex mutex_;
  std::map<platform::OsHandle, Device> handles_;
  platform::OsHandle nextHandle_ = 0x100;
};

}  // namespace vk::sim
