// The USB bridge's buffer tunnel: NVMe commands for drives behind the
// station's USB bridge boards travel as WRITE BUFFER / READ BUFFER exchanges.
#include "device/device_handle.h"

namespace vk::device {

// The bridge exchange is not carried yet: a tunnel target refuses NVMe
// commands rather than sending them down the miniport route, which cannot
// reach a drive behind a USB bridge.
bool DeviceHandle::SubmitThroughTunnel(NvmeRequest&, std::uint32_t, bool, bool) { return false; }

}  // namespace vk::device
