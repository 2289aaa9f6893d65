// Times the production ledger on both stores.
//
//   ledger_bench [--pg ADDRESS] [--seconds N] [--runs N]
//
// 1. Reservations per second with 8 stations at once, each a thread with
//    its own connection, each reserving new serial numbers for N seconds
//    (default 3).
// 2. The ledger's cost of one 16-drive run: 16 reservations, 16 marks and 16
//    run records, one station alone, over RUNS runs (default 20): mean and
//    worst per run.
// SQLite: a file in a temporary folder (WAL, synchronous=FULL, as the
// station uses it). PostgreSQL: ADDRESS, or else a private server this
// program starts (commits wait for the disk, as on a line's server).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ledger/ledger.h"
#include "postgres_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using vk::ledger::Ledger;
using vk::ledger::OpenLedger;

// The number of concurrent stations in the reservation test and of drives per run in the cost
// test.
constexpr int kStations = 8;
constexpr int kDrives = 16;

// A full successful run record with five passed steps, so that each AppendRun stores a record of
// the same size as a real run.
vk::ledger::RunRecord Record(const std::string& runId, int row, const std::string& serial) {
  vk::ledger::RunRecord r;
  r.stationName = "bench";
  r.host = "bench-host";
  r.programVersion = "V1023A";
  r.runId = runId;
  r.row = row;
  r.location = "slot" + std::to_string(row);
  r.startedUtc = "2026-12-13T08:00:00Z";
  r.endedUtc = "2026-12-13T08:00:03Z";
  r.before = {"VK" + std::to_string(row), "VK4810 512GB", "V1023A0"};
  r.modelWritten = "KVN VK4810 512GB";
  r.serialWritten = serial;
  r.fwWritten = "V1023B0";
  for (const char* step : {"Security unlock", "Clear SMART", "Unformat", "Do LS info change", "Read back"}) {
    r.steps.push_back({step, true, "", 120});
  }
  r.statusText = "Success";
  r.statusColour = "blue";
  r.success = true;
  r.readBack = vk::ledger::DriveIdentity{serial, r.modelWritten, r.fwWritten};
  return r;
}

bool ReservationRate(const std::string& where, double seconds) {
  // Shared by the station threads: total sums their counts, failed reports any error, ready counts
  // threads past OpenLedger, and go releases them together.
  std::atomic<long> total{0};
  std::atomic<bool> failed{false};
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  // The main thread writes the deadline before setting go, and threads read it only after seeing
  // go, which orders the write before their reads.
  const auto end = std::make_shared<Clock::time_point>();
  std::vector<std::thread> stations;
  for (int s = 0; s < kStations; ++s) {
    stations.emplace_back([&, s] {
      auto opened = OpenLedger(where);
      // Counted before the error check, so a station that cannot open still releases the main
      // thread's wait.
      ++ready;
      if (!opened.ledger) {
        std::fprintf(stderr, "station %d: %s\n", s, opened.result.message.c_str());
        failed = true;
        return;
      }
      while (!go) std::this_thread::yield();
      long n = 0;
      // Serial numbers "R<station>-<n>" differ across stations and calls, so every reservation is
      // new.
      const std::string run = "rate-" + std::to_string(s);
      while (Clock::now() < *end) {
        const auto result =
            opened.ledger->Reserve({"R" + std::to_string(s) + "-" + std::to_string(n), run, 1, "slot1", "OLD"});
        if (!result.Ok()) {
          std::fprintf(stderr, "station %d: %s\n", s, result.message.c_str());
          failed = true;
          break;
        }
        ++n;
      }
      // Added even after a failure, so the count includes the reservations made before it.
      total += n;
    });
  }
  while (ready < kStations) std::this_thread::yield();
  const auto start = Clock::now();
  *end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  go = true;
  for (auto& t : stations) t.join();
  // Measured after join, so it includes the last calls that ran past the deadline.
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("  reservations, %d stations at once: %ld in %.2f s = %.0f per second\n", kStations, total.load(), elapsed,
              static_cast<double>(total.load()) / elapsed);
  // The rate is printed even on failure, but the result is then false.
  return !failed;
}

// Times runs on one connection: each run makes 16 reservations, then 16 marks, then 16 records,
// with serials "C<run>-<row>" unique per run. Any failed call returns false at once without
// printing.
bool RunCost(const std::string& where, int runs) {
  auto opened = OpenLedger(where);
  if (!opened.ledger) {
    std::fprintf(stderr, "%s\n", opened.result.message.c_str());
    return false;
  }
  Ledger& ledger = *opened.ledger;
  std::vector<double> ms;
  for (int run = 0; run < runs; ++run) {
    const std::string runId = "cost-" + std::to_string(run);
    const auto start = Clock::now();
    for (int row = 1; row <= kDrives; ++row) {
      const std::string serial = "C" + std::to_string(run) + "-" + std::to_string(row);
      if (!ledger.Reserve({serial, runId, row, "slot" + std::to_string(row), "OLD"}).Ok()) return false;
    }
    for (int row = 1; row <= kDrives; ++row) {
      if (!ledger.MarkWritten("C" + std::to_string(run) + "-" + std::to_string(row), runId).Ok()) return false;
    }
    for (int row = 1; row <= kDrives; ++row) {
      if (!ledger.AppendRun(Record(runId, row, "C" + std::to_string(run) + "-" + std::to_string(row))).Ok()) return false;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  double sum = 0;
  for (const double m : ms) sum += m;
  // ms holds one entry per run here, and main makes runs at least 1, so the mean and max_element
  // have values.
  std::printf("  one 16-drive run (16 reserve + 16 mark + 16 records): mean %.1f ms, worst %.1f ms over %d runs\n",
              sum / runs, *std::max_element(ms.begin(), ms.end()), runs);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string pg;
  double seconds = 3;
  int runs = 20;
  // Arguments are read in pairs; unknown names are skipped, and a trailing name without a value is
  // ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--pg") pg = argv[i + 1];
    else if (arg == "--seconds") seconds = std::atof(argv[i + 1]);
    else if (arg == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
  }
  // A non-numeric or non-positive --seconds, which atof gives as 0 or less, falls back to 3.
  if (seconds <= 0) seconds = 3;
  bool ok = true;

  char pattern[] = "/tmp/vk-ledger-bench-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  std::printf("SQLite (%s)\n", pattern);
  // Each test is called before "&& ok", so a failed test does not skip the next one.
  ok = ReservationRate(std::string(pattern) + "/rate.db", seconds) && ok;
  ok = RunCost(std::string(pattern) + "/cost.db", runs) && ok;
  // The SQLite databases are removed before the PostgreSQL tests run.
  std::filesystem::remove_all(pattern);

  std::unique_ptr<vk::test_pg::PostgresServer> server;
  // Without --pg a private server is started; if it does not run, the program exits 1 whatever
  // SQLite gave.
  if (pg.empty()) {
    server = std::make_unique<vk::test_pg::PostgresServer>(true);
    if (!server->Running()) {
      std::fprintf(stderr, "PostgreSQL: no server: %s\n", server->WhyNot().c_str());
      return 1;
    }
  }
  // With the private server, each call makes a new database, so the two tests do not share one;
  // with --pg both tests use the same address.
  const auto database = [&]() { return server ? server->CreateDatabase() : pg; };
  std::printf("PostgreSQL (%s)\n", server ? "private server on a Unix socket, fsync on" : "given address");
  ok = ReservationRate(database(), seconds) && ok;
  ok = RunCost(database(), runs) && ok;
  // Exits 1 if any test failed.
  return ok ? 0 : 1;
}
