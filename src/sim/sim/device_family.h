#pragma once
// Devices of the machine that are not disks, volumes or SCSI ports (USB host
// controllers and hubs, a driver's control device): each family answers the
// paths it knows and the requests on them. The device namespace asks its
// families for a path none of its own devices has, keeps the handles, and
// logs every request under the name the family gives.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/device_io.h"
#include "sim/device_request.h"

namespace vk::sim {

class DeviceFamily {
 public:
  virtual ~DeviceFamily() = default;

  struct Found {
    int id = 0;        // the device within the family
    std::string name;  // for the request log
  };
  // The device a path names; nullopt when the family has none of that name.
  virtual std::optional<Found> Find(std::string_view path) = 0;
  // 0, or the error the open fails with.
  virtual std::uint32_t Open(int /*id*/, platform::OsHandle /*handle*/) { return 0; }
  virtual platform::IoResult Control(int id, platform::OsHandle handle, std::uint32_t code,
                                     const DeviceRequest& request) = 0;
  virtual void Close(int /*id*/, platform::OsHandle /*handle*/) {}
  // A request of this handle that ended pending: platform::kStillPending until it completes, then 0.
  virtual std::uint32_t PendingStatus(int /*id*/, platform::OsHandle /*handle*/) { return 0; }
};

}  // namespace vk::sim
