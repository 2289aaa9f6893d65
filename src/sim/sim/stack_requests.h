#pragma once
// The storage stack's side of each device request: it checks the request as
// the real stack does, lets an armed fault answer it, and otherwise hands it
// to the disk's device model. One function per request family.
#include "platform/clock.h"
#include "sim/device_request.h"
#include "sim/disk_slot.h"

namespace vk::sim {

// SCSI pass-through direct, on a disk or a volume's disk.
platform::IoResult PassThroughRequest(DiskSlot& disk, const DeviceRequest& request, platform::Clock& clock);
// NVMe miniport record, on the SCSI port of an NVMe drive.
platform::IoResult MiniportRequest(DiskSlot& disk, const DeviceRequest& request, platform::Clock& clock);

// Storage property query (device descriptor).
platform::IoResult StorageQueryRequest(DiskSlot& disk, const DeviceRequest& request, platform::Clock& clock);
platform::IoResult ScsiAddressRequest(DiskSlot& disk, const DeviceRequest& request, platform::Clock& clock);
// partition 0 for a disk, 1 for a volume.
platform::IoResult DeviceNumberRequest(DiskSlot& disk, const DeviceRequest& request, platform::Clock& clock,
                                       std::uint32_t partition);
platform::IoResult DiskExtentsRequest(DiskSlot& disk, const DeviceRequest& request, platform::Clock& clock);

// Where a volume starts on its disk, in bytes.
inline constexpr std::uint64_t kVolumeStartOffset = 1048576;

}  // namespace vk::sim
