// The message dialog's layout and result, and the command line's message port.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "console/dialog_message_box.h"
#include "console/msg_box.h"
#include "console/stream_message_box.h"
#include "platform/portable_ui_loop.h"
#include "platform/scaled_clock.h"

namespace vk::console {
namespace {

constexpr std::uint32_t kSafetyNetMs = 10000;

class MsgBox : public ::testing::Test {
 protected:
  platform::ScaledClock clock_{1.0};
  platform::PortableUiLoop loop_{clock_};
  TFM_MsgBox box_{loop_};
  const DialogRect screen_{0, 0, 1920, 1080};
};

struct SizeCase {
  int length;
  int width;
  int height;
  int lines;
};

TEST_F(MsgBox, SizeFollowsTheMessageLength) {
  const SizeCase cases[] = {
      {47, 426, 157, 0},    // the driver-unload message: 8 x 47 + 50, panel at its layout height
      {150, 1150, 157, 2},  // 2 lines need 72, less than the panel's 77; 600 + 550
      {0, 380, 157, 0},     // the narrowest base is 330
      {41, 380, 157, 0},
      {42, 386, 157, 0},
      {75, 650, 157, 1},
      {100, 650, 157, 1},    // last length with the small margin
      {101, 1150, 157, 1},   // first with the wide one
      {300, 1150, 200, 4},   // 4 lines: panel 120
  };
  for (const SizeCase& c : cases) {
    TFM_MsgBox box(loop_);
    box.Show(nullptr, screen_, "Error", kMsgBoxErrorOk, std::string(static_cast<std::size_t>(c.length), 'x'));
    SCOPED_TRACE(c.length);
    EXPECT_EQ(box.Bounds().width, c.width);
    EXPECT_EQ(box.Bounds().height, c.height);
    EXPECT_EQ(box.Lines(), c.lines);
    EXPECT_EQ(box.Panel1Height(), c.height - 80);
    EXPECT_EQ(box.LB_MsgHeight(), c.height - 84);
    EXPECT_EQ(box.BTN_OK().bounds.left, c.width - 100);
    EXPECT_EQ(box.BTN_OK().bounds.top, c.height - 70);
    EXPECT_EQ(box.BTN_OK().bounds.width, 80);
    EXPECT_EQ(box.BTN_OK().bounds.height, 29);
  }
}

TEST_F(MsgBox, ShowsTheMessageWithErrorIconAndOkButton) {
  const std::string message = "NVMe driver unload fail, System reboot required";
  ASSERT_EQ(message.size(), 47u);
  box_.Show(nullptr, screen_, "Error", kMsgBoxErrorOk, message);
  EXPECT_TRUE(box_.IsOpen());
  EXPECT_EQ(box_.Caption(), "Error");
  EXPECT_EQ(box_.LB_Msg(), message);
  EXPECT_EQ(box_.IMG_Icon(), MsgBoxPicture::Error);
  EXPECT_EQ(box_.BTN_OK().caption, "OK");
  EXPECT_TRUE(box_.BTN_OK().visible);
}

TEST_F(MsgBox, CentresOverTheOwnerOrTheScreenRoundingTowardZero) {
  box_.Show(nullptr, screen_, "Error", kMsgBoxErrorOk, std::string(47, 'x'));
  EXPECT_EQ(box_.Bounds().left, (1920 - 426) / 2);
  EXPECT_EQ(box_.Bounds().top, (1080 - 157) / 2);

  const DialogRect owner{100, 50, 960, 613};
  box_.Show(&owner, screen_, "Error", kMsgBoxErrorOk, std::string(47, 'x'));
  EXPECT_EQ(box_.Bounds().left, 100 + 267);
  EXPECT_EQ(box_.Bounds().top, 50 + 228);

  // An owner narrower than the dialog: -125 / 2 is -62, not -63.
  const DialogRect small{10, 10, 301, 100};
  box_.Show(&small, screen_, "Error", kMsgBoxErrorOk, std::string(47, 'x'));
  EXPECT_EQ(box_.Bounds().left, 10 - 62);
  EXPECT_EQ(box_.Bounds().top, 10 - 28);
}

TEST_F(MsgBox, OkAnswersOneAnyOtherCloseAnswersTwo) {
  box_.Show(nullptr, screen_, "Error", kMsgBoxErrorOk, "m");
  box_.BTN_OKClick();
  EXPECT_FALSE(box_.IsOpen());
  EXPECT_EQ(box_.Result(), kMsgBoxOk);

  // The same dialog shown again starts from "closed" until its button is used.
  box_.Show(nullptr, screen_, "Error", kMsgBoxErrorOk, "m");
  EXPECT_EQ(box_.Result(), kMsgBoxClosed);
  box_.CloseOther();
  EXPECT_FALSE(box_.IsOpen());
  EXPECT_EQ(box_.Result(), kMsgBoxClosed);
}

TEST_F(MsgBox, FocusTimerGivesOkTheFocusOnce) {
  EXPECT_FALSE(box_.TM_SetFoucs().Enabled());
  EXPECT_EQ(box_.TM_SetFoucs().Interval(), 10u);
  box_.Show(nullptr, screen_, "Error", kMsgBoxErrorOk, "m");
  EXPECT_FALSE(box_.BTN_OK().focused);
  EXPECT_TRUE(box_.TM_SetFoucs().Enabled());
  ASSERT_TRUE(loop_.RunUntil([this] { return box_.BTN_OK().focused; }, kSafetyNetMs));
  EXPECT_FALSE(box_.TM_SetFoucs().Enabled()) << "one-shot";
}

// The window's port: a fresh dialog per message, over the main window or the
// screen, answering what the operator did.
class DialogPort : public MsgBox {
 protected:
  DialogMessageBox Port(std::function<void(TFM_MsgBox&)> runModal) {
    return DialogMessageBox({&loop_, [] { return DialogRect{100, 50, 960, 613}; }, [this] { return screen_; },
                             [this, runModal](TFM_MsgBox& box) {
                               seen_ = box.Bounds();
                               caption_ = box.Caption();
                               if (runModal) runModal(box);
                             }});
  }
  DialogRect seen_{};
  std::string caption_;
};

TEST_F(DialogPort, OkAfterTheFocusArrivesAnswersOne) {
  DialogMessageBox port = Port([this](TFM_MsgBox& box) {
    ASSERT_TRUE(loop_.RunUntil([&] { return box.BTN_OK().focused; }, kSafetyNetMs));
    box.BTN_OKClick();
  });
  EXPECT_EQ(port.Show(MessageOwner::MainWindow, "Error", std::string(47, 'x')), kMsgBoxOk);
  EXPECT_EQ(caption_, "Error");
  EXPECT_EQ(seen_.left, 100 + 267);
  EXPECT_EQ(seen_.top, 50 + 228);
}

TEST_F(DialogPort, ClosedWithoutTheButtonAnswersTwoCentredOnTheScreen) {
  DialogMessageBox closes = Port([](TFM_MsgBox& box) { box.CloseOther(); });
  EXPECT_EQ(closes.Show(MessageOwner::None, "Error", std::string(47, 'x')), kMsgBoxClosed);
  EXPECT_EQ(seen_.left, (1920 - 426) / 2);
  // A view that gives up without closing the dialog counts as closed too.
  DialogMessageBox returns = Port(nullptr);
  EXPECT_EQ(returns.Show(MessageOwner::MainWindow, "Error", "m"), kMsgBoxClosed);
  // Each message has its own dialog: a long one before does not leave the panel tall.
  DialogMessageBox ok = Port([](TFM_MsgBox& box) { box.BTN_OKClick(); });
  EXPECT_EQ(ok.Show(MessageOwner::None, "Error", std::string(300, 'x')), kMsgBoxOk);
  EXPECT_EQ(seen_.height, 200);
  EXPECT_EQ(ok.Show(MessageOwner::None, "Error", "short"), kMsgBoxOk);
  EXPECT_EQ(seen_.height, 157);
}

std::string ReadAll(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char buffer[256];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  return text;
}

TEST(StreamMessageBox, PrintsTheErrorLineAndAnswersOk) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  StreamMessageBox port(out);
  ShowMessageBox(port, MessageOwner::MainWindow, "too many target device found!!");
  // A percent sign is text, not a format.
  EXPECT_EQ(port.Show(MessageOwner::None, "Error", "100% done"), kMsgBoxOk);
  EXPECT_EQ(ReadAll(out), "Error: too many target device found!!\nError: 100% done\n");
  std::fclose(out);
}

}  // namespace
}  // namespace vk::console
