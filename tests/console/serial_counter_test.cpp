// The serial-number plan's counter: decimal and hexadecimal steps, carries
// over fixed characters, the wrap to zeros and where the walk stops.
#include "console/serial_counter.h"

#include <gtest/gtest.h>

#include <string>

namespace vk::console {
namespace {

struct AdvanceCase {
  const char* name;
  const char* mask;
  const char* serial;
  bool hex;
  const char* next;
};

class SerialCounter : public ::testing::TestWithParam<AdvanceCase> {};

TEST_P(SerialCounter, StepsToTheNextNumber) {
  const auto& c = GetParam();
  std::string serial = c.serial;
  AdvanceSerial(serial, c.mask, c.hex);
  EXPECT_EQ(serial, c.next);
}

INSTANTIATE_TEST_SUITE_P(
    Plans, SerialCounter,
    ::testing::Values(
        AdvanceCase{"DecimalCarry", "AA##", "AA09", false, "AA10"},
        AdvanceCase{"DecimalWrapsToZeros", "AA##", "AA99", false, "AA00"},
        AdvanceCase{"DecimalLastDigit", "AA####", "AA0001", false, "AA0002"},
        AdvanceCase{"HexNineToA", "AA##", "AA19", true, "AA1A"},
        AdvanceCase{"HexCarry", "AA##", "AA0F", true, "AA10"},
        AdvanceCase{"HexWrapsToZeros", "AA##", "AAFF", true, "AA00"},
        AdvanceCase{"CarryJumpsFixedCharacters", "#-#-#", "1-9-9", false, "2-0-0"},
        AdvanceCase{"FixedDigitsNeverCount", "9##9", "9999", false, "9009"},
        AdvanceCase{"NoCountingPositions", "ABCD", "ABCD", false, "ABCD"},
        AdvanceCase{"TwentyNines", "####################", "99999999999999999999", false,
                    "00000000000000000000"},
        // A counting position holding another character ends the walk there.
        AdvanceCase{"StopsAtAStrayCharacter", "A###", "A1x9", false, "A1x0"},
        AdvanceCase{"StrayCharacterFirst", "A###", "A12z", false, "A12z"},
        // Positions past the mask's end are not counted.
        AdvanceCase{"SerialLongerThanMask", "A#", "A19", false, "A29"},
        AdvanceCase{"Empty", "####", "", false, ""}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace vk::console
