/*
 * Loads a settings text into a MainForm over in-memory files and checks both forms of the report,
 * JSON and table, against the values that load settled on, not the raw text. Report() loads when
 * it is called, so the file has to be put first. The cases show an out-of-range delay raised, a
 * short mask padded, and a Begin that does not fit replaced.
 */
#include "settings_report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "memory_files.h"

namespace vk::app {
namespace {

constexpr char kIni[] = "C:\\Station\\System.ini";

// The files are declared before the form, so the form, which holds a pointer to them, is destroyed
// first.
struct Loaded {
  console::testing::MemoryFiles files;
  std::unique_ptr<console::MainForm> form;

  SettingsReport Report() {
    console::MainFormPorts ports;
    ports.files = &files;
    ports.programFolder = "C:\\Station\\";
    form = std::make_unique<console::MainForm>(std::move(ports));
    form->LoadSettings();
    return {kIni, files.Exists(kIni), false, form.get()};
  }
};

// From this text: PlxDelay -5 becomes 3000, and SerialLen 0 becomes length 10. The mask "K#" is
// padded with '#' to ten characters, and the quoted Begin, which does not fit it, becomes K
// followed by nine zeros.
TEST(SettingsReport, JsonHoldsTheEffectiveValues) {
  Loaded loaded;
  loaded.files.Put(kIni,
                   "[SYSTEM]\nPlxDelay=-5\nSN16=1\nShowClearSmart=1\n[MP2]\nSerialLen=0\nMskSN=K#\nBegSN=\"q\"\n"
                   "ModelName=\xff\xfe bad\nClearSmart=1\n");
  const auto json = nlohmann::json::parse(SettingsJson(loaded.Report()));
  EXPECT_EQ(json["exists"], true);
  EXPECT_EQ(json["station"]["PlxDelay"], 3000);
  EXPECT_EQ(json["station"]["SN16"], 1);
  EXPECT_EQ(json["station"]["ShowClearSmart"], true);
  EXPECT_EQ(json["mp"]["SerialIndex"], 6);
  EXPECT_EQ(json["mp"]["SerialLength"], 10);
  EXPECT_EQ(json["mp"]["MskSN"], "K#########");
  EXPECT_EQ(json["mp"]["BegSN"], "K000000000");
  EXPECT_EQ(json["mp"]["ClearSmart"], (nlohmann::json{{"ticked", true}, {"shown", true}}));
  EXPECT_EQ(json["mp"]["Unformat"], (nlohmann::json{{"ticked", false}, {"shown", true}}));
  EXPECT_TRUE(json["mp"]["ModelName"].is_string());  // bytes that are no text are replaced
}

// With no file, the table marks the defaults. The default mask is 14 characters long, matching
// "length 14".
TEST(SettingsReport, TableNamesTheFileAndItsDefaults) {
  Loaded loaded;
  const std::string table = SettingsTable(loaded.Report());
  EXPECT_NE(table.find("C:\\Station\\System.ini (not there: defaults)"), std::string::npos) << table;
  EXPECT_NE(table.find("  MskSN                AA############\n"), std::string::npos) << table;
  EXPECT_NE(table.find("  SerialIndex          10  length 14\n"), std::string::npos) << table;
  EXPECT_NE(table.find("  EnableDonotPoweroff  0  (hidden)\n"), std::string::npos) << table;
}

}  // namespace
}  // namespace vk::app
