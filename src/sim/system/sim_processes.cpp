/*
 * Simulates launching the device configuration tool. StartHidden checks that the file begins with
 * the tool image header, holds the file, registers a Process under a new handle and starts its
 * thread. The thread waits runMs of station time, runs program_ with the parameters, releases the
 * file and records the result. Wait blocks on the shared condition variable until the process ends
 * or the limit passes. Close drops only the handle, so Runs still lists the run. The destructor
 * stops all waits and joins every thread.
 */
#include "sim/sim_processes.h"

#include <algorithm>

#include "platform/dev_cfg_tool_records.h"
#include "platform/errors.h"
#include "sim/sim_errors.h"

namespace vk::sim {

namespace {

// The image must start with the exact header bytes. A shorter file fails.
bool IsToolImage(const std::vector<std::uint8_t>& image) {
  const std::string_view header = platform::dev_cfg_tool::kImageHeader;
  return image.size() >= header.size() && std::equal(header.begin(), header.end(), image.begin());
}

}  // namespace

SimProcesses::SimProcesses(SimFiles& files, platform::Clock& clock, std::uint32_t runMs, Program program)
    : files_(files), clock_(clock), runMs_(runMs), program_(std::move(program)) {}

// Threads are moved out under the lock but joined after it is released, because Run needs the
// mutex to finish.
SimProcesses::~SimProcesses() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (auto& p : processes_) {
      if (p->thread.joinable()) threads.push_back(std::move(p->thread));
    }
  }
  changed_.notify_all();
  for (std::thread& t : threads) t.join();
}

platform::StartResult SimProcesses::StartHidden(std::string_view file, std::string_view parameters) {
  // Threads of processes that have already ended are joined first, so finished threads do not pile
  // up across starts.
  JoinEnded();
  const auto image = files_.Read(file);
  if (!image) return {platform::kNoProcess, platform::err::kFileNotFound};
  if (!IsToolImage(*image)) return {platform::kNoProcess, err::kBadExeFormat};
  // The image stays held while the process runs, so it cannot be written or deleted. Run releases
  // it.
  files_.Hold(file);
  std::lock_guard lock(mutex_);
  auto process = std::make_unique<Process>();
  process->run = {std::string(file), std::string(parameters), clock_.TickCount(), std::nullopt, false};
  Process& p = *process;
  processes_.push_back(std::move(process));
  const platform::ProcessHandle handle = nextHandle_;
  // Handles go up in steps of 4.
  nextHandle_ += 4;
  handles_.emplace(handle, &p);
  // The thread waits for the lock before it looks at anything.
  p.thread = std::thread([this, &p] { Run(p); });
  return {handle, 0};
}

void SimProcesses::Run(Process& p) {
  bool stopped = false;
  {
    std::unique_lock lock(mutex_);
    // The run time is station time, however fast the clock runs.
    for (;;) {
      const std::uint32_t elapsed = platform::TicksSince(p.run.startTick, clock_.TickCount());
      if (stopping_ || elapsed >= runMs_) break;
      // The wait is the real time that matches the remaining station time. The loop rechecks the
      // station clock, so early wakeups just wait again.
      changed_.wait_for(lock, clock_.RealDuration(runMs_ - elapsed));
    }
    stopped = stopping_;
  }
  // A process stopped by the destructor never runs the program and records failure. The program
  // runs without the lock held.
  const bool succeeded = !stopped && program_(p.run.parameters);
  files_.Release(p.run.file);
  {
    std::lock_guard lock(mutex_);
    p.run.succeeded = succeeded;
    p.run.endTick = clock_.TickCount();
    p.ended = true;
  }
  changed_.notify_all();
}

void SimProcesses::JoinEnded() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    for (auto& p : processes_) {
      if (p->ended && p->thread.joinable()) threads.push_back(std::move(p->thread));
    }
  }
  for (std::thread& t : threads) t.join();
}

bool SimProcesses::Wait(platform::ProcessHandle process, std::uint32_t milliseconds) {
  std::unique_lock lock(mutex_);
  const auto it = handles_.find(process);
  // An unknown or already closed handle returns false immediately.
  if (it == handles_.end()) return false;
  Process* p = it->second;
  const auto over = [&] { return p->ended || stopping_; };
  // 0xFFFFFFFF waits with no limit. It returns false only when shutdown ends the wait first.
  if (milliseconds == 0xFFFFFFFFu) {
    changed_.wait(lock, over);
    return p->ended;
  }
  // The limit is station time.
  const std::uint32_t start = clock_.TickCount();
  for (;;) {
    const std::uint32_t elapsed = platform::TicksSince(start, clock_.TickCount());
    if (over() || elapsed >= milliseconds) break;
    changed_.wait_for(lock, clock_.RealDuration(milliseconds - elapsed));
  }
  return p->ended;
}

// The process record and its thread remain; only the handle stops resolving.
void SimProcesses::Close(platform::ProcessHandle process) {
  std::lock_guard lock(mutex_);
  handles_.erase(process);
}

std::vector<ProcessRun> SimProcesses::Runs() const {
  std::lock_guard lock(mutex_);
  std::vector<ProcessRun> runs;
  for (const auto& p : processes_) runs.push_back(p->run);
  return runs;
}

int SimProcesses::OpenHandles() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(handles_.size());
}

}  // namespace vk::sim
