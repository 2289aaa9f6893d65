// Run records: kept whole, append-only, found by the records command's filters.
#include <gtest/gtest.h>

#include <algorithm>

#include "store_fixture.h"

namespace vk::ledger::test {
namespace {

using S = LedgerStatus;

// Builds a record with every field filled, so a round trip checks all of them. success switches
// the second step's result and message, the status text and colour, and whether readBack is set
// (only on success).
RunRecord Record(const std::string& runId, int row, const std::string& serial, bool success,
                 const std::string& station = "usb-bridge", const std::string& started = "2026-12-13T07:40:00Z") {
  RunRecord r;
  r.stationName = station;
  r.host = "line-pc-3";
  r.programVersion = "V1023A";
  r.runId = runId;
  r.row = row;
  r.location = "1-2." + std::to_string(row);
  r.startedUtc = started;
  r.endedUtc = "2026-12-13T07:41:05Z";
  r.before = {"OLD" + std::to_string(row), "KVN VK4810 256GB", "V1023A0"};
  r.capacity = "512 GB";
  r.mode = "Normal";
  r.powerOnCount = 17;
  r.modelWritten = "KVN VK4810 512GB";
  r.serialWritten = serial;
  r.fwWritten = "V1023B0";
  r.pciVendorId = 0xF1A7;
  r.pciDeviceId = 0x4810;
  r.pciSubsystemVendorId = 0xF1A7;
  r.pciSubsystemId = 0x0512;
  r.clearSmart = true;
  r.dontPowerOff = true;
  r.steps = {{"Security unlock", true, "", 120}, {"Do LS info change", success, success ? "" : "LS info fail!", 950}};
  r.statusText = success ? "Success" : "LS info fail!";
  r.statusColour = success ? "blue" : "red";
  r.success = success;
  if (success) r.readBack = DriveIdentity{serial, r.modelWritten, r.fwWritten};
  return r;
}

// Keeps the order QueryRuns returned, so each expected list also checks ordering.
std::vector<std::string> Serials(const std::vector<RunRecord>& records) {
  std::vector<std::string> serials;
  for (const RunRecord& r : records) serials.push_back(r.serialWritten);
  return serials;
}

class RunRecordTest : public StoreTest {};

TEST_P(RunRecordTest, KeepsEveryFieldAndAppendsOnce) {
  auto ledger = Open();
  ASSERT_TRUE(ledger);
  RunRecord kept = Record("run-1", 4, "KVN240000004", true);
  // Quotes, a comma and a line break check that text is stored and returned verbatim.
  kept.before.model = "model \"quoted\", with comma\nand a line";
  ASSERT_EQ(ledger->AppendRun(kept).status, S::kOk);
  // The same record again (a spool replayed twice) stays one record.
  ASSERT_EQ(ledger->AppendRun(kept).status, S::kOk);
  // Same run as kept but a different row, so it is a separate record.
  RunRecord failed = Record("run-1", 5, "KVN240000005", false);
  ASSERT_EQ(ledger->AppendRun(failed).status, S::kOk);

  std::vector<RunRecord> all;
  ASSERT_EQ(ledger->QueryRuns({}, &all).status, S::kOk);
  // Two records, not three: the repeated append of kept was collapsed into one.
  ASSERT_EQ(all.size(), 2u);
  const RunRecord& r = all[0];
  // Comparing the JSON forms checks every field that RunRecordToJson writes.
  EXPECT_EQ(nlohmann::json(RunRecordToJson(r)), nlohmann::json(RunRecordToJson(kept)));
  ASSERT_EQ(all[1].steps.size(), 2u);
  EXPECT_EQ(all[1].steps[1].message, "LS info fail!");
  EXPECT_EQ(all[1].steps[1].durationMs, 950);
  // The failed record was stored without readBack and reads back without one.
  EXPECT_FALSE(all[1].readBack.has_value());
}

TEST_P(RunRecordTest, FiltersFindTheRunsAsked) {
  auto ledger = Open();
  ASSERT_TRUE(ledger);
  ASSERT_EQ(ledger->AppendRun(Record("run-1", 1, "SN-A", true, "east", "2026-12-12T23:59:59Z")).status, S::kOk);
  ASSERT_EQ(ledger->AppendRun(Record("run-2", 1, "SN-B", false, "east", "2026-12-13T08:00:00Z")).status, S::kOk);
  ASSERT_EQ(ledger->AppendRun(Record("run-3", 1, "SN-C", true, "west", "2026-12-13T09:00:00Z")).status, S::kOk);
  // A rerun of SN-B keeps its own serial: found by what the drive reported.
  RunRecord rerun = Record("run-4", 2, "", true, "west", "2026-12-13T10:00:00Z");
  rerun.before.serial = "SN-B";
  rerun.serialKept = true;
  ASSERT_EQ(ledger->AppendRun(rerun).status, S::kOk);

  // RunFilter is filled positionally as serial, since, success and station. The serial filter
  // matches both serialWritten and before.serial, which is how the rerun with an empty written
  // serial is found under "SN-B".
  const struct {
    const char* name;
    RunFilter filter;
    std::vector<std::string> serials;
  } cases[] = {
      {"all", {}, {"SN-A", "SN-B", "SN-C", ""}},
      {"serial written or reported", {"SN-B", {}, {}, {}}, {"SN-B", ""}},
      {"since a day", {{}, "2026-12-13", {}, {}}, {"SN-B", "SN-C", ""}},
      {"since a moment", {{}, "2026-12-13T09:00:00Z", {}, {}}, {"SN-C", ""}},
      {"failures", {{}, {}, false, {}}, {"SN-B"}},
      {"successes at one station", {{}, {}, true, "west"}, {"SN-C", ""}},
      {"unknown station", {{}, {}, {}, "north"}, {}},
      {"a serial quoted as SQL", {"' OR 1=1 --", {}, {}, {}}, {}},
  };
  // A date-only bound admits every run from that day's start, leaving out the run one second
  // before. A bound at an exact moment includes a run started at that moment.
  for (const auto& c : cases) {
    std::vector<RunRecord> found;
    ASSERT_EQ(ledger->QueryRuns(c.filter, &found).status, S::kOk) << c.name;
    // The SQL-looking serial finds nothing, so filter values are matched as data, not spliced into
    // the query.
    EXPECT_EQ(Serials(found), c.serials) << c.name;
  }
}

TEST_P(RunRecordTest, UntrustedTextIsKeptCleanedAndBoundsAreKept) {
  auto ledger = Open();
  ASSERT_TRUE(ledger);
  // A drive may report any bytes as its model: the record is kept, with
  // the same cleaned text in both stores.
  RunRecord odd = Record("run-odd", 1, "SN-ODD", true);
  // Two bytes that are not valid UTF-8 are given as the model.
  odd.before.model = "KVN\xff\xfe";
  ASSERT_EQ(ledger->AppendRun(odd).status, S::kOk);
  std::vector<RunRecord> found;
  ASSERT_EQ(ledger->QueryRuns({"SN-ODD", {}, {}, {}}, &found).status, S::kOk);
  ASSERT_EQ(found.size(), 1u);
  // Each invalid byte comes back as the UTF-8 replacement character, three bytes per byte
  // replaced.
  EXPECT_EQ(found[0].before.model, "KVN\xEF\xBF\xBD\xEF\xBF\xBD");

  RunRecord tooLong = Record("run-long", 1, "SN-LONG", true);
  // One character over kMaxFieldChars, so the whole record is refused.
  tooLong.statusText.assign(kMaxFieldChars + 1, 'x');
  EXPECT_EQ(ledger->AppendRun(tooLong).status, S::kBadInput);
  RunRecord noRun = Record("", 1, "SN-NORUN", true);
  // A record with an empty run id is refused.
  EXPECT_EQ(ledger->AppendRun(noRun).status, S::kBadInput);
}

INSTANTIATE_TEST_SUITE_P(Stores, RunRecordTest, ::testing::Values(Store::kSqlite, Store::kPostgres), StoreName);

}  // namespace
}  // namespace vk::ledger::test
