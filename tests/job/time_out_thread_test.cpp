// The run's count-down: the texts it shows, when it counts as timed out, and
// how Stop and Terminate end it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job/time_out_thread.h"
#include "platform/portable_ui_loop.h"
#include "platform/scaled_clock.h"

namespace vk::job {
namespace {

constexpr std::uint32_t kSafetyNetMs = 60000000;  // station ms: a minute of real time at this scale
// Far longer than the safety net: only an early end finishes in time.
constexpr std::int32_t kLongCount = 1000000;

class TimeOutThreadTest : public ::testing::Test {
 protected:
  // This returns false when the safety net runs out before the thread finishes.
  bool RunToEnd(TimeOutThread& t) { return ui_.RunUntil([&] { return t.Finished(); }, kSafetyNetMs); }

  platform::ScaledClock clock_{0.001};
  platform::PortableUiLoop ui_{clock_};
  std::vector<std::string> texts_;  // label captions, on the user-interface thread
  // texts_ is declared before thread_, so the vector already exists when thread_'s callback is
  // bound to it.
  TimeOutThread thread_{ui_, clock_, [this](const std::string& text) { texts_.push_back(text); }};
};

// A negative count shows nothing, zero shows one text, and 3 counts down through 3, 2, 1 and 0,
// which is four texts.
TEST_F(TimeOutThreadTest, CountsDownAndTimesOut) {
  struct Case {
    std::int32_t seconds;
    std::vector<std::string> texts;
  } cases[] = {
      {-1, {}},
      {0, {"Initial TimeOut:0S"}},
      {3, {"Initial TimeOut:3S", "Initial TimeOut:2S", "Initial TimeOut:1S", "Initial TimeOut:0S"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    texts_.clear();
    // A fresh thread for each case keeps one case's state from reaching the next; the fixture's
    // thread_ is not used here.
    TimeOutThread t(ui_, clock_, [this](const std::string& text) { texts_.push_back(text); });
    t.Configure("Initial ", c.seconds);
    // The thread counts as timed out before it is resumed.
    EXPECT_TRUE(t.IsTimedOut()) << "before the count begins";
    t.Resume();
    ASSERT_TRUE(RunToEnd(t));
    EXPECT_TRUE(t.IsTimedOut());
    EXPECT_EQ(texts_, c.texts);
    // DisplayText holds the last text shown, or empty when none was shown.
    EXPECT_EQ(t.DisplayText(), c.texts.empty() ? "" : c.texts.back());
  }
}

TEST_F(TimeOutThreadTest, LastStepLastsItsPauseBeforeTimingOut) {
  // An empty prefix gives the bare "TimeOut:0S" text.
  thread_.Configure("", 0);
  const std::uint32_t start = clock_.TickCount();
  thread_.Resume();
  ASSERT_TRUE(RunToEnd(thread_));
  // Even a zero count waits one full kCountStepMs after its only text before it finishes.
  EXPECT_GE(platform::TicksSince(start, clock_.TickCount()), kCountStepMs);
  EXPECT_EQ(texts_, (std::vector<std::string>{"TimeOut:0S"}));
}

TEST_F(TimeOutThreadTest, StopDuringTheCountLeavesAnEmptyLabel) {
  thread_.Configure("Initial ", kLongCount);
  thread_.Resume();
  // Two texts mean the count is under way when Stop is called.
  ASSERT_TRUE(ui_.RunUntil([&] { return texts_.size() >= 2; }, kSafetyNetMs));
  EXPECT_FALSE(thread_.IsTimedOut()) << "counting";
  thread_.Stop();
  ASSERT_TRUE(RunToEnd(thread_));
  EXPECT_FALSE(thread_.IsTimedOut());
  ASSERT_FALSE(texts_.empty());
  // Stopping ends with an empty text, so the label is cleared.
  EXPECT_EQ(texts_.back(), "");
  EXPECT_EQ(thread_.DisplayText(), "");
}

TEST_F(TimeOutThreadTest, StopFromInsideTheLabelDoesNotHang) {
  // The lambda needs a pointer to t, which only exists after construction, so self is filled in
  // afterwards.
  TimeOutThread* self = nullptr;
  TimeOutThread t(ui_, clock_, [&](const std::string& text) {
    texts_.push_back(text);
    // Stop runs on the user-interface thread from inside the label callback; the test needs the
    // thread to still finish.
    if (texts_.size() == 2) self->Stop();
  });
  self = &t;
  t.Configure("Initial ", kLongCount);
  t.Resume();
  ASSERT_TRUE(RunToEnd(t));
  EXPECT_FALSE(t.IsTimedOut());
  // The texts are the two counts, then the empty text from Stop.
  EXPECT_EQ(texts_.size(), 3u) << "two counts and the empty text";
}

TEST_F(TimeOutThreadTest, StopBeforeTheCountBeginsStillHolds) {
  thread_.Configure("Initial ", kLongCount);
  // A Stop issued before Resume is not lost when the thread starts.
  thread_.Stop();
  thread_.Resume();
  ASSERT_TRUE(RunToEnd(thread_));
  EXPECT_FALSE(thread_.IsTimedOut());
  EXPECT_EQ(texts_, (std::vector<std::string>{""})) << "no count shown";
}

TEST_F(TimeOutThreadTest, TerminateEndsTheCountWithoutTimingOut) {
  thread_.Configure("Initial ", kLongCount);
  thread_.Resume();
  ASSERT_TRUE(ui_.RunUntil([&] { return !texts_.empty(); }, kSafetyNetMs));
  // Terminate ends the run without reaching the timed-out state.
  thread_.Terminate();
  ASSERT_TRUE(RunToEnd(thread_));
  EXPECT_FALSE(thread_.IsTimedOut());
}

TEST_F(TimeOutThreadTest, WorksWithoutALabel) {
  // With an empty callback nothing is shown, but DisplayText is still kept.
  TimeOutThread t(ui_, clock_, {});
  t.Configure("Initial ", 1);
  t.Resume();
  ASSERT_TRUE(RunToEnd(t));
  EXPECT_TRUE(t.IsTimedOut());
  EXPECT_EQ(t.DisplayText(), "Initial TimeOut:0S");
}

}  // namespace
}  // namespace vk::job
