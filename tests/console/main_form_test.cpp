/*
 * Tests that build MainForm against in-memory files and ports whose callbacks record what the form
 * does, then drive FormCreate, FormShow, the position timer and the save methods. Construction
 * alone touches no file. Start-up reads System.ini in the program folder, converts an older length
 * key, decides from SYSTEM flags which groups and boxes to show, and writes back a few keys only
 * when the file already exists. Station collects the slot bindings, signing attempts and messages
 * in order, while PortsOf gives only files and folder. Lower down, MpSettingsStore, ProfileFile
 * and the program-folder helpers are checked on their own.
 */
#include "console/main_form.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/profile_text.h"
#include "console/program_folder.h"
#include "memory_files.h"

namespace vk::console {
namespace {

using testing::MemoryFiles;

// The settings path is this folder followed by System.ini, matching SettingsPath in the last
// tests.
constexpr char kFolder[] = "C:\\Station\\";
constexpr char kIni[] = "C:\\Station\\System.ini";

// Returns nullopt when System.ini does not exist, before any parsing. Otherwise it returns what
// FindProfileValue finds in the file's current text.
std::optional<std::string> Stored(const MemoryFiles& files, const char* section, const char* key) {
  if (!files.files.count(kIni)) return std::nullopt;
  return FindProfileValue(files.Text(kIni), section, key);
}

// Ports with only files and folder set: no slot binder, signing loader or message sink.
MainFormPorts PortsOf(MemoryFiles& files) {
  MainFormPorts ports;
  ports.files = &files;
  ports.programFolder = kFolder;
  return ports;
}

struct Station {
  MemoryFiles files;
  std::vector<std::string> events;  // what creation called, in order
  // The result the fake signing loader returns.
  bool signingOk = true;
  // Each shown message as its caption and text joined by ": ".
  std::vector<std::string> messages;

  MainFormPorts Ports() {
    MainFormPorts ports;
    ports.files = &files;
    ports.programFolder = kFolder;
    ports.bindSlot = [this](int slot) { events.push_back("bind " + std::to_string(slot)); };
    // The loader always fills in its failure text. The form shows that text only when the call
    // returns false, which is why the creation-order test finds no messages.
    ports.loadSigningLibrary = [this](std::string& failure) {
      events.push_back("signing");
      failure = "RsaSigner missing";
      return signingOk;
    };
    ports.showMessage = [this](std::string_view caption, std::string_view text) {
      messages.push_back(std::string(caption) + ": " + std::string(text));
    };
    return ports;
  }
};

// Construction fills in captions, version and layout but reads and writes no file. The PCIe group
// starts visible, and FormCreate may hide it later.
TEST(MainFormConstruction, CaptionsAndLayout) {
  MemoryFiles files;
  MainForm form(PortsOf(files));
  EXPECT_EQ(form.Caption, "VK4810 MP2 (V1023A)");
  EXPECT_EQ(form.MI_Version, "V1023A(ASPI:545)");
  EXPECT_EQ(form.ProgramFolder(), kFolder);
  EXPECT_EQ(form.File().Path(), kIni);
  EXPECT_EQ(form.ClientWidth, 1042);
  EXPECT_EQ(form.ClientHeight, 617);
  EXPECT_TRUE(form.SingleBorder);
  EXPECT_FALSE(form.MaximizeButton);
  EXPECT_EQ(form.PL_Mp2.left, 8);
  EXPECT_EQ(form.PL_Mp2.width, 1019);
  EXPECT_EQ(form.PL_Mp2Setting.width, 1009);
  EXPECT_EQ(form.BTN_Start.left, 917);
  EXPECT_TRUE(form.PL_Pcie.visible);
  EXPECT_EQ(files.reads + files.writes, 0);
}

// Without a file, creation uses the defaults: length index 10, a 14-character mask and the default
// IDs. Every option box is hidden and unticked, and the PCIe group is hidden.
TEST(MainFormStart, WithoutFileUsesDefaultsHidesOptionsAndWritesNothing) {
  Station station;
  DeviceList list({});
  auto ports = station.Ports();
  ports.list = &list;
  MainForm form(std::move(ports));
  form.FormCreate();

  EXPECT_EQ(form.CMB_SerialLen2.itemIndex, 10);
  EXPECT_EQ(form.SerialLength(), 14);
  EXPECT_EQ(form.CMB_SerialMode2.itemIndex, 0);
  EXPECT_EQ(form.EDT_SerialMask2.text, "AA############");
  EXPECT_EQ(form.EDT_SerialMask2.maxLength, 14);
  EXPECT_EQ(form.EDT_SerialBeg2.text, "AA000000000000");
  EXPECT_EQ(form.EDT_SerialEnd2.text, "AA000000000000");
  EXPECT_EQ(form.EDT_ModelName2.text, "KVN VK4810");
  EXPECT_EQ(form.EDT_FwRev2.text, "");
  EXPECT_EQ(form.EDT_PciVID2.text, "F1A7");
  EXPECT_EQ(form.EDT_PciDID2.text, "4810");
  EXPECT_EQ(form.EDT_PciSSID2.text, "4810");
  EXPECT_EQ(form.EDT_PciSVID2.text, "F1A7");
  EXPECT_EQ(form.EDT_NvmeVID2.text, "F1A7");
  EXPECT_EQ(form.EDT_NvmeSVID2.text, "F1A7");
  for (const CheckBoxControl* box : {&form.CB_BarCode, &form.CB_DonotPoweroff, &form.CB_ClearSmart, &form.CB_Unformat}) {
    EXPECT_FALSE(box->visible);
    EXPECT_FALSE(box->checked);
  }
  EXPECT_FALSE(form.PL_Pcie.visible);
  EXPECT_EQ(form.MI_Version, "V1023A(ASPI:545)(USB)");
  EXPECT_EQ(form.Settings().PlxDelay, 3000u);
  EXPECT_EQ(list.ColumnWidth(kCapacity + 1), 75);
  EXPECT_EQ(list.ColumnWidth(kCapSectors + 1), 0);
  EXPECT_EQ(list.ColumnWidth(kPartition + 1), 0);
  EXPECT_TRUE(form.TM_MpInitial.Enabled());
  EXPECT_EQ(form.TM_MpInitial.Tag(), 1);

  form.FormShow(1920, 1080);
  // Showing, moving and a timer tick still write nothing and create no file. No signing attempt is
  // recorded either.
  form.Moved(form.Left + 10, form.Top + 10);
  form.TM_MainFormPosTimer();
  EXPECT_EQ(station.files.writes, 0);
  EXPECT_FALSE(station.files.Exists(kIni));
  EXPECT_EQ(std::count(station.events.begin(), station.events.end(), "signing"), 0);
}

// Creation binds the slots 0 to 15 in order, then asks for the named mutex, then loads the signing
// library. When signing succeeds no message appears and TM_AppFail stays off.
TEST(MainFormStart, CreationRunsInItsOrder) {
  Station station;
  station.files.Put(kIni, "[SYSTEM]\nShowClearSmart=1\n");
  auto ports = station.Ports();
  // Records the name it was asked for and returns no mutex.
  struct RecordingSync final : platform::Synchronization {
    std::vector<std::string>* events;
    std::unique_ptr<platform::NamedMutex> CreateNamedMutex(std::string_view name) override {
      events->push_back("mutex " + std::string(name));
      return nullptr;
    }
  } sync;
  sync.events = &station.events;
  ports.sync = &sync;
  MainForm form(std::move(ports));
  form.FormCreate();

  std::vector<std::string> expected;
  for (int slot = 0; slot < 16; ++slot) expected.push_back("bind " + std::to_string(slot));
  expected.push_back("mutex ThreadMap");
  expected.push_back("signing");
  EXPECT_EQ(station.events, expected);
  EXPECT_TRUE(station.messages.empty());
  EXPECT_FALSE(form.TM_AppFail.Enabled());
}

// A failed load shows the loader's failure text under the caption "Error" and enables TM_AppFail.
TEST(MainFormStart, SigningFailureShowsErrorAndEndsTheProgram) {
  Station station;
  station.signingOk = false;
  station.files.Put(kIni, "[SYSTEM]\nShowClearSmart=1\n");
  MainForm form(station.Ports());
  form.FormCreate();
  EXPECT_EQ(station.messages, std::vector<std::string>{"Error: RsaSigner missing"});
  EXPECT_TRUE(form.TM_AppFail.Enabled());
}

// With no loader port, the signing step fails with kSigningLibraryMissing and the failure timer is
// enabled as well.
TEST(MainFormStart, WithoutALoaderTheSigningStepFails) {
  MemoryFiles files;
  files.Put(kIni, "[SYSTEM]\nShowClearSmart=1\n");
  std::vector<std::string> messages;
  MainFormPorts ports = PortsOf(files);
  ports.showMessage = [&](std::string_view, std::string_view text) { messages.emplace_back(text); };
  MainForm form(std::move(ports));
  form.FormCreate();
  EXPECT_EQ(messages, std::vector<std::string>{kSigningLibraryMissing});
  EXPECT_TRUE(form.TM_AppFail.Enabled());
}

struct SerialIndexCase {
  const char* name;
  const char* mp2;
  int item;
  // Expected file values after start-up; nullopt means the key is absent.
  std::optional<std::string> storedIndex;
  std::optional<std::string> storedLen;
};

class MainFormSerialIndex : public ::testing::TestWithParam<SerialIndexCase> {};

// An older SerialLen n becomes index n + 6, clamped to 0 to 16: 4 gives 10, 2 gives 8, 1 gives 7,
// and the largest int still gives 16. After converting, SerialIndex is written and SerialLen
// removed. A SerialIndex of 0 to 16 wins and leaves SerialLen alone. A negative or unreadable
// SerialIndex falls back to SerialLen, and one above 16 is clamped to 16. With neither key the
// index is 6.
TEST_P(MainFormSerialIndex, ConvertsTheOlderLengthOnce) {
  const auto& c = GetParam();
  Station station;
  station.files.Put(kIni, std::string("[MP2]\n") + c.mp2);
  MainForm form(station.Ports());
  form.FormCreate();
  EXPECT_EQ(form.CMB_SerialLen2.itemIndex, c.item);
  // The mask is always four characters longer than the list position.
  EXPECT_EQ(form.EDT_SerialMask2.text.size(), static_cast<std::size_t>(c.item + 4));
  EXPECT_EQ(Stored(station.files, "MP2", "SerialIndex"), c.storedIndex);
  EXPECT_EQ(Stored(station.files, "MP2", "SerialLen"), c.storedLen);
}

INSTANTIATE_TEST_SUITE_P(
    Files, MainFormSerialIndex,
    ::testing::Values(SerialIndexCase{"Neither", "", 6, "6", std::nullopt},
                      SerialIndexCase{"OlderLength4", "SerialLen=4\n", 10, "10", std::nullopt},
                      SerialIndexCase{"NegativeIndex", "SerialIndex=-3\nSerialLen=2\n", 8, "8", std::nullopt},
                      SerialIndexCase{"IndexWins", "SerialIndex=3\nSerialLen=4\n", 3, "3", "4"},
                      SerialIndexCase{"IndexPastTheList", "SerialIndex=99\n", 16, "16", std::nullopt},
                      SerialIndexCase{"HugeOlderLength", "SerialLen=2147483647\n", 16, "16", std::nullopt},
                      SerialIndexCase{"NegativeOlderLength", "SerialLen=-2147483647\n", 0, "0", std::nullopt},
                      SerialIndexCase{"UnreadableIndex", "SerialIndex=ten\nSerialLen=1\n", 7, "7", std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(MainFormStart, AKillWhileConvertingTheOlderLengthLeavesOneOfTheTwoKeys) {
  Station station;
  station.files.Put(kIni, "[MP2]\nSerialLen=4\nMskSN=AA############\n");
  // Only one file write succeeds here.
  station.files.writesLeft = 1;  // killed right after the first replacement of the file
  MainForm form(station.Ports());
  form.FormCreate();
  // After that one write, SerialIndex stands and SerialLen is gone. A restart would therefore read
  // the index and have nothing left to convert.
  EXPECT_EQ(Stored(station.files, "MP2", "SerialIndex"), "10");
  EXPECT_EQ(Stored(station.files, "MP2", "SerialLen"), std::nullopt);
}

struct OptionCase {
  const char* name;
  const char* file;
  bool pcie, barCode, barCodeTicked, donot, donotTicked, clear, clearTicked, unformat, unformatTicked;
};

class MainFormOptions : public ::testing::TestWithParam<OptionCase> {};

// Each box shows only with its SYSTEM flag, and ShowClearSmart shows both ClearSmart and Unformat.
// Hidden barcode and power-off boxes stay unticked whatever is stored, while hidden ClearSmart and
// Unformat keep their stored tick. A shown power-off box is ticked unless 0 is stored. Flag values
// such as "0x1" and 2 count as set.
TEST_P(MainFormOptions, SystemFlagsDecideWhatIsOffered) {
  const auto& c = GetParam();
  Station station;
  station.files.Put(kIni, c.file);
  MainForm form(station.Ports());
  form.FormCreate();
  EXPECT_EQ(form.PL_Pcie.visible, c.pcie);
  EXPECT_EQ(form.CB_BarCode.visible, c.barCode);
  EXPECT_EQ(form.CB_BarCode.checked, c.barCodeTicked);
  EXPECT_EQ(form.CB_DonotPoweroff.visible, c.donot);
  EXPECT_EQ(form.CB_DonotPoweroff.checked, c.donotTicked);
  EXPECT_EQ(form.CB_ClearSmart.visible, c.clear);
  EXPECT_EQ(form.CB_ClearSmart.checked, c.clearTicked);
  EXPECT_EQ(form.CB_Unformat.visible, c.unformat);
  EXPECT_EQ(form.CB_Unformat.checked, c.unformatTicked);
  // The options group takes the PCI-ID group's place when that is hidden.
  EXPECT_EQ(form.PL_Misc.left == form.PL_Pcie.left, !c.pcie);
}

INSTANTIATE_TEST_SUITE_P(
    Files, MainFormOptions,
    ::testing::Values(
        OptionCase{"NothingShown", "[MP2]\nEnableBarCode=1\nEnableDonotPoweroff=1\n", false, false, false, false, false,
                   false, false, false, false},
        OptionCase{"ClearSmartShowsBoth", "[SYSTEM]\nShowClearSmart=1\n[MP2]\nUnformat=1\n", false, false, false, false,
                   false, true, false, true, true},
        OptionCase{"HiddenBoxesKeepTheirTick", "[MP2]\nClearSmart=1\nUnformat=1\n", false, false, false, false, false,
                   false, true, false, true},
        OptionCase{"DonotPoweroffTickedByDefault", "[SYSTEM]\nShowDonotPoweroff=1\n", false, false, false, true, true,
                   false, false, false, false},
        OptionCase{"DonotPoweroffStored0", "[SYSTEM]\nShowDonotPoweroff=1\n[MP2]\nEnableDonotPoweroff=0\n", false, false,
                   false, true, false, false, false, false, false},
        OptionCase{"BarCodeAndPcie", "[SYSTEM]\nShowBarCode=1\nShowUpdatePCIe=0x1\n[MP2]\nEnableBarCode=2\n", true,
                   true, true, false, false, false, false, false, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// These keys already stood in the file, and start-up keeps them. Keep SN turns off the plan's
// edits and End's label but leaves the length list usable.
TEST(MainFormStart, ExistingFileGetsTheStartUpWritesBack) {
  Station station;
  station.files.Put(kIni, "[SYSTEM]\nShowBarCode=1\n[MP2]\nSerialMode=1\nSerialIndex=0\nEnableBarCode=0\n");
  MainForm form(station.Ports());
  form.FormCreate();
  // Keep SN: the plan's edits are not the operator's.
  EXPECT_FALSE(form.EDT_SerialBeg2.enabled);
  EXPECT_FALSE(form.EDT_SerialMask2.enabled);
  EXPECT_FALSE(form.LB_SerialEnd2.enabled);
  EXPECT_TRUE(form.CMB_SerialLen2.enabled);
  EXPECT_EQ(Stored(station.files, "MP2", "SerialMode"), "1");
  EXPECT_EQ(Stored(station.files, "MP2", "SerialIndex"), "0");
  EXPECT_EQ(Stored(station.files, "MP2", "EnableBarCode"), "0");
  // Nothing else was added: start-up never saves the whole set.
  EXPECT_EQ(Stored(station.files, "MP2", "BegSN"), std::nullopt);
}

// A stored tick that is shown locks both lists and all three plan edits at start-up.
TEST(MainFormStart, TickedBarCodeDisablesThePlan) {
  Station station;
  station.files.Put(kIni, "[SYSTEM]\nShowBarCode=1\n[MP2]\nEnableBarCode=1\n");
  MainForm form(station.Ports());
  form.FormCreate();
  EXPECT_FALSE(form.CMB_SerialMode2.enabled);
  EXPECT_FALSE(form.CMB_SerialLen2.enabled);
  EXPECT_FALSE(form.EDT_SerialBeg2.enabled);
  EXPECT_FALSE(form.EDT_SerialEnd2.enabled);
  EXPECT_FALSE(form.EDT_SerialMask2.enabled);
}

// Loaded values are cut to their fields: 40 characters for the model name, 8 for the firmware
// revision, 4 for an ID, and 20 at index 16 for the mask, Begin and End. IDs are capitalised but
// not padded on load, so "48" stays "48". End is shaped by the mask too: its leading "99" becomes
// "AA".
TEST(MainFormStart, StoredValuesAreCutToTheirFields) {
  Station station;
  station.files.Put(kIni, "[MP2]\nModelName=" + std::string(50, 'M') + "\nFwRevision=123456789\nPciVID=f1a7ff\n" +
                              "PciDID=48\nSerialIndex=16\nBegSN=AA" + std::string(28, '1') + "\nEndSN=" +
                              std::string(30, '9') + "\nMskSN=AA" + std::string(28, '#') + "\n");
  MainForm form(station.Ports());
  form.FormCreate();
  EXPECT_EQ(form.EDT_ModelName2.text, std::string(40, 'M'));
  EXPECT_EQ(form.EDT_FwRev2.text, "12345678");
  EXPECT_EQ(form.EDT_PciVID2.text, "F1A7");
  EXPECT_EQ(form.EDT_PciDID2.text, "48");
  EXPECT_EQ(form.EDT_SerialMask2.text, "AA" + std::string(18, '#'));
  EXPECT_EQ(form.EDT_SerialBeg2.text, "AA" + std::string(18, '1'));
  EXPECT_EQ(form.EDT_SerialEnd2.text, "AA" + std::string(18, '9'));
}

// Whatever the file's line breaks and stray bytes, no control character
// reaches the texts a drive is given: neither a CR of a CR CR LF line nor
// one inside a value.
TEST(MainFormStart, IdentityTextsNeverCarryAControlCharacter) {
  Station station;
  station.files.Put(kIni, std::string("[SYSTEM]\r\r\nShowUpdatePCIe=1\r\r\n[MP2]\r\r\nModelName=KVN\tX1\x01\r\r\n") +
                              "FwRevision=F\x7fW1\r\r\nSerialIndex=2\r\r\nMskSN=KV\x0b####\r\r\n" +
                              "BegSN=KV\x1a" "0001\r\r\nEndSN=KV9999\r\r\n");
  DeviceList list({});
  auto ports = station.Ports();
  ports.list = &list;
  MainForm form(std::move(ports));
  form.FormCreate();
  EXPECT_EQ(form.EDT_ModelName2.text, "KVNX1");
  EXPECT_EQ(form.EDT_FwRev2.text, "FW1");
  EXPECT_EQ(form.EDT_SerialMask2.text, "KV####");
  EXPECT_EQ(form.JobIdentityForRun().modelName, "KVNX1");
  EXPECT_EQ(form.JobIdentityForRun().fwRevision, "FW1");
  // The assignment saves the stepped Begin without the stripped byte.
  const auto serial = form.AssignJobSerial(0);
  ASSERT_TRUE(serial.has_value());
  EXPECT_EQ(serial->serial, "KV0001");
  EXPECT_EQ(Stored(station.files, "MP2", "BegSN"), "KV0002");

  // Nor one pasted into an edit.
  form.EditChanged(form.EDT_ModelName2, "KVN\r\nX2");
  form.EditChanged(form.EDT_SerialMask2, "K\x01V####");
  EXPECT_EQ(form.JobIdentityForRun().modelName, "KVNX2");
  // The pasted mask loses its control byte, so counting continues from "KV0002".
  EXPECT_EQ(form.AssignJobSerial(1)->serial, "KV0002");
}

// A UTF-16 file (with its byte-order mark) is read, and the plan's save
// rewrites it in UTF-16: no 8-bit line is appended, nothing else changes.
TEST(MainFormStart, Utf16FileIsReadAndStaysUtf16) {
  // Turns ASCII text into UTF-16 little-endian: the byte-order mark, then each character followed
  // by a zero byte.
  const auto utf16 = [](const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (const char c : ascii) out += std::string{c, '\0'};
    return out;
  };
  const std::string before = "[SYSTEM]\r\nShowUpdatePCIe=1\r\n[MP2]\r\nModelName=KVN U16\r\nSerialIndex=2\r\n"
                             "MskSN=KV####\r\nBegSN=KV0041\r\nEndSN=KV9999\r\n";
  Station station;
  station.files.Put(kIni, utf16(before));
  DeviceList list({});
  auto ports = station.Ports();
  ports.list = &list;
  MainForm form(std::move(ports));
  form.FormCreate();
  EXPECT_EQ(form.EDT_ModelName2.text, "KVN U16");
  EXPECT_TRUE(form.PL_Pcie.visible);
  ASSERT_TRUE(form.AssignJobSerial(0).has_value());
  const std::string stored = station.files.Text(kIni);
  // The mark's two bytes plus two bytes for each character before "[MP2]". This part, the SYSTEM
  // section, must come back byte for byte.
  const std::size_t systemPart = 2 + 2 * before.find("[MP2]");
  EXPECT_EQ(stored.substr(0, systemPart), utf16(before).substr(0, systemPart));
  EXPECT_EQ(Stored(station.files, "MP2", "BegSN"), "KV0042");
  EXPECT_EQ(Stored(station.files, "MP2", "ModelName"), "KVN U16");
  // An odd size would mean single bytes were written into the UTF-16 text.
  EXPECT_EQ(stored.size() % 2, 0u);
  EXPECT_EQ(stored.find("BegSN=KV"), std::string::npos) << "an 8-bit line in a UTF-16 file";
}

struct MaskCase {
  const char* name;
  const char* sn16;
  const char* begin;
  const char* expected;
};

class MainFormMaskOnLoad : public ::testing::TestWithParam<MaskCase> {};

// With mask "AB##", the fixed positions take "AB" and each counting position keeps the loaded
// character only if it is a digit of the counting base; otherwise it gets '0'. "xy7z" gives
// "AB70", and "AA0F" keeps its 'F' only in hexadecimal. A short text is padded with '0'.
TEST_P(MainFormMaskOnLoad, CountingPositionsKeepTheirDigits) {
  const auto& c = GetParam();
  Station station;
  station.files.Put(kIni, std::string("[SYSTEM]\nSN16=") + c.sn16 + "\n[MP2]\nSerialIndex=0\nMskSN=AB##\nBegSN=" +
                              c.begin + "\n");
  MainForm form(station.Ports());
  form.FormCreate();
  EXPECT_EQ(form.EDT_SerialBeg2.text, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Files, MainFormMaskOnLoad,
                         ::testing::Values(MaskCase{"Letters", "0", "xy7z", "AB70"},
                                           MaskCase{"Decimal", "0", "AA0F", "AB00"},
                                           MaskCase{"Hexadecimal", "1", "AA0F", "AB0F"},
                                           MaskCase{"Short", "0", "A", "AB00"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

struct ShowCase {
  const char* name;
  const char* system;
  int screenWidth, screenHeight;
  int left, top;
};

class MainFormFirstShow : public ::testing::TestWithParam<ShowCase> {};

// A saved position is used when neither MainFormX nor MainFormY is zero or missing, and negative
// values are allowed. Otherwise the window is centred on the screen size handed to FormShow: 1920
// by 1080 gives 480, 233, and 800 by 600 gives -80, -6.
TEST_P(MainFormFirstShow, SavedPositionOrCentred) {
  const auto& c = GetParam();
  Station station;
  station.files.Put(kIni, std::string("[SYSTEM]\n") + c.system);
  MainForm form(station.Ports());
  form.FormCreate();
  form.FormShow(c.screenWidth, c.screenHeight);
  EXPECT_EQ(form.Left, c.left);
  EXPECT_EQ(form.Top, c.top);
}

INSTANTIATE_TEST_SUITE_P(
    Files, MainFormFirstShow,
    ::testing::Values(ShowCase{"Saved", "MainFormX=100\nMainFormY=50\n", 1920, 1080, 100, 50},
                      ShowCase{"SavedNegative", "MainFormX=-1200\nMainFormY=30\n", 1920, 1080, -1200, 30},
                      ShowCase{"XZero", "MainFormX=0\nMainFormY=50\n", 1920, 1080, 480, 233},
                      ShowCase{"YZero", "MainFormX=100\n", 1921, 1081, 480, 234},
                      ShowCase{"SmallScreen", "", 800, 600, -80, -6}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct ScreensCase {
  const char* name;
  int savedX, savedY;
  std::vector<DialogRect> screens;
  int left, top;
};

class MainFormScreens : public ::testing::TestWithParam<ScreensCase> {};

// A saved position is used while a screen still shows the window's title
// bar; one on a monitor that has gone is not, and the window is centred.
TEST_P(MainFormScreens, SavedPositionOnlyWhereAScreenShowsIt) {
  const auto& c = GetParam();
  Station station;
  station.files.Put(kIni, "[SYSTEM]\nMainFormX=" + std::to_string(c.savedX) + "\nMainFormY=" +
                              std::to_string(c.savedY) + "\n");
  MainForm form(station.Ports());
  form.FormCreate();
  form.FormShow(1920, 1080, c.screens);
  EXPECT_EQ(form.Left, c.left);
  EXPECT_EQ(form.Top, c.top);
}

const DialogRect kPrimary{0, 0, 1920, 1040};
const DialogRect kLeftMonitor{-1920, 0, 1920, 1040};

// A vanished monitor, a position far right, and ones past the bottom or top all fall back to the
// same centred 480, 233 on the 1920 by 1080 screen. At y 10, an x of -900 still counts as shown,
// while -1000 does not.
INSTANTIATE_TEST_SUITE_P(
    Layouts, MainFormScreens,
    ::testing::Values(ScreensCase{"OnThePrimary", 100, 50, {kPrimary}, 100, 50},
                      ScreensCase{"OnASecondMonitor", -1800, 30, {kPrimary, kLeftMonitor}, -1800, 30},
                      ScreensCase{"SecondMonitorGone", -1800, 30, {kPrimary}, 480, 233},
                      ScreensCase{"FarRight", 5000, 50, {kPrimary}, 480, 233},
                      ScreensCase{"BelowTheBottom", 100, 1030, {kPrimary}, 480, 233},
                      ScreensCase{"AboveTheTop", 100, -40, {kPrimary}, 480, 233},
                      // The title bar's left end shows: the operator can take it.
                      ScreensCase{"PartlyOff", -900, 10, {kPrimary}, -900, 10},
                      ScreensCase{"AlmostOff", -1000, 10, {kPrimary}, 480, 233}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The position timer ticks every second. A tick writes MainFormX and MainFormY, one write each,
// only when the position differs from what was last written and the file exists.
TEST(MainFormPosition, TimerWritesMovesOnlyToAnExistingFile) {
  Station station;
  station.files.Put(kIni, "[MP2]\nSerialIndex=10\n");
  MainForm form(station.Ports());
  form.FormCreate();
  EXPECT_TRUE(form.TM_MainFormPos.Enabled());
  EXPECT_EQ(form.TM_MainFormPos.Interval(), 1000u);
  form.FormShow(1920, 1080);

  // The centred position is written on the first tick, so the next start opens there.
  const int writes = station.files.writes;
  form.TM_MainFormPosTimer();
  EXPECT_EQ(Stored(station.files, "SYSTEM", "MainFormX"), "480");
  EXPECT_EQ(Stored(station.files, "SYSTEM", "MainFormY"), "233");
  EXPECT_EQ(station.files.writes, writes + 2);

  form.TM_MainFormPosTimer();
  EXPECT_EQ(station.files.writes, writes + 2);  // not moved: nothing written

  form.Moved(-20, 7);
  station.files.Delete(kIni);
  form.TM_MainFormPosTimer();
  EXPECT_FALSE(station.files.Exists(kIni));  // never created by a move

  // The form is constructed before the file is put in place. It still reads the file because
  // reading happens in FormCreate, not in the constructor.
  MainForm next(station.Ports());
  station.files.Put(kIni, "[SYSTEM]\nMainFormX=-20\nMainFormY=7\n");
  next.FormCreate();
  next.FormShow(1920, 1080);
  EXPECT_EQ(next.Left, -20);
  EXPECT_EQ(next.Top, 7);
}

// Saving writes the 13 MP keys one write at a time, creating the file with CRLF lines in this
// order. A new form reads the saved values back.
TEST(MainFormSave, WritesEveryKeyOneAtATimeAndCreatesTheFile) {
  Station station;
  MainForm form(station.Ports());
  form.FormCreate();
  form.EDT_PciVID2.text = "006F";
  ASSERT_TRUE(form.SaveMpSettings());
  EXPECT_EQ(station.files.writes, 13);
  EXPECT_EQ(station.files.Text(kIni),
            "[MP2]\r\nModelName=KVN VK4810\r\nFwRevision=\r\nPciVID=006F\r\nPciDID=4810\r\nPciSvid=F1A7\r\n"
            "PciSsid=4810\r\nNvmeVid=F1A7\r\nNvmeSvid=F1A7\r\nSerialMode=0\r\nSerialIndex=10\r\n"
            "BegSN=AA000000000000\r\nEndSN=AA000000000000\r\nMskSN=AA############\r\n");

  // A restart reads back what was saved.
  MainForm again(station.Ports());
  again.FormCreate();
  EXPECT_EQ(again.CurrentMpSettings().PciVID, "006F");
  EXPECT_EQ(again.CurrentMpSettings().MskSN, "AA############");
}

TEST(MainFormSave, AFileThatCannotBeWrittenStaysAsItWas) {
  Station station;
  const std::string old = "[SYSTEM]\nShowDonotPoweroff=1\n[MP2]\nSerialIndex=10\nBegSN=AA0001\n";
  station.files.Put(kIni, old);
  MainForm form(station.Ports());
  station.files.refuseWrites = true;
  // The file refuses writes from before FormCreate. Every write-back, save, single-key write and
  // position tick then fails and leaves the text as it was, and the box shown from the file's flag
  // is still shown.
  form.FormCreate();  // its write-backs fail quietly
  form.EDT_SerialBeg2.text = "AA000000000002";
  EXPECT_FALSE(form.SaveMpSettings());
  EXPECT_FALSE(form.Store().WriteClearSmart(true));
  form.FormShow(1920, 1080);
  form.TM_MainFormPosTimer();
  EXPECT_EQ(station.files.Text(kIni), old);
  EXPECT_TRUE(form.CB_DonotPoweroff.visible);

  station.files.refuseWrites = false;  // the folder is writable again: the next save lands
  // The save returns true once writes are allowed again, and it leaves the SYSTEM keys in place.
  EXPECT_TRUE(form.SaveMpSettings());
  EXPECT_EQ(Stored(station.files, "MP2", "BegSN"), "AA000000000002");
  EXPECT_EQ(Stored(station.files, "SYSTEM", "ShowDonotPoweroff"), "1");
}

// Without a file, the serial, barcode, power-off and position writes report true but write
// nothing. Only ClearSmart and Unformat create the file. Once the file exists, new keys are
// appended to the end of [MP2], and a missing [SYSTEM] section is added after it.
TEST(MpSettingsStore, SingleKeysFollowTheirFileRules) {
  MemoryFiles files;
  ProfileFile file(files, kIni);
  MpSettingsStore store(file);
  // Without a file only the two job options create it.
  EXPECT_TRUE(store.WriteSerialMode(1));
  EXPECT_TRUE(store.WriteSerialIndex(3));
  EXPECT_TRUE(store.WriteEnableBarCode(true));
  EXPECT_TRUE(store.WriteEnableDonotPoweroff(true));
  EXPECT_TRUE(store.WriteMainFormPosition(5, 6));
  EXPECT_EQ(files.writes, 0);
  EXPECT_TRUE(store.WriteClearSmart(true));
  EXPECT_EQ(files.Text(kIni), "[MP2]\r\nClearSmart=1\r\n");
  EXPECT_TRUE(store.WriteUnformat(false));

  EXPECT_TRUE(store.WriteSerialMode(1));
  EXPECT_TRUE(store.WriteSerialIndex(3));
  EXPECT_TRUE(store.WriteEnableBarCode(true));
  EXPECT_TRUE(store.WriteEnableDonotPoweroff(false));
  EXPECT_TRUE(store.WriteMainFormPosition(5, -6));
  EXPECT_EQ(files.Text(kIni),
            "[MP2]\r\nClearSmart=1\r\nUnformat=0\r\nSerialMode=1\r\nSerialIndex=3\r\nEnableBarCode=1\r\n"
            "EnableDonotPoweroff=0\r\n[SYSTEM]\r\nMainFormX=5\r\nMainFormY=-6\r\n");
}

// ProgramFolderOf keeps the folder up to and including the last separator of either style, and a
// bare file name gives "". ProgramFolderFromDirectory adds a separator only when the path lacks
// one. SettingsPath appends System.ini, so an empty folder gives just the file name.
TEST(ProgramFolder, NamesTheSettingsFile) {
  EXPECT_EQ(ProgramFolderOf("C:\\MP\\VK4810MP2.exe"), "C:\\MP\\");
  EXPECT_EQ(ProgramFolderOf("/opt/station/vkstation"), "/opt/station/");
  EXPECT_EQ(ProgramFolderOf("vkstation"), "");
  EXPECT_EQ(ProgramFolderFromDirectory("/opt/station"), "/opt/station/");
  EXPECT_EQ(ProgramFolderFromDirectory("C:\\MP\\"), "C:\\MP\\");
  EXPECT_EQ(SettingsPath(ProgramFolderOf("C:\\MP\\VK4810MP2.exe")), "C:\\MP\\System.ini");
  EXPECT_EQ(SettingsPath(""), "System.ini");
}

// Reads of a missing file return the given defaults and create nothing. Deleting a key there
// reports true without writing. Every read sees the file's current text, including changes made
// from outside, and "0x3C0" is read as hexadecimal 960.
TEST(ProfileFileAccess, ReadsNeverCreateAndSeeEveryChange) {
  MemoryFiles files;
  ProfileFile file(files, kIni);
  EXPECT_EQ(file.ReadString("MP2", "BegSN", "AA"), "AA");
  EXPECT_EQ(file.ReadInt("SYSTEM", "InitTime", 120), 120);
  EXPECT_FALSE(file.Exists());
  EXPECT_TRUE(file.DeleteKey("MP2", "SerialLen"));
  EXPECT_EQ(files.writes, 0);

  files.Put(kIni, "[SYSTEM]\nInitTime=60\n");
  EXPECT_EQ(file.ReadInt("SYSTEM", "InitTime", 120), 60);
  files.Put(kIni, "[SYSTEM]\nInitTime=0x3C0\n");  // changed behind our back
  EXPECT_EQ(file.ReadInt("SYSTEM", "InitTime", 120), 960);
  // A non-zero value reads as true.
  EXPECT_TRUE(file.ReadBool("SYSTEM", "InitTime", false));
}

}  // namespace
}  // namespace vk::console
