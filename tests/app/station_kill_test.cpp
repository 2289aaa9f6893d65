// Station programs killed (SIGKILL) at random moments of their runs, several
// at once on one ledger: afterwards the ledger is whole, every serial number
// a drive carries is in it, no number is on two drives, and each station's
// System.ini is whole with its plan ahead of every number it handed out.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../station/station_builder.h"
#include "console/profile_text.h"
#include "console/serial_counter.h"
#include "console/serial_mask.h"
#include "ledger/ledger.h"
#include "postgres_server.h"

extern char** environ;

namespace vk::app::testing {
namespace {

namespace fs = std::filesystem;

// Station programs mostly wait (pauses, the disk): many at once keep the
// wall time short even on two cores.
constexpr int kStations = 12;
constexpr char kTimeScale[] = "0.0005";

// Stations 0 and 1 share a plan (as two stations given one plan would);
// the others have their own.
std::string PlanPrefix(int station) {
  return station < 2 ? "KVA" : std::string("KV") + static_cast<char>('B' + station - 2);
}

std::string Ini(int station) {
  const std::string p = PlanPrefix(station);
  return "[SYSTEM]\r\nInitTime=600\r\nUsbPowerOnWaitTime=1\r\n[MP2]\r\nModelName=KVN KILL\r\nSerialIndex=8\r\n"
         "BegSN=" + p + "000000001\r\nEndSN=" + p + "999999999\r\nMskSN=" + p + "#########\r\n";
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class StationKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vk-kill-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    for (int s = 0; s < kStations; ++s) {
      const fs::path folder = Folder(s);
      fs::create_directories(folder);
      std::ofstream(folder / "System.ini", std::ios::binary) << Ini(s);
    }
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(root_);
    else std::fprintf(stderr, "kept for a look: %s\n", root_.c_str());
  }
  // A new database on the tests' private PostgreSQL server; none (the test
  // skipped, or failed where the server is required) when it cannot start.
  void PostgresLedger(std::string& address) {
    vk::test_pg::PostgresServer& server = vk::test_pg::PostgresServer::Shared();
    address = server.Running() ? server.CreateDatabase() : std::string();
    if (!address.empty()) return;
    if (vk::test_pg::PostgresRequired()) {
      FAIL() << "PostgreSQL is required here but cannot start: " << server.WhyNot();
    }
    GTEST_SKIP() << "no PostgreSQL server for the station programs: " << server.WhyNot();
  }
  fs::path Folder(int station) const { return root_ / ("station" + std::to_string(station)); }

  // One station program's "mp" run, killed after `afterMs` (if still
  // running). True when the kill ended it.
  bool RunAndKill(int station, const std::string& ledger, int afterMs) {
    const std::string folder = Folder(station).string();
    const std::string log = (root_ / "identities.log").string();
    std::vector<std::string> args{VK_STATION_BINARY, "--program-folder", folder, "--ledger", ledger,
                                  "--time-scale", kTimeScale, "--sim-identity-log", log, "--json", "mp"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    // The kill comes at its moment, unless the program has ended by then.
    const auto moment = std::chrono::steady_clock::now() + std::chrono::milliseconds(afterMs);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= moment) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  // How long one whole run lasts here, to spread the kills over it.
  int WholeRunMs(const std::string& ledger) {
    const auto start = std::chrono::steady_clock::now();
    RunAndKill(kStations - 1, ledger, 60000);
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  }

  void KillManyTimes(const std::string& ledger, int killsWanted) {
    const int wholeRun = WholeRunMs(ledger);
    ASSERT_GT(wholeRun, 0);
    std::atomic<int> kills{0};
    std::vector<std::thread> workers;
    for (int s = 0; s < kStations; ++s) {
      workers.emplace_back([&, s] {
        std::mt19937 random(static_cast<unsigned>(s * 7919 + 17));
        // A little past the whole run too: some runs end before their kill.
        std::uniform_int_distribution<int> moment(0, wholeRun + wholeRun / 10);
        while (kills.load() < killsWanted) {
          if (RunAndKill(s, ledger, moment(random))) ++kills;
        }
      });
    }
    for (std::thread& w : workers) w.join();
    std::fprintf(stderr, "%d kills, a whole run alone took %d ms\n", kills.load(), wholeRun);
  }

  // Every identity a drive accepted: serial -> the drives ("process disk").
  std::map<std::string, std::set<std::string>> DrivesBySerial() {
    std::map<std::string, std::set<std::string>> drives;
    std::istringstream lines(Read(root_ / "identities.log"));
    std::string pid, disk, serial;
    while (lines >> pid >> disk >> serial) drives[serial].insert(pid + " " + disk);
    return drives;
  }

  void CheckAfterwards(const std::string& ledgerPath) {
    if (ledgerPath.find("host=") == std::string::npos) CheckSqliteFile(ledgerPath);
    CheckNumbers(ledgerPath);
  }

  // The file passes SQLite's own check.
  void CheckSqliteFile(const std::string& ledgerPath) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(ledgerPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(db);
  }

  void CheckNumbers(const std::string& ledgerPath) {
    ledger::OpenedLedger opened = ledger::OpenLedger(ledgerPath);
    ASSERT_TRUE(opened.result.Ok()) << opened.result.message;
    const auto drives = DrivesBySerial();
    ASSERT_FALSE(drives.empty()) << "no drive was ever written: the kills came too early";
    std::map<std::string, std::uint64_t> highest;  // plan prefix -> highest number a drive carries
    for (const auto& [serial, on] : drives) {
      EXPECT_EQ(on.size(), 1u) << serial << " is on " << on.size() << " drives";
      // A number the ledger holds cannot be reserved again for another drive.
      const ledger::LedgerResult again = opened.ledger->Reserve({serial, "after-the-kills", 0, "check", "other"});
      EXPECT_EQ(again.status, ledger::LedgerStatus::kAlreadyUsed) << serial << " is not in the ledger";
      auto& top = highest[serial.substr(0, 3)];
      top = std::max<std::uint64_t>(top, std::stoull(serial.substr(3)));
    }
    for (int s = 0; s < kStations; ++s) {
      SCOPED_TRACE(s);
      const std::string ini = Read(Folder(s) / "System.ini");
      const std::string p = PlanPrefix(s);
      for (const char* key : {"InitTime", "UsbPowerOnWaitTime"}) {
        EXPECT_TRUE(console::FindProfileValue(ini, "SYSTEM", key)) << key << " lost:\n" << ini;
      }
      EXPECT_EQ(console::FindProfileValue(ini, "MP2", "ModelName"), "KVN KILL");
      EXPECT_EQ(console::FindProfileValue(ini, "MP2", "MskSN"), p + "#########");
      const auto begin = console::FindProfileValue(ini, "MP2", "BegSN");
      ASSERT_TRUE(begin) << ini;
      EXPECT_FALSE(console::SerialPlanFault(p + "#########", *begin, 12, false)) << *begin;
      // The plan is saved before its number can reach a drive: the next
      // number lies beyond every one a drive carries (a shared plan's
      // stations each count on their own).
      if (s >= 2 && highest.count(p)) {
        EXPECT_GT(std::stoull(begin->substr(3)), highest[p]) << *begin;
      }
    }
  }

  fs::path root_;
};

// How many kills: VK_STATION_KILLS (the thousand, 600 on SQLite and 400
// on PostgreSQL, by default).
int Kills(int share) {
  const char* wanted = std::getenv("VK_STATION_KILLS");
  const int total = wanted ? std::max(1, std::atoi(wanted)) : 1000;
  return std::max(1, total * share / 1000);
}

TEST_F(StationKillTest, SqliteLedgerKeepsEveryNumberWholeAcrossKills) {
  const std::string ledger = (root_ / "Production.db").string();
  KillManyTimes(ledger, Kills(600));
  CheckAfterwards(ledger);
}

TEST_F(StationKillTest, PostgresLedgerKeepsEveryNumberWholeAcrossKills) {
  std::string ledger;
  PostgresLedger(ledger);
  if (ledger.empty()) return;
  KillManyTimes(ledger, Kills(400));
  CheckAfterwards(ledger);
}

// Eight stations on one PostgreSQL ledger, drawing from one shared plan,
// sixteen drives each, several runs: no number twice, and every number
// drawn is on a drive or was given back.
class SharedPlanStationsTest : public StationKillTest {};

TEST_F(SharedPlanStationsTest, EightStationsOnOnePlanNeverRepeatANumber) {
  std::string url;
  PostgresLedger(url);
  if (url.empty()) return;
  constexpr int kShared = 8, kRuns = 3;
  const std::string plan = "LINE-" + std::to_string(getpid());
  constexpr std::uint64_t kFirst = 100;
  {
    ledger::OpenedLedger opened = ledger::OpenLedger(url);
    ASSERT_TRUE(opened.result.Ok()) << opened.result.message;
    ASSERT_TRUE(opened.ledger->DefinePlan({plan, "SP######", kFirst, 999999}).Ok());
  }
  // Two of each station's drives are not in ISP mode: their jobs end before
  // the identity record, so their numbers are given back.
  std::vector<std::string> disks{vk::testing::kSystemDisk};
  for (int n = 1; n <= 16; ++n) disks.push_back(vk::testing::NvmeDisk(n, n + 1, "", n % 8 == 0 ? R"(, "run_mode": 1)" : ""));
  const fs::path scenario = root_ / "sixteen.json";
  std::ofstream(scenario) << vk::testing::Station(disks);

  std::vector<std::thread> stations;
  for (int s = 0; s < kShared; ++s) {
    const fs::path folder = root_ / ("shared" + std::to_string(s));
    fs::create_directories(folder);
    std::ofstream(folder / "System.ini", std::ios::binary)
        << Ini(0) + "[LEDGER]\r\nSharedPlan=" + plan + "\r\nStation=station " + std::to_string(s) + "\r\n";
    stations.emplace_back([&, folder] {
      // Each run a new program on a new batch of drives.
      for (int run = 0; run < kRuns; ++run) {
        std::vector<std::string> args{VK_STATION_BINARY, "--program-folder", folder.string(), "--ledger", url,
                                      "--sim", scenario.string(), "--time-scale", kTimeScale, "--sim-identity-log",
                                      (root_ / "identities.log").string(), "--json", "mp"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (spawned != 0) return;
        int status = 0;
        waitpid(pid, &status, 0);
      }
    });
  }
  for (std::thread& t : stations) t.join();

  const auto drives = DrivesBySerial();
  ledger::OpenedLedger opened = ledger::OpenLedger(url);
  ASSERT_TRUE(opened.result.Ok()) << opened.result.message;
  // Every number handed out: the plan's next tells how far the draws went.
  ledger::PlanDraw next;
  ASSERT_TRUE(opened.ledger->DrawFromPlan(plan, &next).Ok());
  const std::uint64_t drawn = next.number - kFirst;
  EXPECT_EQ(drawn, std::uint64_t{kShared} * kRuns * 16);
  int written = 0, released = 0;
  for (std::uint64_t n = kFirst; n < next.number; ++n) {
    const std::string serial = *console::SerialOfNumber("SP######", n, false);
    const auto on = drives.find(serial);
    const ledger::LedgerResult again = opened.ledger->Reserve({serial, "after-the-runs", 0, "check", "other"});
    if (on != drives.end()) {
      ++written;
      EXPECT_EQ(on->second.size(), 1u) << serial << " is on " << on->second.size() << " drives";
      EXPECT_EQ(again.status, ledger::LedgerStatus::kAlreadyUsed) << serial;
    } else {
      ++released;
      EXPECT_TRUE(again.Ok()) << serial << " is on no drive, yet not given back: " << again.message;
    }
  }
  EXPECT_EQ(written, kShared * kRuns * 14);
  EXPECT_EQ(released, kShared * kRuns * 2);
  std::fprintf(stderr, "%d numbers drawn by %d stations: %d written, %d given back\n", static_cast<int>(drawn), kShared,
               written, released);
}

}  // namespace
}  // namespace vk::app::testing
