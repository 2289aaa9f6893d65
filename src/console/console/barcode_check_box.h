#pragma once
// CB_BarCodeClick, the main window's "Enable BarCode Input" box: store the
// choice and hand the serial-number plan's controls over to (or back from)
// the barcode dialog. The main window passes in the state the click needs.
#include <functional>

namespace vk::console {

struct BarCodeClickForm {
  bool CB_BarCodeVisible = false;
  bool CB_BarCodeChecked = false;
  // Enabled flags of the serial-plan controls.
  bool& LB_SerialMode2;
  bool& CMB_SerialMode2;
  bool& LB_SerialLen2;
  bool& CMB_SerialLen2;
  bool& EDT_SerialBeg2;
  bool& EDT_SerialEnd2;
  bool& EDT_SerialMask2;
  bool& LB_SerialBeg2;
  bool& LB_SerialEnd2;
  bool& LB_SerialMask2;
  // Whether "System.ini" exists in the program's folder, and the write of
  // [MP2] EnableBarCode.
  std::function<bool()> settingsFileExists;
  std::function<void(bool ticked)> writeEnableBarCode;
  // The serial-mode change handler, which decides the plan edits' state.
  std::function<void()> CMB_SerialMode2Change;
};

void CB_BarCodeClick(const BarCodeClickForm& form);

}  // namespace vk::console
