// The MP settings group of the main window: the ID edits, the serial mode
// and length, the mask, Begin and End, and the serial number each drive's
// job takes at Start.
#include <gtest/gtest.h>

#include <string>

#include "console/edit_keys.h"
#include "console/serial_mask.h"
#include "main_form_fixture.h"

namespace vk::console {
namespace {

using testing::kStationIni;
using MpSettings = testing::MainFormTest;

// An existing file with a mask of four counting positions after "AA".
constexpr char kSixLong[] = "[MP2]\nSerialIndex=2\nMskSN=AA####\nBegSN=AA0001\nEndSN=AA9999\n";

// The change rule only capitalises, so "6f" becomes "6F". ShowUpdatePCIe=1 is set so that
// JobIdentityForRun reads the ID edits and parses them as hexadecimal; "006F" comes out as 0x6F.
TEST_F(MpSettings, LeavingAnIdEditRightAlignsItAndSaves) {
  MainForm& form = Start("[SYSTEM]\nShowUpdatePCIe=1\n");
  EditControl& vid = form.EDT_PciVID2;
  form.EditChanged(vid, "6f");
  EXPECT_EQ(vid.text, "6F");  // the change rule
  // The key filter returns the character to insert, or nullopt to swallow the key. A non-hex 'g'
  // is swallowed and 'f' comes back as 'F', and the text itself stays as it was.
  EXPECT_EQ(form.EDT_PciVID2KeyPress(vid, 'g'), std::nullopt);
  EXPECT_EQ(form.EDT_PciVID2KeyPress(vid, 'f'), 'F');
  EXPECT_EQ(vid.text, "6F");
  // Leaving pads on the left with '0' to four characters, so "6F" becomes "006F". It then saves
  // the whole MP settings set, which is why the untouched model name also appears in the file.
  form.EDT_PciVID2Exit(vid);
  EXPECT_EQ(vid.text, "006F");
  EXPECT_EQ(Stored("MP2", "PciVID"), "006F");
  EXPECT_EQ(Stored("MP2", "ModelName"), "KVN VK4810");  // the whole set is saved
  EXPECT_EQ(form.JobIdentityForRun().pciVid, 0x6F);
}

// One set of handlers serves all six ID edits. Each handler acts on the edit it is handed, so
// EDT_PciVID2KeyPress is used here for every one of them.
TEST_F(MpSettings, EveryIdEditSharesTheRulesAndEnterLeavesTheField) {
  MainForm& form = Start("");
  for (EditControl* id : {&form.EDT_PciVID2, &form.EDT_PciDID2, &form.EDT_PciSVID2, &form.EDT_PciSSID2,
                          &form.EDT_NvmeVID2, &form.EDT_NvmeSVID2}) {
    // A pasted text goes through the same change rule. It is capitalised and cut to the first four
    // characters.
    form.EditChanged(*id, "a1b2c3");  // pasted: cut to four, letters in capitals
    EXPECT_EQ(id->text, "A1B2");
    form.EditChanged(*id, "e");
    // CaretToEnd is cleared before each press, so the check below proves that this press, for this
    // edit, set it.
    form.CaretToEnd = nullptr;
    // Enter is swallowed (nullopt) and runs the leave rule, so "E" is padded to "000E" and the set
    // is saved.
    EXPECT_EQ(form.EDT_PciVID2KeyPress(*id, kKeyEnter), std::nullopt);
    EXPECT_EQ(id->text, "000E");
    EXPECT_EQ(form.CaretToEnd, id);
  }
  // Enter saved the set, creating the file the station started without.
  const auto stored = [&](const char* key) { return Stored("MP2", key); };
  // The stored key names differ in case from the control names, for example PciSvid for
  // EDT_PciSVID2. All six read "000E" because every earlier edit had already been padded to "000E"
  // before the last save.
  for (const char* key : {"PciVID", "PciDID", "PciSvid", "PciSsid", "NvmeVid", "NvmeSvid"}) EXPECT_EQ(stored(key), "000E");
}

// The ID handlers check which edit they were given. Handed the model name edit, neither handler
// changes its text. Leaving it saves nothing, so the station that started without a file still has
// none.
TEST_F(MpSettings, IdHandlersLeaveOtherEditsAlone) {
  MainForm& form = Start("");
  form.EDT_PciVID2Exit(form.EDT_ModelName2);
  form.EDT_PciVID2Change(form.EDT_ModelName2);
  EXPECT_EQ(form.EDT_ModelName2.text, "KVN VK4810");
  EXPECT_FALSE(files_.Exists(kStationIni));
}

// SerialIndex is a list position, and the mask length is the index plus four: index 10 gives 14
// characters, index 6 gives 10. Cutting keeps the leading characters, so "AA000000001234" cut to
// ten is "AA00000000" and its counting digits are lost. Growing back pads the mask with '#' and
// Begin and End with '0', and the lost digits do not return.
TEST_F(MpSettings, ShorterLengthCutsTheMaskAndLongerRestoresIt) {
  MainForm& form = Start("[MP2]\nSerialIndex=10\nMskSN=AA############\nBegSN=AA000000001234\nEndSN=AA000000009999\n");
  ASSERT_TRUE(form.SelectSerialLength(6));
  EXPECT_EQ(form.EDT_SerialMask2.text, "AA########");
  EXPECT_EQ(form.EDT_SerialMask2.maxLength, 10);
  EXPECT_EQ(form.EDT_SerialBeg2.text, "AA00000000");
  EXPECT_EQ(form.EDT_SerialEnd2.text, "AA00000000");
  EXPECT_EQ(Stored("MP2", "SerialIndex"), "6");

  ASSERT_TRUE(form.SelectSerialLength(10));
  EXPECT_EQ(form.EDT_SerialMask2.text, "AA############");
  EXPECT_EQ(form.EDT_SerialBeg2.text, "AA000000000000");
  EXPECT_EQ(form.EDT_SerialEnd2.text, "AA000000000000");
  EXPECT_EQ(Stored("MP2", "SerialIndex"), "10");
  // Neither the length change nor the mask rule saves the texts.
  EXPECT_EQ(Stored("MP2", "MskSN"), "AA############");
  EXPECT_EQ(Stored("MP2", "BegSN"), "AA000000001234");

  // Only list positions 0 to 16 are accepted. 17 and -1 return false and leave the selection at
  // 10.
  EXPECT_FALSE(form.SelectSerialLength(17));
  EXPECT_FALSE(form.SelectSerialLength(-1));
  EXPECT_EQ(form.CMB_SerialLen2.itemIndex, 10);
}

// Index 0 is the shortest mask, four characters. The new index is written only into an existing
// file, so with none the change stays on screen.
TEST_F(MpSettings, LengthChangeWithoutAFileWritesNothing) {
  MainForm& form = Start("");
  ASSERT_TRUE(form.SelectSerialLength(0));
  EXPECT_EQ(form.EDT_SerialMask2.text, "AA##");
  EXPECT_FALSE(files_.Exists(kStationIni));
}

// Leaving the mask and releasing Enter in it do the same.
class MaskExit : public testing::MainFormTest, public ::testing::WithParamInterface<bool> {};

// Index 16 allows a 20-character mask. While it is being typed the mask may be shorter than that,
// and Begin and End follow its length. A key release other than Enter changes nothing. Only
// leaving or releasing Enter pads the mask with '#' to twenty, pads Begin and End with '0', and
// saves the set.
TEST_P(MaskExit, AShortMaskIsFilledWithCountingPositionsAndSaved) {
  MainForm& form = Start("[MP2]\nSerialIndex=16\n");
  form.EditChanged(form.EDT_SerialMask2, "AB");
  EXPECT_EQ(form.EDT_SerialBeg2.text, "AB");  // the mask rule cut Begin and End to the short mask
  EXPECT_EQ(form.EDT_SerialEnd2.text, "AB");
  form.EDT_SerialMask2KeyUp('B');
  EXPECT_EQ(form.EDT_SerialMask2.text, "AB");
  if (GetParam()) {
    form.EDT_SerialMask2KeyUp(kKeyEnter);
  } else {
    form.EDT_SerialMask2Exit();
  }
  EXPECT_EQ(form.EDT_SerialMask2.text, "AB" + std::string(18, '#'));
  EXPECT_EQ(form.EDT_SerialBeg2.text, "AB" + std::string(18, '0'));
  EXPECT_EQ(form.EDT_SerialEnd2.text, "AB" + std::string(18, '0'));
  EXPECT_EQ(Stored("MP2", "MskSN"), "AB" + std::string(18, '#'));
  EXPECT_EQ(Stored("MP2", "BegSN"), "AB" + std::string(18, '0'));
}

// Runs the test once for each way of finishing the mask and names each run after that way.
INSTANTIATE_TEST_SUITE_P(Ways, MaskExit, ::testing::Values(false, true),
                         [](const auto& param_info) { return param_info.param ? "Enter" : "Leave"; });

// At index 0 the mask is limited to four characters, so "AB##CD" is cut to "AB##". Begin, while
// typed, is cut only to twenty characters, which can be longer than this mask. Its fit to the mask
// is enforced on leaving and when a serial is assigned.
TEST_F(MpSettings, TheMaskNeverGrowsPastTheLength) {
  MainForm& form = Start("[MP2]\nSerialIndex=0\n");
  form.EditChanged(form.EDT_SerialMask2, "AB##CD");
  EXPECT_EQ(form.EDT_SerialMask2.text, "AB##");
  form.EditChanged(form.EDT_SerialBeg2, "AB" + std::string(30, '1'));
  EXPECT_EQ(form.EDT_SerialBeg2.text.size(), 20u);
}

// Begin and End share their handlers; Enter leaves the field.
struct SerialEditCase {
  const char* name;
  // Picks the End edit and its EndSN key; otherwise Begin and BegSN.
  bool end;
  // Finishes with Enter through the key handler; otherwise by leaving the field.
  bool enter;
};

class SerialEditExit : public testing::MainFormTest, public ::testing::WithParamInterface<SerialEditCase> {};

// Shaping goes position by position against mask "AA####". The mask's fixed characters overwrite
// whatever was typed there, the counting positions keep the typed characters, a short text is
// padded with '0', and anything past the mask is cut. "XY1" becomes "AA" + "1" + "000", and
// "12345678" becomes "AA" + "3456".
TEST_P(SerialEditExit, TheTextTakesTheMasksShapeAndIsSaved) {
  MainForm& form = Start(kSixLong);
  EditControl& edit = GetParam().end ? form.EDT_SerialEnd2 : form.EDT_SerialBeg2;
  const char* key = GetParam().end ? "EndSN" : "BegSN";
  struct Typed {
    const char* text;
    const char* left;
  };
  // Mask AA####: fixed characters put in, a short text filled with '0', a
  // long one cut (never handed out longer than the mask).
  for (const Typed& t : {Typed{"XY1", "AA1000"}, Typed{"12345678", "AA3456"}, Typed{"AA98765432109876", "AA9876"},
                         Typed{"", "AA0000"}}) {
    SCOPED_TRACE(t.text);
    form.EditChanged(edit, t.text);
    // EDT_SerialBeg2KeyPress and EDT_SerialBeg2Exit act on whichever edit they are handed, so the
    // End runs go through them too.
    if (GetParam().enter) {
      EXPECT_EQ(form.EDT_SerialBeg2KeyPress(edit, kKeyEnter), std::nullopt);
    } else {
      form.EDT_SerialBeg2Exit(edit);
    }
    EXPECT_EQ(edit.text, t.left);
    EXPECT_EQ(Stored("MP2", key), t.left);
  }
}

// Covers all four pairs of edit and finishing action, each run named by its case's name.
INSTANTIATE_TEST_SUITE_P(Edits, SerialEditExit,
                         ::testing::Values(SerialEditCase{"BeginLeft", false, false},
                                           SerialEditCase{"BeginEnter", false, true},
                                           SerialEditCase{"EndLeft", true, false},
                                           SerialEditCase{"EndEnter", true, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// With mask "AA##", a typed Begin of eight characters does not fit. The plan then refuses, assigns
// no serial and writes nothing, until leaving the field shapes the text.
TEST_F(MpSettings, ABeginLongerThanTheMaskIsNeverHandedOut) {
  MainForm& form = Start("[MP2]\nSerialIndex=0\nMskSN=AA##\nBegSN=AA00\n");
  // Typed, and Start pressed before leaving the field.
  form.EditChanged(form.EDT_SerialBeg2, "12345678");
  // The refusal is judged on the text as it stands, before leaving the field has shaped it.
  EXPECT_EQ(form.SerialPlanRefusal(), kBeginNotFitting);
  const int writes = files_.writes;
  EXPECT_EQ(form.AssignJobSerial(0), std::nullopt);
  EXPECT_EQ(files_.writes, writes);
  // Left: the mask's shape, and the plan hands out from there.
  form.EDT_SerialBeg2Exit(form.EDT_SerialBeg2);
  EXPECT_EQ(form.SerialPlanRefusal(), std::nullopt);
  // The mask's "AA" replaces "12", "34" fills the two counting positions and the rest is cut. Each
  // later assignment steps the counter by one, so the next is "AA35".
  EXPECT_EQ(form.AssignJobSerial(0)->serial, "AA34");
  EXPECT_EQ(form.AssignJobSerial(1)->serial, "AA35");
}

// Each pasted text keeps only the characters the key filter would take for that edit, in the
// filter's form. "0x1 2" loses the 'x' and the space, and the mask text keeps "AB" and its three
// '#'.
TEST_F(MpSettings, PastedTextKeepsOnlyWhatTheKeyFilterTakes) {
  MainForm& form = Start("[SYSTEM]\nShowUpdatePCIe=1\n[MP2]\nSerialIndex=2\nMskSN=AA####\nBegSN=AA0001\n");
  struct Pasted {
    EditControl* edit;
    const char* text;
    const char* kept;
  };
  const Pasted cases[] = {
      {&form.EDT_PciVID2, "\xC3\xA4", ""},       // a letter of two bytes
      {&form.EDT_PciDID2, "6\xC3\xA4" "f", "6F"},
      {&form.EDT_PciSVID2, "0x1 2", "012"},
      {&form.EDT_SerialMask2, "AB\xC3\xA9#\t##", "AB###"},
  };
  for (const Pasted& p : cases) {
    SCOPED_TRACE(p.text);
    form.EditChanged(*p.edit, p.text);
    EXPECT_EQ(p.edit->text, p.kept);
  }
  form.EDT_PciVID2Exit(form.EDT_PciVID2);
  // An ID edit left empty is padded to four zeros and saved that way.
  EXPECT_EQ(Stored("MP2", "PciVID"), "0000");
  EXPECT_EQ(form.EDT_SerialBeg2.text, "AB000");  // the mask rule on the kept mask
}

// SN16=1 in SYSTEM switches counting to hexadecimal. Begin's key filter then takes 'a' as 'A' but
// still refuses 'G'; in decimal it refuses every letter. The filter serves End as well.
TEST_F(MpSettings, BeginTakesLettersOnlyWhenCountingInHexadecimal) {
  MainForm& decimal = Start(kSixLong);
  EXPECT_EQ(decimal.EDT_SerialBeg2KeyPress(decimal.EDT_SerialBeg2, 'a'), std::nullopt);
  EXPECT_EQ(decimal.EDT_SerialBeg2KeyPress(decimal.EDT_SerialEnd2, '7'), '7');
  MainForm& hex = Start(std::string("[SYSTEM]\nSN16=1\n") + kSixLong);
  EXPECT_EQ(hex.EDT_SerialBeg2KeyPress(hex.EDT_SerialBeg2, 'a'), 'A');
  EXPECT_EQ(hex.EDT_SerialBeg2KeyPress(hex.EDT_SerialEnd2, 'G'), std::nullopt);
}

// Each assignment hands out the current Begin and steps it on by one. The new Begin is saved at
// once, and keep is false because the number comes from the plan. End is only shown: it stays as
// loaded.
TEST_F(MpSettings, NormalSerialsFollowEachOtherAndTheFileKeepsTheNext) {
  MainForm& form = Start(kSixLong);
  const char* const expected[] = {"AA0001", "AA0002", "AA0003"};
  for (int slot = 0; slot < 3; ++slot) {
    const std::optional<JobSerial> job = form.AssignJobSerial(slot);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->serial, expected[slot]);
    EXPECT_FALSE(job->keep);
    EXPECT_TRUE(job->planSaved);
    // Saved after every drive: a crash now never hands this number out again.
    EXPECT_NE(Stored("MP2", "BegSN"), expected[slot]);
    // The stored Begin always matches the edit, which has already moved on to the number after the
    // one just handed out.
    EXPECT_EQ(Stored("MP2", "BegSN"), form.EDT_SerialBeg2.text);
  }
  EXPECT_EQ(form.EDT_SerialBeg2.text, "AA0004");
  EXPECT_EQ(Stored("MP2", "BegSN"), "AA0004");
  EXPECT_EQ(Stored("MP2", "EndSN"), "AA9999");
}

struct RunCase {
  const char* name;
  // The value written as SN16 in SYSTEM: "1" counts in hexadecimal, "0" in decimal.
  const char* sn16;
  const char* begin;
  const char* first;
  const char* second;
  // The Begin expected after the two assignments.
  const char* next;
};

class SerialRun : public testing::MainFormTest, public ::testing::WithParamInterface<RunCase> {};

// Mask "AA##" has two counting positions. Decimal "99" steps to "00", with the carry dropped at
// the mask's edge. Hexadecimal carries "0F" to "10", goes from "19" to "1A", and wraps "FF" to
// "00".
TEST_P(SerialRun, TwoDrivesAndTheNextNumber) {
  const auto& c = GetParam();
  MainForm& form = Start(std::string("[SYSTEM]\nSN16=") + c.sn16 + "\n[MP2]\nSerialIndex=0\nMskSN=AA##\nBegSN=" +
                         c.begin + "\n");
  EXPECT_EQ(form.AssignJobSerial(0)->serial, c.first);
  EXPECT_EQ(form.AssignJobSerial(1)->serial, c.second);
  EXPECT_EQ(form.EDT_SerialBeg2.text, c.next);
  // The plan goes on past End without a word.
  EXPECT_EQ(form.EDT_SerialEnd2.text, "AA00");
}

INSTANTIATE_TEST_SUITE_P(Plans, SerialRun,
                         ::testing::Values(RunCase{"DecimalWraps", "0", "AA99", "AA99", "AA00", "AA01"},
                                           RunCase{"HexCarries", "1", "AA0F", "AA0F", "AA10", "AA11"},
                                           RunCase{"HexNine", "1", "AA19", "AA19", "AA1A", "AA1B"},
                                           RunCase{"HexWraps", "1", "AAFF", "AAFF", "AA00", "AA01"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// In hexadecimal, changing the mask replaces only its fixed characters, so Begin "AA0B0F" becomes
// "AB0B0F" with its letters kept. Leaving the mask saves the set. The form started afterwards
// reads the saved Begin, hands it out and steps "0F" to "10".
TEST_F(MpSettings, AHexLetterSurvivesAMaskChangeAndARestart) {
  const std::string ini = std::string("[SYSTEM]\nSN16=1\n") + kSixLong;
  MainForm& form = Start(ini);
  form.EditChanged(form.EDT_SerialBeg2, "AA0B0F");
  form.EditChanged(form.EDT_SerialMask2, "AB####");
  EXPECT_EQ(form.EDT_SerialBeg2.text, "AB0B0F");
  form.EDT_SerialMask2Exit();
  MainForm& again = Start("");
  EXPECT_EQ(again.EDT_SerialBeg2.text, "AB0B0F");
  EXPECT_EQ(again.AssignJobSerial(0)->serial, "AB0B0F");
  EXPECT_EQ(again.EDT_SerialBeg2.text, "AB0B10");
}

// SerialMode=1 makes each job take the serial number its own drive reported, with keep true. The
// plan's Begin is neither used nor stepped, and the file is neither written nor changed.
TEST_F(MpSettings, KeepSnTakesEachDrivesOwnNumberAndConsumesNothing) {
  MainForm& form = Start(std::string(kSixLong) + "SerialMode=1\n");
  Drives({{0, "S0DRIVE"}, {3, "S3DRIVE"}, {5, ""}});
  const std::string before = files_.Text(kStationIni);
  const int writes = files_.writes;

  const std::optional<JobSerial> first = form.AssignJobSerial(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->serial, "S0DRIVE");
  EXPECT_TRUE(first->keep);
  EXPECT_EQ(form.AssignJobSerial(3)->serial, "S3DRIVE");
  // A drive that reported no serial number keeps it as well: its record
  // carries none, so it runs.
  const std::optional<JobSerial> blank = form.AssignJobSerial(5);
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->serial, "");
  EXPECT_TRUE(blank->keep);
  EXPECT_EQ(form.SerialPlanRefusal(), std::nullopt) << "the plan is not in use";

  EXPECT_EQ(form.EDT_SerialBeg2.text, "AA0001");
  EXPECT_EQ(files_.writes, writes);
  EXPECT_EQ(files_.Text(kStationIni), before);
}

// With the barcode box ticked and shown, serials come from the scanned entry rather than the plan.
TEST_F(MpSettings, BarcodeSerialsComeFromTheCompletedEntryAndConsumeNothing) {
  MainForm& form = Start(std::string("[SYSTEM]\nShowBarCode=1\n") + kSixLong + "EnableBarCode=1\n");
  Drives({{0, "OLD0"}, {2, "OLD2"}, {5, "OLD5"}});
  const std::string before = files_.Text(kStationIni);

  // An entry not completed hands out nothing, never an empty serial.
  for (int slot : {0, 2, 5}) EXPECT_EQ(form.AssignJobSerial(slot), std::nullopt) << slot;

  ScanBarCodes({"BC-A", "BC-B", "BC-C"});
  ASSERT_TRUE(barCode_.Completed());
  // The scanned codes go to the drives at slots 0, 2 and 5 in that order: slot 2 gets the second
  // code and slot 5 the third. Slot 1 has no drive and gets nothing.
  const std::optional<JobSerial> job = form.AssignJobSerial(2);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->serial, "BC-B");
  EXPECT_FALSE(job->keep);
  EXPECT_EQ(form.AssignJobSerial(5)->serial, "BC-C");
  EXPECT_EQ(form.AssignJobSerial(1), std::nullopt);

  EXPECT_EQ(form.EDT_SerialBeg2.text, "AA0001");
  EXPECT_EQ(files_.Text(kStationIni), before);

  // Unticking the box returns to the plan.
  ASSERT_TRUE(form.ClickCheckBox(form.CB_BarCode));
  EXPECT_EQ(form.AssignJobSerial(0)->serial, "AA0001");
}

// Slots outside 0 to 15 get nothing and leave Begin alone. An empty Begin also gets nothing and
// writes nothing.
TEST_F(MpSettings, NoSerialForAnEmptyBeginOrASlotOutsideTheStation) {
  MainForm& form = Start(kSixLong);
  EXPECT_EQ(form.AssignJobSerial(-1), std::nullopt);
  EXPECT_EQ(form.AssignJobSerial(16), std::nullopt);
  EXPECT_EQ(form.EDT_SerialBeg2.text, "AA0001");
  form.EditChanged(form.EDT_SerialBeg2, "");
  const int writes = files_.writes;
  EXPECT_EQ(form.AssignJobSerial(0), std::nullopt);
  EXPECT_EQ(files_.writes, writes);
}

TEST_F(MpSettings, APlanThatCannotStepOnHandsOutNothingAndSaysWhy) {
  // A letter where a decimal mask counts stops the counter, and so does a
  // mask without '#': every drive would get the same number.
  struct Case {
    const char* name;
    const char* ini;
    const char* begin;  // put in without the edit's rules; none: as loaded
    const char* cause;
  };
  const Case cases[] = {
      {"LetterInADecimalCounter", kSixLong, "AA000G", kBeginNotDecimal},
      {"NoCountingPosition", "[MP2]\nSerialIndex=2\nMskSN=ABCDEF\nBegSN=AA0001\n", nullptr, kMaskNoCounter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from its own file text, not from what the previous case left.
    files_.files.clear();
    MainForm& form = Start(c.ini);
    // Set directly because the key filter would refuse 'G' in a decimal Begin.
    if (c.begin) form.EDT_SerialBeg2.text = c.begin;
    const std::string begin = form.EDT_SerialBeg2.text;
    EXPECT_EQ(form.SerialPlanRefusal(), c.cause);
    const int writes = files_.writes;
    EXPECT_EQ(form.AssignJobSerial(0), std::nullopt);
    EXPECT_EQ(form.EDT_SerialBeg2.text, begin);
    EXPECT_EQ(files_.writes, writes);
  }
}

// When the file refuses writes, the job still gets "AA0001". planSaved false tells the caller that
// the stepped Begin did not reach the file, which still reads "AA0001".
TEST_F(MpSettings, AnUnwritableFileIsReportedWithTheSerial) {
  MainForm& form = Start(kSixLong);
  files_.refuseWrites = true;
  const std::optional<JobSerial> job = form.AssignJobSerial(0);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->serial, "AA0001");
  EXPECT_FALSE(job->planSaved);
  EXPECT_EQ(Stored("MP2", "BegSN"), "AA0001");
}

// Keep SN turns off the plan's edits and the mask label. The mode is written only into an existing
// file, and only positions 0 and 1 are accepted, so 2 is refused. Going back to 0 turns the edits
// and labels on again.
TEST_F(MpSettings, KeepSnFreezesThePlanAndIsStoredOnlyInAnExistingFile) {
  MainForm& form = Start("");
  ASSERT_TRUE(form.SelectSerialMode(1));
  for (const EditControl* edit : {&form.EDT_SerialBeg2, &form.EDT_SerialEnd2, &form.EDT_SerialMask2})
    EXPECT_FALSE(edit->enabled);
  EXPECT_FALSE(form.LB_SerialMask2.enabled);
  EXPECT_FALSE(files_.Exists(kStationIni));
  EXPECT_FALSE(form.SelectSerialMode(2));

  MainForm& stored = Start(kSixLong);
  ASSERT_TRUE(stored.SelectSerialMode(1));
  EXPECT_EQ(Stored("MP2", "SerialMode"), "1");
  ASSERT_TRUE(stored.SelectSerialMode(0));
  EXPECT_TRUE(stored.EDT_SerialBeg2.enabled);
  EXPECT_TRUE(stored.LB_SerialEnd2.enabled);
  EXPECT_EQ(Stored("MP2", "SerialMode"), "0");
}

// Ticking the box stores EnableBarCode=1. Both lists then refuse any selection, the mode stays at
// 0, and Begin is turned off.
TEST_F(MpSettings, TickedBarcodeLocksBothLists) {
  MainForm& form = Start(std::string("[SYSTEM]\nShowBarCode=1\n") + kSixLong);
  ASSERT_TRUE(form.ClickCheckBox(form.CB_BarCode));
  EXPECT_EQ(Stored("MP2", "EnableBarCode"), "1");
  EXPECT_FALSE(form.SelectSerialMode(1));
  EXPECT_FALSE(form.SelectSerialLength(0));
  EXPECT_EQ(form.CMB_SerialMode2.itemIndex, 0);
  EXPECT_FALSE(form.EDT_SerialBeg2.enabled);
}

struct IdentityCase {
  const char* name;
  const char* ini;
  JobIdentity expected;
};

class JobIdentityAtStart : public testing::MainFormTest, public ::testing::WithParamInterface<IdentityCase> {};

// The IDs count only with ShowUpdatePCIe set. They are parsed as hexadecimal, with or without
// "0x", and an empty ID gives 0. With the group hidden, every ID is 0 and the firmware revision is
// empty even when the file holds one. The model name comes from the file either way, or from its
// default when the file has none.
TEST_P(JobIdentityAtStart, TheIdGroupOnlyCountsWhenShown) {
  const auto& c = GetParam();
  const JobIdentity got = Start(c.ini).JobIdentityForRun();
  EXPECT_EQ(got.modelName, c.expected.modelName);
  EXPECT_EQ(got.fwRevision, c.expected.fwRevision);
  EXPECT_EQ(got.pciVid, c.expected.pciVid);
  EXPECT_EQ(got.pciDid, c.expected.pciDid);
  EXPECT_EQ(got.pciSvid, c.expected.pciSvid);
  EXPECT_EQ(got.pciSsid, c.expected.pciSsid);
}

INSTANTIATE_TEST_SUITE_P(
    Files, JobIdentityAtStart,
    ::testing::Values(
        IdentityCase{"Shown",
                     "[SYSTEM]\nShowUpdatePCIe=1\n[MP2]\nModelName=M2 1TB\nFwRevision=1.0\nPciVID=0x6F\nPciDID=abcd\n",
                     {"M2 1TB", "1.0", 0x6F, 0xABCD, 0xF1A7, 0x4810}},
        IdentityCase{"EmptyId", "[SYSTEM]\nShowUpdatePCIe=1\n[MP2]\nPciSsid=\n",
                     {"KVN VK4810", "", 0xF1A7, 0x4810, 0xF1A7, 0}},
        IdentityCase{"HiddenWritesNoIds", "[MP2]\nModelName=\nFwRevision=2.0\nPciVID=1234\n", {"", "", 0, 0, 0, 0}},
        IdentityCase{"NoFile", "", {"KVN VK4810", "", 0, 0, 0, 0}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A firmware revision of only spaces is given to the job as empty. Any other text goes through
// unchanged, including its leading space.
TEST_F(MpSettings, AFwRevisionOfSpacesKeepsTheDrivesOwn) {
  MainForm& form = Start("[SYSTEM]\nShowUpdatePCIe=1\n");
  form.EditChanged(form.EDT_FwRev2, "        ");
  EXPECT_EQ(form.JobIdentityForRun().fwRevision, "");
  form.EditChanged(form.EDT_FwRev2, " 1.0");
  EXPECT_EQ(form.JobIdentityForRun().fwRevision, " 1.0");
}

}  // namespace
}  // namespace vk::console
