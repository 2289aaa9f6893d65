#pragma once
// The widgets of TMainForm, made and placed once: panels, the MP settings
// edits, lists and check boxes with their labels, the buttons, the status
// labels, the elapsed-time box, the tester picture and the device list. They
// carry the window's object names; what they show comes from the presenter.
#include "console/device_list.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vk::gui {

class DeviceListView;
class TesterPicture;

struct MainWindowControls {
  QWidget* PL_BaseForm = nullptr;
  QFrame* PL_Mp2 = nullptr;
  QGroupBox* PL_Mp2Setting = nullptr;
  QFrame* PL_Pcie = nullptr;
  QFrame* PL_NVMeID = nullptr;
  QFrame* PL_Misc = nullptr;
  TesterPicture* PL_Tester = nullptr;

  QLineEdit* EDT_ModelName2 = nullptr;
  QLineEdit* EDT_FwRev2 = nullptr;
  QLineEdit* EDT_PciVID2 = nullptr;
  QLineEdit* EDT_PciDID2 = nullptr;
  QLineEdit* EDT_PciSVID2 = nullptr;
  QLineEdit* EDT_PciSSID2 = nullptr;
  QLineEdit* EDT_NvmeVID2 = nullptr;
  QLineEdit* EDT_NvmeSVID2 = nullptr;
  QLabel* LB_SerialMode2 = nullptr;
  QComboBox* CMB_SerialMode2 = nullptr;
  QLabel* LB_SerialLen2 = nullptr;
  QComboBox* CMB_SerialLen2 = nullptr;
  QLabel* LB_SerialBeg2 = nullptr;
  QLineEdit* EDT_SerialBeg2 = nullptr;
  QLabel* LB_SerialEnd2 = nullptr;
  QLineEdit* EDT_SerialEnd2 = nullptr;
  QLabel* LB_SerialMask2 = nullptr;
  QLineEdit* EDT_SerialMask2 = nullptr;

  QCheckBox* CB_BarCode = nullptr;
  QCheckBox* CB_DonotPoweroff = nullptr;
  QCheckBox* CB_ClearSmart = nullptr;
  QCheckBox* CB_Unformat = nullptr;

  QPushButton* BTN_Start = nullptr;
  QPushButton* BTN_PowerON = nullptr;
  QPushButton* BTN_PowerOFF = nullptr;
  QPushButton* BTN_Rescan = nullptr;
  QLabel* LB_Status1 = nullptr;
  QLabel* LB_Status3 = nullptr;
  QLabel* LB_Ledger = nullptr;
  QLineEdit* EDT_SpendTime = nullptr;
  DeviceListView* LV_DeviceArray2 = nullptr;
};

// Builds the client area (1042 x 617) under `base`, which becomes PL_BaseForm.
MainWindowControls BuildMainWindowControls(QWidget* base, console::DeviceList& list);

}  // namespace vk::gui
