/*
 * Tests CapturedDebugOutput by feeding it writes and checking the lines it keeps. Covers how
 * writes are split into lines, how the oldest lines are dropped past a limit, and whether lines
 * stay whole when several threads write at once.
 */
#include "platform/debug_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace vk::platform {
namespace {

using Lines = std::vector<std::string>;

TEST(CapturedDebugOutput, SplitsWritesIntoLines) {
  struct Case {
    std::vector<std::string> writes;
    Lines lines;
  };
  // Each write ends a line even without a newline. "\r\n" counts as a single break. An empty line
  // between two newlines is kept. A trailing newline adds no empty line, and an empty write adds
  // nothing.
  const Case cases[] = {
      {{"one", "two"}, {"one", "two"}},
      {{"one\ntwo\n"}, {"one", "two"}},
      {{"crlf\r\nend"}, {"crlf", "end"}},
      {{"a\n\nb"}, {"a", "", "b"}},
      {{"", "x"}, {"x"}},
  };
  for (const auto& c : cases) {
    CapturedDebugOutput out;
    for (const auto& w : c.writes) out.Write(w);
    EXPECT_EQ(out.Lines(), c.lines) << ::testing::PrintToString(c.writes);
  }
}

TEST(CapturedDebugOutput, KeepsTheNewestLinesUpToItsLimit) {
  // With a limit of 3, five writes leave only the last three, and Contains sees only the lines
  // still kept.
  CapturedDebugOutput out(3);
  for (const char* line : {"1", "2", "3", "4", "5"}) out.Write(line);
  EXPECT_EQ(out.Lines(), (Lines{"3", "4", "5"}));
  EXPECT_TRUE(out.Contains("4"));
  EXPECT_FALSE(out.Contains("1"));
  out.Clear();
  EXPECT_TRUE(out.Lines().empty());
}

TEST(CapturedDebugOutput, WritersOnManyThreadsKeepEveryLineWhole) {
  CapturedDebugOutput out;
  constexpr int kThreads = 4, kLines = 500;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      const std::string line = "thread " + std::to_string(t) + " says hello";
      for (int i = 0; i < kLines; ++i) out.Write(line + "\n");
    });
  }
  for (auto& w : writers) w.join();
  const Lines lines = out.Lines();
  // 4 threads times 500 lines gives exactly 2000 lines, none lost or merged.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
  // Every thread's line has the same length because t is a single digit, so a line mixed from two
  // writers would show up as a different length.
  for (const auto& line : lines) EXPECT_EQ(line.size(), std::string("thread 0 says hello").size()) << line;
}

}  // namespace
}  // namespace vk::platform
