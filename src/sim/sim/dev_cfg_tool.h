#pragma once
// The device-configuration tool as the machine runs it: its command lines
// and what each does to the operating system's view of the PCIe drives.
//   rescan -sync              enumerates the whole bus
//   chgproperty "VVVVDDDD"    restarts the devices with PCI vendor VVVV and
//                             device DDDD (a switch), which finds the drives
//                             behind them again
//   remove "NVM Express"      takes the NVMe controllers from their driver,
//                             unless the scenario says the removal fails
// Any other command line does nothing.
#include <cstdint>
#include <string_view>

#include "sim/pcie_fabric.h"
#include "sim/scenario.h"

namespace vk::sim {

struct ToolCommand {
  enum class Kind { Unknown, Rescan, ChangeProperty, Remove };
  Kind kind = Kind::Unknown;
  std::uint32_t identity = 0;  // ChangeProperty: device << 16 | vendor
};

// Exactly the command lines above; hex digits in either case.
ToolCommand ParseToolCommand(std::string_view parameters);

class DevCfgTool {
 public:
  // Both outlive the tool.
  DevCfgTool(PcieFabric& fabric, const ToolSettings& settings) : fabric_(fabric), settings_(settings) {}

  // One run's effect; false when the command failed or was not understood.
  bool Run(std::string_view parameters);

 private:
  PcieFabric& fabric_;
  const ToolSettings& settings_;
};

}  // namespace vk::sim
