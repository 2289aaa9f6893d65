// The scenario loader on any text: it never crashes, and a text it refuses
// gets one line naming the file.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "sim/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vk::fuzz;
  constexpr std::string_view kName = "station.json";
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const vk::sim::ScenarioLoad load = vk::sim::ParseScenario(text, kName);
  if (load.scenario) {
    Check(load.error.empty(), "a loaded scenario with an error", load.error);
    return 0;
  }
  Check(!load.error.empty(), "a refused scenario without a message");
  Check(load.error.find('\n') == std::string::npos, "a message of more than one line", load.error);
  Check(load.error.substr(0, kName.size()) == kName, "a message that does not name the file", load.error);
  // (The message may quote the text, so a tag the text itself holds is no finding.)
  constexpr std::string_view kParserTag = "[json.exception.";
  Check(load.error.find(kParserTag) == std::string::npos || text.find(kParserTag) != std::string_view::npos,
        "a message with the parser's internal tag", load.error);
  return 0;
}
