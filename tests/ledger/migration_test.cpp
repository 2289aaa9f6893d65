// The schema: made on first use, once, even by several stations at once;
// a ledger newer than the program is not touched.
#include <gtest/gtest.h>

#include <thread>

#include "postgres_session.h"
#include "schema.h"
#include "sqlite_session.h"
#include "store_fixture.h"

namespace vk::ledger::test {
namespace {

class MigrationTest : public StoreTest {
 protected:
  // Opens a raw SQL session on the same store the fixture's ledger uses, SQLite or PostgreSQL by
  // the test parameter. A failed connect is recorded as a failure, but the session is still
  // returned.
  std::unique_ptr<SqlSession> Session() {
    auto session = GetParam() == Store::kSqlite ? MakeSqliteSession(where_, {}) : MakePostgresSession(where_, {});
    EXPECT_TRUE(session->Connect().Ok());
    return session;
  }
  std::vector<std::string> Versions() {
    auto session = Session();
    // Reads every row of schema_version in ascending order. A NULL column shows as "NULL", so it
    // still appears when the lists are compared.
    SqlOutcome rows = session->Exec("SELECT version FROM schema_version ORDER BY version");
    EXPECT_TRUE(rows.Ok()) << rows.message;
    std::vector<std::string> versions;
    for (const auto& row : rows.rows) versions.push_back(row.at(0).value_or("NULL"));
    return versions;
  }
};

TEST_P(MigrationTest, SeveralStationsOpeningANewLedgerMigrateItOnce) {
  constexpr int kStations = 6;
  std::vector<std::string> errors(kStations);
  std::vector<std::thread> stations;
  // Each thread writes only its own slot of errors, so no lock is needed. The threads are joined
  // before errors is read.
  for (int s = 0; s < kStations; ++s) {
    stations.emplace_back([&, s] {
      OpenedLedger opened = OpenLedger(where_);
      if (!opened.ledger) errors[s] = "not opened: " + opened.result.message;
    });
  }
  for (auto& t : stations) t.join();
  for (const auto& e : errors) EXPECT_EQ(e, "");
  // Exactly one row, the latest version, shows that the concurrent opens recorded the migration
  // only once.
  const std::vector<std::string> expected = {std::to_string(LatestSchemaVersion())};
  EXPECT_EQ(Versions(), expected);
  // Re-opened: nothing applied again, what was kept is still there.
  {
    // The reservation is made inside its own scope, so this ledger is closed before the next open.
    auto ledger = Open();
    ASSERT_TRUE(ledger);
    ASSERT_TRUE(ledger->Reserve(Request("SN1", "run", 1)).Ok());
  }
  auto ledger = Open();
  ASSERT_TRUE(ledger);
  // A different run asking for SN1 is refused because the first reservation survived the reopen.
  EXPECT_EQ(ledger->Reserve(Request("SN1", "other", 1)).status, LedgerStatus::kAlreadyUsed);
  EXPECT_EQ(Versions(), expected);
}

TEST_P(MigrationTest, ALedgerNewerThanTheProgramIsRefused) {
  ASSERT_TRUE(Open());
  {
    auto session = Session();
    // Inserted directly through SQL, bypassing the ledger, so the next open finds a version row of
    // 999.
    ASSERT_TRUE(session->Exec("INSERT INTO schema_version (version) VALUES (999)").Ok());
  }
  const OpenedLedger opened = OpenLedger(where_);
  EXPECT_FALSE(opened.ledger);
  EXPECT_EQ(opened.result.status, LedgerStatus::kUnavailable);
  // The refusal's message must name the version that was found.
  EXPECT_NE(opened.result.message.find("999"), std::string::npos) << opened.result.message;
}

// Every test runs once per store, with the test name suffix taken from StoreName.
INSTANTIATE_TEST_SUITE_P(Stores, MigrationTest, ::testing::Values(Store::kSqlite, Store::kPostgres), StoreName);

}  // namespace
}  // namespace vk::ledger::test
