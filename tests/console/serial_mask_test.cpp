// The serial-number plan's mask: what the operator's mask keeps, and when a
// Begin cannot be handed out (its shape, or a counter that cannot step).
#include "console/serial_mask.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace vk::console {
namespace {

struct PlanCase {
  const char* name;
  std::string_view mask;
  std::string_view begin;
  int length;
  bool hex;
  const char* fault;  // none when the plan is sound
};

class SerialPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(SerialPlan, BeginMustFitItsMaskAndTheMaskMustCount) {
  const auto& c = GetParam();
  const std::optional<std::string_view> fault = SerialPlanFault(c.mask, c.begin, c.length, c.hex);
  if (c.fault == nullptr) {
    EXPECT_EQ(fault, std::nullopt) << *fault;
  } else {
    EXPECT_EQ(fault, std::optional<std::string_view>(c.fault));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Plans, SerialPlan,
    ::testing::Values(
        PlanCase{"Decimal", "AA##", "AA09", 4, false, nullptr},
        PlanCase{"Hex", "AA##", "AA0F", 4, true, nullptr},
        PlanCase{"TwentyLong", "KVN#################", "KVN00000000000000001", 20, false, nullptr},
        // Typed and never left: the counter would step inside the typed text.
        PlanCase{"BeginLongerThanTheMask", "AA##", "12345678", 4, false, kBeginNotFitting},
        PlanCase{"BeginShorterThanTheMask", "AA##", "AA0", 4, false, kBeginNotFitting},
        PlanCase{"EmptyBegin", "AA##", "", 4, false, kBeginNotFitting},
        PlanCase{"FixedCharacterDiffers", "AA##", "AB01", 4, false, kBeginNotFitting},
        // The counter stops at a letter: every drive would get this number.
        PlanCase{"LetterWhereADecimalMaskCounts", "AA##", "AA0B", 4, false, kBeginNotDecimal},
        PlanCase{"NoHexDigitWhereTheMaskCounts", "AA##", "AA0G", 4, true, kBeginNotHex},
        PlanCase{"MaskWithoutCountingPosition", "ABCD", "ABCD", 4, false, kMaskNoCounter},
        PlanCase{"MaskShorterThanTheLength", "AA#", "AA0", 4, false, kMaskWrongLength},
        PlanCase{"MaskLongerThanTheLength", "AA###", "AA000", 4, false, kMaskWrongLength},
        PlanCase{"ControlCharacterInTheMask", "AA#\r", "AA0\r", 4, false, kMaskBadCharacter},
        PlanCase{"NulInTheMask", std::string_view("A\0##", 4), std::string_view("A\0""00", 4), 4, false,
                 kMaskBadCharacter},
        PlanCase{"LetterOfTwoBytesInTheMask", "A\xC3\xA4#", "A\xC3\xA4""0", 4, false, kMaskBadCharacter}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(PrintableMask, KeepsOnlyPrintableAscii) {
  EXPECT_EQ(PrintableMask("AB-##"), "AB-##");
  EXPECT_EQ(PrintableMask("A\xC3\xA4#\t#\x7F"), "A##");
  EXPECT_EQ(PrintableMask(std::string_view("A\0#", 3)), "A#");
}

}  // namespace
}  // namespace vk::console
