/*
 * Table tests for the profile text functions. FindProfileValue must find a value by section and
 * key regardless of letter case, blanks, line break style, byte order mark, UTF-16 encoding,
 * quotes and stray bytes. SetProfileValue must change or delete only the first matching key and
 * keep every other byte, break and encoding. ParseProfileInt is checked on decimal, hex, signed,
 * trailing and wrapping input. Each table row's name becomes the test's name, so names must stay
 * unique and be valid identifiers.
 */
#include "console/profile_text.h"

#include <gtest/gtest.h>

#include <random>

namespace vk::console {
namespace {

// `expected` as nullopt means the key is not found; an empty string means it is found with an
// empty value.
struct LookupCase {
  const char* name;
  std::string text;
  const char* section;
  const char* key;
  std::optional<std::string> expected;
};

class ProfileLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(ProfileLookup, FindsTheValue) {
  const auto& c = GetParam();
  // Lookup is a pure function of the text, so each row stands alone.
  EXPECT_EQ(FindProfileValue(c.text, c.section, c.key), c.expected);
}

// Texts with embedded NUL bytes are built with an explicit length, since a plain literal would end
// at the first NUL: "[MP2]\nModelName=AB\0CD\n" is 6 + 10 + 2 + 1 + 2 + 1 = 22 bytes. A key line
// without '=' in the section ends the search with no value instead of going on to a later match,
// and a bare '[' line closes the section before it.
INSTANTIATE_TEST_SUITE_P(
    Texts, ProfileLookup,
    ::testing::Values(
        LookupCase{"CaseOfSectionAndKey", "[system]\nINITTIME=7\n", "SYSTEM", "InitTime", "7"},
        LookupCase{"SurroundingBlanks", "  [ MP2 ]  \n \t ModelName \t=  a b  \n", "MP2", "ModelName", "a b"},
        LookupCase{"EmptyValue", "[MP2]\nFwRevision=\n", "MP2", "FwRevision", ""},
        LookupCase{"EqualsInValue", "[MP2]\nModelName=a=b\n", "MP2", "ModelName", "a=b"},
        LookupCase{"FirstSectionWins", "[MP2]\nBegSN=1\n[MP2]\nBegSN=2\n", "MP2", "BegSN", "1"},
        LookupCase{"FirstKeyWins", "[MP2]\nBegSN=1\nbegsn=2\n", "MP2", "BegSN", "1"},
        LookupCase{"KeyOfAnotherSection", "[SYSTEM]\nBegSN=1\n[MP2]\nEndSN=2\n", "MP2", "BegSN", std::nullopt},
        LookupCase{"KeyBeforeAnySection", "BegSN=1\n[MP2]\n", "MP2", "BegSN", std::nullopt},
        LookupCase{"CommentLine", "[MP2]\n;BegSN=1\n", "MP2", "BegSN", std::nullopt},
        LookupCase{"CrLf", "[MP2]\r\nBegSN=AA01\r\nEndSN=AA99\r\n", "MP2", "BegSN", "AA01"},
        LookupCase{"NoFinalNewline", "[MP2]\nBegSN=AA01", "MP2", "BegSN", "AA01"},
        LookupCase{"ByteOrderMark", "\xEF\xBB\xBF[MP2]\nBegSN=AA01\n", "MP2", "BegSN", "AA01"},
        // A '[' line opens a section even without its ']', named to the first ']'.
        LookupCase{"UnclosedSection", "[ MP2 \r\r\nBegSN=AA01\n", "MP2", "BegSN", "AA01"},
        LookupCase{"UnclosedLineEndsTheSection", "[MP2]\n[x\nBegSN=AA01\n", "MP2", "BegSN", std::nullopt},
        LookupCase{"NameToFirstBracket", "[MP2]]\nBegSN=1\n[MP2]junk\nBegSN=2\n", "MP2", "BegSN", "1"},
        LookupCase{"TextAfterTheBracketIgnored", "[MP2]BegSN=1\nBegSN=2\n", "MP2", "BegSN", "2"},
        LookupCase{"CrOnly", "[SYSTEM]\rSN16=1\r[MP2]\rBegSN=AA01\r", "MP2", "BegSN", "AA01"},
        LookupCase{"BareCrBeforeHeader", "[SYSTEM]\r\nSN16=1\r[MP2]\nBegSN=AA01\r\n", "MP2", "BegSN", "AA01"},
        LookupCase{"CrCrLf", "[MP2]\r\r\nMskSN=KV####\r\r\n", "MP2", "MskSN", "KV####"},
        LookupCase{"QuotesTakenOff", "[MP2]\nModelName= \"  KVN X1 \" \n", "MP2", "ModelName", "  KVN X1 "},
        LookupCase{"SingleQuotesTakenOff", "[MP2]\nModelName='KVN'\n", "MP2", "ModelName", "KVN"},
        LookupCase{"MismatchedQuotesKept", "[MP2]\nModelName=\"KVN'\n", "MP2", "ModelName", "\"KVN'"},
        LookupCase{"LoneQuoteKept", "[MP2]\nModelName=\"\n", "MP2", "ModelName", "\""},
        LookupCase{"OtherBlanks", "[MP2]\n\vModelName\f=\x1a\fKVN FF\f\v\n", "MP2", "ModelName", "KVN FF"},
        LookupCase{"ValueEndsAtNul", std::string("[MP2]\nModelName=AB\0CD\n", 22), "MP2", "ModelName", "AB"},
        LookupCase{"KeyWithoutEqualsHidesLaterOne", "[MP2]\nBegSN\nBegSN=1\n", "MP2", "BegSN", std::nullopt},
        LookupCase{"Utf16LittleEndian", std::string("\xFF\xFE[\0M\0P\0\x32\0]\0\r\0\n\0k\0=\0\xE9\0", 22), "MP2", "k",
                   "\xC3\xA9"},
        LookupCase{"Utf16BigEndian", std::string("\xFE\xFF\0[\0M\0P\0\x32\0]\0\r\0k\0=\x03\xA9", 20), "mp2", "K",
                   "\xCE\xA9"},
        LookupCase{"LongValueCut", "[MP2]\nModelName=" + std::string(100000, 'x') + "\n", "MP2", "ModelName",
                   std::string(kMaxProfileValue, 'x')},
        LookupCase{"LongLineBefore", std::string(100000, '[') + "\n[MP2]\nBegSN=1\n", "MP2", "BegSN", "1"},
        LookupCase{"NulInText", std::string("[MP2]\nA=\0\nBegSN=5\n", 18), "MP2", "BegSN", "5"},
        LookupCase{"EmptyText", "", "MP2", "BegSN", std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The fixed seed makes every round the same on each run, so a failing round number can be
// replayed.
TEST(ProfileLookupGarbage, RandomBytesNeverHideALaterSection) {
  std::mt19937 random(4810);
  for (int round = 0; round < 200; ++round) {
    // Lengths run from 0 to 4095 bytes, so an empty garbage prefix is among the cases.
    std::string text(random() % 4096, '\0');
    // Any byte value may appear, including NUL, brackets, quotes and line breaks.
    for (char& c : text) c = static_cast<char>(random());
    // Whatever the garbage says about other sections, the last one is found.
    text += "\n[MP2-check]\nBegSN=AA0001\n";
    // The section is asked for in capitals while the text spells it in mixed case; the leading
    // "\n" of the appended text starts the header on its own line whatever the garbage ends with.
    EXPECT_EQ(FindProfileValue(text, "MP2-CHECK", "BegSN"), "AA0001") << "round " << round;
    // The changed text is checked as returned; the garbage before the section must not stop the
    // rewrite from reaching it.
    const std::string changed = SetProfileValue(text, "MP2-check", "BegSN", "AA0002");
    EXPECT_EQ(FindProfileValue(changed, "MP2-check", "BegSN"), "AA0002") << "round " << round;
  }
}

// `expected` is nullopt when no number can be read at all.
struct IntCase {
  const char* text;
  std::optional<std::int32_t> expected;
};

class ProfileInt : public ::testing::TestWithParam<IntCase> {};

// The text is streamed into the message so a failing row shows its input.
TEST_P(ProfileInt, Reads) { EXPECT_EQ(ParseProfileInt(GetParam().text), GetParam().expected) << GetParam().text; }

// Reading stops at the first character that does not fit: "12abc" gives 12, and "0x" or "0xZ" give
// 0, having read the leading zero. Values past the signed range wrap as 32 bits, so "4294967295"
// and "0xFFFFFFFF" both give -1. A text with no leading digit, such as "x12", "-" or "", gives
// nullopt.
INSTANTIATE_TEST_SUITE_P(Values, ProfileInt,
                         ::testing::Values(IntCase{"12", 12}, IntCase{" 42 ", 42}, IntCase{"0x1F", 31},
                                           IntCase{"0X1f", 31}, IntCase{"-5", -5}, IntCase{"+5", 5},
                                           IntCase{"12abc", 12}, IntCase{"0x", 0}, IntCase{"0xZ", 0},
                                           IntCase{"4294967295", -1}, IntCase{"0xFFFFFFFF", -1},
                                           IntCase{"abc", std::nullopt}, IntCase{"", std::nullopt},
                                           IntCase{"-", std::nullopt}, IntCase{"x12", std::nullopt}));

// `value` as nullopt asks for the key to be deleted; `after` is the exact expected text, byte for
// byte.
struct SetCase {
  const char* name;
  std::string before;
  const char* section;
  const char* key;
  std::optional<std::string> value;
  std::string after;
};

class ProfileSet : public ::testing::TestWithParam<SetCase> {};

TEST_P(ProfileSet, RewritesOnlyThatKey) {
  const auto& c = GetParam();
  // The whole result is compared, so any change to an untouched line fails the row.
  EXPECT_EQ(SetProfileValue(c.before, c.section, c.key, c.value), c.after);
}

// An empty file gets a new section with CRLF breaks. A replaced line takes the key as the caller
// spells it, without the old blanks around '='. A new key goes after the section's last key line,
// ahead of blank lines and the next header. A missing section is added at the end, giving the last
// line a break first. A new line takes the first break in the file that has LF, otherwise CR.
// Values are cut at the first line break or NUL, and are quoted when reading would otherwise strip
// their blanks or quotes.
INSTANTIATE_TEST_SUITE_P(
    Texts, ProfileSet,
    ::testing::Values(
        SetCase{"NewFile", "", "MP2", "BegSN", "AA01", "[MP2]\r\nBegSN=AA01\r\n"},
        SetCase{"Replace", "[MP2]\r\nbegsn = AA01\r\nEndSN=AA99\r\n", "MP2", "BegSN", "AA02",
                "[MP2]\r\nBegSN=AA02\r\nEndSN=AA99\r\n"},
        SetCase{"AddToSectionBeforeNext", "[MP2]\nBegSN=1\n\n[SYSTEM]\nSN16=1\n", "mp2", "EndSN", "9",
                "[MP2]\nBegSN=1\nEndSN=9\n\n[SYSTEM]\nSN16=1\n"},
        SetCase{"NewSectionAtEnd", "[SYSTEM]\nSN16=1", "MP2", "BegSN", "1", "[SYSTEM]\nSN16=1\n[MP2]\nBegSN=1\n"},
        SetCase{"ByteOrderMarkKept", "\xEF\xBB\xBF[MP2]\r\nBegSN=1\r\n", "MP2", "BegSN", "2",
                "\xEF\xBB\xBF[MP2]\r\nBegSN=2\r\n"},
        SetCase{"OnlyFirstDuplicate", "[MP2]\nBegSN=1\nBegSN=2\n", "MP2", "BegSN", "3", "[MP2]\nBegSN=3\nBegSN=2\n"},
        SetCase{"ValueStaysOneLine", "", "MP2", "BegSN", "AA\r\n[SYSTEM]\r\nSN16=1",
                "[MP2]\r\nBegSN=AA\r\n"},
        SetCase{"Delete", "[MP2]\nSerialLen=4\nBegSN=1\n", "MP2", "SerialLen", std::nullopt, "[MP2]\nBegSN=1\n"},
        SetCase{"DeleteMissing", "[MP2]\nBegSN=1", "MP2", "SerialLen", std::nullopt, "[MP2]\nBegSN=1"},
        // Every other line keeps its own break, whatever the file's first one.
        SetCase{"EachLineKeepsItsBreak", "[SYSTEM]\rSN16=1\n[MP2]\r\nBegSN=1\rEndSN=9\r\r\n", "MP2", "BegSN", "2",
                "[SYSTEM]\rSN16=1\n[MP2]\r\nBegSN=2\rEndSN=9\r\r\n"},
        SetCase{"NewLineTakesTheFirstBreakWithLf", "[MP2]\rBegSN=1\r\n", "MP2", "EndSN", "9",
                "[MP2]\rBegSN=1\r\nEndSN=9\r\n"},
        SetCase{"NewLineInACrFile", "[MP2]\rBegSN=1\r", "MP2", "EndSN", "9", "[MP2]\rBegSN=1\rEndSN=9\r"},
        SetCase{"LastLineGainsABreak", "[MP2]\rBegSN=1", "MP2", "EndSN", "9", "[MP2]\rBegSN=1\rEndSN=9\r"},
        SetCase{"DeleteKeepsTheOtherBreaks", "[MP2]\rSerialLen=4\nBegSN=1\r", "MP2", "SerialLen", std::nullopt,
                "[MP2]\rBegSN=1\r"},
        // A '[' line without ']' is the section's header, before a save and after it.
        SetCase{"UnclosedHeaderIsTheSection", "[MP2\r\r\nModelName=X\r\r\n", "MP2", "BegSN", "1",
                "[MP2\r\r\nModelName=X\rBegSN=1\r\n\r\n"},
        // Values that reading would change are stored in quotes.
        SetCase{"BlanksAtTheEndsQuoted", "", "MP2", "ModelName", " KVN X1 ", "[MP2]\r\nModelName=\" KVN X1 \"\r\n"},
        SetCase{"QuotesAtTheEndsQuoted", "", "MP2", "ModelName", "'KVN'", "[MP2]\r\nModelName=\"'KVN'\"\r\n"},
        SetCase{"OtherQuotesAsTheyAre", "", "MP2", "ModelName", "\"KVN'", "[MP2]\r\nModelName=\"KVN'\r\n"},
        SetCase{"ValueCutAtNul", "", "MP2", "BegSN", std::string("AA\0[x]", 6), "[MP2]\r\nBegSN=AA\r\n"},
        // A UTF-16 file stays UTF-16; UTF-8 values become UTF-16 characters.
        SetCase{"Utf16Replace", std::string("\xFF\xFE[\0M\0P\0\x32\0]\0\n\0k\0=\0\x31\0", 20), "MP2", "k", "\xC3\xA9",
                std::string("\xFF\xFE[\0M\0P\0\x32\0]\0\n\0k\0=\0\xE9\0", 20)},
        SetCase{"Utf16NewSection", std::string("\xFE\xFF\0[\0A\0]\0\n", 10), "B", "k", "\xCE\xA9",
                std::string("\xFE\xFF\0[\0A\0]\0\n\0[\0B\0]\0\n\0k\0=\x03\xA9\0\n", 26)}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace vk::console
