// The command line's words as operator actions.
#include <gtest/gtest.h>

#include "actions.h"

namespace vk::app {
namespace {

struct WordsCase {
  std::vector<std::string> words;
  std::vector<Action> actions;
  std::optional<std::string> unknown;
};

TEST(ParseActions, ReadsEachWordOnceInOrder) {
  const std::vector<WordsCase> cases{
      {{}, {Action::Mp}, std::nullopt},
      {{"power", "off", "power", "on", "mp"}, {Action::PowerOff, Action::PowerOn, Action::Mp}, std::nullopt},
      {{"scan", "rescan", "settings"}, {Action::Scan, Action::Rescan, Action::Settings}, std::nullopt},
      // "power" needs its own second word, given as a word of its own.
      {{"power", "up"}, {}, "power"},
      {{"mp", "power"}, {}, "power"},
      {{"power on"}, {}, "power on"},
      {{"on"}, {}, "on"},
      {{"mp", "MP"}, {}, "MP"},
      // An empty word names nothing: it is refused, not skipped.
      {{""}, {}, ""},
      {{"mp", ""}, {}, ""},
  };
  for (const WordsCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const ParsedActions parsed = ParseActions(c.words);
    EXPECT_EQ(parsed.actions, c.actions);
    EXPECT_EQ(parsed.unknown, c.unknown);
  }
}

}  // namespace
}  // namespace vk::app
