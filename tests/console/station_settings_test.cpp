/*
 * LoadStationSettings reads the [SYSTEM] keys from a ProfileFile into StationSettings. RaiseDelays
 * and BoundStationSettings then adjust the loaded values, in that order in the delay tests. The
 * cases cover keys that read, defaults for a missing file, keys or numbers that do not read, the
 * delays' floors and the USB wait's ceiling. They also cover InitTime, where a negative count
 * falls back to 120 and leaves a note.
 */
#include "console/station_settings.h"

#include <gtest/gtest.h>

#include "memory_files.h"

namespace vk::console {
namespace {

constexpr char kIni[] = "System.ini";

// "0x0A" shows that numbers may be hexadecimal and read as 10. MainFormY keeps its sign.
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

// A null entry means no file at all, and it is tried before anything is put. A key under [MP2] is
// not read as a [SYSTEM] key. An unreadable number takes its default.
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
  // Loading only reads: no case writes the file.
  EXPECT_EQ(files.writes, 0);
}

struct DelayCase {
  const char* stored;
  std::uint32_t plxDelay;
  std::uint32_t usbWait;
};

class StationDelays : public ::testing::TestWithParam<DelayCase> {};

// Both delays read the same text; each has its own floor, and the USB wait
// a ceiling its milliseconds fit under.
TEST_P(StationDelays, RaisedToTheirFloorsAndNeverUnbounded) {
  testing::MemoryFiles files;
  files.Put(kIni, std::string("[SYSTEM]\nPlxDelay=") + GetParam().stored + "\nUsbPowerOnWaitTime=" +
                      GetParam().stored + "\n");
  // Both keys hold the same text, so each case compares the two floors and the one ceiling on a
  // single value.
  StationSettings s = LoadStationSettings(ProfileFile(files, kIni));
  RaiseDelays(s);
  (void)BoundStationSettings(s);
  EXPECT_EQ(s.PlxDelay, GetParam().plxDelay);
  EXPECT_EQ(s.UsbPowerOnWaitTime, GetParam().usbWait);
  // Seconds become milliseconds. The ceiling of 2147483 s gives 2147483000 ms, which fits under
  // 2147483647, while 2147484 s would not fit.
  EXPECT_EQ(UsbPowerOnWaitMs(s), GetParam().usbWait * 1000u);
}

// For 0 and 2 the values rise to 3000 and 8. For 100, PlxDelay rises to 3000 but the USB wait
// stays 100. PlxDelay has no ceiling, so 4294968 is kept while the USB wait stops at 2147483.
// Negative or hexadecimal values with the top bit set, and unreadable text, end at 3000 and 8.
INSTANTIATE_TEST_SUITE_P(Values, StationDelays,
                         ::testing::Values(DelayCase{"0", 3000, 8}, DelayCase{"2", 3000, 8},
                                           DelayCase{"100", 3000, 100}, DelayCase{"5000", 5000, 5000},
                                           DelayCase{"-1", 3000, 8}, DelayCase{"-100000", 3000, 8},
                                           DelayCase{"0xFFFFFFFF", 3000, 8}, DelayCase{"0x80000000", 3000, 8},
                                           DelayCase{"2147483", 2147483, 2147483},
                                           DelayCase{"2147484", 2147484, 2147483},
                                           DelayCase{"4294968", 4294968, 2147483},
                                           DelayCase{"2147483647", 2147483647u, 2147483u},
                                           DelayCase{"late", 3000, 8}));

struct InitTimeCase {
  const char* stored;
  std::uint32_t used;
  bool noted;  // a debug line says the value was not used
};

class StationInitTime : public ::testing::TestWithParam<InitTimeCase> {};

// The count-down's seconds: what the settings show is what the run counts.
TEST_P(StationInitTime, ANegativeCountTakesTheDefaultWithANote) {
  testing::MemoryFiles files;
  files.Put(kIni, std::string("[SYSTEM]\nInitTime=") + GetParam().stored + "\n");
  StationSettings s = LoadStationSettings(ProfileFile(files, kIni));
  // Each value BoundStationSettings refuses adds one note.
  const std::vector<std::string> notes = BoundStationSettings(s);
  EXPECT_EQ(s.InitTime, GetParam().used);
  // The count must stay the same when read as a signed 32-bit number, so a kept value is never
  // negative.
  EXPECT_EQ(static_cast<std::int32_t>(s.InitTime), static_cast<std::int64_t>(GetParam().used));
  ASSERT_EQ(notes.size(), GetParam().noted ? 1u : 0u);
  if (GetParam().noted) {
    EXPECT_NE(notes[0].find("InitTime"), std::string::npos) << notes[0];
  }
}

// 0xFFFFFFFB is -5 when read as signed 32 bits, and 0x80000000 is negative too, so both take 120
// with a note. 2147483647 is the largest count kept.
INSTANTIATE_TEST_SUITE_P(Values, StationInitTime,
                         ::testing::Values(InitTimeCase{"0", 0, false}, InitTimeCase{"1", 1, false},
                                           InitTimeCase{"3600", 3600, false},
                                           InitTimeCase{"2147483647", 2147483647u, false},
                                           InitTimeCase{"-5", 120, true}, InitTimeCase{"-1", 120, true},
                                           InitTimeCase{"0xFFFFFFFB", 120, true},
                                           InitTimeCase{"0x80000000", 120, true}));

}  // namespace
}  // namespace vk::console
