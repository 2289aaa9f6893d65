// One drive's job on the simulated machine: the steps it reports, how each
// failure ends it, what an abort does, and what it leaves behind.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "job/initial_disk_thread.h"
#include "job/job_messages.h"
#include "controller/security_unlock.h"
#include "job/ls_info_record.h"
#include "job_fixture.h"

namespace vk::job::testing {
namespace {

// Disk 1 in ISP mode; disk 2 in ROM mode.
constexpr char kStation[] = R"({ "name": "jobs", "disks": [
  { "number": 1, "bus": "nvme", "scsi": {"port": 2}, "capacity_blocks": 1000000,
    "nvme": {"serial": "VK0000000001", "model": "VK4810 512GB", "firmware": "V1023A0", "vendor_id": "0x1D79"} },
  { "number": 2, "bus": "nvme", "scsi": {"port": 3}, "capacity_blocks": 1000000,
    "nvme": {"serial": "VK0000000002", "model": "VK4810 512GB", "firmware": "V1023A0", "vendor_id": "0x1D79",
             "run_mode": "rom"} } ] })";

// NVMe opcodes of the steps, as the miniport sees them.
constexpr int kOpNoData = 0xC0, kOpWrite = 0xC1, kOpRead = 0xC2, kOpFormat = 0x80, kOpIdentify = 0x06;
// InjectStatus answers a matching command with this status one time.
constexpr std::uint16_t kRefused = 0x0002;  // Invalid Field in Command

// The fixture runs on the two-disk station, with disk 1 attached in SetUp and every job placed on
// row 3.
class InitialDiskThreadTest : public JobOnSim {
 protected:
  InitialDiskThreadTest() : JobOnSim(ParseStation(kStation)) {}

  void SetUp() override {
    // `rowDisk` points at this member, so a test can aim the job at another drive by pointing
    // `rowDisk` elsewhere.
    disk_ = Attach(1, device::kProbePcie);
    ASSERT_NE(disk_, nullptr);
    settings_.rowDisk = &disk_;
    settings_.rowIndex = 3;
    settings_.modelName = "VK4810 NEW";
    settings_.serialNumber = "SN-0003";
  }

  // The record is built from the current settings, so a test can compare what the machine accepted
  // with what the job was given.
  LsInfoRecord Record() const {
    LsInfoFields fields;
    fields.modelName = settings_.modelName;
    fields.serialNumber = settings_.serialNumber;
    fields.fwRevision = settings_.fwRevision;
    return BuildLsInfoRecord(fields, false);
  }

  // Runs one job on row 3 and returns what the row showed.
  std::vector<ProgressEvent> Run(controller::SigningLibrary* signing = nullptr,
                                 const std::function<void(InitialDiskThread&)>& beforeResume = {}) {
    // A new thread is built for each call. `beforeResume` runs after the record is set and before
    // RunToEnd starts the job, which lets a test request an abort or keep a pointer to the thread.
    InitialDiskThread thread(Context(signing));
    thread.SetLsInfoRecord(Record());
    if (beforeResume) beforeResume(thread);
    EXPECT_TRUE(RunToEnd(thread, settings_));
    errorText_ = thread.ErrorText();
    // The thread's final message must equal the last one the view received, or be empty when
    // nothing was shown, as with a missing drive.
    EXPECT_EQ(thread.Message(), view_.progress.empty() ? "" : view_.progress.back().message);
    return view_.Row(3);
  }

  // The fault applies to disk 1 and to miniport requests with this opcode only. It skips `after`
  // earlier matching commands and then answers one with kRefused.
  void InjectStatus(int opcode, std::uint32_t after = 0) {
    sim::Fault fault;
    fault.request = sim::RequestKind::Miniport;
    fault.opcode = opcode;
    fault.after = after;
    fault.times = 1;
    fault.effect = sim::FaultEffect::NvmeStatus;
    fault.nvmeStatus = kRefused;
    ASSERT_TRUE(machine_.InjectFault(1, fault));
  }

  static std::vector<int> Percents(const std::vector<ProgressEvent>& events) {
    std::vector<int> out;
    for (const auto& e : events) out.push_back(e.percent);
    return out;
  }

  // The drive attached in SetUp. The job reads it through `settings_.rowDisk`.
  controller::DiskDevice* disk_ = nullptr;
  // The job's settings. The read-back writes the drive's texts into them.
  JobSettings settings_;
  std::string errorText_;
};

// With no options, the job reports three steps, all blue. The drive accepted exactly the record
// built from the settings, stays locked, and keeps its SMART counters.
TEST_F(InitialDiskThreadTest, StepsWithoutOptions) {
  const LsInfoRecord written = Record();
  const auto events = Run();
  EXPECT_EQ(Percents(events), (std::vector<int>{5, 30, 100}));
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].message, messages::kCheckRunMode);
  EXPECT_EQ(events[1].message, messages::kLsInfoChange);
  EXPECT_EQ(events[2].message, messages::kSuccess);
  for (const auto& e : events) EXPECT_EQ(e.colour, ProgressColour::Blue) << e.message;
  EXPECT_EQ(errorText_, "");
  ASSERT_TRUE(machine_.LastAcceptedLsInfoRecord(1));
  EXPECT_EQ(*machine_.LastAcceptedLsInfoRecord(1), written);
  EXPECT_FALSE(machine_.IsUnlocked(1));
  EXPECT_NE(machine_.Smart(1)->powerCycles, 0u) << "SMART untouched";
}

// Clear SMART and unformat add the steps at 50 and 97. They need the signing library for the
// unlock, after which the drive is unlocked and every counter is zero.
TEST_F(InitialDiskThreadTest, StepsWithClearSmartAndUnformat) {
  settings_.clearSmart = true;
  settings_.unformat = true;
  const auto events = Run(Signing());
  EXPECT_EQ(Percents(events), (std::vector<int>{5, 30, 50, 97, 100}));
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[2].message, messages::kClearSmart);
  EXPECT_EQ(events[3].message, messages::kUnformat);
  EXPECT_EQ(events[4].message, messages::kSuccess);
  EXPECT_EQ(events[4].colour, ProgressColour::Blue);
  EXPECT_TRUE(machine_.IsUnlocked(1));
  EXPECT_EQ(*machine_.Smart(1), (sim::SmartCounters{0, 0, 0, 0, 0}));
}

TEST_F(InitialDiskThreadTest, DriveOutsideIspModeStopsBeforeTheLsInfoChange) {
  controller::DiskDevice* rom = Attach(2, device::kProbePcie);
  ASSERT_NE(rom, nullptr);
  // Disk 2 runs in ROM mode, so the run-mode check at 5 fails and the row jumps straight to 100 in
  // red.
  settings_.rowDisk = &rom;
  const auto events = Run();
  EXPECT_EQ(Percents(events), (std::vector<int>{5, 100}));
  EXPECT_EQ(events.back().message, messages::kNotIspMode);
  EXPECT_EQ(events.back().colour, ProgressColour::Red);
  EXPECT_EQ(errorText_, messages::kNotIspMode);
  EXPECT_FALSE(machine_.LastLsInfoRecord(2)) << "nothing written";
}

// Each case refuses one command, and the job ends at 100 in red, right after the step that command
// belongs to.
TEST_F(InitialDiskThreadTest, FailingStepEndsInRedWithItsMessage) {
  struct Case {
    const char* name;
    int opcode;
    std::uint32_t after;  // earlier commands of the same opcode in the job
    bool options;
    std::vector<int> percents;
    std::string message;
  } cases[] = {
      {"flash ID", kOpRead, 0, false, {5, 100}, messages::kReadFlashIdFail},
      {"LS info change", kOpWrite, 0, false, {5, 30, 100}, messages::kLsChangeFail},
      // The unlock's challenge read follows the flash ID read.
      {"unlock", kOpRead, 1, true, {5, 30, 50, 100}, controller::kGetChallengeFail},
      {"clear SMART", kOpNoData, 0, true, {5, 30, 50, 100}, messages::kClearSmartFail},
      {"unformat", kOpFormat, 0, true, {5, 30, 50, 97, 100}, messages::kUnformatFail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_.progress.clear();
    // The options are switched on only where the failing step needs them in order to run.
    settings_.clearSmart = settings_.unformat = c.options;
    InjectStatus(c.opcode, c.after);
    const auto events = Run(Signing());
    EXPECT_EQ(Percents(events), c.percents);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().message, c.message);
    EXPECT_EQ(events.back().colour, ProgressColour::Red);
    EXPECT_EQ(errorText_, c.message);
    EXPECT_TRUE(view_.identities.empty()) << "no read-back after a failure";
  }
}

// Clear SMART is asked for without a signing library. The unlock at 50 fails with
// kSendSignDataFail, and SMART stays untouched.
TEST_F(InitialDiskThreadTest, ClearSmartWithoutSigningLibraryFailsAtTheUnlock) {
  settings_.clearSmart = true;
  const auto events = Run(nullptr);
  EXPECT_EQ(Percents(events), (std::vector<int>{5, 30, 50, 100}));
  EXPECT_EQ(events.back().message, controller::kSendSignDataFail);
  EXPECT_EQ(events.back().colour, ProgressColour::Red);
  EXPECT_NE(machine_.Smart(1)->powerCycles, 0u);
}

TEST_F(InitialDiskThreadTest, ReadBackReplacesTheRowsTexts) {
  // The record pads the model name, but the row shows the text trimmed.
  settings_.modelName = "VK4810 NEW";  // padded to 40 in the record
  settings_.fwRevision = "";           // the drive keeps its own
  Run();
  ASSERT_EQ(view_.identities.size(), 1u);
  const IdentityEvent& shown = view_.identities[0];
  EXPECT_EQ(shown.row, 3);
  EXPECT_EQ(shown.model, "VK4810 NEW");
  EXPECT_EQ(shown.serial, "SN-0003");
  // An empty firmware revision is filled from the drive's own value in the station description.
  EXPECT_EQ(shown.firmware, "V1023A0");
  // The read-back also writes the texts back into the job's settings.
  EXPECT_EQ(settings_.modelName, "VK4810 NEW");
  EXPECT_EQ(settings_.serialNumber, "SN-0003");
  EXPECT_EQ(settings_.fwRevision, "V1023A0");
}

// A refused identify skips the read-back. The job still ends in blue success, and it leaves both
// the row and the settings unchanged.
TEST_F(InitialDiskThreadTest, FailedReadBackShowsNothingAndStillSucceeds) {
  InjectStatus(kOpIdentify);
  settings_.fwRevision = "";
  const auto events = Run();
  EXPECT_EQ(events.back().message, messages::kSuccess);
  EXPECT_EQ(events.back().colour, ProgressColour::Blue);
  EXPECT_TRUE(view_.identities.empty());
  EXPECT_EQ(settings_.fwRevision, "") << "texts untouched";
}

TEST_F(InitialDiskThreadTest, AbortBeforeStartEndsAtOnce) {
  // An abort requested before the job starts gives a single red event at 100. Nothing is written,
  // and the mask ends empty.
  const auto events = Run(nullptr, [](InitialDiskThread& t) { t.RequestAbort(); });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].percent, 100);
  EXPECT_EQ(events[0].message, messages::kTimeoutAbort);
  EXPECT_EQ(events[0].colour, ProgressColour::Red);
  EXPECT_FALSE(machine_.LastLsInfoRecord(1));
  EXPECT_EQ(mask_.Snapshot(), 0u);
}

// The abort comes while the row shows a step (the job waits for that update),
// so the job finds it before its next command.
TEST_F(InitialDiskThreadTest, AbortMidwayNeverSucceedsNorReadsBack) {
  struct Case {
    // `abortAt` is the percent at which the abort is requested. `lsInfoWritten` is whether disk 1
    // holds a record afterwards.
    int abortAt;
    bool lsInfoWritten;
    std::vector<int> percents;
  } cases[] = {
      {5, false, {5, 100}},
      {30, false, {5, 30, 100}},
      {50, true, {5, 30, 50, 100}},
      {97, true, {5, 30, 50, 97, 100}},
  };
  // In this order on one drive: a record written by one case stays there.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.abortAt);
    view_.progress.clear();
    view_.identities.clear();
    settings_.clearSmart = settings_.unformat = true;
    // The counter is read before each case, so the case that aborts at 50 can show that the SMART
    // clear was never sent.
    const std::uint64_t smartBefore = machine_.Smart(1)->powerCycles;
    InitialDiskThread* running = nullptr;
    // `running` is set by `beforeResume` before the job starts, so it is valid when the first
    // progress update arrives.
    view_.onProgress = [&](int, int percent) {
      if (percent == c.abortAt) running->RequestAbort();
    };
    const auto events = Run(Signing(), [&](InitialDiskThread& t) { running = &t; });
    // The hook is removed so that no later step or case triggers another abort.
    view_.onProgress = nullptr;
    EXPECT_EQ(Percents(events), c.percents);
    EXPECT_EQ(events.back().message, messages::kTimeoutAbort);
    EXPECT_EQ(events.back().colour, ProgressColour::Red);
    EXPECT_EQ(errorText_, messages::kTimeoutAbort);
    EXPECT_TRUE(view_.identities.empty());
    EXPECT_EQ(machine_.LastLsInfoRecord(1).has_value(), c.lsInfoWritten);
    if (c.abortAt == 50) {
      EXPECT_EQ(machine_.Smart(1)->powerCycles, smartBefore) << "SMART not cleared";
    }
  }
}

// The job starts with a 30 s time-out, and a callback changes it to 5 halfway through. Afterwards
// it is back at 30, so the job restores the value it saw when it started.
TEST_F(InitialDiskThreadTest, ClearsItsBitAndRestoresTheTimeout) {
  disk_->SetTimeout(30);
  // Bit 0 belongs to no job in this test, and it must survive the run.
  mask_.Set(0);
  // Something else changes the drive's time-out while the job runs.
  view_.onProgress = [&](int, int percent) {
    if (percent == 30) disk_->SetTimeout(5);
  };
  const auto events = Run();
  EXPECT_EQ(events.back().message, messages::kSuccess);
  EXPECT_EQ(disk_->Handle()->GetTimeout(), 30u);
  EXPECT_EQ(mask_.Snapshot(), 1u) << "only the job's own bit cleared";
}

// A row pointer to a null drive and a null row pointer both end the job before it shows anything.
TEST_F(InitialDiskThreadTest, MissingDriveEndsAtOnceAndClearsItsBit) {
  controller::DiskDevice* none = nullptr;
  for (controller::DiskDevice* const* rowDisk : {static_cast<controller::DiskDevice* const*>(&none),
                                                 static_cast<controller::DiskDevice* const*>(nullptr)}) {
    settings_.rowDisk = rowDisk;
    // Bit 1 is set to prove that only the row's bit 3 is cleared.
    mask_.Set(1);
    EXPECT_TRUE(Run().empty()) << "nothing shown";
    EXPECT_EQ(mask_.Snapshot(), 1u << 1) << "bit 3 cleared, others kept";
    // Bit 1 is cleared again so the next pass starts with the same mask.
    mask_.Clear(1);
  }
}

// The thread is destroyed while it is still running. Its last message is the abort, and its bit is
// cleared.
TEST_F(InitialDiskThreadTest, DestroyingARunningJobEndsIt) {
  settings_.unformat = true;
  bool finishedBeforeDestruction = true;
  {
    InitialDiskThread thread(Context(nullptr));
    thread.SetLsInfoRecord(Record());
    thread.SetJob(&settings_);
    // Bit 3, the row's bit, is set by hand before Resume.
    mask_.Set(3);
    thread.Resume();
    // Waiting for the first progress update makes sure the job is mid-run when the scope closes.
    ASSERT_TRUE(ui_.RunUntil([&] { return !view_.progress.empty(); }, kSafetyNetMs));
    finishedBeforeDestruction = thread.Finished();
  }
  // The thread had not finished when it was destroyed, so the destructor itself ended the job.
  EXPECT_FALSE(finishedBeforeDestruction);
  EXPECT_EQ(view_.progress.back().message, messages::kTimeoutAbort);
  EXPECT_EQ(mask_.Snapshot(), 0u);
}

}  // namespace
}  // namespace vk::job::testing
