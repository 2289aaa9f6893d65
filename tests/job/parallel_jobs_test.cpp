// Sixteen jobs at once on the sixteen-drive USB-bridge station, each with
// every option, all signing with the one library.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "job/initial_disk_thread.h"
#include "job/job_messages.h"
#include "job/ls_info_record.h"
#include "job_fixture.h"

namespace vk::job::testing {
namespace {

class ParallelJobs : public JobOnSim {
 protected:
  ParallelJobs() : JobOnSim(BuiltinStation()) {}
  // The scenario is built before the base constructor runs; on a load failure the test is marked
  // failed and an empty scenario still lets the fixture construct.
  static sim::Scenario BuiltinStation() {
    auto load = sim::LoadScenario("usb-bridge");
    if (!load.scenario) {
      ADD_FAILURE() << load.error;
      return {};
    }
    return *load.scenario;
  }
};

TEST_F(ParallelJobs, SixteenDrivesAllSucceed) {
  constexpr int kRows = 16;
  // s.rowDisk points into this array, so it must stay in place for as long as the threads run.
  std::array<controller::DiskDevice*, kRows> rowDisks{};
  std::array<JobSettings, kRows> settings{};
  std::array<std::unique_ptr<InitialDiskThread>, kRows> threads;
  for (int row = 0; row < kRows; ++row) {
    // Drives are numbered from 1 while rows count from 0.
    rowDisks[row] = Attach(row + 1, device::kProbeUsbBridge);
    ASSERT_NE(rowDisks[row], nullptr) << row;
    JobSettings& s = settings[row];
    s.rowDisk = &rowDisks[row];
    s.rowIndex = row;
    s.modelName = "VK4810 ROW " + std::to_string(row);
    s.serialNumber = "SN-" + std::to_string(1000 + row);
    s.clearSmart = s.unformat = true;
    LsInfoFields fields;
    fields.modelName = s.modelName;
    fields.serialNumber = s.serialNumber;
    // Signing() creates the library once, so all sixteen threads share that one instance.
    threads[row] = std::make_unique<InitialDiskThread>(Context(Signing()));
    threads[row]->SetJob(&s);
    threads[row]->SetLsInfoRecord(BuildLsInfoRecord(fields, false));
    // Every bit is set before any thread resumes; otherwise the empty mask would satisfy the first
    // wait at once.
    mask_.Set(row);
  }
  for (auto& t : threads) t->Resume();
  // A cleared bit alone is not taken as the end of a thread; the second wait needs every thread to
  // report Finished before results are read.
  ASSERT_TRUE(ui_.RunUntil([&] { return mask_.Snapshot() == 0; }, kSafetyNetMs));
  ASSERT_TRUE(ui_.RunUntil(
      [&] {
        for (const auto& t : threads) {
          if (!t->Finished()) return false;
        }
        return true;
      },
      kSafetyNetMs));

  for (int row = 0; row < kRows; ++row) {
    SCOPED_TRACE(row);
    const auto events = view_.Row(row);
    // Each row must show exactly five progress events, with success as the last one.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events.back().message, messages::kSuccess);
    EXPECT_EQ(threads[row]->Message(), messages::kSuccess);
    // Read back from the drive, trimmed.
    EXPECT_EQ(settings[row].serialNumber, "SN-" + std::to_string(1000 + row));
    EXPECT_EQ(settings[row].modelName, "VK4810 ROW " + std::to_string(row));
    // The firmware revision was never set in settings, so this value can only come from the drive.
    EXPECT_EQ(settings[row].fwRevision, "V1023A0");
    // The drive is unlocked, so the signing step passed with the echoing signer against the
    // default verifier.
    EXPECT_TRUE(machine_.IsUnlocked(row + 1));
  }
  EXPECT_EQ(view_.identities.size(), static_cast<std::size_t>(kRows));
}

}  // namespace
}  // namespace vk::job::testing
