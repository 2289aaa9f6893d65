// Several stations at once, each with its own connection: threads of one
// program, and programs of their own (forked), on one ledger.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <thread>

#include "store_fixture.h"

namespace vk::ledger::test {
namespace {

using S = LedgerStatus;

// Eight stations drawing 25 each makes 200 draws, exactly the size of the plan defined below.
constexpr int kStations = 8;
constexpr int kDrawsEach = 25;

class ConcurrencyTest : public StoreTest {
 protected:
  // What one station drew; numbers and refusals as text lines.
  static std::vector<std::uint64_t> DrawMany(const std::string& where, std::string* error) {
    // The ledger is opened inside the call, so each thread or process uses its own connection. On
    // an open failure the result is empty; the first failed draw stops the loop and keeps what was
    // drawn before it.
    std::vector<std::uint64_t> drawn;
    OpenedLedger opened = OpenLedger(where);
    if (!opened.ledger) {
      *error = opened.result.message;
      return drawn;
    }
    for (int i = 0; i < kDrawsEach; ++i) {
      PlanDraw draw;
      const LedgerResult result = opened.ledger->DrawFromPlan("LINE", &draw);
      if (!result.Ok()) {
        *error = result.message;
        break;
      }
      drawn.push_back(draw.number);
    }
    return drawn;
  }

  void DefineLine() {
    auto ledger = Open();
    ASSERT_TRUE(ledger);
    // The range 1000 to 1000 + 8 * 25 - 1 = 1199 holds exactly 200 numbers.
    ASSERT_EQ(ledger->DefinePlan({"LINE", "KVN24#######", 1000, 1000 + kStations * kDrawsEach - 1}).status, S::kOk);
  }

  // Every number of the plan drawn exactly once, and the plan used up.
  void ExpectEachNumberOnce(std::vector<std::uint64_t> all) {
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kStations * kDrawsEach));
    // After sorting, all[i] == 1000 + i for each of the 200 entries rules out both duplicates and
    // gaps.
    for (std::size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], 1000 + i) << "at " << i;
    auto ledger = Open();
    ASSERT_TRUE(ledger);
    PlanDraw draw;
    // One more draw past the last number must report the plan as used up.
    EXPECT_EQ(ledger->DrawFromPlan("LINE", &draw).status, S::kPlanUsedUp);
  }
};

TEST_P(ConcurrencyTest, StationThreadsDrawEachNumberOnce) {
  DefineLine();
  std::vector<std::vector<std::uint64_t>> drawn(kStations);
  std::vector<std::string> errors(kStations);
  std::vector<std::thread> stations;
  // Each thread writes only its own slot, and both vectors are sized before any thread starts, so
  // no locking is needed.
  for (int s = 0; s < kStations; ++s) stations.emplace_back([&, s] { drawn[s] = DrawMany(where_, &errors[s]); });
  for (auto& t : stations) t.join();
  std::vector<std::uint64_t> all;
  for (int s = 0; s < kStations; ++s) {
    EXPECT_EQ(errors[s], "") << "station " << s;
    all.insert(all.end(), drawn[s].begin(), drawn[s].end());
  }
  ExpectEachNumberOnce(all);
}

TEST_P(ConcurrencyTest, StationProcessesDrawEachNumberOnce) {
  DefineLine();
  std::vector<pid_t> children;
  for (int s = 0; s < kStations; ++s) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::string error;
      const auto drawn = DrawMany(where_, &error);
      // Forked children share no memory with the parent, so each station's numbers go back through
      // its own file.
      std::ofstream out(folder_.File("station" + std::to_string(s)));
      for (const auto n : drawn) out << n << "\n";
      // _exit runs no destructors, so the stream is flushed by hand; out then tells whether the
      // writes succeeded.
      out.flush();
      ::_exit(error.empty() && out ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Each child must exit normally with status 0, meaning no ledger error and no write error.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<std::uint64_t> all;
  for (int s = 0; s < kStations; ++s) {
    // The numbers from all stations are read back from the files and pooled.
    std::ifstream in(folder_.File("station" + std::to_string(s)));
    for (std::uint64_t n; in >> n;) all.push_back(n);
  }
  ExpectEachNumberOnce(all);
}

// Every station tries every number: each goes to exactly one of them.
TEST_P(ConcurrencyTest, RacingReservationsHaveOneWinnerEach) {
  // This test defines no plan; it only races Reserve calls on 40 serials.
  constexpr int kSerials = 40;
  std::vector<std::vector<int>> won(kStations);
  std::vector<std::thread> stations;
  for (int s = 0; s < kStations; ++s) {
    stations.emplace_back([&, s] {
      OpenedLedger opened = OpenLedger(where_);
      // A station that cannot open the ledger takes no part, and the other stations still cover
      // every serial.
      if (!opened.ledger) return;
      for (int i = 0; i < kSerials; ++i) {
        // Station s starts at serial 5s and wraps, so station 2 tries 10 through 39 and then 0
        // through 9.
        const int serial = (i + s * 5) % kSerials;  // stations start apart, then overlap
        const LedgerResult r =
            opened.ledger->Reserve(Request("SN" + std::to_string(serial), "run-" + std::to_string(s), 1));
        // An answer other than success or kAlreadyUsed is recorded as -1000, which pushes the
        // total past 40 or leaves a serial's count wrong.
        if (r.Ok()) won[s].push_back(serial);
        else if (r.status != S::kAlreadyUsed) won[s].push_back(-1000);  // any other answer is a fault
      }
    });
  }
  for (auto& t : stations) t.join();
  std::multiset<int> winners;
  for (const auto& list : won) winners.insert(list.begin(), list.end());
  // Exactly 40 wins in all, with each serial won once, means no double win and no serial left
  // unreserved.
  ASSERT_EQ(winners.size(), static_cast<std::size_t>(kSerials));
  for (int serial = 0; serial < kSerials; ++serial) EXPECT_EQ(winners.count(serial), 1u) << serial;
}

// Every test in the suite runs once against SQLite and once against PostgreSQL, named through
// StoreName.
INSTANTIATE_TEST_SUITE_P(Stores, ConcurrencyTest, ::testing::Values(Store::kSqlite, Store::kPostgres), StoreName);

}  // namespace
}  // namespace vk::ledger::test
