// The ID edits' and serial edits' rules on their own: which keys pass, the
// right-alignment, and the value a job reads from an ID.
#include "console/id_edit.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console/edit_keys.h"
#include "console/serial_edit.h"

namespace vk::console {
namespace {

TEST(IdEditKeys, HexDigitsInCapitalsAndBackspacePassOnly) {
  for (const char key : std::string("0123456789ABCDEF")) EXPECT_EQ(IdKey(key), key) << key;
  for (const char key : std::string("abcdef")) EXPECT_EQ(IdKey(key), key - 'a' + 'A') << key;
  EXPECT_EQ(IdKey(kKeyBackspace), kKeyBackspace);
  for (const char key : std::string("gGxX -+/:@`{\t")) EXPECT_EQ(IdKey(key), std::nullopt) << key;
  EXPECT_EQ(IdKey(kKeyEnter), std::nullopt);
  EXPECT_EQ(IdKey('\0'), std::nullopt);
  EXPECT_EQ(IdKey(static_cast<char>(0xE4)), std::nullopt);
}

TEST(SerialEditKeys, LettersOnlyWhenCountingInHexadecimal) {
  for (const bool hex : {false, true}) {
    for (const char key : std::string("0123456789")) EXPECT_EQ(SerialKey(key, hex), key);
    EXPECT_EQ(SerialKey(kKeyBackspace, hex), kKeyBackspace);
    for (const char key : std::string("gG#-x ")) EXPECT_EQ(SerialKey(key, hex), std::nullopt) << key;
    EXPECT_EQ(SerialKey(kKeyEnter, hex), std::nullopt);
  }
  EXPECT_EQ(SerialKey('A', false), std::nullopt);
  EXPECT_EQ(SerialKey('f', false), std::nullopt);
  EXPECT_EQ(SerialKey('A', true), 'A');
  EXPECT_EQ(SerialKey('F', true), 'F');
  EXPECT_EQ(SerialKey('f', true), 'F');
}

TEST(IdEditText, ChangeRuleAndRightAlignment) {
  EXPECT_EQ(CapitalHexLetters("0x6fag"), "0x6FAg");
  EXPECT_EQ(RightAlignedId("6F"), "006F");
  EXPECT_EQ(RightAlignedId(""), "0000");
  EXPECT_EQ(RightAlignedId("F1A7"), "F1A7");
  EXPECT_EQ(RightAlignedId("123456"), "1234");
}

struct ParseCase {
  const char* name;
  const char* text;
  unsigned value;
};

class IdValue : public ::testing::TestWithParam<ParseCase> {};

TEST_P(IdValue, ReadsUpToFourHexDigits) { EXPECT_EQ(ParseId(GetParam().text), GetParam().value); }

INSTANTIATE_TEST_SUITE_P(Texts, IdValue,
                         ::testing::Values(ParseCase{"Plain", "F1A7", 0xF1A7}, ParseCase{"Aligned", "006F", 0x6F},
                                           ParseCase{"Prefixed", "0x6F", 0x6F}, ParseCase{"CapitalX", "X12", 0x12},
                                           ParseCase{"XAfterZeros", "00x1", 0x1}, ParseCase{"XAfterADigit", "1x2", 0x1},
                                           ParseCase{"SmallLetters", "f1a7", 0xF1A7}, ParseCase{"Largest", "FFFF", 0xFFFF},
                                           ParseCase{"FirstFourOnly", "12345", 0x1234}, ParseCase{"Empty", "", 0},
                                           ParseCase{"NotHex", "G1", 0}, ParseCase{"LeadingSpace", " 1", 0},
                                           ParseCase{"InnerSpace", "12 4", 0x12}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace vk::console
