// The built-in scenarios, usable by name without any file; their texts are
// the files in scenarios/ (see builtin_scenario_texts.cpp.in).
#include <string>

#include "builtin_scenario_table.h"
#include "sim/scenario.h"

namespace vk::sim {

std::vector<std::string> BuiltinScenarioNames() {
  std::vector<std::string> names;
  for (const auto& b : BuiltinTexts()) names.emplace_back(b.name);
  return names;
}

std::string_view BuiltinScenarioText(std::string_view name) {
  for (const auto& b : BuiltinTexts()) {
    if (name == b.name) return b.text;
  }
  return {};
}

}  // namespace vk::sim
