// The main window as the operator meets it: the controls System.ini offers,
// typing into an ID edit, a whole run from "Start MP", and the close rule.
// The station's headers come before Qt's: Qt defines "slots" as a macro.
#include "main_window_fixture.h"
#include "sim/fault.h"
#include "device_list_model.h"
#include "device_list_view.h"
#include "gauge_delegate.h"

#include <QCheckBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

namespace vk::gui::testing {
namespace {

constexpr char kRunIni[] =
    "[SYSTEM]\r\nInitTime=3600\r\nShowUpdatePCIe=1\r\n[MP2]\r\nModelName=KVN TEST\r\nSerialIndex=8\r\n"
    "BegSN=KVN240000001\r\nEndSN=KVN249999999\r\nMskSN=KVN24#######\r\n";

TEST_F(MainWindowTest, ShowsTheWindowFramesAndTheOptionalControlsSystemIniOffers) {
  struct Case {
    const char* name;
    const char* ini;
    const char* station;
    bool signer;
    bool pcie, barCode, donotPoweroff, clearSmart;
    bool miscMoved;  // the options group in the PCI-ID group's place
    bool tester;     // the tester board's picture
  };
  const Case cases[] = {
      {"no file", "", "usb-bridge", false, false, false, false, false, false, false},
      {"PCIe tester station", "", "pcie-8748-vb516", false, false, false, false, false, false, true},
      {"everything offered",
       "[SYSTEM]\r\nShowUpdatePCIe=1\r\nShowBarCode=1\r\nShowDonotPoweroff=1\r\nShowClearSmart=1\r\n[MP2]\r\n",
       "usb-bridge", true, true, true, true, true, false, false},
      {"options without the PCI-ID group", "[SYSTEM]\r\nShowDonotPoweroff=1\r\n[MP2]\r\n", "usb-bridge", false, false,
       false, true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.ini, c.signer, c.station);
    EXPECT_EQ(window_->objectName(), "TMainForm");
    EXPECT_EQ(window_->windowTitle(), "VK4810 MP2 (V1023A)");
    EXPECT_EQ(window_->centralWidget()->size(), QSize(1042, 617));
    EXPECT_EQ(window_->minimumSize(), window_->maximumSize());  // fixed size
    EXPECT_FALSE(window_->windowFlags() & Qt::WindowMaximizeButtonHint);
    auto* version = window_->findChild<QAction*>("MI_Version");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text().toStdString(), Station().Form().MI_Version);
    EXPECT_EQ(Shown("PL_Pcie"), c.pcie);
    EXPECT_EQ(Shown("EDT_PciVID2"), c.pcie);
    EXPECT_EQ(Shown("CB_BarCode"), c.barCode);
    EXPECT_EQ(Shown("CB_DonotPoweroff"), c.donotPoweroff);
    EXPECT_EQ(Shown("CB_ClearSmart"), c.clearSmart);
    EXPECT_EQ(Shown("CB_Unformat"), c.clearSmart);
    EXPECT_FALSE(Shown("PL_NVMeID"));
    EXPECT_TRUE(Shown("LV_DeviceArray2"));
    EXPECT_EQ(Shown("PL_Tester"), c.tester);
    // A file without the PCI-ID group puts the options group in its place.
    EXPECT_EQ(Find<QWidget>("PL_Misc")->x() == Find<QWidget>("PL_Pcie")->x(), c.miscMoved);
    // The scan found the station's drives and enabled "Start MP".
    EXPECT_TRUE(Find<QPushButton>("BTN_Start")->isEnabled());
    EXPECT_EQ(Find<QPushButton>("BTN_Start")->text(), "Start MP");
    TearDown();
  }
}

TEST_F(MainWindowTest, IdEditTakesHexDigitsAndIsPaddedAndSavedWhenLeftOrEntered) {
  Start("[SYSTEM]\r\nShowUpdatePCIe=1\r\n[MP2]\r\nPciVID=F1A7\r\nPciDID=4810\r\n");
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  auto* vid = Find<QLineEdit>("EDT_PciVID2");
  ASSERT_NE(vid, nullptr);
  vid->setFocus(Qt::MouseFocusReason);
  vid->selectAll();
  QTest::keyClicks(vid, "6gf");  // "g" is no hex digit
  EXPECT_EQ(vid->text(), "6F");
  EXPECT_EQ(Stored("MP2", "PciVID"), "F1A7");  // typing alone does not save
  QTest::keyClick(vid, Qt::Key_Tab);  // leave it for the next control
  EXPECT_FALSE(vid->hasFocus());
  EXPECT_EQ(vid->text(), "006F");
  EXPECT_EQ(Station().Form().EDT_PciVID2.text, "006F");
  EXPECT_EQ(Stored("MP2", "PciVID"), "006F");

  // Enter applies the same rule in place and leaves the caret at the end.
  auto* did = Find<QLineEdit>("EDT_PciDID2");
  did->setFocus(Qt::MouseFocusReason);
  did->selectAll();
  QTest::keyClicks(did, "a");
  QTest::keyClick(did, Qt::Key_Return);
  EXPECT_TRUE(did->hasFocus());
  EXPECT_EQ(did->text(), "000A");
  EXPECT_EQ(did->cursorPosition(), 4);
  EXPECT_EQ(Stored("MP2", "PciDID"), "000A");
}

// Keys that type characters beyond ASCII, one press and release for each
// (the test library's own clicks take ASCII only).
void TypeCharacters(QWidget* widget, const QString& text) {
  for (const char32_t c : text.toUcs4()) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent key(type, Qt::Key_unknown, Qt::NoModifier, QString::fromUcs4(&c, 1));
      QApplication::sendEvent(widget, &key);
    }
  }
}

TEST_F(MainWindowTest, FilteredEditsAndTheMaskTakeNoCharacterBeyondAscii) {
  Start("[SYSTEM]\r\nShowUpdatePCIe=1\r\n[MP2]\r\nPciVID=F1A7\r\nSerialIndex=0\r\nMskSN=AA##\r\nBegSN=AA01\r\n");
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  auto* vid = Find<QLineEdit>("EDT_PciVID2");
  vid->setFocus(Qt::MouseFocusReason);
  vid->selectAll();
  QTest::keyClicks(vid, "6");
  TypeCharacters(vid, QString::fromUtf8("\u00e4"));
  QTest::keyClicks(vid, "7");
  EXPECT_EQ(vid->text(), "67");
  // Composed by an input method rather than typed key by key.
  QInputMethodEvent composed;
  composed.setCommitString(QString::fromUtf8("\u00e4"));
  QApplication::sendEvent(vid, &composed);
  EXPECT_EQ(vid->text(), "67");
  QTest::keyClick(vid, Qt::Key_Tab);
  EXPECT_EQ(Stored("MP2", "PciVID"), "0067");

  for (const char* name : {"EDT_SerialBeg2", "EDT_SerialMask2"}) {
    SCOPED_TRACE(name);
    auto* edit = Find<QLineEdit>(name);
    edit->setFocus(Qt::MouseFocusReason);
    edit->end(false);
    const QString before = edit->text();
    TypeCharacters(edit, QString::fromUtf8("\u00e9\u20ac\U0001F600"));
    EXPECT_EQ(edit->text(), before);
  }
  // The model name has no filter: the same keys type there.
  auto* model = Find<QLineEdit>("EDT_ModelName2");
  model->setFocus(Qt::MouseFocusReason);
  model->end(false);
  TypeCharacters(model, QString::fromUtf8("\u00e9"));
  EXPECT_TRUE(model->text().endsWith(QString::fromUtf8("\u00e9"))) << model->text().toStdString();
  QTest::keyClick(Find<QLineEdit>("EDT_SerialMask2"), Qt::Key_Tab);
  EXPECT_EQ(Station().Form().EDT_SerialBeg2.text, "AA01");
  EXPECT_EQ(Stored("MP2", "MskSN"), "AA##");
}

// The colour painted in the middle of a row's gauge.
QColor GaugePixel(DeviceListView& list, int row) {
  const QImage image = list.viewport()->grab().toImage();
  const QRect cell = list.visualRect(list.Model().index(row, DeviceListModel::kProgressColumn));
  return image.pixelColor(cell.left() + cell.width() / 2, cell.center().y());
}

TEST_F(MainWindowTest, StartMpRunsEveryDriveAndTheListShowsSuccessBlueAndAFailureRed) {
  Start(kRunIni);
  ASSERT_EQ(Station().Run().AttachedCount(), 16);
  // Every command of one drive fails from now on.
  sim::Fault broken;
  broken.effect = sim::FaultEffect::Error;
  broken.error = 31;
  ASSERT_TRUE(machine_->InjectFault(5, broken));
  auto* list = Find<DeviceListView>("LV_DeviceArray2");
  ASSERT_NE(list, nullptr);

  QTest::mouseClick(Find<QPushButton>("BTN_Start"), Qt::LeftButton);
  ASSERT_TRUE(Station().Run().RunActive());
  // The window stays live while the drives run: the base panel is greyed
  // and the rows move as the jobs report.
  QApplication::processEvents();
  EXPECT_FALSE(Find<QWidget>("PL_BaseForm")->isEnabled());
  ASSERT_TRUE(ServeUntil([this] { return !Station().Run().RunActive(); }));
  window_->Refresh();

  int failed = -1;
  for (int row = 0; row < console::kRows; ++row) {
    SCOPED_TRACE(row);
    const QString status = list->Model().index(row, console::kStatus + 1).data().toString();
    const QColor gauge = GaugePixel(*list, row);
    if (status == "Success") {
      EXPECT_EQ(gauge, GaugeColour(console::GaugeColour::Blue));
    } else {
      EXPECT_EQ(failed, -1) << "a second row failed: " << status.toStdString();
      failed = row;
      EXPECT_FALSE(status.isEmpty());
      EXPECT_EQ(gauge, GaugeColour(console::GaugeColour::Red));
    }
  }
  EXPECT_NE(failed, -1);
  EXPECT_TRUE(Find<QWidget>("PL_BaseForm")->isEnabled());
  EXPECT_TRUE(Find<QLineEdit>("EDT_SpendTime")->text().startsWith("Time: "));
}

TEST_F(MainWindowTest, ClosingIsRefusedWhileARunIsActive) {
  Start(kRunIni);
  QTest::mouseClick(Find<QPushButton>("BTN_Start"), Qt::LeftButton);
  ASSERT_TRUE(Station().Run().RunActive());
  EXPECT_FALSE(window_->close());
  EXPECT_TRUE(window_->isVisible());
  EXPECT_FALSE(Station().Run().Closing());
  ASSERT_TRUE(ServeUntil([this] { return !Station().Run().RunActive(); }));
  EXPECT_TRUE(window_->close());
  EXPECT_TRUE(Station().Run().Closing());
}

}  // namespace
}  // namespace vk::gui::testing
