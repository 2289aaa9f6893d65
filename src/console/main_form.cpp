#include "console/main_form.h"

#include <algorithm>
#include <cstdio>

#include "console/barcode_check_box.h"
#include "console/edit_keys.h"
#include "console/id_edit.h"
#include "console/identity_text.h"
#include "console/program_folder.h"
#include "console/serial_counter.h"
#include "console/serial_edit.h"
#include "console/serial_mask.h"
#include "console/settings_keys.h"

namespace vk::console {
namespace {

// Where the window's design puts the two groups; the options group takes
// the PCI-ID group's place when that is hidden.
constexpr int kPciePanelLeft = 296;
constexpr int kMiscPanelLeft = 648;

constexpr int kModelNameLimit = 40;
constexpr int kFwRevLimit = 8;
constexpr int kIdLimit = kIdDigits;
constexpr int kSerialTextLimit = kMaxSerialLength;
constexpr int kSerialModeItems = 2;
constexpr int kKeepSn = 1;
constexpr int kDefaultSerialIndex = 10;  // length 14
// The older length key counted from 6 below the list's items.
constexpr int kSerialLenOffset = 6;

constexpr char kInitialBegin[] = "AA000000000000000998";
constexpr char kInitialEnd[] = "AA000000000000009999";
constexpr char kInitialMask[] = "AA##################";
constexpr char kDefaultModelName[] = "KVN VK4810";
constexpr char kDefaultVendorId[] = "F1A7";
constexpr char kDefaultDeviceId[] = "4810";

EditControl Edit(int limit, std::string text = {}) {
  EditControl edit;
  edit.maxLength = limit;
  edit.text = std::move(text);
  return edit;
}

// Stored texts never exceed the field's limit.
std::string Cut(std::string text, int limit) {
  if (text.size() > static_cast<std::size_t>(limit)) text.resize(static_cast<std::size_t>(limit));
  return text;
}

// A stored ID as loading fills its edit: cut, then the change rule.
std::string IdText(std::string text) { return CapitalHexLetters(Cut(std::move(text), kIdLimit)); }

bool HasNonSpace(const std::string& text) { return text.find_first_not_of(' ') != std::string::npos; }

}  // namespace

MainForm::MainForm(MainFormPorts ports)
    : ports_(std::move(ports)),
      programFolder_(ports_.programFolder),
      file_(*ports_.files, SettingsPath(programFolder_)),
      store_(file_) {
  char version[64];
  std::snprintf(version, sizeof version, "%s(ASPI:%d)", kVersionTag, kAspiNumber);
  MI_Version = version;

  SingleBorder = true;
  MaximizeButton = false;
  ClientWidth = kClientWidth;
  ClientHeight = kClientHeight;
  PL_Mp2.left = 8;
  PL_Mp2.width = 1019;
  PL_Mp2Setting.width = 1009;
  BTN_Start.left = 917;
  PL_Pcie.left = kPciePanelLeft;
  PL_Pcie.visible = true;
  PL_NVMeID.visible = false;
  PL_Misc.left = kMiscPanelLeft;

  EDT_ModelName2 = Edit(kModelNameLimit);
  EDT_FwRev2 = Edit(kFwRevLimit);
  for (EditControl* id : {&EDT_PciVID2, &EDT_PciDID2, &EDT_PciSVID2, &EDT_PciSSID2, &EDT_NvmeVID2, &EDT_NvmeSVID2}) {
    *id = Edit(kIdLimit);
  }
  EDT_NvmeVID2.visible = EDT_NvmeSVID2.visible = false;
  CMB_SerialMode2.items = {"Normal SN", "Keep SN"};
  for (int length = kMinSerialLength; length <= kMaxSerialLength; ++length) {
    CMB_SerialLen2.items.push_back(std::to_string(length));
  }
  EDT_SerialBeg2 = Edit(kSerialTextLimit, kInitialBegin);
  EDT_SerialEnd2 = Edit(kSerialTextLimit, kInitialEnd);
  EDT_SerialMask2 = Edit(kSerialTextLimit, kInitialMask);

  BTN_Start.caption = "Start MP";
  BTN_Start.enabled = false;  // until a scan finds drives
  BTN_PowerON.caption = "Power ON";
  BTN_PowerOFF.caption = "Power OFF";
  BTN_Rescan.caption = "Scan Device";
  EDT_SpendTime.enabled = false;  // shows, never edited
  if (ports_.ui) TM_MainFormPos.Bind(*ports_.ui, [this] { TM_MainFormPosTimer(); });

  Caption = "VK4810 MP2";
  Caption += std::string(" (") + kVersionTag + ")";
}

void MainForm::FormCreate() {
  if (ports_.list) ports_.list->CreateDeviceInfoList();
  for (int slot = 0; slot < kRows; ++slot) {
    if (ports_.bindSlot) ports_.bindSlot(slot);
  }
  if (ports_.sync) threadMap_ = ports_.sync->CreateNamedMutex(kThreadMapMutex);
  LoadSettings();
  ShowVersionMenu();
  TM_MpInitial.SetTag(1);
  TM_MpInitial.SetEnabled(true);
  TM_MainFormPos.SetEnabled(true);
  if (PL_Mp2.visible && CB_ClearSmart.visible) {
    const SigningLoader load = ports_.loadSigningLibrary ? ports_.loadSigningLibrary : UnavailableSigningLibrary();
    std::string failure;
    if (!load(failure)) {
      if (ports_.showMessage) ports_.showMessage("Error", failure);
      TM_AppFail.SetEnabled(true);
    }
  }
}

void MainForm::ShowVersionMenu() {
  if (settings_.UsbBridgeSupported != 0 && !versionShown_) MI_Version += "(USB)";
  versionShown_ = true;
}

void MainForm::LoadSettings() {
  settings_ = LoadStationSettings(file_);
  if (ports_.list) {
    ports_.list->SetColumnWidth(kCapacity + 1, 75);
    ports_.list->SetColumnWidth(kCapSectors + 1, 0);
    ports_.list->SetColumnWidth(kPartition + 1, 0);
  }
  RaiseDelays(settings_);
  for (const std::string& note : BoundStationSettings(settings_)) {
    if (ports_.debug) ports_.debug->Write(note + "\n");
  }
  LoadMpSettings();
  CMB_SerialLen2Change();
}

void MainForm::LoadMpSettingsWithoutFile() {
  CMB_SerialMode2.itemIndex = 0;
  CMB_SerialLen2.itemIndex = kDefaultSerialIndex;
  PL_Pcie.visible = CB_BarCode.visible = CB_DonotPoweroff.visible = false;
  CB_ClearSmart.visible = CB_Unformat.visible = false;
  EDT_ModelName2.text = kDefaultModelName;
  EDT_FwRev2.text.clear();
  EDT_PciVID2.text = EDT_PciSVID2.text = EDT_NvmeVID2.text = EDT_NvmeSVID2.text = kDefaultVendorId;
  EDT_PciDID2.text = EDT_PciSSID2.text = kDefaultDeviceId;
  CB_BarCode.checked = false;
}

void MainForm::LoadMpSettings() {
  if (!file_.Exists()) {
    LoadMpSettingsWithoutFile();
    return;
  }
  const auto flag = [&](const char* key) { return file_.ReadBool(keys::kSystem, key, false); };
  const auto text = [&](const char* key, std::string_view fallback) { return file_.ReadString(keys::kMp2, key, fallback); };
  const auto identity = [&](const char* key, std::string_view fallback) {
    return WithoutControlCharacters(text(key, fallback));
  };
  PL_Pcie.visible = flag(keys::kShowUpdatePCIe);
  CB_BarCode.visible = flag(keys::kShowBarCode);
  CB_DonotPoweroff.visible = flag(keys::kShowDonotPoweroff);
  CB_ClearSmart.visible = flag(keys::kShowClearSmart);
  CB_Unformat.visible = flag(keys::kShowClearSmart);

  EDT_ModelName2.text = Cut(identity(keys::kModelName, kDefaultModelName), kModelNameLimit);
  EDT_FwRev2.text = Cut(identity(keys::kFwRevision, ""), kFwRevLimit);
  EDT_PciVID2.text = IdText(text(keys::kPciVID, kDefaultVendorId));
  EDT_PciDID2.text = IdText(text(keys::kPciDID, kDefaultDeviceId));
  EDT_PciSSID2.text = IdText(text(keys::kPciSsid, kDefaultDeviceId));
  EDT_PciSVID2.text = IdText(text(keys::kPciSvid, kDefaultVendorId));
  EDT_NvmeVID2.text = IdText(text(keys::kNvmeVid, kDefaultVendorId));
  EDT_NvmeSVID2.text = IdText(text(keys::kNvmeSvid, kDefaultVendorId));

  // A list cannot select an item it does not have: other values take the first.
  const int mode = file_.ReadInt(keys::kMp2, keys::kSerialMode, 0);
  CMB_SerialMode2.itemIndex = mode >= 0 && mode < kSerialModeItems ? mode : 0;

  CB_BarCode.checked = CB_BarCode.visible && file_.ReadBool(keys::kMp2, keys::kEnableBarCode, false);

  int index = file_.ReadInt(keys::kMp2, keys::kSerialIndex, -1);
  if (index < 0) {
    // Stored as the item it selects: lengths outside 4..20 take the nearest.
    const int older = std::clamp(file_.ReadInt(keys::kMp2, keys::kSerialLen, 0), -kSerialLenOffset, kSerialLengthItems);
    index = std::clamp(older + kSerialLenOffset, 0, kSerialLengthItems - 1);
    // One replacement: a crash in between must not leave neither key.
    // When the file does not take it, the next start converts the older key again.
    KeepUnsavedSetting(file_.ReplaceKey(keys::kMp2, keys::kSerialLen, keys::kSerialIndex, index));
  }
  // Lengths outside 4..20 take the nearest one.
  CMB_SerialLen2.itemIndex = std::clamp(index, 0, kSerialLengthItems - 1);

  EDT_SerialBeg2.text = Cut(identity(keys::kBegSN, ""), kSerialTextLimit);
  EDT_SerialEnd2.text = Cut(identity(keys::kEndSN, ""), kSerialTextLimit);
  SetSerialMask(Cut(identity(keys::kMskSN, ""), kSerialTextLimit));

  CB_ClearSmart.checked = file_.ReadBool(keys::kMp2, keys::kClearSmart, false);
  CB_Unformat.checked = file_.ReadBool(keys::kMp2, keys::kUnformat, false);
  if (!PL_Pcie.visible) PL_Misc.left = PL_Pcie.left;
  CB_DonotPoweroff.checked = CB_DonotPoweroff.visible && file_.ReadBool(keys::kMp2, keys::kEnableDonotPoweroff, true);

  CB_BarCodeClick();
  CMB_SerialMode2Change();
}

MpSettingsValues MainForm::CurrentMpSettings() const {
  MpSettingsValues v;
  v.ModelName = EDT_ModelName2.text;
  v.FwRevision = EDT_FwRev2.text;
  v.PciVID = EDT_PciVID2.text;
  v.PciDID = EDT_PciDID2.text;
  v.PciSvid = EDT_PciSVID2.text;
  v.PciSsid = EDT_PciSSID2.text;
  v.NvmeVid = EDT_NvmeVID2.text;
  v.NvmeSvid = EDT_NvmeSVID2.text;
  v.SerialMode = CMB_SerialMode2.itemIndex;
  v.SerialIndex = CMB_SerialLen2.itemIndex;
  v.BegSN = EDT_SerialBeg2.text;
  v.EndSN = EDT_SerialEnd2.text;
  v.MskSN = EDT_SerialMask2.text;
  return v;
}

bool MainForm::SaveMpSettings() { return store_.SaveMpSettings(CurrentMpSettings()); }

void MainForm::CMB_SerialMode2Change() {
  const bool planFixed = CMB_SerialMode2.itemIndex == kKeepSn || (CB_BarCode.visible && CB_BarCode.checked);
  for (EditControl* edit : {&EDT_SerialBeg2, &EDT_SerialEnd2, &EDT_SerialMask2}) edit->enabled = !planFixed;
  for (LabelControl* label : {&LB_SerialBeg2, &LB_SerialEnd2, &LB_SerialMask2}) label->enabled = !planFixed;
  KeepUnsavedSetting(store_.WriteSerialMode(CMB_SerialMode2.itemIndex));
}

int MainForm::SerialLength() const {
  return std::clamp(CMB_SerialLen2.itemIndex, 0, kSerialLengthItems - 1) + kMinSerialLength;
}

void MainForm::CMB_SerialLen2Change() {
  KeepUnsavedSetting(store_.WriteSerialIndex(CMB_SerialLen2.itemIndex));
  const int length = SerialLength();
  const std::string fitted = FitMask(EDT_SerialMask2.text, length);
  EDT_SerialMask2.maxLength = length;
  SetSerialMask(fitted);
}

void MainForm::SetSerialMask(std::string_view text) {
  EDT_SerialMask2.text = Cut(std::string(text), kSerialTextLimit);
  EDT_SerialMask2Change();
}

void MainForm::EDT_SerialMask2Change() {
  EDT_SerialBeg2.text = ApplyMask(EDT_SerialMask2.text, EDT_SerialBeg2.text, Hex());
  EDT_SerialEnd2.text = ApplyMask(EDT_SerialMask2.text, EDT_SerialEnd2.text, Hex());
}

bool MainForm::IsIdEdit(const EditControl& edit) const {
  for (const EditControl* id : {&EDT_PciVID2, &EDT_PciDID2, &EDT_PciSVID2, &EDT_PciSSID2, &EDT_NvmeVID2, &EDT_NvmeSVID2}) {
    if (&edit == id) return true;
  }
  return false;
}

std::optional<char> MainForm::EDT_PciVID2KeyPress(EditControl& sender, char key) {
  if (!IsIdEdit(sender)) return key;
  if (key == kKeyEnter) {
    EDT_PciVID2Exit(sender);
    CaretToEnd = &sender;
    return std::nullopt;
  }
  return IdKey(key);
}

void MainForm::EDT_PciVID2Change(EditControl& sender) {
  if (IsIdEdit(sender)) sender.text = CapitalHexLetters(sender.text);
}

void MainForm::EDT_PciVID2Exit(EditControl& sender) {
  if (!IsIdEdit(sender)) return;
  sender.text = RightAlignedId(sender.text);
  EDT_PciVID2Change(sender);
  KeepUnsavedSetting(SaveMpSettings());
}

void MainForm::EDT_SerialMask2Exit() {
  const auto length = static_cast<std::size_t>(SerialLength());
  if (EDT_SerialMask2.text.size() < length) SetSerialMask(FitMask(EDT_SerialMask2.text, SerialLength()));
  KeepUnsavedSetting(SaveMpSettings());
}

void MainForm::EDT_SerialMask2KeyUp(int key) {
  if (key == kKeyEnter) EDT_SerialMask2Exit();
}

std::optional<char> MainForm::EDT_SerialBeg2KeyPress(EditControl& sender, char key) {
  if (!IsSerialEdit(sender)) return key;
  if (key == kKeyEnter) {
    EDT_SerialBeg2Exit(sender);
    return std::nullopt;
  }
  return SerialKey(key, Hex());
}

void MainForm::EDT_SerialBeg2Exit(EditControl& sender) {
  if (!IsSerialEdit(sender)) return;
  // The mask rule: a text shorter than the mask is filled with '0', a longer
  // one cut, and the fixed characters put in, so a serial number always has
  // the mask's length and characters.
  sender.text = ApplyMask(EDT_SerialMask2.text, sender.text, Hex());
  KeepUnsavedSetting(SaveMpSettings());
}

void MainForm::EditChanged(EditControl& edit, std::string_view text) {
  // What the key filters discard cannot come in another way either, and an
  // edit holds one line of text: a pasted control character is dropped.
  std::string kept = WithoutControlCharacters(std::string(text));
  if (IsIdEdit(edit)) kept = FilteredId(kept);
  if (&edit == &EDT_SerialMask2) kept = PrintableMask(kept);
  edit.text = edit.maxLength > 0 ? Cut(std::move(kept), edit.maxLength) : std::move(kept);
  if (IsIdEdit(edit)) {
    EDT_PciVID2Change(edit);
  } else if (&edit == &EDT_SerialMask2) {
    EDT_SerialMask2Change();
  }
}

bool MainForm::ClickCheckBox(CheckBoxControl& box) {
  using Handler = void (MainForm::*)();
  Handler handler = nullptr;
  if (&box == &CB_BarCode) handler = &MainForm::CB_BarCodeClick;
  if (&box == &CB_ClearSmart) handler = &MainForm::CB_ClearSmartClick;
  if (&box == &CB_Unformat) handler = &MainForm::CB_UnformatClick;
  if (&box == &CB_DonotPoweroff) handler = &MainForm::CB_DonotPoweroffClick;
  if (handler == nullptr || !box.visible || !box.enabled) return false;
  box.checked = !box.checked;
  (this->*handler)();
  return true;
}

bool MainForm::SelectSerialMode(int index) {
  if (!CMB_SerialMode2.enabled || index < 0 || index >= static_cast<int>(CMB_SerialMode2.items.size())) return false;
  CMB_SerialMode2.itemIndex = index;
  CMB_SerialMode2Change();
  return true;
}

bool MainForm::SelectSerialLength(int index) {
  if (!CMB_SerialLen2.enabled || index < 0 || index >= static_cast<int>(CMB_SerialLen2.items.size())) return false;
  CMB_SerialLen2.itemIndex = index;
  CMB_SerialLen2Change();
  return true;
}

void MainForm::CB_ClearSmartClick() { KeepUnsavedSetting(store_.WriteClearSmart(CB_ClearSmart.checked)); }

void MainForm::CB_UnformatClick() { KeepUnsavedSetting(store_.WriteUnformat(CB_Unformat.checked)); }

void MainForm::CB_DonotPoweroffClick() {
  KeepUnsavedSetting(store_.WriteEnableDonotPoweroff(CB_DonotPoweroff.checked));
}

std::optional<JobSerial> MainForm::AssignJobSerial(int slot) {
  if (slot < 0 || slot >= kRows) return std::nullopt;
  if (CB_BarCode.visible && CB_BarCode.checked) {
    // Only a completed entry gives serials, and never an empty one.
    const std::optional<std::string> scanned = ports_.barCode ? ports_.barCode->SerialForRow(slot) : std::nullopt;
    if (!scanned) return std::nullopt;
    return JobSerial{.serial = Cut(*scanned, kSerialTextLimit), .keep = false, .planSaved = true};
  }
  if (CMB_SerialMode2.itemIndex == kKeepSn) {
    // The drive keeps its own number, so the job needs none: a drive that
    // reported none runs as well.
    const std::string reported = ports_.list ? ports_.list->Row(slot).cells[kSerialNumber] : std::string();
    return JobSerial{.serial = Cut(reported, kSerialTextLimit), .keep = true, .planSaved = true};
  }
  // Only a Begin that fits its mask and can step on: otherwise drives would
  // get numbers of another shape, or all the same one.
  if (SerialPlanRefusal()) return std::nullopt;
  JobSerial job{.serial = EDT_SerialBeg2.text, .keep = false, .planSaved = true};
  AdvanceSerial(EDT_SerialBeg2.text, EDT_SerialMask2.text, Hex());
  // The file holds the next number not yet handed out after every drive.
  job.planSaved = SaveMpSettings();
  return job;
}

std::optional<std::string> MainForm::SerialPlanRefusal() const {
  if (CB_BarCode.visible && CB_BarCode.checked) return std::nullopt;
  if (CMB_SerialMode2.itemIndex == kKeepSn) return std::nullopt;
  const std::optional<std::string_view> fault =
      SerialPlanFault(EDT_SerialMask2.text, EDT_SerialBeg2.text, SerialLength(), Hex());
  if (!fault) return std::nullopt;
  return std::string(*fault);
}

bool MainForm::SerialsFromPlan() const {
  return !(CB_BarCode.visible && CB_BarCode.checked) && CMB_SerialMode2.itemIndex != kKeepSn;
}

JobIdentity MainForm::JobIdentityForRun() const {
  JobIdentity identity;
  identity.modelName = WithoutControlCharacters(EDT_ModelName2.text);
  if (!PL_Pcie.visible) return identity;
  if (HasNonSpace(EDT_FwRev2.text)) identity.fwRevision = WithoutControlCharacters(EDT_FwRev2.text);
  identity.pciVid = ParseId(EDT_PciVID2.text);
  identity.pciDid = ParseId(EDT_PciDID2.text);
  identity.pciSvid = ParseId(EDT_PciSVID2.text);
  identity.pciSsid = ParseId(EDT_PciSSID2.text);
  return identity;
}

JobOptions MainForm::JobOptionsForRun() const {
  JobOptions options;
  options.clearSmart = CB_ClearSmart.visible && CB_ClearSmart.checked ? 1 : 0;
  options.unformat = CB_Unformat.visible && CB_Unformat.checked ? 1 : 0;
  return options;
}

void MainForm::CB_BarCodeClick() {
  console::CB_BarCodeClick(BarCodeClickForm{
      .CB_BarCodeVisible = CB_BarCode.visible,
      .CB_BarCodeChecked = CB_BarCode.checked,
      .LB_SerialMode2 = LB_SerialMode2.enabled,
      .CMB_SerialMode2 = CMB_SerialMode2.enabled,
      .LB_SerialLen2 = LB_SerialLen2.enabled,
      .CMB_SerialLen2 = CMB_SerialLen2.enabled,
      .EDT_SerialBeg2 = EDT_SerialBeg2.enabled,
      .EDT_SerialEnd2 = EDT_SerialEnd2.enabled,
      .EDT_SerialMask2 = EDT_SerialMask2.enabled,
      .LB_SerialBeg2 = LB_SerialBeg2.enabled,
      .LB_SerialEnd2 = LB_SerialEnd2.enabled,
      .LB_SerialMask2 = LB_SerialMask2.enabled,
      .settingsFileExists = [this] { return file_.Exists(); },
      .writeEnableBarCode = [this](bool ticked) { KeepUnsavedSetting(store_.WriteEnableBarCode(ticked)); },
      .CMB_SerialMode2Change = [this] { CMB_SerialMode2Change(); },
  });
}

namespace {

// Enough of the window's top edge to take it by its title bar.
constexpr int kGrabWidth = 100, kGrabHeight = 30;

bool TitleBarShown(const std::vector<DialogRect>& screens, int left, int top) {
  for (const DialogRect& s : screens) {
    const long long overlap = std::min<long long>(static_cast<long long>(left) + kClientWidth,
                                                  static_cast<long long>(s.left) + s.width) -
                              std::max<long long>(left, s.left);
    if (top >= s.top && static_cast<long long>(top) + kGrabHeight <= static_cast<long long>(s.top) + s.height &&
        overlap >= kGrabWidth) {
      return true;
    }
  }
  return false;
}

}  // namespace

void MainForm::FormShow(int screenWidth, int screenHeight, const std::vector<DialogRect>& screens) {
  const bool saved = settings_.MainFormY != 0 && settings_.MainFormX != 0;
  if (saved && (screens.empty() || TitleBarShown(screens, settings_.MainFormX, settings_.MainFormY))) {
    Top = settings_.MainFormY;
    Left = settings_.MainFormX;
  } else {
    Top = (screenHeight - kCentredHeight) / 2;
    Left = (screenWidth - kCentredWidth) / 2;
  }
}

void MainForm::TM_MainFormPosTimer() {
  if (Left == settings_.MainFormX && Top == settings_.MainFormY) return;
  settings_.MainFormY = Top;
  settings_.MainFormX = Left;
  KeepUnsavedSetting(store_.WriteMainFormPosition(Left, Top));
}

}  // namespace vk::console
