// The rest of the port a machine gives the station: system facts, the setup
// lists, services, files, processes, debug output, named mutexes, libraries.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/errors.h"
#include "platform/services.h"
#include "sim/device_identity.h"
#include "sim_test_support.h"

namespace vk::sim {
namespace {

class MachinePort : public testing::Test {
 protected:
  MachinePort() : machine_(test::FastMachine(test::MustLoad("pcie-nvme"))), port_(machine_->Port()) {}

  std::unique_ptr<Machine> machine_;
  platform::Platform& port_;
};

TEST_F(MachinePort, SystemFactsComeFromTheScenario) {
  EXPECT_EQ(port_.system.OsMajorVersion(), 10u);
  EXPECT_EQ(port_.system.QueryWow64(), std::optional<bool>(false));
  EXPECT_EQ(port_.system.SystemDirectory(), "C:\\Windows\\system32");
  EXPECT_EQ(port_.system.LogicalDrives(), (1u << 2) | (1u << 4));  // C: and E:
  EXPECT_TRUE(port_.system.EnableLoadDriverPrivilege());

  Scenario s = test::MustLoad("pcie-nvme");
  s.wow64.reset();
  s.admin = false;
  s.tickStart = 0xFFFFFF00u;
  Machine other(s, {0.001, "."});
  EXPECT_FALSE(other.Port().system.QueryWow64().has_value());
  EXPECT_FALSE(other.Port().system.EnableLoadDriverPrivilege());
  // The tick counter starts there (and may already have wrapped past zero).
  EXPECT_LT(platform::TicksSince(0xFFFFFF00u, other.Clock().TickCount()), 3600u * 1000);
  EXPECT_EQ(other.GetScenario(), s);
}

TEST_F(MachinePort, SetupListNamesEachDisk) {
  auto& setup = port_.setup;
  const auto members = setup.PresentInterfaces("{53f56307-b6bf-11d0-94f2-00a0c91efb8b}");
  ASSERT_TRUE(members);
  ASSERT_EQ(members->size(), 6u);
  const auto& nvme = (*members)[1];
  EXPECT_EQ(setup.InstanceId(nvme.node), "SCSI\\DISK&VEN_NVME&PROD_VK4810_512GB\\5&1a2b3c2&0&000000");
  EXPECT_EQ(nvme.interfacePath,
            "\\\\?\\scsi#disk&ven_nvme&prod_vk4810_512gb#5&1a2b3c2&0&000000#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}");
  EXPECT_EQ(setup.Property(nvme.node, platform::DeviceProperty::FriendlyName), "NVMe VK4810 512GB");
  EXPECT_EQ(setup.Property(nvme.node, platform::DeviceProperty::Service), "disk");
  EXPECT_TRUE(setup.Property(nvme.node, platform::DeviceProperty::DeviceDescription));
  const auto& stick = (*members)[5];
  EXPECT_EQ(setup.InstanceId(stick.node), "USBSTOR\\DISK&VEN_VKSTICK&PROD_USB_FLASH&REV_1.00\\0701USB5A9C3&0");
  EXPECT_EQ(setup.Property(stick.node, platform::DeviceProperty::FriendlyName), "VKSTICK USB FLASH USB Device");
  const auto ids = setup.HardwareIdList(stick.node);
  ASSERT_TRUE(ids);
  EXPECT_EQ(ids->front(), "USBSTOR\\DiskVKSTICKUSB_FLASH1.00");

  EXPECT_FALSE(setup.InstanceId(0));
  EXPECT_FALSE(setup.InstanceId(99));
  EXPECT_TRUE(setup.PresentInterfaces("{00000000-0000-0000-0000-000000000000}")->empty());
  EXPECT_TRUE(setup.PresentDevices("ISAPNP")->empty()) << "an enumerator the machine has no devices of";
}

TEST_F(MachinePort, ServicesFollowTheControlManagersRules) {
  auto& sc = port_.services;
  const char* binary = "\\??\\C:\\Windows\\PciProbe.sys";
  ASSERT_EQ(sc.Create("PciProbe", "Probe", platform::kServiceKernelDriver, platform::kStartDemand, binary), 0u);
  EXPECT_EQ(sc.Create("pciprobe", "Probe", platform::kServiceKernelDriver, platform::kStartDemand, binary),
            platform::err::kServiceExists);
  // The driver file is not there yet.
  EXPECT_EQ(sc.Start("PciProbe"), platform::err::kFileNotFound);
  const std::string_view image = "MZ PciProbe slot control driver, 64-bit";
  ASSERT_EQ(port_.files.Write("c:\\windows\\pciprobe.sys", {reinterpret_cast<const std::uint8_t*>(image.data()),
                                                             image.size()}),
            0u);
  EXPECT_EQ(sc.Start("PciProbe"), 0u);
  EXPECT_EQ(sc.Start("PciProbe"), platform::err::kServiceAlreadyRunning);
  platform::ServiceState state{};
  ASSERT_EQ(sc.QueryState("PciProbe", state), 0u);
  EXPECT_EQ(state, platform::ServiceState::Running);
  std::uint32_t startType = 99;
  ASSERT_EQ(sc.QueryStartType("PciProbe", startType), 0u);
  EXPECT_EQ(startType, platform::kStartDemand);
  EXPECT_EQ(sc.Stop("PciProbe"), 0u);
  EXPECT_EQ(sc.Stop("PciProbe"), platform::err::kServiceNotActive);
  EXPECT_EQ(sc.Delete("PciProbe"), 0u);
  EXPECT_EQ(sc.Start("PciProbe"), platform::err::kServiceDoesNotExist);
  EXPECT_EQ(sc.Delete("PciProbe"), platform::err::kServiceDoesNotExist);
  EXPECT_EQ(sc.QueryState("PciProbe", state), platform::err::kServiceDoesNotExist);
}

TEST_F(MachinePort, DeletingARunningServiceWaitsForItsStop) {
  auto& sc = port_.services;
  const std::string_view image = "MZ PciProbe slot control driver, 32-bit";
  ASSERT_EQ(port_.files.Write("C:\\Windows\\system32\\drivers\\x.sys",
                              {reinterpret_cast<const std::uint8_t*>(image.data()), image.size()}),
            0u);
  ASSERT_EQ(sc.Create("X", "X", platform::kServiceKernelDriver, platform::kStartDemand,
                      "\\SystemRoot\\system32\\drivers\\x.sys"),
            0u);
  ASSERT_EQ(sc.Start("X"), 0u);
  ASSERT_EQ(sc.Delete("X"), 0u);
  EXPECT_EQ(sc.Create("X", "X", platform::kServiceKernelDriver, platform::kStartDemand, "x.sys"),
            platform::err::kServiceMarkedForDelete);
  ASSERT_EQ(sc.Stop("X"), 0u);
  EXPECT_EQ(sc.Create("X", "X", platform::kServiceKernelDriver, platform::kStartDemand, "x.sys"), 0u);
}

TEST_F(MachinePort, DriveFilesLiveInMemoryOthersInTheProgramFolder) {
  auto& files = port_.files;
  const std::uint8_t content[] = {1, 2, 3};
  EXPECT_EQ(files.Write("C:\\Temp\\Log.txt", content), 0u);
  EXPECT_TRUE(files.Exists("c:/temp/log.TXT"));
  EXPECT_EQ(files.Read("C:\\TEMP\\LOG.TXT"), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(files.ReplaceAtomically("C:\\Temp\\Log.txt", std::span<const std::uint8_t>(content, 1)), 0u);
  EXPECT_EQ(files.Read("C:\\Temp\\Log.txt")->size(), 1u);
  EXPECT_EQ(files.Delete("C:\\Temp\\Log.txt"), 0u);
  EXPECT_EQ(files.Delete("C:\\Temp\\Log.txt"), platform::err::kFileNotFound);
  EXPECT_FALSE(files.Read("C:\\Temp\\Log.txt"));
  EXPECT_EQ(files.Write("Q:\\x", content), platform::err::kPathNotFound);  // no such drive
  EXPECT_FALSE(std::filesystem::exists("C:\\Temp\\Log.txt"));              // nothing on the host

  const auto folder = std::filesystem::temp_directory_path() / "vk_sim_program_folder";
  std::filesystem::create_directories(folder);
  Machine machine(test::MustLoad("pcie-nvme"), {0.001, folder.string()});
  EXPECT_EQ(machine.Port().files.Write("Settings.ini", content), 0u);
  EXPECT_TRUE(std::filesystem::exists(folder / "Settings.ini"));
  EXPECT_TRUE(machine.Port().files.Exists("Settings.ini"));
  std::filesystem::remove_all(folder);
}

TEST_F(MachinePort, ProcessesDebugOutputMutexesAndLibraries) {
  const auto started = port_.processes.StartHidden("tool.exe", "-x");
  EXPECT_EQ(started.process, platform::kNoProcess);
  EXPECT_EQ(started.error, platform::err::kFileNotFound);

  port_.debug.Write("first");
  port_.debug.Write("second");
  EXPECT_EQ(machine_->DebugLines(), (std::vector<std::string>{"first", "second"}));

  auto a = port_.sync.CreateNamedMutex("vk-sim-test-mutex");
  auto b = port_.sync.CreateNamedMutex("vk-sim-test-mutex");
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->Lock(0));
  bool otherGotIt = true;
  std::thread([&] { otherGotIt = b->Lock(0); }).join();
  EXPECT_FALSE(otherGotIt);
  a->Unlock();

  const auto loaded = port_.libraries.Load("NoSuchFolder\\Missing.dll");
  EXPECT_EQ(loaded.library, nullptr);
  EXPECT_EQ(loaded.error, platform::err::kModNotFound);
}

}  // namespace
}  // namespace vk::sim

namespace vk::sim {
namespace {

TEST(RequestLogCap, KeepsTheLatestEntries) {
  RequestLog log;
  for (std::size_t i = 0; i <= RequestLog::kMaxEntries; ++i) log.Add({"D", static_cast<std::uint32_t>(i)});
  const auto entries = log.Entries();
  ASSERT_EQ(entries.size(), RequestLog::kMaxEntries);
  EXPECT_EQ(entries.front().code, 1u);
  EXPECT_EQ(entries.back().code, RequestLog::kMaxEntries);
}

}  // namespace
}  // namespace vk::sim
