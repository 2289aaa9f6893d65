#pragma once
// The same tests for both stores: each test gets a new, empty ledger (an
// SQLite file in its own folder, or a new database on the program's private
// PostgreSQL server).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ledger/ledger.h"
#include "ledger/run_record_json.h"
#include "postgres_server.h"
#include "temp_folder.h"

namespace vk::ledger::test {

enum class Store { kSqlite, kPostgres };

inline std::string StoreName(const ::testing::TestParamInfo<Store>& info) {
  return info.param == Store::kSqlite ? "Sqlite" : "Postgres";
}

// Skips (or fails, where PostgreSQL is required) when the server is not there.
#define VK_NEED_POSTGRES(server)                                                               \
  do {                                                                                         \
    if (!(server).Running()) {                                                                 \
      if (::vk::test_pg::PostgresRequired()) FAIL() << "PostgreSQL required: " << (server).WhyNot(); \
      GTEST_SKIP() << "no PostgreSQL test server: " << (server).WhyNot();                      \
    }                                                                                          \
  } while (0)

class StoreTest : public ::testing::TestWithParam<Store> {
 protected:
  void SetUp() override {
    if (GetParam() == Store::kSqlite) {
      where_ = folder_.File("Production.db");
      return;
    }
    auto& server = test_pg::PostgresServer::Shared();
    VK_NEED_POSTGRES(server);
    where_ = server.CreateDatabase();
    ASSERT_FALSE(where_.empty()) << server.WhyNot();
  }

  std::unique_ptr<Ledger> Open() {
    OpenedLedger opened = OpenLedger(where_);
    EXPECT_TRUE(opened.result.Ok()) << opened.result.message;
    return std::move(opened.ledger);
  }

  static ReservationRequest Request(const std::string& serial, const std::string& runId, int row,
                                    const std::string& driveSerial = "OLD") {
    ReservationRequest request;
    request.serial = serial;
    request.runId = runId;
    request.row = row;
    request.location = "slot" + std::to_string(row);
    request.driveSerial = driveSerial;
    return request;
  }

  TempFolder folder_;
  std::string where_;
};

}  // namespace vk::ledger::test
