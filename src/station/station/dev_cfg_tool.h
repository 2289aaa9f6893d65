#pragma once
// The device-configuration tool: the small console program the station
// carries, writes to the Windows folder before each use and runs hidden to
// make the system re-enumerate its devices, restart the PCIe switch or take
// the NVMe controllers from the system's NVMe driver. Runs on the
// user-interface thread, one tool run at a time. Nothing is reported: the
// callers judge the effect by counting devices.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "station/station_ui.h"

namespace vk::station {

inline constexpr char kRescanCommand[] = "rescan -sync";
inline constexpr char kRemoveNvmeCommand[] = "remove \"NVM Express\"";
inline constexpr char kRescanDebugText[] = "ZUVovo: cmdHwRescan\n";
// What Deploy returns when the tool could not be written.
inline constexpr char kNotDeployed[] = "0";

// 'chgproperty "VVVVDDDD"': the low 16 bits of the PCI identity (vendor), then the high 16 (device).
std::string ChangePropertyCommand(std::uint32_t pciIdentity);

class DevCfgTool {
 public:
  DevCfgTool(platform::Platform& port, StationUi ui) : port_(port), ui_(std::move(ui)) {}

  // Tries to delete the tool file every 500 ms until it is gone, at most 2n
  // times with `extraWait`, else n - 1 times; the window processes its
  // messages after every odd-numbered attempt. True when the file is gone.
  bool WaitToolGone(bool extraWait, int n);
  // Writes the image for this process's width to the tool path; returns the
  // path, or kNotDeployed.
  std::string Deploy();
  // Deploys, starts the tool hidden with `commandLine`, waits for it without
  // limit and then for its file to be deleted.
  void RunWithWait(std::string_view commandLine);

  void RescanWithWait();
  void ChangePropertyWithWait(std::uint32_t pciIdentity);
  void RemoveWithWait();

 private:
  platform::Platform& port_;
  StationUi ui_;
};

}  // namespace vk::station
