// A ledger that cannot be reached or written says so (kUnavailable, with
// where and why) and never hands a number out; once it is back, the same
// ledger object goes on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "postgres_server.h"
#include "sql_ledger.h"
#include "sqlite_session.h"
#include "store_fixture.h"

namespace vk::ledger::test {
namespace {

using S = LedgerStatus;

TEST(SqliteAvailability, AFileThatCannotBeMadeIsUnavailable) {
  TempFolder folder;
  std::ofstream(folder.File("plain")) << "not a folder";
  const std::string paths[] = {folder.File("plain/Production.db"), folder.Path(), folder.File("missing/Production.db")};
  for (const std::string& path : paths) {
    const OpenedLedger opened = OpenLedger(path);
    EXPECT_FALSE(opened.ledger) << path;
    EXPECT_EQ(opened.result.status, S::kUnavailable) << path;
    EXPECT_NE(opened.result.message.find(path), std::string::npos) << opened.result.message;
  }
  // Not a database at all.
  std::ofstream(folder.File("garbage.db")) << std::string(4096, 'x');
  EXPECT_EQ(OpenLedger(folder.File("garbage.db")).result.status, S::kUnavailable);
}

// A read-only program folder, as a station without write rights sees it
// (the check runs in a child that has given up root's rights).
TEST(SqliteAvailability, AReadOnlyFolderIsUnavailable) {
  TempFolder folder;
  ASSERT_EQ(::chmod(folder.Path().c_str(), 0555), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    constexpr uid_t kNobody = 65534;
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(2);
    const OpenedLedger opened = OpenLedger(folder.File("Production.db"));
    ::_exit(!opened.ledger && opened.result.status == S::kUnavailable ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::chmod(folder.Path().c_str(), 0755);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Another process holds the file's write lock longer than the wait: the
// call is unavailable, not failed or hung; afterwards it goes through.
TEST(SqliteAvailability, ALockHeldTooLongIsUnavailableThenPasses) {
  TempFolder folder;
  const std::string path = folder.File("Production.db");
  OpenedLedger opened = OpenSqlLedger(MakeSqliteSession(path, {.busyTimeoutMs = 50}));
  ASSERT_TRUE(opened.ledger) << opened.result.message;
  auto holder = MakeSqliteSession(path, {});
  ASSERT_TRUE(holder->Connect().Ok());
  ASSERT_TRUE(holder->Exec("BEGIN EXCLUSIVE").Ok());

  ReservationRequest request{"SN1", "run", 1, "slot1", "OLD"};
  const LedgerResult locked = opened.ledger->Reserve(request);
  EXPECT_EQ(locked.status, S::kUnavailable);
  EXPECT_NE(locked.message.find("locked"), std::string::npos) << locked.message;
  ASSERT_TRUE(holder->Exec("ROLLBACK").Ok());
  EXPECT_EQ(opened.ledger->Reserve(request).status, S::kOk);
}

// The line's server goes down while a station has the ledger open, and
// comes back: the station's calls fail clearly, then go on by themselves.
TEST(PostgresAvailability, ServerStoppedThenRestarted) {
  auto& server = test_pg::PostgresServer::Shared();
  VK_NEED_POSTGRES(server);
  const std::string where = server.CreateDatabase();
  ASSERT_FALSE(where.empty()) << server.WhyNot();
  OpenedLedger opened = OpenLedger(where);
  ASSERT_TRUE(opened.ledger) << opened.result.message;
  Ledger& ledger = *opened.ledger;
  ASSERT_TRUE(ledger.Reserve({"SN1", "run", 1, "slot1", "OLD"}).Ok());
  EXPECT_EQ(ledger.Describe().find("password"), std::string::npos);

  ASSERT_TRUE(server.Stop()) << server.WhyNot();
  const LedgerResult down = ledger.Reserve({"SN2", "run", 2, "slot2", "OLD"});
  EXPECT_EQ(down.status, S::kUnavailable);
  EXPECT_NE(down.message.find("PostgreSQL"), std::string::npos) << down.message;
  PlanDraw draw;
  EXPECT_EQ(ledger.DrawFromPlan("LINE", &draw).status, S::kUnavailable);
  const OpenedLedger refused = OpenLedger(where);
  EXPECT_FALSE(refused.ledger);
  EXPECT_EQ(refused.result.status, S::kUnavailable);

  ASSERT_TRUE(server.Start()) << server.WhyNot();
  EXPECT_EQ(ledger.Reserve({"SN2", "run", 2, "slot2", "OLD"}).status, S::kOk);
  EXPECT_EQ(ledger.Reserve({"SN1", "other", 1, "slot1", "OLD"}).status, S::kAlreadyUsed);
}

// A connection that the server ends (a restart between two calls) is made
// anew within the same call: the station does not see a failure.
TEST(PostgresAvailability, ALostConnectionIsMadeAnewInTheSameCall) {
  auto& server = test_pg::PostgresServer::Shared();
  VK_NEED_POSTGRES(server);
  const std::string where = server.CreateDatabase();
  ASSERT_FALSE(where.empty()) << server.WhyNot();
  OpenedLedger opened = OpenLedger(where);
  ASSERT_TRUE(opened.ledger) << opened.result.message;
  ASSERT_TRUE(server.Stop() && server.Start()) << server.WhyNot();
  EXPECT_EQ(opened.ledger->Reserve({"SN1", "run", 1, "slot1", "OLD"}).status, S::kOk);
}

}  // namespace
}  // namespace vk::ledger::test
