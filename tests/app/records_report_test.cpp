// The records command's outputs: one CSV line per record whatever the
// drives reported, nothing a spreadsheet would run, JSON that reads back.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "ledger/run_record_json.h"
#include "records_report.h"

namespace vk::app {
namespace {

ledger::RunRecord Odd() {
  ledger::RunRecord r;
  r.stationName = "east";
  r.runId = "run-1";
  r.row = 3;
  r.before = {"=HYPERLINK(\"http://x\")", "model, \"quoted\"\nsecond line", "-1+2"};
  r.serialWritten = "@SUM(A1)";
  r.statusText = "LS info fail!";
  r.success = false;
  r.steps = {{"Do LS info change", false, "LS info fail!", 950}};
  return r;
}

TEST(RecordsReport, CsvKeepsOneRecordPerLineAndNoFormula) {
  const std::string csv = RecordsCsv({Odd()});
  const auto firstBreak = csv.find("\r\n");
  ASSERT_NE(firstBreak, std::string::npos);
  const std::string line = csv.substr(firstBreak + 2);
  // The embedded line break stays inside its quoted cell.
  EXPECT_EQ(line.find("\r\n"), line.size() - 2) << line;
  EXPECT_NE(line.find("\"'=HYPERLINK(\"\"http://x\"\")\""), std::string::npos) << line;
  EXPECT_NE(line.find("\"model, \"\"quoted\"\"\nsecond line\""), std::string::npos) << line;
  EXPECT_NE(line.find(",'-1+2,"), std::string::npos) << line;
  EXPECT_NE(line.find(",'@SUM(A1),"), std::string::npos) << line;
  EXPECT_NE(line.find("FAILED 950 ms (LS info fail!)"), std::string::npos) << line;
}

TEST(RecordsReport, JsonAndTableShowEachRecord) {
  const auto json = nlohmann::json::parse(RecordsJson({Odd(), Odd()}));
  ASSERT_TRUE(json.is_array());
  ASSERT_EQ(json.size(), 2u);
  const auto back = ledger::RunRecordFromJson(json[0]);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->before.model, Odd().before.model);

  const std::string table = RecordsTable({Odd()});
  EXPECT_NE(table.find("FAIL"), std::string::npos);
  EXPECT_NE(table.find("1 record(s)"), std::string::npos);
  // A line break from a drive does not split the table's row.
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 3);
}

}  // namespace
}  // namespace vk::app
