// The LS info dump writes, per target slot, the record its drive received.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ls_info_dump.h"
#include "sim/scenario.h"
#include "station/device_inventory.h"
#include "station/target_scan.h"

namespace vk::app {
namespace {

TEST(LsInfoDump, OneFilePerSlotThatReceivedARecord) {
  auto load = sim::LoadScenario("pcie-nvme");
  ASSERT_TRUE(load.scenario) << load.error;
  sim::Machine machine(std::move(*load.scenario), {0.001, "."});
  station::DeviceInventory inventory(machine.Port());
  controller::DiskDevices devices;
  station::TargetScan scan(inventory, devices, nullptr);
  ASSERT_GE(scan.ScanTargets({}), 2);

  // Slot 2's drive receives a record (refused or not, it is what it received).
  std::array<std::uint8_t, 1024> record{};
  record[0] = 0x04;
  std::fill(record.begin() + 44, record.begin() + 84, 'M');
  ASSERT_NE(devices.slots[1].ChangeLsInfo(record, 1024).Outcome(), controller::CommandOutcome::kTransportFailed);

  const auto folder = std::filesystem::path(::testing::TempDir()) / "ls-info-dump";
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(DumpLsInfo(machine, devices, folder.string()));
  ASSERT_TRUE(std::filesystem::exists(folder / "slot02.bin"));
  EXPECT_FALSE(std::filesystem::exists(folder / "slot01.bin"));
  std::ifstream in(folder / "slot02.bin", std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 1024u);
  EXPECT_TRUE(std::equal(record.begin(), record.end(), reinterpret_cast<const std::uint8_t*>(bytes.data())));
}

}  // namespace
}  // namespace vk::app
