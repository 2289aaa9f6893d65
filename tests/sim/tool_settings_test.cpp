// The tool object of a scenario: how the device-configuration tool behaves
// on the machine.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "sim_test_support.h"

namespace vk::sim {
namespace {

// A station with C: and the given tool object.
Scenario StationScenario(std::string_view tool) {
  const std::string disks = R"({"number": 0, "bus": "sata", "letters": ["C"], "scsi": {"port": 0},
      "capacity_blocks": 1000, "inquiry": {"vendor": "ATA", "product": "SYS"}})";
  return test::MustParse(test::StationJson(disks, std::string(R"("tool": )") + std::string(tool)));
}

TEST(ToolSettings, ComeFromTheToolObject) {
  EXPECT_EQ(test::MustParse(test::StationJson("")).tool, ToolSettings{}) << "no tool object";
  EXPECT_EQ(ToolSettings{}.runMs, 1500u);
  EXPECT_FALSE(ToolSettings{}.removeFails);
  const ToolSettings read = StationScenario(R"({"run_ms": 0, "remove_fails": true})").tool;
  EXPECT_EQ(read.runMs, 0u);
  EXPECT_TRUE(read.removeFails);
  EXPECT_EQ(StationScenario(R"({"run_ms": 600000})").tool.runMs, 600000u);
}

}  // namespace
}  // namespace vk::sim
