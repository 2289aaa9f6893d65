// The "Enable BarCode Input" box: what it stores and which serial-plan
// controls it hands to the barcode dialog.
#include <gtest/gtest.h>

#include <optional>

#include "console/barcode_check_box.h"

namespace vk::console {
namespace {

struct Case {
  const char* name;
  bool visible;
  bool checked;
  bool fileExists;
  bool lengthEnabledBefore;  // CMB_SerialLen2's state before the click
  std::optional<bool> written;
  bool listsEnabled;  // the mode and length lists and their labels after the click
  bool modeChangeRuns;
};

TEST(CB_BarCodeClick, StoresTheChoiceAndSetsTheSerialControls) {
  const Case cases[] = {
      {"ticked with a file", true, true, true, true, true, false, false},
      {"unticked with a file", true, false, true, false, false, true, true},
      {"ticked without a file: nothing written", true, true, false, true, std::nullopt, false, false},
      {"unticked without a file", true, false, false, true, std::nullopt, true, true},
      // A hidden box leaves the lists as they are; the length list then decides.
      {"hidden, lists enabled", false, false, true, true, false, true, true},
      {"hidden, lists disabled", false, false, true, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool modeLabel = c.lengthEnabledBefore, mode = c.lengthEnabledBefore, lengthLabel = c.lengthEnabledBefore,
         length = c.lengthEnabledBefore;
    bool beg = true, end = true, mask = true, begLabel = true, endLabel = true, maskLabel = true;
    std::optional<bool> written;
    int modeChanges = 0;
    CB_BarCodeClick({.CB_BarCodeVisible = c.visible,
                     .CB_BarCodeChecked = c.checked,
                     .LB_SerialMode2 = modeLabel,
                     .CMB_SerialMode2 = mode,
                     .LB_SerialLen2 = lengthLabel,
                     .CMB_SerialLen2 = length,
                     .EDT_SerialBeg2 = beg,
                     .EDT_SerialEnd2 = end,
                     .EDT_SerialMask2 = mask,
                     .LB_SerialBeg2 = begLabel,
                     .LB_SerialEnd2 = endLabel,
                     .LB_SerialMask2 = maskLabel,
                     .settingsFileExists = [&] { return c.fileExists; },
                     .writeEnableBarCode = [&](bool ticked) { written = ticked; },
                     .CMB_SerialMode2Change = [&] { ++modeChanges; }});
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(modeLabel, c.listsEnabled);
    EXPECT_EQ(mode, c.listsEnabled);
    EXPECT_EQ(lengthLabel, c.listsEnabled);
    EXPECT_EQ(length, c.listsEnabled);
    EXPECT_EQ(modeChanges, c.modeChangeRuns ? 1 : 0);
    // With the length list disabled the plan's edits and labels are disabled
    // here; otherwise the serial-mode handler decides and they are left alone.
    for (bool planControl : {beg, end, mask, begLabel, endLabel, maskLabel})
      EXPECT_EQ(planControl, c.modeChangeRuns);
  }
}

}  // namespace
}  // namespace vk::console
