// Times whole MP runs on simulated PCIe stations at real time (time scale 1),
// through the same window logic the operator uses ("Start MP", the poll).
//
//   mp_bench [RUNS] [IDLE_SECONDS]     (default: 3 runs, 20 s)
//   mp_bench --ledger [RUNS]           the production ledger's cost only
//
// The ledger's cost: 16-drive runs with the drives' own command times and no
// ledger, then on an SQLite ledger in a temporary folder, then on the
// PostgreSQL ledger VK_BENCH_POSTGRES names (a libpq address), if set. It
// is the added time from "Start MP" to every job finished, against the
// run's time beyond its pauses, and the time spent inside ledger calls.
//
// 1. Parallelism: one drive against sixteen, with the drives' own command
//    times (LS info 50 ms, unlock 20 ms, Format 2000 ms, others 2 ms), with
//    Clear SMART (real signatures) and Unformat on. The figure is the time
//    from "Start MP" to the poll that finds every job finished.
// 2. Station overhead: the same runs with drives that answer at once. A job
//    then pauses 4 x 200 ms before its final report; whatever the last
//    "Success" comes later than that is the station's own time (thread
//    start, row updates on the user-interface thread, the records, the
//    commands' round trips).
// 3. Idle cost: a run whose drives never answer the LS info change, during
//    the 120-second count-down; the process's CPU time over IDLE_SECONDS.
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <atomic>
#include <filesystem>
#include <unistd.h>

#include "console/station_console.h"
#include "ledger/ledger.h"
#include "platform/portable_ui_loop.h"
#include "sim/machine.h"
#include "sim/scenario.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kFolder[] = "C:\\Bench\\";

std::string Station(int drives, const char* timing) {
  // The system disk holds C:, where the program folder lives.
  std::string json = R"({ "name": "bench", "unlock": {"publicKey": "CommonDLL/public.pem"}, "disks": [
      { "number": 0, "bus": "sata", "letters": ["C"], "scsi": {"port": 0}, "capacity_blocks": 1000000,
        "inquiry": {"vendor": "ATA", "product": "SYSTEM SSD", "revision": "1.0"} })";
  for (int n = 1; n <= drives; ++n) {
    char disk[512];
    std::snprintf(disk, sizeof disk,
                  R"(%s{ "number": %d, "bus": "nvme", "scsi": {"port": %d}, "capacity_blocks": 1000000,
                       "nvme": {"serial": "VK%010d", "model": "VK4810 512GB", "firmware": "V1023A0",
                                "vendor_id": "0x1D79", "timing": %s} })",
                  ",", n, n + 1, n, timing);
    json += disk;
  }
  return json + "] }";
}

std::string Ini(int initTime) {
  return "[SYSTEM]\r\nInitTime=" + std::to_string(initTime) +
         "\r\nShowClearSmart=1\r\nShowDonotPoweroff=1\r\n[MP2]\r\nModelName=KVN BENCH\r\nSerialIndex=8\r\n"
         "BegSN=KVN240000001\r\nEndSN=KVN249999999\r\nMskSN=KVN24#######\r\nClearSmart=1\r\nUnformat=1\r\n"
         "EnableDonotPoweroff=1\r\n";
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A ledger that adds up the time spent in its calls, and the part of it on
// the user-interface thread (the reservations at Start, which hold the run).
class TimedLedger final : public vk::ledger::Ledger {
 public:
  explicit TimedLedger(std::unique_ptr<vk::ledger::Ledger> inner) : inner_(std::move(inner)) {}
  std::string Describe() const override { return inner_->Describe(); }
  vk::ledger::LedgerResult Reserve(const vk::ledger::ReservationRequest& r) override {
    return Timed(start_, [&] { return inner_->Reserve(r); });
  }
  vk::ledger::LedgerResult MarkWritten(const std::string& s, const std::string& id) override {
    return Timed(jobs_, [&] { return inner_->MarkWritten(s, id); });
  }
  vk::ledger::LedgerResult Release(const std::string& s, const std::string& id) override {
    return Timed(jobs_, [&] { return inner_->Release(s, id); });
  }
  vk::ledger::LedgerResult AppendRun(const vk::ledger::RunRecord& r) override {
    return Timed(jobs_, [&] { return inner_->AppendRun(r); });
  }
  vk::ledger::LedgerResult QueryRuns(const vk::ledger::RunFilter& f, std::vector<vk::ledger::RunRecord>* out) override {
    return inner_->QueryRuns(f, out);
  }
  vk::ledger::LedgerResult DrawFromPlan(const std::string& p, vk::ledger::PlanDraw* out) override {
    return Timed(start_, [&] { return inner_->DrawFromPlan(p, out); });
  }
  // Milliseconds since the last call of Take.
  std::pair<double, double> Take() { return {static_cast<double>(start_.exchange(0)) / 1e6, static_cast<double>(jobs_.exchange(0)) / 1e6}; }

 private:
  template <typename F>
  vk::ledger::LedgerResult Timed(std::atomic<long long>& sum, F call) {
    const auto t0 = Clock::now();
    vk::ledger::LedgerResult result = call();
    sum += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
    if (!result.Ok()) std::fprintf(stderr, "mp_bench: ledger: %s\n", result.message.c_str());
    return result;
  }
  std::unique_ptr<vk::ledger::Ledger> inner_;
  std::atomic<long long> start_{0}, jobs_{0};
};

// One window on one station: start-up and the initial scan, then runs.
class Bench {
 public:
  // `ledger`: where the production ledger is (none: the station keeps none).
  Bench(const std::string& station, int initTime, const std::string& programFolder, const std::string& ledger = {}) {
    auto load = vk::sim::ParseScenario(station, "bench.json");
    if (!load.scenario) {
      std::fprintf(stderr, "mp_bench: %s\n", load.error.c_str());
      std::exit(2);
    }
    machine_ = std::make_unique<vk::sim::Machine>(std::move(*load.scenario), vk::sim::MachineOptions{1.0, programFolder, kFolder});
    Put(std::string(kFolder) + "System.ini", Ini(initTime));
    const auto key = machine_->Port().files.Read(programFolder + "/CommonDLL/private.pem");
    if (!key) {
      std::fprintf(stderr, "mp_bench: no key pair in %s/CommonDLL (build the project first)\n", programFolder.c_str());
      std::exit(2);
    }
    machine_->Port().files.Write(std::string(kFolder) + "CommonDLL\\private.pem", *key);
    ui_ = std::make_unique<vk::platform::PortableUiLoop>(machine_->Port().clock);
    vk::console::StationConsolePorts ports;
    ports.programFolder = kFolder;
    if (!ledger.empty()) {
      ports.ledger.defaultLocation = ledger;
      ports.ledger.host = "bench";
      ports.ledger.programVersion = "bench";
      ports.ledger.open = [this](const std::string& where) -> vk::ledger::OpenedLedger {
        vk::ledger::OpenedLedger opened = vk::ledger::OpenLedger(where);
        if (!opened.ledger) return opened;
        auto timed = std::make_unique<TimedLedger>(std::move(opened.ledger));
        timed_ = timed.get();
        return {std::move(timed), opened.result};
      };
    }
    // The first "Success" of each row in a run (the rescan after it shows them again).
    ports.rowChanged = [this](int row) {
      auto& first = firstSuccess_[static_cast<std::size_t>(row)];
      if (station_ && !first && station_->List().Row(row).cells[vk::console::kStatus] == "Success") {
        first = Clock::now();
      }
    };
    station_ = std::make_unique<vk::console::StationConsole>(machine_->Port(), *ui_, ports);
    station_->Create();
    if (station_->Form().TM_AppFail.Enabled()) {
      std::fprintf(stderr, "mp_bench: the signing library could not be set up\n");
      std::exit(2);
    }
    station_->Run().TM_MpInitialTimer();
    if (!ledger.empty() && !station_->Run().Ledger()) {
      std::fprintf(stderr, "mp_bench: the ledger %s cannot be opened\n", ledger.c_str());
      std::exit(2);
    }
  }
  TimedLedger* Timed() { return timed_; }

  // Milliseconds from "Start MP" to the poll that finds every job finished,
  // and to the last "Success".
  struct Timing {
    double toEnd = 0;
    double toLastSuccess = 0;
    int succeeded = 0;
  };
  Timing RunOnce() {
    vk::console::RunControl& run = station_->Run();
    const auto start = Clock::now();
    std::optional<Clock::time_point> ended;
    firstSuccess_ = {};
    run.BTN_StartClick();
    ui_->RunUntil(
        [&] {
          if (!ended && run.RunningMask() == 0) ended = Clock::now();
          return !run.RunActive();
        },
        vk::platform::kWaitForever);
    Timing t;
    t.toEnd = std::chrono::duration<double, std::milli>(ended.value_or(Clock::now()) - start).count();
    Clock::time_point last = start;
    for (const auto& first : firstSuccess_) {
      if (first) last = std::max(last, *first);
    }
    t.toLastSuccess = std::chrono::duration<double, std::milli>(last - start).count();
    for (int row = 0; row < vk::console::kRows; ++row) {
      const std::string& status = station_->List().Row(row).cells[vk::console::kStatus];
      t.succeeded += status == "Success";
      if (!status.empty() && status != "Success") std::fprintf(stderr, "mp_bench: Disk%d %s\n", row + 1, status.c_str());
    }
    return t;
  }

  vk::platform::PortableUiLoop& Ui() { return *ui_; }
  vk::console::RunControl& Run() { return station_->Run(); }

 private:
  void Put(const std::string& path, const std::string& text) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    machine_->Port().files.Write(path, bytes);
  }

  std::unique_ptr<vk::sim::Machine> machine_;
  std::unique_ptr<vk::platform::PortableUiLoop> ui_;
  std::array<std::optional<Clock::time_point>, vk::console::kRows> firstSuccess_{};
  TimedLedger* timed_ = nullptr;
  std::unique_ptr<vk::console::StationConsole> station_;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

// The ledger's cost per 16-drive run, with the drives' own command times.
void LedgerCost(int runs, const std::string& folder) {
  constexpr char kDriveTimes[] = R"({})";
  // The pauses of a job with Clear SMART and Unformat: four steps and the final one.
  constexpr double kPausesMs = 4 * 200.0 + 1000.0;
  char pattern[] = "/tmp/vk-mp-bench-XXXXXX";
  if (!mkdtemp(pattern)) return;
  std::vector<std::pair<std::string, std::string>> ledgers{{"none", ""}, {"SQLite", std::string(pattern) + "/Production.db"}};
  if (const char* pg = std::getenv("VK_BENCH_POSTGRES")) ledgers.emplace_back("PostgreSQL", pg);
  std::printf("The production ledger's cost per 16-drive run, drive command times, %d runs each (medians)\n", runs);
  double without = 0;
  for (const auto& [name, where] : ledgers) {
    Bench bench(Station(16, kDriveTimes), 120, folder, where);
    std::vector<double> ends, atStart, inJobs;
    for (int i = 0; i < runs; ++i) {
      ends.push_back(bench.RunOnce().toEnd);
      if (bench.Timed()) {
        const auto [s, j] = bench.Timed()->Take();
        atStart.push_back(s);
        inJobs.push_back(j);
      }
    }
    const double end = Median(ends);
    if (where.empty()) {
      without = end;
      std::printf("  no ledger: Start MP -> every job finished %.1f ms; beyond the pauses %.1f ms\n", end,
                  end - kPausesMs);
      continue;
    }
    std::printf("  %-10s: %.1f ms, %+.1f ms = %+.2f %% of the run's time beyond its pauses; in ledger calls: %.2f ms at "
                "Start (16 reservations), %.2f ms in the jobs (16 marks + 16 records, in parallel)\n",
                name.c_str(), end, end - without, 100.0 * (end - without) / (without - kPausesMs), Median(atStart),
                Median(inJobs));
  }
  std::filesystem::remove_all(pattern);
}

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--ledger") {
    LedgerCost(argc > 2 ? std::max(1, std::atoi(argv[2])) : 5, VK_BENCH_PROGRAM_FOLDER);
    return 0;
  }
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const int idleSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  const std::string folder = VK_BENCH_PROGRAM_FOLDER;
  constexpr char kDriveTimes[] = R"({})";
  constexpr char kInstant[] = R"({"command_ms": 0, "format_ms": 0, "ls_info_ms": 0, "unlock_ms": 0})";
  constexpr char kStuck[] = R"({"ls_info_ms": 600000})";

  std::printf("MP runs at real time, Clear SMART and Unformat on, %d runs each (medians)\n", runs);
  double one = 0;
  for (const int drives : {1, 16}) {
    Bench bench(Station(drives, kDriveTimes), 120, folder);
    std::vector<double> ends;
    int ok = 0;
    for (int i = 0; i < runs; ++i) {
      const auto t = bench.RunOnce();
      ends.push_back(t.toEnd);
      ok = t.succeeded;
    }
    const double median = Median(ends);
    if (drives == 1) one = median;
    std::printf("  %2d drive(s), drive command times: Start MP -> every job finished %.1f ms (%d Success)%s\n", drives,
                median, ok, drives == 1 ? "" : "");
    if (drives == 16) std::printf("  16 drives / 1 drive: %.3f\n", median / one);
  }
  for (const int drives : {1, 16}) {
    Bench bench(Station(drives, kInstant), 120, folder);
    std::vector<double> overhead;
    for (int i = 0; i < runs; ++i) overhead.push_back(bench.RunOnce().toLastSuccess - 4 * 200.0);
    std::printf("  %2d drive(s) answering at once: station time beyond the 4 x 200 ms step pauses, to the last "
                "\"Success\": %.1f ms\n",
                drives, Median(overhead));
  }

  LedgerCost(runs, folder);

  Bench stuck(Station(16, kStuck), 120, folder);
  stuck.Run().BTN_StartClick();
  const double cpu0 = CpuSeconds();
  const auto wall0 = Clock::now();
  stuck.Ui().RunUntil([] { return false; }, static_cast<std::uint32_t>(idleSeconds) * 1000u);
  const double cpu = CpuSeconds() - cpu0;
  const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
  std::printf("  count-down with 16 jobs blocked: %.3f s CPU over %.1f s = %.2f %% of one core\n", cpu, wall,
              100.0 * cpu / wall);
  std::fflush(stdout);
  // The blocked jobs would hold the end of the run for minutes: leave now.
  std::_Exit(0);
}
