#include "station/dev_cfg_tool.h"

#include <cstdio>
#include <string>

#include "platform/dev_cfg_tool_records.h"
#include "station/dev_cfg_tool_images.h"
#include "station/image_file.h"

namespace vk::station {

namespace {

namespace tool = platform::dev_cfg_tool;

constexpr std::uint32_t kDeleteAttemptPauseMs = 500;
// A rescan or a property change has the system busy at once; the tool is
// given a moment before the wait for it begins.
constexpr std::uint32_t kAfterStartPauseMs = 500;
constexpr int kToolGoneTries = 30;
constexpr std::uint32_t kWaitForever = 0xFFFFFFFFu;

}  // namespace

std::string ChangePropertyCommand(std::uint32_t pciIdentity) {
  char text[40];
  std::snprintf(text, sizeof text, "chgproperty \"%04X%04X\"", static_cast<unsigned>(pciIdentity & 0xFFFFu),
                static_cast<unsigned>(pciIdentity >> 16));
  return text;
}

bool DevCfgTool::WaitToolGone(bool extraWait, int n) {
  const int limit = extraWait ? 2 * n : n - 1;
  for (int attempts = 0; port_.files.Exists(tool::kToolPath) && attempts < limit;) {
    port_.clock.Sleep(kDeleteAttemptPauseMs);
    // Fails while the tool still runs.
    port_.files.Delete(tool::kToolPath);
    ++attempts;
    if (attempts % 2 == 1) ui_.ProcessPending();
  }
  return !port_.files.Exists(tool::kToolPath);
}

std::string DevCfgTool::Deploy() {
  // A previous run may still be ending.
  if (port_.files.Exists(tool::kToolPath)) WaitToolGone(false, kToolGoneTries);
  const bool wow64 = port_.system.QueryWow64().value_or(false);
  if (!WriteImageFile(port_.files, tool::kToolPath, wow64 ? DevCfgToolImage64() : DevCfgToolImage32())) {
    return kNotDeployed;
  }
  return tool::kToolPath;
}

void DevCfgTool::RunWithWait(std::string_view commandLine) {
  const std::string path = Deploy();
  if (path == kNotDeployed || !port_.files.Exists(path)) return;
  // StartHidden stands for the station's shell-execute record, filled anew
  // for each run: size 60, mask 0x40 (keep the process handle), no window,
  // default verb, file = the tool path, parameters = the command line, no
  // directory, shown hidden (0).
  port_.debug.Write(path + " " + std::string(commandLine) + "\n");
  const platform::StartResult started = port_.processes.StartHidden(path, commandLine);
  if (commandLine != kRemoveNvmeCommand) port_.clock.Sleep(kAfterStartPauseMs);
  if (started.process != platform::kNoProcess) {
    port_.processes.Wait(started.process, kWaitForever);
    port_.processes.Close(started.process);
  }
  WaitToolGone(true, kToolGoneTries);
}

void DevCfgTool::RescanWithWait() {
  port_.debug.Write(kRescanDebugText);
  RunWithWait(kRescanCommand);
}

void DevCfgTool::ChangePropertyWithWait(std::uint32_t pciIdentity) { RunWithWait(ChangePropertyCommand(pciIdentity)); }

void DevCfgTool::RemoveWithWait() { RunWithWait(kRemoveNvmeCommand); }

}  // namespace vk::station
