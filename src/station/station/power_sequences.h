#pragma once
// The PCIe station's power sequences behind "Power ON" and "Power OFF": the
// tester boards switch the slot power, the slot driver the switch's port
// links, and the device-configuration tool makes the system find the drives
// again or lets them go. Runs on the user-interface thread; failed steps are
// not reported (except the NVMe driver unload) and the sequence goes on.
#include <cstdint>

#include "platform/platform.h"
#include "station/dev_cfg_tool.h"
#include "station/slot_control.h"
#include "station/station_ui.h"

namespace vk::station {

inline constexpr char kWaitTesterPowerOn[] = "Wait Tester power on";
inline constexpr char kWaitControllerReady[] = " Waitting NVMe controller ready";
inline constexpr char kWaitDiskReady[] = " Waitting NVMe disk ready";
inline constexpr char kWaitSystemAttach[] = " Waitting system attach NVMe disk";
inline constexpr char kWaitDriverUnload[] = " Waitting system unload NVMe driver";
inline constexpr char kWaitTesterPowerOff[] = "Wait Tester power off";
inline constexpr char kDriverUnloadFail[] = "NVMe driver unload fail, System reboot required";

// The polls of a power-on share this many steps.
inline constexpr int kPowerOnPollBudget = 20;

class PowerSequences {
 public:
  PowerSequences(platform::Platform& port, SlotControl& slots, StationUi ui)
      : port_(port), slots_(slots), ui_(ui), tool_(port, ui) {}

  // All slots on for every recorded board that is a tester; true when any was sent.
  bool TesterSlotsOn();
  void TesterSlotsOff();
  // Port links off, a pause of `plxDelayMs`, then the tester slots off.
  void SwitchPortsOff(std::uint32_t plxDelayMs);
  // Present disks whose friendly name begins with "NVMe ".
  int NvmeDiskCount();
  // Present "PCI" devices whose description contains "NVM Express", that is
  // NVMe controllers bound to the system's NVMe driver.
  int NvmeControllerCount();

  // "Power ON" on a PCIe station.
  void PowerOnPcie();
  // "Power OFF" on a PCIe station; `disRemoveDriver` leaves the NVMe driver loaded.
  void PowerOffPcie(std::uint32_t plxDelayMs, bool disRemoveDriver);

  DevCfgTool& Tool() { return tool_; }

 private:
  int SsdsBehindSwitch();

  platform::Platform& port_;
  SlotControl& slots_;
  StationUi ui_;
  DevCfgTool tool_;
};

}  // namespace vk::station
