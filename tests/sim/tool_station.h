// A built-in PCIe station with the slot driver running, for the tests of what
// the device-configuration tool does to the system's view of the drives.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/errors.h"
#include "platform/scsi_pass_through.h"
#include "sim/dev_cfg_tool.h"
#include "slot_client.h"
#include "tool_client.h"

namespace vk::sim::test {

inline constexpr char kRemove[] = "remove \"NVM Express\"";

// The station as it is during a power sequence.
class ToolStation {
 public:
  explicit ToolStation(Scenario scenario)
      : machine(FastMachine(std::move(scenario))), port(machine->Port()), client(*machine) {}
  explicit ToolStation(std::string_view name) : ToolStation(MustLoad(name)) {}

  int Controllers() { return NvmExpressControllerCount(port.setup); }
  int Disks() { return NvmeDiskCount(port.setup); }
  // Drives the switch sees, whatever the system has found.
  int Answering() {
    const Bytes table = client.Table();
    int n = 0;
    const int entries = static_cast<int>(client.Word(slot_driver::kQuery).value_or(0));
    for (int i = 0; i < entries; ++i) {
      n += (Entry(table, i, slot_driver::ssd_entry::kStatus) & slot_driver::ssd_entry::kNoDevice) == 0;
    }
    return n;
  }
  bool DiskOpens(int disk) {
    const auto r = port.devices.Open("\\\\.\\PHYSICALDRIVE" + std::to_string(disk), 0, 0, platform::kOpenExisting);
    if (r.handle == platform::kInvalidHandle) return false;
    port.devices.Close(r.handle);
    return true;
  }
  // All slots of the tester board on disk `board`.
  void SlotPower(bool on, int board = 9) {
    PassThrough command({0xF0, 0x40, 0x05, static_cast<std::uint8_t>(on), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                              0, false);
    const auto h = OpenOk(port.devices, "\\\\.\\PHYSICALDRIVE" + std::to_string(board));
    EXPECT_TRUE(command.Send(port.devices, h).ok);
    port.devices.Close(h);
    EXPECT_EQ(command.Status(), platform::sptd::kStatusGood);
  }
  bool Tool(std::string_view parameters) { return RunTool(port, parameters); }
  bool LastRunSucceeded() { return machine->ProcessRuns().back().succeeded; }

  std::unique_ptr<Machine> machine;
  platform::Platform& port;
  SlotClient client;
};

}  // namespace vk::sim::test
