/*
 * Creates every widget of the main window at fixed pixel positions under one base widget and
 * returns pointers to them in a MainWindowControls. Each widget gets its parent as it is made, so
 * the Qt parent chain owns it and the struct only refers to it. Positions inside a panel are
 * relative to that panel, and settings rows step down 26 pixels from a start chosen per group. The
 * texts set here are design captions; the window's Refresh later applies the presenter's state on
 * top of them.
 */
#include "main_window_controls.h"

#include "console/main_form.h"
#include "device_list_view.h"
#include "tester_picture.h"


namespace vk::gui {
namespace {

// A 22-pixel field leaves a 4-pixel gap to the next row.
constexpr int kRowStep = 26;  // between the settings rows
constexpr int kFieldHeight = 22;
constexpr int kLabelWidth = 72;

// Creates, names and places a widget in one step; every control built here goes through it.
template <typename Widget>
Widget* Make(QWidget* parent, const char* name, const QRect& place) {
  auto* widget = new Widget(parent);
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(place);
  return widget;
}

// The default width of 72 equals the offset LabelledEdit leaves before its edit.
QLabel* Label(QWidget* parent, const char* name, const char* text, int x, int y, int width = kLabelWidth) {
  auto* label = Make<QLabel>(parent, name, QRect(x, y, width, kFieldHeight));
  label->setText(QString::fromLatin1(text));
  return label;
}

// The caption label gets an empty object name and is not returned, so no presenter state ever
// reaches it.
QLineEdit* LabelledEdit(QWidget* parent, const char* name, const char* caption, int x, int y, int width) {
  Label(parent, "", caption, x, y);
  return Make<QLineEdit>(parent, name, QRect(x + kLabelWidth, y, width, kFieldHeight));
}

QFrame* Panel(QWidget* parent, const char* name, const QRect& place) {
  auto* panel = Make<QFrame>(parent, name, place);
  panel->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
  return panel;
}

QCheckBox* Check(QWidget* parent, const char* name, const char* caption, const QRect& place) {
  auto* box = Make<QCheckBox>(parent, name, place);
  box->setText(QString::fromLatin1(caption));
  return box;
}

}  // namespace

MainWindowControls BuildMainWindowControls(QWidget* base, console::DeviceList& list) {
  MainWindowControls c;
  c.PL_BaseForm = base;
  base->setObjectName(QStringLiteral("PL_BaseForm"));
  // Fixed to the client size, so the window's fixed-size layout takes exactly this area plus the
  // menu.
  base->setFixedSize(console::kClientWidth, console::kClientHeight);

  // The MP panel across the top, its settings group inside it.
  c.PL_Mp2 = Make<QFrame>(base, "PL_Mp2", QRect(8, 8, 1019, 160));
  // A raised panel across the top; the settings group sits 5 pixels inside it.
  c.PL_Mp2->setFrameStyle(QFrame::Panel | QFrame::Raised);
  c.PL_Mp2Setting = Make<QGroupBox>(c.PL_Mp2, "PL_Mp2Setting", QRect(5, 2, 1009, 154));
  c.PL_Mp2Setting->setTitle(QStringLiteral("MP Setting:"));
  QWidget* settings = c.PL_Mp2Setting;

  // The first row starts 22 pixels down, below the group box title.
  int y = 22;
  c.EDT_ModelName2 = LabelledEdit(settings, "EDT_ModelName2", "Model", 10, y, 200);
  y += kRowStep;
  c.LB_SerialMode2 = Label(settings, "LB_SerialMode2", "Serial No.", 10, y);
  c.CMB_SerialMode2 = Make<QComboBox>(settings, "CMB_SerialMode2", QRect(10 + kLabelWidth, y, 100, kFieldHeight));
  c.LB_SerialLen2 = Label(settings, "LB_SerialLen2", "Length:", 188, y, 50);
  c.CMB_SerialLen2 = Make<QComboBox>(settings, "CMB_SerialLen2", QRect(240, y, 52, kFieldHeight));
  y += kRowStep;
  c.LB_SerialBeg2 = Label(settings, "LB_SerialBeg2", "Begin", 10, y);
  c.EDT_SerialBeg2 = Make<QLineEdit>(settings, "EDT_SerialBeg2", QRect(10 + kLabelWidth, y, 200, kFieldHeight));
  y += kRowStep;
  c.LB_SerialEnd2 = Label(settings, "LB_SerialEnd2", "End", 10, y);
  c.EDT_SerialEnd2 = Make<QLineEdit>(settings, "EDT_SerialEnd2", QRect(10 + kLabelWidth, y, 200, kFieldHeight));
  y += kRowStep;
  c.LB_SerialMask2 = Label(settings, "LB_SerialMask2", "Mask", 10, y);
  c.EDT_SerialMask2 = Make<QLineEdit>(settings, "EDT_SerialMask2", QRect(10 + kLabelWidth, y, 200, kFieldHeight));

  // The FW-revision / PCI-ID group; the presenter gives its left edge.
  c.PL_Pcie = Panel(settings, "PL_Pcie", QRect(296, 18, 340, 132));
  // y restarts at 4 because positions inside PL_Pcie are relative to that panel, whose design left
  // of 296 is replaced by the presenter's left edge whenever that is positive.
  y = 4;
  c.EDT_FwRev2 = LabelledEdit(c.PL_Pcie, "EDT_FwRev2", "FW Rev", 8, y, 100);
  c.EDT_FwRev2->setToolTip(QStringLiteral("Keep blank/empty to keep original Fw Revision"));
  y += kRowStep;
  c.EDT_PciVID2 = LabelledEdit(c.PL_Pcie, "EDT_PciVID2", "PCI-VID", 8, y, 60);
  y += kRowStep;
  c.EDT_PciDID2 = LabelledEdit(c.PL_Pcie, "EDT_PciDID2", "PCI-DID", 8, y, 60);
  y += kRowStep;
  c.EDT_PciSVID2 = LabelledEdit(c.PL_Pcie, "EDT_PciSVID2", "PCI-SVID", 8, y, 60);
  y += kRowStep;
  c.EDT_PciSSID2 = LabelledEdit(c.PL_Pcie, "EDT_PciSSID2", "PCI-SSID", 8, y, 60);
  // A child of PL_Pcie, so hiding the PCI group hides the NVMe edits too; its two rows line up
  // with the second and third PCI rows, at 4 + 26 and 4 + 52.
  c.PL_NVMeID = Make<QFrame>(c.PL_Pcie, "PL_NVMeID", QRect(160, 4 + kRowStep, 170, 2 * kRowStep));
  c.EDT_NvmeVID2 = LabelledEdit(c.PL_NVMeID, "EDT_NvmeVID2", "NVMe-VID", 0, 0, 60);
  c.EDT_NvmeSVID2 = LabelledEdit(c.PL_NVMeID, "EDT_NvmeSVID2", "NVMe-SVID", 0, kRowStep, 60);

  // The options group: takes the PCI-ID group's place when that is hidden.
  c.PL_Misc = Panel(settings, "PL_Misc", QRect(648, 18, 250, 58));
  // PL_Misc sits at 648 in the design; when PL_Pcie is hidden, the presenter gives it a new left
  // edge.
  c.CB_BarCode = Check(c.PL_Misc, "CB_BarCode", "Enable BarCode Input", QRect(8, 4, 230, kFieldHeight));
  c.CB_DonotPoweroff = Check(c.PL_Misc, "CB_DonotPoweroff", "Don't power off", QRect(8, 30, 230, kFieldHeight));
  // These two boxes belong to the settings group rather than PL_Misc, so they stay put when
  // PL_Misc moves.
  c.CB_ClearSmart = Check(settings, "CB_ClearSmart", "Clear SMART", QRect(656, 94, 200, kFieldHeight));
  c.CB_Unformat = Check(settings, "CB_Unformat", "Unformat", QRect(656, 94 + kRowStep, 200, kFieldHeight));

  c.BTN_Start = Make<QPushButton>(settings, "BTN_Start", QRect(917, 40, 84, 64));

  // The operator's buttons, the run's count-down and elapsed time, the
  // tester picture beside them.
  y = 176;
  c.BTN_PowerON = Make<QPushButton>(base, "BTN_PowerON", QRect(8, y, 96, 28));
  c.BTN_PowerOFF = Make<QPushButton>(base, "BTN_PowerOFF", QRect(110, y, 96, 28));
  c.BTN_Rescan = Make<QPushButton>(base, "BTN_Rescan", QRect(212, y, 96, 28));
  // Which production ledger the station writes to.
  c.LB_Ledger = Make<QLabel>(base, "LB_Ledger", QRect(320, y, 310, 28));
  c.EDT_SpendTime = Make<QLineEdit>(base, "EDT_SpendTime", QRect(8, y + 34, 150, kFieldHeight));
  // Read-only and out of the focus chain, so it can be neither edited nor tabbed into.
  c.EDT_SpendTime->setReadOnly(true);
  c.EDT_SpendTime->setFocusPolicy(Qt::NoFocus);
  c.LB_Status3 = Make<QLabel>(base, "LB_Status3", QRect(170, y + 34, 420, kFieldHeight));
  c.PL_Tester = new TesterPicture(base);
  // Starts 4 pixels above the button row, at 172, and at 66 pixels tall it runs down past the time
  // row.
  c.PL_Tester->setGeometry(QRect(640, y - 4, 386, 66));

  c.LV_DeviceArray2 = new DeviceListView(list, base);
  // The list begins at 242, below the time row that ends at 176 + 34 + 22 = 232; the status label
  // follows at 590, just past 242 + 344 = 586.
  c.LV_DeviceArray2->setGeometry(QRect(8, 242, 1026, 344));
  c.LB_Status1 = Make<QLabel>(base, "LB_Status1", QRect(8, 590, 1026, 22));
  c.LB_Status1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  return c;
}

}  // namespace vk::gui
