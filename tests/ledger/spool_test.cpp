// The spool: what a running job must record while the store is down is kept
// on disk and reaches the store, in order, once it is back; a damaged spool
// file is read safely and never applies what it cannot vouch for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ledger/spooling_ledger.h"
#include "postgres_server.h"
#include "spool_file.h"
#include "sql_ledger.h"
#include "sqlite_session.h"
#include "store_fixture.h"

namespace vk::ledger::test {
namespace {

using S = LedgerStatus;

RunRecord SmallRecord(const std::string& runId, int row, const std::string& serial) {
  RunRecord r;
  r.stationName = "east";
  r.host = "pc";
  r.runId = runId;
  r.row = row;
  r.startedUtc = "2026-12-13T07:40:00Z";
  r.serialWritten = serial;
  r.statusText = "Success";
  r.success = true;
  r.steps = {{"Do LS info change", true, "", 800}};
  return r;
}

// A spool line as the station writes it: its FNV-1a check, a blank, the text.
std::string WithCheck(const std::string& body) {
  std::uint64_t hash = 1469598103934665603ull;
  for (const unsigned char c : body) hash = (hash ^ c) * 1099511628211ull;
  char check[17];
  std::snprintf(check, sizeof check, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(check) + " " + body + "\n";
}

// The store goes away mid-run (server stopped, or the file locked by another
// process past the wait) and comes back.
class SpoolTest : public StoreTest {
 protected:
  std::unique_ptr<SpoolingLedger> OpenSpooled() {
    OpenedLedger store = GetParam() == Store::kSqlite ? OpenSqlLedger(MakeSqliteSession(where_, {.busyTimeoutMs = 50}))
                                                      : OpenLedger(where_);
    EXPECT_TRUE(store.ledger) << store.result.message;
    if (!store.ledger) return nullptr;
    return std::make_unique<SpoolingLedger>(std::move(store.ledger), spool_);
  }
  void Outage() {
    if (GetParam() == Store::kPostgres) {
      ASSERT_TRUE(test_pg::PostgresServer::Shared().Stop());
      return;
    }
    locker_ = MakeSqliteSession(where_, {});
    ASSERT_TRUE(locker_->Connect().Ok());
    ASSERT_TRUE(locker_->Exec("BEGIN EXCLUSIVE").Ok());
  }
  void Back() {
    if (GetParam() == Store::kPostgres) {
      ASSERT_TRUE(test_pg::PostgresServer::Shared().Start());
      return;
    }
    locker_.reset();
  }
  void TearDown() override {
    if (GetParam() == Store::kPostgres && !test_pg::PostgresServer::Shared().Running()) {
      test_pg::PostgresServer::Shared().Start();
    }
  }

  std::string spool_ = folder_.File("Production.spool");
  std::unique_ptr<SqlSession> locker_;
};

TEST_P(SpoolTest, ChangesMadeDuringAnOutageReachTheStoreWhenItIsBack) {
  auto ledger = OpenSpooled();
  ASSERT_TRUE(ledger);
  for (int row : {1, 2}) ASSERT_TRUE(ledger->Reserve({"SN" + std::to_string(row), "run", row, "slot", "OLD"}).Ok());

  Outage();
  const LedgerResult marked = ledger->MarkWritten("SN1", "run");
  EXPECT_EQ(marked.status, S::kOk);
  EXPECT_NE(marked.message.find("spool"), std::string::npos) << marked.message;
  EXPECT_TRUE(ledger->Release("SN2", "run").Ok());
  EXPECT_TRUE(ledger->AppendRun(SmallRecord("run", 1, "SN1")).Ok());
  EXPECT_EQ(ledger->Pending(), 3u);
  // No number is handed out while the store is away.
  EXPECT_EQ(ledger->Reserve({"SN3", "run", 3, "slot", "OLD"}).status, S::kUnavailable);
  PlanDraw draw;
  EXPECT_EQ(ledger->DrawFromPlan("LINE", &draw).status, S::kUnavailable);
  EXPECT_TRUE(std::filesystem::exists(spool_));

  Back();
  std::vector<RunRecord> runs;
  ASSERT_EQ(ledger->QueryRuns({}, &runs).status, S::kOk);
  EXPECT_EQ(ledger->Pending(), 0u);
  EXPECT_EQ(ledger->Dropped(), 0u) << ledger->LastDropReason();
  EXPECT_FALSE(std::filesystem::exists(spool_));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].serialWritten, "SN1");
  // SN1 is written (not releasable), SN2 is free again.
  EXPECT_EQ(ledger->Release("SN1", "run").status, S::kAlreadyUsed);
  EXPECT_TRUE(ledger->Reserve({"SN2", "next", 1, "slot", "OLD"}).Ok());
}

// The station was closed while the store was down: the next start writes
// the spool before anything else.
TEST_P(SpoolTest, WhatAnEarlierRunSpooledIsWrittenAtOpen) {
  {
    auto ledger = OpenSpooled();
    ASSERT_TRUE(ledger);
    ASSERT_TRUE(ledger->Reserve({"SN1", "run", 1, "slot", "OLD"}).Ok());
    Outage();
    ASSERT_TRUE(ledger->MarkWritten("SN1", "run").Ok());
    ASSERT_TRUE(ledger->AppendRun(SmallRecord("run", 1, "SN1")).Ok());
    Back();
  }
  ASSERT_TRUE(std::filesystem::exists(spool_));
  OpenedLedger reopened = OpenSpooledLedger(where_, spool_);
  ASSERT_TRUE(reopened.ledger) << reopened.result.message;
  EXPECT_FALSE(std::filesystem::exists(spool_));
  std::vector<RunRecord> runs;
  ASSERT_TRUE(reopened.ledger->QueryRuns({}, &runs).Ok());
  EXPECT_EQ(runs.size(), 1u);
  EXPECT_EQ(reopened.ledger->Release("SN1", "run").status, S::kAlreadyUsed);
}

INSTANTIATE_TEST_SUITE_P(Stores, SpoolTest, ::testing::Values(Store::kSqlite, Store::kPostgres), StoreName);

// Lines a kill tore, a disk damaged or someone else wrote: skipped and
// counted; only whole, checked lines are applied.
TEST(SpoolFileTest, ADamagedSpoolAppliesOnlyItsSoundLines) {
  TempFolder folder;
  const std::string where = folder.File("Production.db");
  const std::string spool = folder.File("Production.spool");
  {
    OpenedLedger store = OpenLedger(where);
    ASSERT_TRUE(store.ledger) << store.result.message;
    ASSERT_TRUE(store.ledger->Reserve({"SN1", "run", 1, "slot", "OLD"}).Ok());
    ASSERT_TRUE(store.ledger->Reserve({"SN2", "run", 2, "slot", "OLD"}).Ok());
  }
  const std::string good = EncodeSpoolLine({SpoolEntry::Kind::kMarkWritten, "SN1", "run", {}});
  std::string flipped = EncodeSpoolLine({SpoolEntry::Kind::kMarkWritten, "SN2", "run", {}});
  flipped[flipped.find("SN2") + 2] = '3';  // the check no longer matches
  // Sound checks over bodies the reader must still refuse.
  std::string record = RunRecordToJson(SmallRecord("run", 1, "SN1")).dump();
  record.replace(record.find("\"row\":1"), 7, "\"row\":\"1\"");
  const std::string badField = WithCheck("{\"op\":\"run\",\"record\":" + record + "}");
  const std::string badOp = WithCheck("{\"op\":\"reserve\",\"serial\":\"SN9\",\"runId\":\"run\"}");
  const std::string torn = EncodeSpoolLine({SpoolEntry::Kind::kRelease, "SN2", "run", {}}).substr(0, 30);
  std::ofstream(spool, std::ios::binary) << good << flipped << badField << badOp << std::string("\x00\xff garbage\n", 11)
                                         << std::string(100000, 'z') << "\n"
                                         << torn;
  // A change spooled after the torn line stays whole.
  ASSERT_TRUE(SpoolFile(spool).Append({SpoolEntry::Kind::kRelease, "SN2", "run", {}}, nullptr));
  const SpoolContents contents = SpoolFile(spool).Read();
  ASSERT_EQ(contents.entries.size(), 2u);
  EXPECT_EQ(contents.skipped, 6u);

  OpenedLedger opened = OpenSpooledLedger(where, spool);
  ASSERT_TRUE(opened.ledger) << opened.result.message;
  auto& spooling = static_cast<SpoolingLedger&>(*opened.ledger);
  EXPECT_EQ(spooling.Pending(), 0u);
  EXPECT_EQ(spooling.Dropped(), 6u);
  EXPECT_FALSE(std::filesystem::exists(spool));
  EXPECT_EQ(opened.ledger->Release("SN1", "run").status, S::kAlreadyUsed);  // the sound mark applied
  EXPECT_TRUE(opened.ledger->Reserve({"SN2", "next", 1, "slot", "OLD"}).Ok());  // the sound release applied
}

TEST(SpoolFileTest, TheSpoolKeepsItsBound) {
  TempFolder folder;
  const std::string path = folder.File("Production.spool");
  const SpoolEntry entry{SpoolEntry::Kind::kAppendRun, {}, {}, SmallRecord("run", 1, "SN1")};
  const SpoolFile spool(path, 3 * EncodeSpoolLine(entry).size() + 1);
  std::string why;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(spool.Append(entry, &why)) << why;
  EXPECT_FALSE(spool.Append(entry, &why));
  EXPECT_NE(why.find("full"), std::string::npos) << why;
  EXPECT_EQ(spool.Read().entries.size(), 3u);

  // Not a plain file: refused, both ways.
  const SpoolFile folderSpool(folder.Path());
  EXPECT_FALSE(folderSpool.Append(entry, &why));
  EXPECT_FALSE(folderSpool.Read().error.empty());
}

}  // namespace
}  // namespace vk::ledger::test
