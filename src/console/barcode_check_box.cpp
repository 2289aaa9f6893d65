#include "console/barcode_check_box.h"

namespace vk::console {

void CB_BarCodeClick(const BarCodeClickForm& form) {
  // A click never creates the settings file.
  if (form.settingsFileExists && form.settingsFileExists() && form.writeEnableBarCode)
    form.writeEnableBarCode(form.CB_BarCodeChecked);

  if (form.CB_BarCodeVisible) {
    // While barcodes give the serials, the plan's mode and length are not the operator's to pick.
    const bool enabled = !form.CB_BarCodeChecked;
    form.LB_SerialMode2 = enabled;
    form.CMB_SerialMode2 = enabled;
    form.LB_SerialLen2 = enabled;
    form.CMB_SerialLen2 = enabled;
  }

  if (form.CMB_SerialLen2) {
    if (form.CMB_SerialMode2Change) form.CMB_SerialMode2Change();
  } else {
    form.EDT_SerialBeg2 = false;
    form.EDT_SerialEnd2 = false;
    form.EDT_SerialMask2 = false;
    form.LB_SerialBeg2 = false;
    form.LB_SerialEnd2 = false;
    form.LB_SerialMask2 = false;
  }
}

}  // namespace vk::console
