#pragma once
// The main window, TMainForm, as a presenter: its captions, layout, the MP
// settings controls and what start-up does with them, the serial-number plan,
// the production options and what a run takes from them, the first show and
// the keeping of its position. A window or the command line shows the state
// and forwards events; the controls keep the window's names.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/barcode_dialog.h"
#include "console/controls.h"
#include "console/device_list.h"
#include "console/dialog_rect.h"
#include "console/job_inputs.h"
#include "console/mp_settings_store.h"
#include "console/profile_file.h"
#include "console/signing_loader.h"
#include "console/station_settings.h"
#include "platform/debug_output.h"
#include "platform/files.h"
#include "platform/named_mutex.h"

namespace vk::console {

inline constexpr char kVersionTag[] = "V1023A";
inline constexpr int kAspiNumber = 545;
inline constexpr char kThreadMapMutex[] = "ThreadMap";
// The size the first show centres, and the client area.
inline constexpr int kCentredWidth = 960;
inline constexpr int kCentredHeight = 613;
inline constexpr int kClientWidth = 1042;
inline constexpr int kClientHeight = 617;

using ShowMessageFn = std::function<void(std::string_view caption, std::string_view text)>;

// What the window reaches around it.
struct MainFormPorts {
  platform::Files* files = nullptr;         // required
  std::string programFolder;                // ends in its separator
  platform::Synchronization* sync = nullptr;  // none: no "ThreadMap" mutex
  DeviceList* list = nullptr;               // none: no device list
  const TFM_BarCode* barCode = nullptr;     // none: no barcode serials
  std::function<void(int slot)> bindSlot;   // binds slot i's job record and clears its thread
  SigningLoader loadSigningLibrary;         // none: UnavailableSigningLibrary()
  ShowMessageFn showMessage;                // modal message box (caption, text)
  platform::UiLoop* ui = nullptr;           // none: the timers stay plain state
  platform::DebugOutput* debug = nullptr;   // none: settings notes go nowhere
};

class MainForm {
 public:
  // Construction: program folder, captions and layout.
  explicit MainForm(MainFormPorts ports);
  MainForm(const MainForm&) = delete;
  MainForm& operator=(const MainForm&) = delete;

  // FormCreate: the whole creation, in its order.
  void FormCreate();
  // The settings part of creation: SYSTEM, the device-list columns, the
  // delay floors, the MP settings and the serial length fitted.
  void LoadSettings();
  // Creation's version menu caption: "(USB)" appended once when the USB
  // pass is on (after LoadSettings).
  void ShowVersionMenu();
  void LoadMpSettings();
  // False when the file could not be written; the station goes on.
  [[nodiscard]] bool SaveMpSettings();
  MpSettingsValues CurrentMpSettings() const;

  // The ID edits: the four PCI edits and the two NVMe edits share these;
  // another sender is left alone. The key press answers the key to insert,
  // or none; Enter runs the exit rule and sets CaretToEnd.
  std::optional<char> EDT_PciVID2KeyPress(EditControl& sender, char key);
  void EDT_PciVID2Change(EditControl& sender);
  void EDT_PciVID2Exit(EditControl& sender);

  void CMB_SerialMode2Change();
  void CMB_SerialLen2Change();
  // The mask's text set (by the operator or the program) and the mask rule.
  void SetSerialMask(std::string_view text);
  void EDT_SerialMask2Change();
  void EDT_SerialMask2Exit();
  void EDT_SerialMask2KeyUp(int key);
  // Begin and End share these; Enter runs the exit rule.
  std::optional<char> EDT_SerialBeg2KeyPress(EditControl& sender, char key);
  void EDT_SerialBeg2Exit(EditControl& sender);

  void CB_BarCodeClick();
  void CB_ClearSmartClick();
  void CB_UnformatClick();
  void CB_DonotPoweroffClick();

  // View events. The operator's text for an edit: cut to the edit's limit,
  // then its change handler runs.
  void EditChanged(EditControl& edit, std::string_view text);
  // The operator clicks a check box: a hidden or disabled box does not
  // change. True when the box changed and its handler ran.
  bool ClickCheckBox(CheckBoxControl& box);
  // The operator picks a list item; an item the list does not have, or a
  // disabled list, changes nothing.
  bool SelectSerialMode(int index);
  bool SelectSerialLength(int index);

  // What a run takes at Start. The serial number for the job of `slot`, in
  // slot order: the barcode entry, the drive's own ("Keep SN"), or Begin,
  // which then steps on and is saved. None, with nothing consumed, when
  // there is no serial to give: such a drive must not be run.
  std::optional<JobSerial> AssignJobSerial(int slot);
  // Why Start cannot take numbers from the plan, in the operator's words;
  // none when the plan is sound or not in use ("Keep SN", barcode input).
  std::optional<std::string> SerialPlanRefusal() const;
  // The plan hands out the numbers (neither "Keep SN" nor barcode input).
  bool SerialsFromPlan() const;
  bool SerialsHex() const { return Hex(); }
  JobIdentity JobIdentityForRun() const;
  JobOptions JobOptionsForRun() const;
  // Read when a run ends: leave the station powered and scan again.
  bool DonotPoweroff() const { return CB_DonotPoweroff.visible && CB_DonotPoweroff.checked; }

  // First show on a screen of the given size. `screens`, when known, are the
  // screens there are now: a saved position none of them shows (a monitor
  // since removed) is not used, and the window is centred instead.
  void FormShow(int screenWidth, int screenHeight, const std::vector<DialogRect>& screens = {});
  // The view reports where the window now is.
  void Moved(int left, int top) {
    Left = left;
    Top = top;
  }
  void TM_MainFormPosTimer();

  // The serial length: the selected item + 4.
  int SerialLength() const;
  const StationSettings& Settings() const { return settings_; }
  const std::string& ProgramFolder() const { return programFolder_; }
  ProfileFile& File() { return file_; }
  MpSettingsStore& Store() { return store_; }
  platform::NamedMutex* ThreadMap() const { return threadMap_.get(); }
  // At close.
  void CloseThreadMap() { threadMap_.reset(); }

  // Window.
  std::string Caption;
  std::string MI_Version;
  int ClientWidth = 0;
  int ClientHeight = 0;
  bool SingleBorder = false;
  bool MaximizeButton = true;
  int Left = 0;
  int Top = 0;

  // MP panel and its groups.
  PanelControl PL_Mp2{8, 8, 0, true};
  PanelControl PL_Mp2Setting;
  PanelControl PL_Pcie;
  PanelControl PL_NVMeID;
  PanelControl PL_Misc;
  // The base panel holds every control; disabling it greys them all out.
  PanelControl PL_BaseForm;
  ButtonControl BTN_Start;
  ButtonControl BTN_PowerON;
  ButtonControl BTN_PowerOFF;
  ButtonControl BTN_Rescan;
  LabelControl LB_Status1;  // the status line
  LabelControl LB_Status3;  // the run's count-down
  LabelControl LB_Ledger;   // which production ledger the station writes to
  EditControl EDT_SpendTime;  // the run's elapsed time

  EditControl EDT_ModelName2;
  EditControl EDT_FwRev2;
  EditControl EDT_PciVID2;
  EditControl EDT_PciDID2;
  EditControl EDT_PciSVID2;
  EditControl EDT_PciSSID2;
  EditControl EDT_NvmeVID2;
  EditControl EDT_NvmeSVID2;

  LabelControl LB_SerialMode2;
  ComboControl CMB_SerialMode2;
  LabelControl LB_SerialLen2;
  ComboControl CMB_SerialLen2;
  LabelControl LB_SerialBeg2;
  EditControl EDT_SerialBeg2;
  LabelControl LB_SerialEnd2;
  EditControl EDT_SerialEnd2;
  LabelControl LB_SerialMask2;
  EditControl EDT_SerialMask2;

  CheckBoxControl CB_BarCode;
  CheckBoxControl CB_DonotPoweroff;
  CheckBoxControl CB_ClearSmart;
  CheckBoxControl CB_Unformat;

  TimerControl TM_MpInitial{250};
  TimerControl TM_MainFormPos{1000};
  TimerControl TM_AppFail{100};
  TimerControl TM_WaitInitializeCardFinish{100};

  // Set by Enter in an ID edit: the view puts that edit's caret after its
  // last character and clears this.
  const EditControl* CaretToEnd = nullptr;

 private:
  void LoadMpSettingsWithoutFile();
  bool IsIdEdit(const EditControl& edit) const;
  bool IsSerialEdit(const EditControl& edit) const {
    return &edit == &EDT_SerialBeg2 || &edit == &EDT_SerialEnd2;
  }
  bool Hex() const { return settings_.SN16 != 0; }

  MainFormPorts ports_;
  std::string programFolder_;
  ProfileFile file_;
  MpSettingsStore store_;
  StationSettings settings_;
  std::unique_ptr<platform::NamedMutex> threadMap_;
  bool versionShown_ = false;
};

}  // namespace vk::console
