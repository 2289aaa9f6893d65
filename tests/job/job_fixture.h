#pragma once
// Jobs on the simulated machine: a user-interface loop on the test thread, a
// recording view, drives attached as the scan would, and a signing library
// whose export leaves the challenge as it is (what the machine's default
// verifier accepts).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controller/disk_device.h"
#include "controller/signing_library.h"
#include "device/device_handle.h"
#include "job/initial_disk_thread.h"
#include "job/job_view.h"
#include "job/running_mask.h"
#include "platform/files.h"
#include "platform/libraries.h"
#include "platform/portable_ui_loop.h"
#include "sim/machine.h"
#include "sim/scenario.h"
#include "sim/unlock_challenge.h"

namespace vk::job::testing {

// Station ms: 120 s of real time at this scale, so a loaded machine never
// reaches it; only a hang does.
inline constexpr std::uint32_t kSafetyNetMs = 120000000;
inline constexpr double kTimeScale = 0.001;

struct ProgressEvent {
  int row = 0;
  int percent = 0;
  std::string message;
  ProgressColour colour = ProgressColour::Blue;
};

struct IdentityEvent {
  int row = 0;
  std::string model, serial, firmware;
};

// Called on the user-interface thread only, as the real view is.
class RecordingView : public JobView {
 public:
  void ShowProgress(int row, int percent, const std::string& message, ProgressColour colour) override {
    progress.push_back({row, percent, message, colour});
    if (onProgress) onProgress(row, percent);
  }
  void ShowIdentity(int row, const std::string& model, const std::string& serial,
                    const std::string& firmware) override {
    identities.push_back({row, model, serial, firmware});
  }
  std::vector<ProgressEvent> Row(int row) const {
    std::vector<ProgressEvent> out;
    for (const auto& e : progress) {
      if (e.row == row) out.push_back(e);
    }
    return out;
  }

  std::vector<ProgressEvent> progress;
  std::vector<IdentityEvent> identities;
  std::function<void(int row, int percent)> onProgress;
};

extern "C" inline std::int32_t SignNothing(std::uint8_t*, std::int32_t, const char*, std::int32_t) { return 0; }

class FakeLibraries : public platform::Libraries {
 public:
  platform::LoadResult Load(std::string_view) override { return {&token_, 0}; }
  void* FindExport(platform::LibraryHandle, std::string_view name) override {
    return name == controller::kSignExport ? reinterpret_cast<void*>(&SignNothing) : nullptr;
  }
  void Free(platform::LibraryHandle) override {}

 private:
  int token_ = 0;
};

class FakeFiles : public platform::Files {
 public:
  bool Exists(std::string_view path) override { return path == controller::kSigningKeyPath; }
  std::uint32_t Delete(std::string_view) override { return 5; }
  std::uint32_t Write(std::string_view, std::span<const std::uint8_t>) override { return 5; }
  std::uint32_t ReplaceAtomically(std::string_view, std::span<const std::uint8_t>) override { return 5; }
  std::optional<std::vector<std::uint8_t>> Read(std::string_view path, std::size_t) override {
    if (path != controller::kSigningKeyPath) return std::nullopt;
    const std::string key = "-----KEY-----\n";
    return std::vector<std::uint8_t>(key.begin(), key.end());
  }
};

inline sim::Scenario ParseStation(const std::string& json) {
  auto load = sim::ParseScenario(json, "jobs.json");
  if (!load.scenario) {
    ADD_FAILURE() << load.error;
    return {};
  }
  return *load.scenario;
}

class JobOnSim : public ::testing::Test {
 protected:
  explicit JobOnSim(sim::Scenario scenario) : machine_(std::move(scenario), {kTimeScale, "."}) {
    // The signer here hands the challenge back unchanged, whatever key the
    // station's drives check against.
    machine_.SetUnlockVerifier(sim::DefaultUnlockVerifier);
  }

  // Opens and attaches disk `number` as the scan would; null when it fails.
  controller::DiskDevice* Attach(int number, device::ProbeOptions options) {
    handles_.push_back(std::make_unique<device::DeviceHandle>(machine_.Port()));
    if (!handles_.back()->ProbePhysicalDrive(number, options)) return nullptr;
    disks_.push_back(std::make_unique<controller::DiskDevice>());
    if (!disks_.back()->Attach(*handles_.back())) return nullptr;
    return disks_.back().get();
  }

  controller::SigningLibrary* Signing() {
    if (!signing_) {
      signing_ = std::make_unique<controller::SigningLibrary>(libraries_, files_, "");
      EXPECT_TRUE(signing_->LoadSigningLibrary()) << signing_->LastSigningError();
    }
    return signing_.get();
  }

  JobContext Context(controller::SigningLibrary* signing) {
    return JobContext{ui_, machine_.Clock(), mask_, view_, signing, nullptr};
  }

  // Marks the row running, starts the job and serves the loop until it ends.
  bool RunToEnd(InitialDiskThread& thread, JobSettings& settings) {
    mask_.Set(settings.rowIndex);
    thread.SetJob(&settings);
    thread.Resume();
    return ui_.RunUntil([&] { return thread.Finished(); }, kSafetyNetMs);
  }

  sim::Machine machine_;
  platform::PortableUiLoop ui_{machine_.Clock()};
  RunningMask mask_{nullptr};
  RecordingView view_;
  FakeLibraries libraries_;
  FakeFiles files_;
  std::unique_ptr<controller::SigningLibrary> signing_;
  std::vector<std::unique_ptr<device::DeviceHandle>> handles_;
  std::vector<std::unique_ptr<controller::DiskDevice>> disks_;
};

}  // namespace vk::job::testing
