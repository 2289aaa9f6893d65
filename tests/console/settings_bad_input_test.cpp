// Settings files as an operator's editor, a crash of another program or a
// damaged disk may leave them: start-up reads them without a crash and takes
// the defaults where a value does not read.
#include <gtest/gtest.h>

#include <random>

#include "console/main_form.h"
#include "memory_files.h"

namespace vk::console {
namespace {

constexpr char kIni[] = "C:\\Station\\System.ini";

// Each case gets the same bytes on every run because the generator is seeded. Each character is
// the low byte of a 32-bit draw, so any byte value can appear, including NUL, CR and LF.
std::string Garbage(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string text(size, '\0');
  for (char& c : text) c = static_cast<char>(random());
  return text;
}

// The values the form shows after start-up for one file. When no Begin reads, start-up gives ten
// zeros, as in "0000000000".
struct BadFile {
  const char* name;
  std::string text;
  std::uint32_t initTime;
  std::string modelName;
  std::string begin;  // after start-up fitted it to the stored length
};

class SettingsBadInput : public ::testing::TestWithParam<BadFile> {};

// The signing-library loader always reports success, so start-up goes past it and only the
// settings text decides what the form shows.
TEST_P(SettingsBadInput, StartsWithWhatReads) {
  const auto& c = GetParam();
  testing::MemoryFiles files;
  files.Put(kIni, c.text);
  MainFormPorts ports;
  ports.files = &files;
  ports.programFolder = "C:\\Station\\";
  ports.loadSigningLibrary = [](std::string&) { return true; };
  MainForm form(std::move(ports));
  form.FormCreate();
  EXPECT_EQ(form.Settings().InitTime, c.initTime);
  EXPECT_EQ(form.EDT_ModelName2.text, c.modelName);
  EXPECT_EQ(form.EDT_SerialBeg2.text, c.begin);
  // This holds for every file, however damaged: the Begin is exactly as long as the mask, and the
  // mask never passes 20 characters.
  EXPECT_EQ(form.EDT_SerialBeg2.text.size(), form.EDT_SerialMask2.text.size());
  EXPECT_LE(form.EDT_SerialMask2.text.size(), 20u);
}

// A file in which every key reads. Other cases put garbage or a byte-order mark before it, or
// append repeated sections after it.
const std::string kGood = "[SYSTEM]\nInitTime=60\n[MP2]\nModelName=M1\nSerialIndex=0\nMskSN=AA##\nBegSN=AA12\n";

// The cases show the rules start-up keeps. The first of any repeated section or key wins, so
// DuplicateSections gives 60 and M1, and DuplicateKeys gives 61. An empty value stays empty and
// does not take the default. Spaces around names and values are dropped, but inner ones stay, so
// the model reads "M 1". A model name of 100000 characters is cut to 40, and a Begin of 100000
// fives is cut to ten.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsBadInput,
    ::testing::Values(
        BadFile{"Good", kGood, 60, "M1", "AA12"},
        BadFile{"BinaryGarbage", Garbage(64 * 1024, 1), 120, "KVN VK4810", "0000000000"},
        BadFile{"GarbageThenGood", Garbage(8 * 1024, 2) + "\n" + kGood, 60, "M1", "AA12"},
        BadFile{"LongLines", std::string(100000, 'x') + "\n[SYSTEM]\n" + std::string(100000, 'K') + "=1\nInitTime=60" +
                                 "\n[MP2]\nModelName=" + std::string(100000, 'M') + "\nBegSN=" +
                                 std::string(100000, '5') + "\nMskSN=" + std::string(100000, '#') + "\n",
                 60, std::string(40, 'M'),
                 "5555555555"},
        BadFile{"NoFinalNewline", "[SYSTEM]\nInitTime=60\n[MP2]\nSerialIndex=0\nMskSN=AA##\nBegSN=AA12", 60,
                "KVN VK4810", "AA12"},
        BadFile{"DuplicateSections", kGood + "[SYSTEM]\nInitTime=90\n[MP2]\nModelName=M2\n", 60, "M1", "AA12"},
        BadFile{"DuplicateKeys", "[SYSTEM]\nInitTime=61\nInitTime=62\n[MP2]\nModelName=\nModelName=M2\n", 61, "",
                "0000000000"},
        BadFile{"CrLf", "[SYSTEM]\r\nInitTime=60\r\n[MP2]\r\nModelName=M1\r\nSerialIndex=0\r\nMskSN=AA##\r\n"
                        "BegSN=AA12\r\n",
                60, "M1", "AA12"},
        BadFile{"ByteOrderMark", "\xEF\xBB\xBF" + kGood, 60, "M1", "AA12"},
        BadFile{"SurroundingSpaces", " [ SYSTEM ] \n  InitTime  =  60  \n[MP2]\n ModelName =  M 1 \n SerialIndex = 0\n"
                                     " MskSN = AA## \n BegSN = AA12 \n",
                60, "M 1", "AA12"},
        BadFile{"UnreadableNumbers", "[SYSTEM]\nInitTime=minute\n[MP2]\nSerialIndex=four\nSerialLen=x\n", 120,
                "KVN VK4810", "0000000000"},
        BadFile{"EmptyFile", "", 120, "KVN VK4810", "0000000000"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace vk::console
