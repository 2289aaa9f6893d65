#pragma once
// The operator actions the command line replays, in the order given.
#include <optional>
#include <string>
#include <vector>

namespace vk::app {

enum class Action { Mp, Scan, PowerOn, PowerOff, Rescan, Settings };

struct ParsedActions {
  std::vector<Action> actions;
  std::optional<std::string> unknown;  // the first word that names no action (an empty word too)
};

// The words of the command line as actions: "power" takes the next word
// ("power on", "power off"); none given means "mp".
ParsedActions ParseActions(const std::vector<std::string>& words);

}  // namespace vk::app
