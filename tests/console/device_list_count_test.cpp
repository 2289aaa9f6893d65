// The PowerOn Count cell: the low 32 bits of the drive's power-cycle count,
// shown as a signed decimal number.
#include <gtest/gtest.h>

#include "console/device_list.h"
#include "sim/machine.h"
#include "station/device_inventory.h"
#include "station/target_scan.h"
#include "../station/station_builder.h"

namespace vk::console {
namespace {

std::string CountShown(const char* cycles) {
  using vk::testing::NvmeDisk;
  const std::string station =
      vk::testing::Station({vk::testing::kSystemDisk, NvmeDisk(1, 2, "", std::string(R"(, "power_cycles": )") + cycles)});
  sim::Machine machine(vk::testing::ParseStation(station), {0.001, "."});
  station::DeviceInventory inventory(machine.Port());
  controller::DiskDevices devices;
  station::TargetScan scan(inventory, devices, nullptr);
  DeviceList list({&devices, &scan, nullptr, nullptr});
  list.CreateDeviceInfoList();
  const int count = scan.ScanTargets({});
  list.MapRowsToTargets(count);
  list.UpdateDeviceInfo(RunResults::kClear);
  return list.Row(0).cells[kPowerOnCount];
}

TEST(DeviceListPowerOnCount, IsTheLowWordAsASignedNumber) {
  EXPECT_EQ(CountShown("17"), "17");
  EXPECT_EQ(CountShown("2147483647"), "2147483647");
  EXPECT_EQ(CountShown("2147483648"), "-2147483648");
  EXPECT_EQ(CountShown("4294967301"), "5");
}

}  // namespace
}  // namespace vk::console
