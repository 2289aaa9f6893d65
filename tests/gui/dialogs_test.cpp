// The two dialogs on real widgets: the message dialog's layout, focus and
// answers, and the barcode entry as a scanner types it.
// The station's headers come before Qt's: Qt defines "slots" as a macro,
// and the station's drives are held in a member of that name.
#include "barcode_view.h"
#include "console/barcode_dialog.h"
#include "console/device_list.h"
#include "console/msg_box.h"
#include "msg_box_view.h"
#include "platform/scaled_clock.h"
#include "qt_ui_loop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <ostream>

// Readable QStrings in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace vk::gui {
namespace {

constexpr int kSafetyNetMs = 10000;
constexpr char kUnloadFailed[] = "NVMe driver unload fail, System reboot required";  // 47 characters

console::DialogRect RectOf(const QRect& rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }
QRect QRectOf(const console::DialogRect& rect) { return {rect.left, rect.top, rect.width, rect.height}; }

console::DialogRect ScreenRect() { return RectOf(QGuiApplication::primaryScreen()->availableGeometry()); }

// Runs `drive` from inside the modal dialog's own loop, once it is up.
void WhileShown(std::function<void()> drive) { QTimer::singleShot(0, std::move(drive)); }

// A dialog that is still up after the checks is closed, so a failing check
// never leaves the test waiting on it.
void CloseIfShown(QDialog* dialog) {
  if (dialog && dialog->isVisible()) dialog->close();
}

class MessageDialogTest : public ::testing::Test {
 protected:
  // Where the presenter puts the dialog for this message and owner.
  console::DialogRect Expected(const console::DialogRect* owner, const std::string& text) {
    console::TFM_MsgBox box(ui_);
    box.Show(owner, ScreenRect(), "Error", console::kMsgBoxErrorOk, text);
    box.CloseOther();
    return box.Bounds();
  }
  void ShowMainWindow() {
    main_ = std::make_unique<QWidget>();
    main_->setGeometry(120, 90, 1042, 617);
    main_->show();
  }

  platform::ScaledClock clock_{1.0};
  QtUiLoop ui_{clock_};
  std::unique_ptr<QWidget> main_;
  QtMessageBoxPort port_{ui_, [this] { return main_.get(); }};
};

TEST_F(MessageDialogTest, ShowsTheMessageLaidOutByThePresenterAndAnswersOk) {
  ShowMainWindow();
  const console::DialogRect owner = RectOf(main_->frameGeometry());
  const console::DialogRect expected = Expected(&owner, kUnloadFailed);
  ASSERT_EQ(expected.width, 426);
  ASSERT_EQ(expected.height, 157);

  bool checked = false;
  WhileShown([&] {
    QDialog* dialog = port_.Current();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog, QApplication::activeModalWidget());
    EXPECT_EQ(dialog->objectName(), "TFM_MsgBox");
    EXPECT_EQ(dialog->windowTitle(), "Error");
    // The computed size is the outer one, whatever frame the window system draws.
    EXPECT_EQ(dialog->frameGeometry().size(), QSize(expected.width, expected.height));
    EXPECT_EQ(dialog->pos(), QPoint(expected.left, expected.top));

    auto* label = dialog->findChild<QLabel*>("LB_Msg");
    auto* icon = dialog->findChild<QLabel*>("IMG_Icon");
    auto* ok = dialog->findChild<QPushButton*>("BTN_OK");
    if (label && icon && ok) {
      EXPECT_EQ(label->text(), kUnloadFailed);
      EXPECT_TRUE(label->wordWrap());
      EXPECT_TRUE(QFontInfo(label->font()).fixedPitch());
      EXPECT_EQ(icon->size(), QSize(48, 48));
      EXPECT_FALSE(icon->pixmap().isNull());
      EXPECT_EQ(ok->text(), "OK");
      // 326 = width - 100; 87 = the panel's 77 + 10.
      EXPECT_EQ(ok->geometry(), QRect(326, 87, 80, 29));
      // The presenter's focus timer hands the keyboard to OK.
      EXPECT_TRUE(QTest::qWaitFor([&] { return ok->hasFocus(); }, kSafetyNetMs));
      checked = true;
      // The operator's Enter answers the focused OK.
      QTest::keyClick(ok, Qt::Key_Return);
    } else {
      ADD_FAILURE() << "LB_Msg, IMG_Icon or BTN_OK missing";
    }
    CloseIfShown(dialog);
  });
  EXPECT_EQ(port_.Show(console::MessageOwner::MainWindow, "Error", kUnloadFailed), console::kMsgBoxOk);
  EXPECT_TRUE(checked);
  EXPECT_EQ(port_.Current(), nullptr);
}

// A window system's frame and title bar come out of the computed size; the
// client area is what is left, never less than a pixel.
TEST(MessageDialogFrame, ClientAreaIsTheOuterSizeLessTheFrame) {
  const console::DialogRect outer{100, 50, 426, 157};
  EXPECT_EQ(ClientSizeInside(outer, QMargins()), QSize(426, 157));
  EXPECT_EQ(ClientSizeInside(outer, QMargins(4, 30, 4, 4)), QSize(418, 123));
  EXPECT_EQ(ClientSizeInside(outer, QMargins(300, 200, 300, 0)), QSize(1, 1));
}

TEST_F(MessageDialogTest, CentresOverTheMainWindowOnlyWhenItOwnsTheMessageAndExists) {
  const std::string longMessage(150, 'x');
  struct Case {
    const char* name;
    bool mainWindow;
    console::MessageOwner owner;
    std::string text;
  };
  const std::vector<Case> cases{
      {"owned by the main window", true, console::MessageOwner::MainWindow, kUnloadFailed},
      {"no owner", true, console::MessageOwner::None, kUnloadFailed},
      {"main window not there", false, console::MessageOwner::MainWindow, kUnloadFailed},
      {"two lines over the main window", true, console::MessageOwner::MainWindow, longMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.mainWindow) {
      ShowMainWindow();
    } else {
      main_.reset();
    }
    const console::DialogRect owner = main_ ? RectOf(main_->frameGeometry()) : console::DialogRect{};
    const bool overMain = c.mainWindow && c.owner == console::MessageOwner::MainWindow;
    const console::DialogRect expected = Expected(overMain ? &owner : nullptr, c.text);
    QRect shown;
    WhileShown([&] {
      QDialog* dialog = port_.Current();
      if (!dialog) return;
      shown = QRect(dialog->pos(), dialog->frameGeometry().size());
      QTest::keyClick(dialog, Qt::Key_Escape);
      CloseIfShown(dialog);
    });
    port_.Show(c.owner, "Error", c.text);
    EXPECT_EQ(shown, QRectOf(expected));
  }
}

TEST_F(MessageDialogTest, AnyCloseButOkAnswersClosed) {
  struct Case {
    const char* name;
    std::function<void(QDialog&)> close;
    std::int32_t result;
  };
  const std::vector<Case> cases{
      {"OK", [](QDialog& d) { QTest::mouseClick(d.findChild<QPushButton*>("BTN_OK"), Qt::LeftButton); },
       console::kMsgBoxOk},
      {"Escape", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, console::kMsgBoxClosed},
      {"the title bar's close", [](QDialog& d) { d.close(); }, console::kMsgBoxClosed},
  };
  ShowMainWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WhileShown([&] {
      QDialog* dialog = port_.Current();
      if (!dialog) return;
      c.close(*dialog);
      // The dialog goes as soon as the presenter has its answer.
      EXPECT_FALSE(dialog->isVisible());
      CloseIfShown(dialog);
    });
    EXPECT_EQ(port_.Show(console::MessageOwner::MainWindow, "Error", kUnloadFailed), c.result);
  }
}

// Keeps what the barcode presenter reports, without a dialog of its own.
class RecordedMessages final : public console::MessageBoxPort {
 public:
  std::int32_t Show(console::MessageOwner, const std::string&, const std::string& text) override {
    if (forward) return forward->Show(console::MessageOwner::None, "Error", text);
    shown.push_back(text);
    return console::kMsgBoxOk;
  }
  console::MessageBoxPort* forward = nullptr;  // the real message dialog, when set
  std::vector<std::string> shown;
};

class BarCodeDialogTest : public ::testing::Test {
 protected:
  struct View {
    QDialog* dialog = nullptr;
    QLineEdit* edit = nullptr;
    QLabel* length = nullptr;
    QComboBox* options = nullptr;
    QTableWidget* list = nullptr;
    QPushButton* reset = nullptr;
    QPushButton* ok = nullptr;
    bool Complete() const { return dialog && edit && length && options && list && reset && ok; }
    QString Serial(int row) const { return list->item(row, 1)->text(); }
    QString Port(int row) const { return list->item(row, 0)->text(); }
  };

  BarCodeDialogTest() {
    for (int row : {0, 1, 2}) list_.Row(row).cells[console::kCapacity] = "488GB";
  }

  // Shows the dialog; `drive` works it from inside its loop.
  void Show(std::function<void(const View&)> drive) {
    WhileShown([this, drive = std::move(drive)] {
      View view;
      view.dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (view.dialog) {
        view.edit = view.dialog->findChild<QLineEdit*>("EDT_BarcodeInput");
        view.length = view.dialog->findChild<QLabel*>("LB_BarcodeInputLen");
        view.options = view.dialog->findChild<QComboBox*>("CMB_ChangeOption");
        view.list = view.dialog->findChild<QTableWidget*>("LV_Barcode");
        view.reset = view.dialog->findChild<QPushButton*>("BTN_Reset");
        view.ok = view.dialog->findChild<QPushButton*>("BTN_OK");
      }
      if (view.Complete() && view.dialog->objectName() == "TFM_BarCode") {
        drive(view);
      } else {
        ADD_FAILURE() << "the barcode dialog or one of its controls is missing";
      }
      CloseIfShown(view.dialog);
    });
    ShowBarCodeDialog(barCode_, nullptr);
  }

  // What a scanner sends: the characters, then Enter (pressed and released).
  static void Scan(QLineEdit* edit, const char* serial, int enters = 1) {
    QTest::keyClicks(edit, serial);
    for (int i = 0; i < enters; ++i) QTest::keyClick(edit, Qt::Key_Return);
  }

  console::DeviceList list_{console::DeviceListStation{}};
  RecordedMessages messages_;
  console::TFM_BarCode barCode_{list_, messages_, [] { return console::DialogRect{120, 90, 1042, 617}; }};
};

TEST_F(BarCodeDialogTest, AScannerFillsTheDriveRowsInPortOrderAndOkCompletesTheEntry) {
  Show([&](const View& v) {
    EXPECT_EQ(v.dialog->size(), QSize(console::TFM_BarCode::kWidth, console::TFM_BarCode::kHeight));
    EXPECT_EQ(v.dialog->pos(), QPoint(barCode_.Bounds().left, barCode_.Bounds().top));
    // More than a serial's 20, so a longer label reaches the presenter whole.
    EXPECT_EQ(v.edit->maxLength(), static_cast<int>(console::BarCodeEdit::kHeldLength));
    EXPECT_TRUE(QTest::qWaitFor([&] { return v.edit->hasFocus(); }, kSafetyNetMs));
    ASSERT_EQ(v.list->rowCount(), 16);
    ASSERT_EQ(v.list->columnCount(), 2);
    EXPECT_EQ(v.list->horizontalHeaderItem(0)->text(), "Port Number");
    EXPECT_EQ(v.list->columnWidth(0), 90);
    EXPECT_EQ(v.list->horizontalHeaderItem(1)->text(), "Serial Number");
    EXPECT_EQ(v.list->columnWidth(1), 180);
    EXPECT_EQ(v.Port(2), "Port3");
    EXPECT_EQ(v.Port(3), " ");
    ASSERT_EQ(v.options->count(), 4);
    EXPECT_EQ(v.options->itemText(3), "Update SN Port3");
    EXPECT_EQ(v.options->currentIndex(), 0);

    QTest::keyClicks(v.edit, "SN-A001");
    EXPECT_EQ(v.length->text(), "7");
    QTest::keyClick(v.edit, Qt::Key_Return);
    EXPECT_EQ(v.Serial(0), "SN-A001");
    EXPECT_EQ(v.edit->text(), "");
    EXPECT_EQ(v.length->text(), "0");
    // Enter is the scanner's, not the dialog's: it stays up.
    EXPECT_TRUE(v.dialog->isVisible());

    Scan(v.edit, "SN-A002", 2);  // this scanner ends with two Enters
    Scan(v.edit, "SN-A003");
    EXPECT_EQ(v.Serial(1), "SN-A002");
    EXPECT_EQ(v.Serial(2), "SN-A003");
    EXPECT_EQ(v.Serial(3), "");

    QTest::mouseClick(v.ok, Qt::LeftButton);
    EXPECT_FALSE(v.dialog->isVisible());
  });
  EXPECT_TRUE(messages_.shown.empty());
  EXPECT_FALSE(barCode_.IsOpen());
  EXPECT_TRUE(barCode_.Completed());
  EXPECT_EQ(barCode_.SerialForRow(0), "SN-A001");
  EXPECT_EQ(barCode_.SerialForRow(1), "SN-A002");
  EXPECT_EQ(barCode_.SerialForRow(2), "SN-A003");
}

TEST_F(BarCodeDialogTest, ResetClearsTheEntryAndClosingEarlyLeavesItIncomplete) {
  Show([&](const View& v) {
    Scan(v.edit, "SN-B001");
    Scan(v.edit, "SN-B002");
    QTest::mouseClick(v.reset, Qt::LeftButton);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(v.Serial(row), "") << row;
    EXPECT_EQ(v.Port(0), "Port1");
    EXPECT_EQ(barCode_.NextRow(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return v.edit->hasFocus(); }, kSafetyNetMs));

    // After the reset the first scan goes to the first port again.
    Scan(v.edit, "SN-C001");
    EXPECT_EQ(v.Serial(0), "SN-C001");
    QTest::keyClick(v.dialog, Qt::Key_Escape);
    EXPECT_FALSE(v.dialog->isVisible());
  });
  EXPECT_FALSE(barCode_.IsOpen());
  EXPECT_FALSE(barCode_.Completed());
  EXPECT_EQ(barCode_.SerialForRow(0), std::nullopt);
}

TEST_F(BarCodeDialogTest, ALabelOverTwentyIsRefusedAndUpdateItemsCorrectOnePort) {
  Show([&](const View& v) {
    QTest::keyClicks(v.edit, "ABCDEFGHIJKLMNOPQRSTUVWXY");
    EXPECT_EQ(v.edit->text(), "ABCDEFGHIJKLMNOPQRSTUVWXY");
    EXPECT_EQ(v.length->text(), "25");
    QTest::keyClick(v.edit, Qt::Key_Return);
    EXPECT_EQ(messages_.shown, std::vector<std::string>{console::kBarcodeTooLong});
    EXPECT_EQ(v.edit->text(), "");
    EXPECT_EQ(v.Serial(0), "");
    Scan(v.edit, "ABCDEFGHIJKLMNOPQRST");
    Scan(v.edit, "SN-D002");
    Scan(v.edit, "SN-D003");

    // Down twice on the drop-down picks "Update SN Port2".
    QTest::keyClick(v.options, Qt::Key_Down);
    QTest::keyClick(v.options, Qt::Key_Down);
    EXPECT_EQ(v.options->currentText(), "Update SN Port2");
    v.edit->setFocus();
    Scan(v.edit, "FIXED-2");
    EXPECT_EQ(v.Serial(0), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(v.Serial(1), "FIXED-2");
    EXPECT_EQ(v.Serial(2), "SN-D003");
    EXPECT_EQ(barCode_.NextRow(), console::TFM_BarCode::kAllRowsFilled);
    QTest::mouseClick(v.ok, Qt::LeftButton);
  });
  EXPECT_TRUE(barCode_.Completed());
  EXPECT_EQ(barCode_.SerialForRow(1), "FIXED-2");
}

TEST_F(BarCodeDialogTest, ABlankScanIsRefusedInTheMessageDialogOverTheEntry) {
  platform::ScaledClock clock{1.0};
  QtUiLoop ui{clock};
  QtMessageBoxPort port{ui, [] { return nullptr; }};
  messages_.forward = &port;
  QString message;
  QWidget* messageParent = nullptr;
  Show([&](const View& v) {
    QTest::keyClicks(v.edit, "    ");
    // The message comes up from inside the Enter; it is answered from its own loop.
    WhileShown([&] {
      QDialog* box = port.Current();
      if (!box) return;
      messageParent = box->parentWidget();
      if (auto* label = box->findChild<QLabel*>("LB_Msg")) message = label->text();
      QTest::mouseClick(box->findChild<QPushButton*>("BTN_OK"), Qt::LeftButton);
      CloseIfShown(box);
    });
    QTest::keyClick(v.edit, Qt::Key_Return);
    EXPECT_EQ(message, "Please Input Value, It Cannot be Empty!!");
    EXPECT_EQ(messageParent, v.dialog);
    EXPECT_EQ(v.edit->text(), "");
    EXPECT_EQ(v.Serial(0), "");
    EXPECT_TRUE(v.dialog->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), v.dialog);
  });
  EXPECT_EQ(port.Current(), nullptr);
}

}  // namespace
}  // namespace vk::gui
