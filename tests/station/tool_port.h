/*
 * Fakes for the platform's files, processes, clock, debug output and system information, all
 * appending to one shared Events list so a test can check the exact order of what the tool code
 * did. ToolProcesses drives ToolFiles' `heldFor`: a successful start sets it to -1 so every delete
 * fails with a sharing violation, and each Wait resets it to `heldAfterEnd`, so deletes succeed
 * only once the tool has ended and that many more attempts have failed. RecordingClock's tick
 * moves only through Sleep. ToolPort wires these fakes into one Platform and fills its other slots
 * from a FakePort.
 */
#pragma once
// A port for the device-configuration tool's tests: the tool file, its
// process, the pauses and the debug channel record what happens, in order,
// into one list of events, and the test decides how long a running tool
// holds its file.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "../device/fake_port.h"
#include "platform/errors.h"
#include "platform/platform.h"

namespace vk::station::testing {

using Events = std::vector<std::string>;

// Each exact match adds the bool as 0 or 1; prefixes do not count, so "sleep 10" never matches
// "sleep 100".
inline int CountOf(const Events& events, const std::string& event) {
  int count = 0;
  for (const std::string& e : events) count += e == event;
  return count;
}

class ToolFiles final : public platform::Files {
 public:
  explicit ToolFiles(Events& events) : events_(events) {}
  // Delete attempts that fail with a sharing violation before one succeeds; -1: all fail.
  int heldFor = 0;

  bool Exists(std::string_view path) override { return files.count(std::string(path)) > 0; }
  // Every attempt is logged, even for a missing file. Existence is checked before `heldFor`, so a
  // missing file gives not-found even while the file counts as held. A positive `heldFor` counts
  // down one per failed attempt: with 2, the first two deletes fail and the third erases the file.
  // A value of -1 is never decremented.
  std::uint32_t Delete(std::string_view path) override {
    events_.push_back("delete");
    if (!Exists(path)) return platform::err::kFileNotFound;
    if (heldFor != 0) {
      if (heldFor > 0) --heldFor;
      return platform::err::kSharingViolation;
    }
    files.erase(std::string(path));
    return 0;
  }
  std::uint32_t Write(std::string_view path, std::span<const std::uint8_t> bytes) override {
    events_.push_back("write " + std::string(path) + " " + std::to_string(bytes.size()));
    files[std::string(path)].assign(bytes.begin(), bytes.end());
    return 0;
  }
  // Replacing is logged and stored exactly like a plain write, so events show "write <path>
  // <size>" for both.
  std::uint32_t ReplaceAtomically(std::string_view path, std::span<const std::uint8_t> bytes) override {
    return Write(path, bytes);
  }
  std::optional<std::vector<std::uint8_t>> Read(std::string_view path, std::size_t maxBytes) override {
    const auto it = files.find(std::string(path));
    // A file larger than `maxBytes` reads as absent, not truncated.
    if (it == files.end() || it->second.size() > maxBytes) return std::nullopt;
    return it->second;
  }

  std::map<std::string, std::vector<std::uint8_t>> files;

 private:
  Events& events_;
};

// A started tool holds its file until it ends; it ends in the wait, and then
// holds it for `heldAfterEnd` more delete attempts (-1: for ever).
class ToolProcesses final : public platform::Processes {
 public:
  ToolProcesses(Events& events, ToolFiles& files) : events_(events), files_(files) {}
  bool startFails = false;
  int heldAfterEnd = 0;

  // A failed start returns no process and leaves `heldFor` as it was, so a later delete can
  // succeed at once; a successful start always returns process handle 7.
  platform::StartResult StartHidden(std::string_view file, std::string_view parameters) override {
    events_.push_back("start " + std::string(file) + " " + std::string(parameters));
    if (startFails) return {platform::kNoProcess, platform::err::kFileNotFound};
    files_.heldFor = -1;
    return {7, 0};
  }
  // The process always counts as ended after one wait, whatever the timeout; the logged timeout
  // lets a test check what was asked.
  bool Wait(platform::ProcessHandle process, std::uint32_t milliseconds) override {
    events_.push_back("wait " + std::to_string(process) + " " + std::to_string(milliseconds));
    files_.heldFor = heldAfterEnd;
    return true;
  }
  void Close(platform::ProcessHandle process) override { events_.push_back("close " + std::to_string(process)); }

 private:
  Events& events_;
  ToolFiles& files_;
};

class RecordingClock final : public platform::Clock {
 public:
  explicit RecordingClock(Events& events) : events_(events) {}
  // Time moves only by Sleep, so the tick is the sum of all sleeps so far, starting at 0.
  std::uint32_t TickCount() override { return tick_; }
  platform::LocalTime Now() override { return {}; }
  void Sleep(std::uint32_t milliseconds) override {
    events_.push_back("sleep " + std::to_string(milliseconds));
    tick_ += milliseconds;
  }
  std::chrono::nanoseconds RealDuration(std::uint32_t) const override { return {}; }

 private:
  Events& events_;
  std::uint32_t tick_ = 0;
};

class RecordingDebug final : public platform::DebugOutput {
 public:
  explicit RecordingDebug(Events& events) : events_(events) {}
  void Write(std::string_view text) override { events_.push_back("debug " + std::string(text)); }

 private:
  Events& events_;
};

class Wow64System final : public platform::SystemInfo {
 public:
  std::optional<bool> wow64;
  std::uint32_t OsMajorVersion() override { return 10; }
  std::optional<bool> QueryWow64() override { return wow64; }
  std::string SystemDirectory() override { return "C:\\Windows\\system32"; }
  std::uint32_t LogicalDrives() override { return 1u << 2; }
  bool EnableLoadDriverPrivilege() override { return true; }
};

// `events` is declared first because every fake stores a reference to it, and `files` precedes
// `processes`, which stores a reference to `files`; members are built in declaration order.
struct ToolPort {
  Events events;
  ToolFiles files{events};
  ToolProcesses processes{events, files};
  RecordingClock clock{events};
  RecordingDebug debug{events};
  Wow64System system;
  vk::testing::FakePort base;
  // The argument order follows the Platform constructor; the `base.unused` entries take the slots
  // these tests never call.
  platform::Platform port{clock,     base.io,        base.unused, system, base.unused,
                          processes, base.unused,    files,       debug,  base.unused};
};

}  // namespace vk::station::testing
