// The PCIe power sequences on the simulated stations: power off and on again
// end to end, what a power-on leaves alone when the drives are already
// there, the NVMe driver unload and its failure, a tester board that refuses,
// and the polls' shared budget.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../device/fake_port.h"
#include "sim/machine.h"
#include "station/power_sequences.h"
#include "station/target_scan.h"
#include "station_builder.h"

namespace vk::station {
namespace {

// The first argument of each PowerOffPcie call in these tests.
constexpr std::uint32_t kPlxDelayMs = 200;

// Passes the starts on to the machine and keeps their command lines.
class RecordingProcesses final : public platform::Processes {
 public:
  explicit RecordingProcesses(platform::Processes& inner) : inner_(inner) {}
  platform::StartResult StartHidden(std::string_view file, std::string_view parameters) override {
    // Only the parameters are kept, in start order, because the expectations compare them with
    // exact lists such as remove then chgproperty. The start itself still goes to the machine.
    commands.emplace_back(parameters);
    return inner_.StartHidden(file, parameters);
  }
  bool Wait(platform::ProcessHandle process, std::uint32_t milliseconds) override {
    return inner_.Wait(process, milliseconds);
  }
  void Close(platform::ProcessHandle process) override { inner_.Close(process); }

  std::vector<std::string> commands;

 private:
  platform::Processes& inner_;
};

// Copies a platform with its process starts replaced and, when a setup is given, its device setup
// too; a null setup keeps the base one. The braced list must follow the member order of
// platform::Platform.
platform::Platform WithParts(platform::Platform base, platform::Processes& processes, platform::DeviceSetup* setup) {
  return {base.clock,     base.devices,   setup ? *setup : base.setup, base.system, base.services,
          processes,      base.libraries, base.files,                  base.debug,  base.sync};
}

// A simulated station with the slot control brought up and the sequences
// wired to a window that records its status lines and messages.
struct Station {
  // Members are built in declaration order, so the recording processes wrap the machine's before
  // the port that uses them is made. Only the sequences get this port, while the slot control and
  // the inventory use the machine's own. So only the sequences' starts are recorded, and a
  // substituted setup cannot keep the slot control from coming up.
  explicit Station(sim::Scenario scenario, platform::DeviceSetup* setup = nullptr)
      : machine(std::move(scenario), {0.001, "."}),
        processes(machine.Port().processes),
        port(WithParts(machine.Port(), processes, setup)),
        slots(machine.Port()),
        inventory(machine.Port()),
        scan(inventory, devices, [](std::string_view, std::string_view) {}) {
    ui.setStatus = [this](const std::string& text) { statuses.push_back(text); };
    ui.showMessage = [this](const std::string& text) { messages.push_back(text); };
    // The window's wait is a real pause.
    ui.delay = [this](std::uint32_t ms) {
      ++delays;
      machine.Port().clock.Sleep(ms);
    };
    // Counts each target scan the sequences ask for, so the budget test can show that none ran.
    ui.scanTargets = [this] {
      ++scans;
      return scan.ScanTargets({});
    };
    // PowerSequences is made last, once the slot control is up and every window callback is set,
    // since it is given both.
    ready = slots.BringUp().ready;
    power = std::make_unique<PowerSequences>(port, slots, ui);
  }
  ~Station() { slots.TearDown(); }

  int Ssds() { return slots.Driver().ListSsds({}); }
  // Each log entry adds 1 when its code matches, because the bool converts to 0 or 1.
  int RequestsWithCode(std::uint32_t code) const {
    int n = 0;
    for (const auto& e : machine.RequestLog()) n += e.code == code;
    return n;
  }
  // Counts requests with opcode 0xF0; a power-on with drives already present must send none.
  int TesterCommands() const {
    int n = 0;
    for (const auto& e : machine.RequestLog()) n += e.opcode == 0xF0;
    return n;
  }
  // Clears every log and counter so the next phase's expectations see only its own requests,
  // commands, statuses and waits. ready and the sequences are kept.
  void Forget() {
    machine.ClearRequestLog();
    processes.commands.clear();
    statuses.clear();
    messages.clear();
    delays = scans = 0;
  }

  sim::Machine machine;
  RecordingProcesses processes;
  platform::Platform port;
  SlotControl slots;
  DeviceInventory inventory;
  controller::DiskDevices devices;
  TargetScan scan;
  StationUi ui;
  std::vector<std::string> statuses, messages;
  int delays = 0, scans = 0;
  bool ready = false;
  std::unique_ptr<PowerSequences> power;
};

// A power-on shows these four statuses in this order and, unlike a power-off, does not end with an
// empty status.
const std::vector<std::string> kPowerOnStatuses = {kWaitTesterPowerOn, kWaitControllerReady, kWaitDiskReady,
                                                   kWaitSystemAttach};

TEST(PowerSequences, OffAndOnAgainFindsEveryDrive) {
  struct Case {
    const char* station;
    int drives;
    const char* changeProperty;
  } cases[] = {
      {"pcie-8748-vb516", 8, "chgproperty \"10B58748\""},
      {"pcie-8748-vb517", 5, "chgproperty \"10B58748\""},
      {"pcie-8618", 12, "chgproperty \"10B58618\""},
  };
  // Each built-in station is powered off and on again. Before and after, its drive count must
  // match the slot driver's count, the controller count and the disk count.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.station);
    Station s(testing::BuiltinStation(c.station));
    ASSERT_TRUE(s.ready);
    const int drives = c.drives;
    ASSERT_EQ(s.Ssds(), drives);
    EXPECT_EQ(s.power->NvmeControllerCount(), drives);
    EXPECT_EQ(s.power->NvmeDiskCount(), drives);

    s.Forget();
    // With false, the NVMe driver is unloaded first. The statuses begin with the unload wait, the
    // tool runs remove and then chgproperty with no rescan, and the status line is cleared at the
    // end.
    s.power->PowerOffPcie(kPlxDelayMs, false);
    EXPECT_EQ(s.statuses, (std::vector<std::string>{kWaitDriverUnload, kWaitTesterPowerOff, ""}));
    EXPECT_TRUE(s.messages.empty());
    EXPECT_EQ(s.processes.commands, (std::vector<std::string>{"remove \"NVM Express\"", c.changeProperty}))
        << "the unloaded drivers need no rescan";
    EXPECT_EQ(s.RequestsWithCode(slot::kDisableBridge), 1);
    EXPECT_EQ(s.power->NvmeControllerCount(), 0);
    EXPECT_EQ(s.power->NvmeDiskCount(), 0);
    // No C:\Windows\DevCfgTool.exe is left behind by the sequence.
    EXPECT_FALSE(s.machine.Port().files.Exists("C:\\Windows\\DevCfgTool.exe"));

    s.Forget();
    s.power->PowerOnPcie();
    EXPECT_EQ(s.statuses, kPowerOnStatuses);
    EXPECT_EQ(s.processes.commands, (std::vector<std::string>{"rescan -sync", c.changeProperty}));
    // A power-on re-enables the bridge once, rescans before chgproperty and sends one update.
    EXPECT_EQ(s.RequestsWithCode(slot::kEnableBridge), 1);
    EXPECT_EQ(s.RequestsWithCode(slot::kUpdate), 1);
    EXPECT_EQ(s.Ssds(), drives);
    EXPECT_EQ(s.power->NvmeControllerCount(), drives);
    EXPECT_EQ(s.power->NvmeDiskCount(), drives);
    // The scan's count is the drive count capped at 16. These stations have 8, 5 and 12 drives, so
    // each count comes back whole.
    EXPECT_EQ(s.scan.ScanTargets({}), std::min(drives, 16));
    EXPECT_FALSE(s.machine.Port().files.Exists("C:\\Windows\\DevCfgTool.exe"));
  }
}

// The station comes up with its drives present, so the power-on has nothing to switch on.
TEST(PowerSequences, PowerOnWithDrivesBehindTheSwitchSwitchesNothing) {
  Station s(testing::BuiltinStation("pcie-8748-vb516"));
  ASSERT_TRUE(s.ready);
  s.Forget();
  s.power->PowerOnPcie();
  EXPECT_EQ(s.RequestsWithCode(slot::kEnableBridge), 0);
  EXPECT_EQ(s.TesterCommands(), 0) << "no slot power command";
  // The re-enumeration and the polls still run.
  EXPECT_EQ(s.statuses, kPowerOnStatuses);
  EXPECT_EQ(s.processes.commands, (std::vector<std::string>{"rescan -sync", "chgproperty \"10B58748\""}));
  EXPECT_GE(s.scans, 1);
  EXPECT_EQ(s.RequestsWithCode(slot::kUpdate), 1);
}

TEST(PowerSequences, DisRemoveDriverSkipsTheUnloadAndRescans) {
  Station s(testing::BuiltinStation("pcie-8748-vb516"));
  ASSERT_TRUE(s.ready);
  s.Forget();
  // With true, the unload is skipped: there is no unload status and no remove, and a rescan takes
  // its place before chgproperty.
  s.power->PowerOffPcie(kPlxDelayMs, true);
  EXPECT_EQ(s.statuses, (std::vector<std::string>{kWaitTesterPowerOff, ""}));
  EXPECT_TRUE(s.messages.empty());
  EXPECT_EQ(s.processes.commands, (std::vector<std::string>{"rescan -sync", "chgproperty \"10B58748\""}));
  EXPECT_EQ(s.Ssds(), 0);
  EXPECT_EQ(s.power->NvmeControllerCount(), 0) << "the drives went with their slots' power";
  EXPECT_EQ(s.RequestsWithCode(slot::kRescan), 1 + 1) << "the slot driver's rescan, and the one of the listing";
}

TEST(PowerSequences, UnloadFailureIsShownAndThePowerGoesOffAnyway) {
  sim::Scenario scenario = testing::BuiltinStation("pcie-8618");
  // removeFails makes the remove command fail. The message is shown, a rescan follows, and the
  // bridge is still disabled.
  scenario.tool.removeFails = true;
  Station s(scenario);
  ASSERT_TRUE(s.ready);
  s.Forget();
  s.power->PowerOffPcie(kPlxDelayMs, false);
  EXPECT_EQ(s.messages, std::vector<std::string>{"NVMe driver unload fail, System reboot required"});
  EXPECT_EQ(s.processes.commands,
            (std::vector<std::string>{"remove \"NVM Express\"", "rescan -sync", "chgproperty \"10B58618\""}));
  EXPECT_EQ(s.RequestsWithCode(slot::kDisableBridge), 1);
  EXPECT_EQ(s.Ssds(), 0);
  EXPECT_EQ(s.statuses.back(), "");
}

// Two four-slot boards with one drive each.
std::string TwoBoardStation() {
  // Tester boards are disks 10 and 11, over switch ports 1 to 4 and 5 to 8. NVMe disk 1 sits on
  // port 1 and disk 2 on port 5, so each board owns one drive.
  return R"({ "name": "two boards", "disks": [
      { "number": 0, "bus": "sata", "letters": ["C"], "scsi": {"port": 0}, "capacity_blocks": 1000 },
      { "number": 1, "bus": "nvme", "scsi": {"port": 2}, "capacity_blocks": 1000,
        "nvme": {"serial": "VK1", "model": "VK4810", "firmware": "V1", "vendor_id": "0x1D79", "location": [3, 0, 1, 0]} },
      { "number": 2, "bus": "nvme", "scsi": {"port": 3}, "capacity_blocks": 1000,
        "nvme": {"serial": "VK2", "model": "VK4810", "firmware": "V1", "vendor_id": "0x1D79", "location": [4, 0, 1, 0]} },
      { "number": 10, "bus": "usb", "capacity_blocks": 0, "bridge": {"kind": "tester"} },
      { "number": 11, "bus": "usb", "capacity_blocks": 0, "bridge": {"kind": "tester"} } ],
    "pcie_slots": { "switches": [ { "identity": "0x874810B5", "ports": [
        { "port": 1, "disk": 1, "pci_id": "0x4820F1A7" }, { "port": 5, "disk": 2, "pci_id": "0x4820F1A7" } ] } ],
      "boards": [ { "disk": 10, "identity": "VB517", "switch": 0, "ports": [1, 2, 3, 4] },
                  { "disk": 11, "identity": "VB517", "switch": 0, "ports": [5, 6, 7, 8] } ] } })";
}

// Both drives are powered off first, and then the first board is made to refuse. The power-on can
// therefore bring back only disk 2, behind the second board, and that drive fills the first device
// slot.
TEST(PowerSequences, BoardWhoseSlotPowerFailsDoesNotStopTheSequence) {
  Station s(testing::ParseStation(TwoBoardStation()));
  ASSERT_TRUE(s.ready);
  ASSERT_NE(s.slots.Board(1), nullptr);
  s.power->PowerOffPcie(kPlxDelayMs, false);
  ASSERT_EQ(s.Ssds(), 0);

  // The first board refuses every command from now on.
  sim::Fault refuse;
  // Every pass-through request to disk 10, the first board, now fails with error 31.
  refuse.request = sim::RequestKind::PassThrough;
  refuse.effect = sim::FaultEffect::Error;
  refuse.error = 31;
  ASSERT_TRUE(s.machine.InjectFault(10, refuse));
  ASSERT_FALSE(s.slots.Board(0)->AllSlotsPower(true));

  s.Forget();
  s.power->PowerOnPcie();
  EXPECT_EQ(s.statuses, kPowerOnStatuses);
  EXPECT_EQ(s.Ssds(), 1) << "the second board's drive";
  EXPECT_EQ(s.power->NvmeControllerCount(), 1);
  EXPECT_EQ(s.RequestsWithCode(slot::kUpdate), 1);
  EXPECT_EQ(s.scan.ScanTargets({}), 1);
  EXPECT_EQ(s.devices.slots[0].GetShortName(), "PHYSICALDRIVE2");

  // Power-off goes on past the refusing board too.
  s.Forget();
  s.power->PowerOffPcie(kPlxDelayMs, false);
  EXPECT_EQ(s.statuses.back(), "");
  EXPECT_EQ(s.Ssds(), 0);
}

// A system whose one NVMe controller never leaves its driver.
struct LingeringController final : platform::DeviceSetup {
  // The PCI enumerator always lists one node whose description names an NVMe controller, and every
  // other query finds nothing, so the controller seems never to leave.
  std::optional<std::vector<platform::DeviceListMember>> PresentInterfaces(std::string_view) override {
    return std::vector<platform::DeviceListMember>{};
  }
  std::optional<std::vector<platform::DeviceListMember>> PresentDevices(std::string_view enumerator) override {
    if (enumerator != "PCI") return std::vector<platform::DeviceListMember>{};
    return std::vector<platform::DeviceListMember>{{1, ""}};
  }
  std::optional<std::string> InstanceId(platform::DevNode) override { return {}; }
  std::optional<std::string> Property(platform::DevNode, platform::DeviceProperty property) override {
    if (property == platform::DeviceProperty::DeviceDescription) return "Standard NVM Express Controller";
    return {};
  }
  std::optional<std::vector<std::string>> HardwareIdList(platform::DevNode) override { return {}; }
  std::optional<std::uint32_t> Address(platform::DevNode) override { return {}; }
  std::optional<platform::DevNode> Parent(platform::DevNode) override { return {}; }
};

TEST(PowerSequences, PowerOffWaitsABoundedTimeForControllersToGo) {
  struct Case {
    bool lingering;
    int pumpsAfterRestart;  // the tool's own, then one per step of the wait
  } cases[] = {{false, 1}, {true, 1 + 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lingering);
    LingeringController lingering;
    Station s(testing::BuiltinStation("pcie-8618"), c.lingering ? &lingering : nullptr);
    ASSERT_TRUE(s.ready);
    int pumpsAfterRestart = 0;
    // A copy of the window with a pump hook feeds a second set of sequences. Its other callbacks
    // still capture the Station, so statuses still land in s.statuses.
    StationUi ui = s.ui;
    // A pump counts only once the last started command is chgproperty, so pumps from the earlier
    // steps are left out.
    ui.processPendingMessages = [&] {
      if (!s.processes.commands.empty() && s.processes.commands.back().starts_with("chgproperty")) {
        ++pumpsAfterRestart;
      }
    };
    PowerSequences power(s.port, s.slots, ui);
    power.PowerOffPcie(kPlxDelayMs, true);
    // The bounded wait gives up after ten steps, and the sequence still ends with an empty status.
    EXPECT_EQ(pumpsAfterRestart, c.pumpsAfterRestart);
    EXPECT_EQ(s.statuses.back(), "");
  }
}

TEST(PowerSequences, ThePollsShareOneBudget) {
  // A system that never lists an NVMe controller or disk: every poll runs to the end of the budget.
  vk::testing::Unused noDevices;
  // The setup without devices goes only to the sequences' port, so the slot control still comes up
  // ready while every poll finds nothing.
  Station s(testing::BuiltinStation("pcie-8618"), &noDevices);
  ASSERT_TRUE(s.ready);
  s.Forget();
  s.power->PowerOnPcie();
  EXPECT_EQ(s.delays, 1 + kPowerOnPollBudget) << "one wait for the tool's file, then the budget";
  EXPECT_EQ(s.scans, 0) << "no budget is left for the target scans";
  EXPECT_EQ(s.statuses, kPowerOnStatuses);
  EXPECT_EQ(s.RequestsWithCode(slot::kUpdate), 1) << "the update is sent in every case";
}

}  // namespace
}  // namespace vk::station
