#pragma once
// The machine's processes. The only program it can start is the
// device-configuration tool: a file the machine has (else 2) that begins
// with the tool's image header (else 193). A started process runs on its own
// thread for the scenario's run time in station time, then does its work and
// ends; while it runs it holds its file, which then refuses delete and
// overwrite with 32. Handles stay valid until closed; closing one does not end
// the process.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/processes.h"
#include "sim/sim_files.h"

namespace vk::sim {

// One start, as tests see it afterwards.
struct ProcessRun {
  std::string file;
  std::string parameters;
  std::uint32_t startTick = 0;
  std::optional<std::uint32_t> endTick;  // none while it runs
  bool succeeded = false;                // what the program reported
};

class SimProcesses final : public platform::Processes {
 public:
  // The program's work for a command line; true when it succeeded.
  using Program = std::function<bool(std::string_view parameters)>;

  // The files and the clock outlive the processes.
  SimProcesses(SimFiles& files, platform::Clock& clock, std::uint32_t runMs, Program program);
  // Ends the processes still running, without their work.
  ~SimProcesses() override;
  SimProcesses(const SimProcesses&) = delete;
  SimProcesses& operator=(const SimProcesses&) = delete;

  platform::StartResult StartHidden(std::string_view file, std::string_view parameters) override;
  // False also for a handle that is not open.
  bool Wait(platform::ProcessHandle process, std::uint32_t milliseconds) override;
  void Close(platform::ProcessHandle process) override;

  std::vector<ProcessRun> Runs() const;
  int OpenHandles() const;

 private:
  struct Process {
    ProcessRun run;
    bool ended = false;
    std::thread thread;
  };
  void Run(Process& process);
  void JoinEnded();

  SimFiles& files_;
  platform::Clock& clock_;
  std::uint32_t runMs_;
  Program program_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::vector<std::unique_ptr<Process>> processes_;  // every start, in order
  std::map<platform::ProcessHandle, Process*> handles_;
  platform::ProcessHandle nextHandle_ = 0x200;
};

}  // namespace vk::sim
