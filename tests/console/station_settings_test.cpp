#include "console/station_settings.h"

#include <gtest/gtest.h>

#include "memory_files.h"

namespace vk::console {
namespace {

constexpr char kIni[] = "System.ini";

TEST(StationSettings, EveryKeyReadWhenTheFileExists) {
  testing::MemoryFiles files;
  files.Put(kIni,
            "[SYSTEM]\nInitTime=60\nDefaultCmdTimeOut=0x0A\nUsbBridgeSupported=0\nUsbPowerOnWaitTime=12\nSN16=1\n"
            "PlxDelay=4000\nDisRemoveDriver=1\nMainFormY=-5\nMainFormX=300\n");
  const ProfileFile file(files, kIni);
  const StationSettings s = LoadStationSettings(file);
  EXPECT_EQ(s.InitTime, 60u);
  EXPECT_EQ(s.DefaultCmdTimeOut, 10u);
  EXPECT_EQ(s.UsbBridgeSupported, 0u);
  EXPECT_EQ(s.UsbPowerOnWaitTime, 12u);
  EXPECT_EQ(s.SN16, 1u);
  EXPECT_EQ(s.PlxDelay, 4000u);
  EXPECT_EQ(s.DisRemoveDriver, 1u);
  EXPECT_EQ(s.MainFormY, -5);
  EXPECT_EQ(s.MainFormX, 300);
}

TEST(StationSettings, MissingFileOrKeysGiveTheDefaults) {
  testing::MemoryFiles files;
  const ProfileFile file(files, kIni);
  for (const char* text : {static_cast<const char*>(nullptr), "", "[MP2]\nInitTime=1\n", "[SYSTEM]\nInitTime=soon\n"}) {
    if (text) files.Put(kIni, text);
    const StationSettings s = LoadStationSettings(file);
    EXPECT_EQ(s.InitTime, 120u) << (text ? text : "no file");
    EXPECT_EQ(s.DefaultCmdTimeOut, 5u);
    EXPECT_EQ(s.UsbBridgeSupported, 1u);
    EXPECT_EQ(s.UsbPowerOnWaitTime, 8u);
    EXPECT_EQ(s.SN16, 0u);
    EXPECT_EQ(s.PlxDelay, 3000u);
    EXPECT_EQ(s.DisRemoveDriver, 0u);
    EXPECT_EQ(s.MainFormX, 0);
    EXPECT_EQ(s.MainFormY, 0);
  }
  EXPECT_EQ(files.writes, 0);
}

struct DelayCase {
  const char* stored;
  std::uint32_t plxDelay;
  std::uint32_t usbWait;
};

class StationDelays : public ::testing::TestWithParam<DelayCase> {};

// Both delays read the same text; each has its own floor.
TEST_P(StationDelays, RaisedToTheirFloorsAndNeverUnbounded) {
  testing::MemoryFiles files;
  files.Put(kIni, std::string("[SYSTEM]\nPlxDelay=") + GetParam().stored + "\nUsbPowerOnWaitTime=" +
                      GetParam().stored + "\n");
  StationSettings s = LoadStationSettings(ProfileFile(files, kIni));
  RaiseDelays(s);
  EXPECT_EQ(s.PlxDelay, GetParam().plxDelay);
  EXPECT_EQ(s.UsbPowerOnWaitTime, GetParam().usbWait);
}

INSTANTIATE_TEST_SUITE_P(Values, StationDelays,
                         ::testing::Values(DelayCase{"0", 3000, 8}, DelayCase{"2", 3000, 8},
                                           DelayCase{"100", 3000, 100}, DelayCase{"5000", 5000, 5000},
                                           DelayCase{"-1", 3000, 8}, DelayCase{"-100000", 3000, 8},
                                           DelayCase{"0xFFFFFFFF", 3000, 8}, DelayCase{"0x80000000", 3000, 8},
                                           DelayCase{"2147483647", 2147483647u, 2147483647u},
                                           DelayCase{"late", 3000, 8}));

}  // namespace
}  // namespace vk::console
