/*
 * Turns the command line's words into the actions to run by looking each word up in one of two
 * small tables. The word "power" looks up the word after it in its own table and takes both words
 * as one action. The first word that matches nothing stops the parse.
 */
#include "actions.h"

#include <array>
#include <string_view>

namespace vk::app {
namespace {

struct ActionWord {
  std::string_view word;
  Action action;
};
// The actions named by one word; "power" takes its own second word.
constexpr std::array<ActionWord, 4> kOneWordActions{
    {{"mp", Action::Mp}, {"scan", Action::Scan}, {"rescan", Action::Rescan}, {"settings", Action::Settings}}};
constexpr std::array<ActionWord, 2> kPowerActions{{{"on", Action::PowerOn}, {"off", Action::PowerOff}}};

template <std::size_t N>
std::optional<Action> Find(const std::array<ActionWord, N>& table, std::string_view word) {
  for (const ActionWord& entry : table) {
    // A linear search that returns the first entry whose word is equal, so "Mp" or "SCAN" matches
    // nothing.
    if (entry.word == word) return entry.action;
  }
  return std::nullopt;
}

}  // namespace

ParsedActions ParseActions(const std::vector<std::string>& words) {
  ParsedActions parsed;
  // The empty check comes before the loop, so no words gives exactly one Mp, and any words at all
  // give only what they name.
  if (words.empty()) parsed.actions.push_back(Action::Mp);
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::optional<Action> action;
    // "power" followed by a word it does not name is not skipped: for {"power", "up"} the lookup
    // fails, i is left at 0, and "power" is reported as unknown. A lone trailing "power" takes the
    // else branch and is also unknown.
    if (words[i] == "power" && i + 1 < words.size()) {
      action = Find(kPowerActions, words[i + 1]);
      if (action) ++i;
    } else {
      action = Find(kOneWordActions, words[i]);
    }
    if (!action) {
      // The actions already parsed are cleared, so an unknown word leaves no actions at all, not
      // the ones before it.
      parsed.actions.clear();
      parsed.unknown = words[i];
      return parsed;
    }
    parsed.actions.push_back(*action);
  }
  return parsed;
}

}  // namespace vk::app
