#pragma once
// Running the device-configuration tool as the station does: write its image
// to the Windows folder, start it hidden, wait for it, close it and delete
// the file; and the two counts the station makes of the setup lists.
#include <cstddef>
#include <string_view>

#include "platform/dev_cfg_tool_records.h"
#include "platform/platform.h"
#include "sim_test_support.h"

namespace vk::sim::test {

inline constexpr std::string_view kToolFile = platform::dev_cfg_tool::kToolPath;

// The header, then a filler, `size` bytes in all.
Bytes ToolImage(std::size_t size = platform::dev_cfg_tool::kImage32Size);
// The whole run with this image; false (and a test failure) when a step fails.
bool RunTool(platform::Platform& port, std::string_view parameters, const Bytes& image = ToolImage());
// Present disk interfaces whose friendly name begins with "NVMe ".
int NvmeDiskCount(platform::DeviceSetup& setup);
// Present devices of the PCI enumerator whose description holds "NVM Express".
int NvmExpressControllerCount(platform::DeviceSetup& setup);

}  // namespace vk::sim::test
