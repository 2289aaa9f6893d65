// The production options: which boxes are offered, when a click is stored,
// and the flags a run takes from them.
#include <gtest/gtest.h>

#include <string>

#include "main_form_fixture.h"

namespace vk::console {
namespace {

using testing::kStationIni;
using Options = testing::MainFormTest;

struct FlagCase {
  const char* name;
  const char* ini;
  int clearSmart, unformat;
  bool donotPoweroff;
};

class OptionFlags : public testing::MainFormTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(OptionFlags, AHiddenBoxNeverAsksForItsStep) {
  const auto& c = GetParam();
  MainForm& form = Start(c.ini);
  const JobOptions options = form.JobOptionsForRun();
  EXPECT_EQ(options.clearSmart, c.clearSmart);
  EXPECT_EQ(options.unformat, c.unformat);
  EXPECT_EQ(form.DonotPoweroff(), c.donotPoweroff);
}

INSTANTIATE_TEST_SUITE_P(
    Files, OptionFlags,
    ::testing::Values(FlagCase{"NoFile", "", 0, 0, false},
                      FlagCase{"HiddenButTicked", "[MP2]\nClearSmart=1\nUnformat=1\nEnableDonotPoweroff=1\n", 0, 0, false},
                      FlagCase{"ShownAndTicked", "[SYSTEM]\nShowClearSmart=1\n[MP2]\nClearSmart=1\nUnformat=5\n", 1, 1, false},
                      FlagCase{"ShownUnticked", "[SYSTEM]\nShowClearSmart=1\n[MP2]\nUnformat=1\n", 0, 1, false},
                      FlagCase{"DonotPoweroffByDefault", "[SYSTEM]\nShowDonotPoweroff=1\n", 0, 0, true},
                      FlagCase{"DonotPoweroffStored0", "[SYSTEM]\nShowDonotPoweroff=1\n[MP2]\nEnableDonotPoweroff=0\n",
                               0, 0, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(Options, EveryClickIsStoredAndReachesTheNextRun) {
  MainForm& form = Start("[SYSTEM]\nShowClearSmart=1\nShowDonotPoweroff=1\n");
  ASSERT_TRUE(form.ClickCheckBox(form.CB_ClearSmart));
  EXPECT_EQ(Stored("MP2", "ClearSmart"), "1");
  ASSERT_TRUE(form.ClickCheckBox(form.CB_Unformat));
  EXPECT_EQ(Stored("MP2", "Unformat"), "1");
  EXPECT_EQ(form.JobOptionsForRun().clearSmart, 1);
  EXPECT_EQ(form.JobOptionsForRun().unformat, 1);

  ASSERT_TRUE(form.ClickCheckBox(form.CB_ClearSmart));
  EXPECT_EQ(Stored("MP2", "ClearSmart"), "0");
  EXPECT_EQ(form.JobOptionsForRun().clearSmart, 0);

  EXPECT_TRUE(form.DonotPoweroff());
  ASSERT_TRUE(form.ClickCheckBox(form.CB_DonotPoweroff));
  EXPECT_FALSE(form.DonotPoweroff());
  EXPECT_EQ(Stored("MP2", "EnableDonotPoweroff"), "0");

  // The next start shows the same choices.
  MainForm& again = Start("");
  EXPECT_FALSE(again.CB_ClearSmart.checked);
  EXPECT_TRUE(again.CB_Unformat.checked);
  EXPECT_FALSE(again.CB_DonotPoweroff.checked);
}

TEST_F(Options, AFileRemovedWhileRunningIsRecreatedOnlyByTheJobOptions) {
  MainForm& form = Start("[SYSTEM]\nShowClearSmart=1\nShowDonotPoweroff=1\n");
  files_.Delete(kStationIni);
  ASSERT_TRUE(form.ClickCheckBox(form.CB_DonotPoweroff));
  EXPECT_FALSE(files_.Exists(kStationIni));
  ASSERT_TRUE(form.ClickCheckBox(form.CB_ClearSmart));
  EXPECT_EQ(files_.Text(kStationIni), "[MP2]\r\nClearSmart=1\r\n");
  files_.Delete(kStationIni);
  ASSERT_TRUE(form.ClickCheckBox(form.CB_Unformat));
  EXPECT_EQ(files_.Text(kStationIni), "[MP2]\r\nUnformat=1\r\n");
}

TEST_F(Options, AHiddenOrDisabledBoxCannotBeTicked) {
  MainForm& form = Start("[SYSTEM]\nShowDonotPoweroff=1\n[MP2]\nClearSmart=1\n");
  const std::string before = files_.Text(kStationIni);
  for (CheckBoxControl* box : {&form.CB_ClearSmart, &form.CB_Unformat, &form.CB_BarCode}) {
    const bool ticked = box->checked;
    EXPECT_FALSE(form.ClickCheckBox(*box));
    EXPECT_EQ(box->checked, ticked);
  }
  form.CB_DonotPoweroff.enabled = false;
  EXPECT_FALSE(form.ClickCheckBox(form.CB_DonotPoweroff));
  EXPECT_TRUE(form.CB_DonotPoweroff.checked);
  EXPECT_EQ(files_.Text(kStationIni), before);
  EXPECT_EQ(form.JobOptionsForRun().clearSmart, 0);
}

}  // namespace
}  // namespace vk::console
