// The tool object: how the device-configuration tool behaves on this machine.
#include "scenario_json_parts.h"

namespace vk::sim::scenario_json {

namespace {

// Upper bound that Reader::UInt enforces on run_ms. In milliseconds, 600000 is ten minutes.
constexpr std::uint64_t kMaxRunMs = 600000;

}  // namespace

// A missing tool object returns true and leaves s.tool unchanged. A present one may hold only
// run_ms and remove_fails, and an absent key keeps its current value through value_or.
bool ReadTool(Reader& r, const Json& root, Scenario& s) {
  const auto it = root.find("tool");
  if (it == root.end()) return true;
  const std::string path = "tool";
  if (!r.IsObject(*it, path) || !r.OnlyKeys(*it, path, {"run_ms", "remove_fails"})) return false;
  std::optional<std::uint64_t> runMs;
  std::optional<bool> removeFails;
  if (!r.UInt(*it, path, "run_ms", 0, kMaxRunMs, runMs) || !r.Bool(*it, path, "remove_fails", removeFails)) {
    return false;
  }
  s.tool.runMs = static_cast<std::uint32_t>(runMs.value_or(s.tool.runMs));
  s.tool.removeFails = removeFails.value_or(s.tool.removeFails);
  return true;
}

}  // namespace vk::sim::scenario_json
