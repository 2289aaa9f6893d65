/*
 * Builds a fake tool image and runs it through the platform's file and process calls the way the
 * station does, checking each step with gtest expectations. It also counts the NVMe disks and NVM
 * Express controllers listed in the setup lists.
 */
#include "tool_client.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/errors.h"

namespace vk::sim::test {

Bytes ToolImage(std::size_t size) {
  const std::string_view header = platform::dev_cfg_tool::kImageHeader;
  // std::max keeps the header whole: when a size smaller than the header is asked for, the image
  // is header.size() bytes long instead.
  Bytes image(std::max(size, header.size()), 0x90);
  std::copy(header.begin(), header.end(), image.begin());
  return image;
}

bool RunTool(platform::Platform& port, std::string_view parameters, const Bytes& image) {
  const std::uint32_t written = port.files.Write(kToolFile, image);
  EXPECT_EQ(written, platform::err::kSuccess);
  const platform::StartResult started = port.processes.StartHidden(kToolFile, parameters);
  EXPECT_EQ(started.error, 0u);
  // A failed write or a missing process ends the run here, with no wait and no delete, so the file
  // may be left behind.
  if (written || started.process == platform::kNoProcess) return false;
  const bool ended = port.processes.Wait(started.process, 0xFFFFFFFFu);
  EXPECT_TRUE(ended);
  port.processes.Close(started.process);
  // The file is deleted only after Close, so a failure here means the ended process still holds
  // it.
  const std::uint32_t deleted = port.files.Delete(kToolFile);
  EXPECT_EQ(deleted, platform::err::kSuccess) << "the ended tool still holds its file";
  return ended && deleted == platform::err::kSuccess;
}

using Members = std::vector<platform::DeviceListMember>;

int NvmeDiskCount(platform::DeviceSetup& setup) {
  int count = 0;
  for (const auto& m : setup.PresentInterfaces(platform::kDiskInterfaceClass).value_or(Members{})) {
    const auto name = setup.Property(m.node, platform::DeviceProperty::FriendlyName);
    // rfind(..., 0) == 0 is a prefix test. A node with no friendly name adds 0.
    count += name && name->rfind("NVMe ", 0) == 0;
  }
  return count;
}

int NvmExpressControllerCount(platform::DeviceSetup& setup) {
  int count = 0;
  for (const auto& m : setup.PresentDevices("PCI").value_or(Members{})) {
    const auto description = setup.Property(m.node, platform::DeviceProperty::DeviceDescription);
    count += description && description->find("NVM Express") != std::string::npos;
  }
  return count;
}

}  // namespace vk::sim::test
