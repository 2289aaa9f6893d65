// The unlock handshake against the simulated drives, with a signing library
// whose answers the test controls.
#include <gtest/gtest.h>

#include <memory>

#include "controller/security_unlock.h"
#include "device/device_handle.h"
#include "signing_fakes.h"
#include "sim/machine.h"
#include "sim/scenario.h"

namespace vk::controller {
namespace {

constexpr char kStation[] = R"({
  "name": "unlock",
  "disks": [
    { "number": 1, "bus": "nvme", "scsi": {"port": 2}, "capacity_blocks": 1000000,
      "nvme": {"serial": "VK0000000001", "model": "VK4810 512GB", "firmware": "V1023A0", "vendor_id": "0x1D79"} },
    { "number": 2, "bus": "nvme", "scsi": {"port": 3}, "capacity_blocks": 1000000,
      "nvme": {"serial": "VK0000000002", "model": "VK4810 512GB", "firmware": "V1023A0", "vendor_id": "0x1D79",
               "locked": false} }
  ] })";

constexpr int kChallengeOpcode = 0xC2;
constexpr int kSignedDataOpcode = 0xC1;

class UnlockHandshake : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes::signResult = 0;
    fakes::signCalls = 0;
    files.Put("CommonDLL\\private.pem", "key");
    ASSERT_TRUE(signing.LoadSigningLibrary()) << signing.LastSigningError();
  }
  DiskDevice& Attach(int number) {
    handle = std::make_unique<device::DeviceHandle>(machine->Port());
    EXPECT_TRUE(handle->ProbePhysicalDrive(number, device::kProbePcie));
    EXPECT_TRUE(disk.Attach(*handle));
    machine->ClearRequestLog();
    return disk;
  }
  // The NVMe opcodes the drive was sent since Attach.
  std::vector<int> Opcodes() const {
    std::vector<int> out;
    for (const auto& e : machine->RequestLog()) out.push_back(e.opcode);
    return out;
  }
  static sim::Scenario Station() {
    auto load = sim::ParseScenario(kStation, "unlock.json");
    EXPECT_TRUE(load.scenario) << load.error;
    return load.scenario.value_or(sim::Scenario{});
  }

  // A machine with its drives as they start.
  void Restart() {
    handle.reset();
    machine = std::make_unique<sim::Machine>(Station(), sim::MachineOptions{0.001, "."});
  }

  std::unique_ptr<sim::Machine> machine = std::make_unique<sim::Machine>(Station(), sim::MachineOptions{0.001, "."});
  fakes::FakeLibraries libraries;
  fakes::MemoryFiles files;
  SigningLibrary signing{libraries, files, ""};
  std::unique_ptr<device::DeviceHandle> handle;
  DiskDevice disk;
};

TEST_F(UnlockHandshake, LockedDriveIsSignedSentAndReadAgain) {
  // The fake's mark stands in for a signature; the drive checks only the page here.
  const CommandResult unlock = SecurityUnlock(Attach(1), signing);
  EXPECT_TRUE(unlock.Ok()) << unlock;
  EXPECT_EQ(unlock.Message(), "");
  EXPECT_TRUE(machine->IsUnlocked(1));
  EXPECT_EQ(fakes::signCalls, 1);
  EXPECT_EQ(Opcodes(), (std::vector<int>{kChallengeOpcode, kSignedDataOpcode, kChallengeOpcode}));
}

TEST_F(UnlockHandshake, UnlockedDriveIsNeitherSignedNorSent) {
  EXPECT_TRUE(SecurityUnlock(Attach(2), signing).Ok());
  EXPECT_EQ(fakes::signCalls, 0);
  EXPECT_EQ(Opcodes(), (std::vector<int>{kChallengeOpcode}));
}

TEST_F(UnlockHandshake, EachFailingStepHasItsMessageAndOutcome) {
  const auto challengeFault = [](std::uint32_t after) {
    sim::Fault f;
    f.request = sim::RequestKind::Miniport;
    f.opcode = kChallengeOpcode;
    f.after = after;
    f.times = 1;
    f.effect = sim::FaultEffect::NvmeStatus;
    f.nvmeStatus = 0x0006;  // internal error
    return f;
  };
  // The drive answers success to the signed data without taking it.
  sim::Fault swallowed;
  swallowed.request = sim::RequestKind::Miniport;
  swallowed.opcode = kSignedDataOpcode;
  swallowed.times = 1;
  swallowed.effect = sim::FaultEffect::NvmeStatus;
  swallowed.nvmeStatus = 0;

  const struct {
    const char* what;
    std::optional<sim::Fault> fault;
    std::int32_t signResult;
    bool driveRefuses;
    const char* message;
    CommandOutcome outcome;
    std::uint16_t status;  // the failing command's status field, 0 when none completed it
    int signCalls;
    bool unlocked;  // the drive took the signed data
  } cases[] = {
      {"first challenge read", challengeFault(0), 0, false, kGetChallengeFail, CommandOutcome::kBadStatus, 0x0006, 0,
       false},
      {"signing", std::nullopt, -1, false, kSendSignDataFail, CommandOutcome::kRefused, 0, 1, false},
      {"drive refuses the signed data", std::nullopt, 0, true, kSendSignDataFail, CommandOutcome::kBadStatus, 0x07C4, 1,
       false},
      {"second challenge read", challengeFault(1), 0, false, kGetChallenge2Fail, CommandOutcome::kBadStatus, 0x0006, 1,
       true},
      {"still locked", swallowed, 0, false, kUnlockFail, CommandOutcome::kRefused, 0, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fakes::signCalls = 0;
    fakes::signResult = c.signResult;
    Restart();
    DiskDevice& d = Attach(1);
    if (c.driveRefuses) machine->SetUnlockVerifier(1, [](auto, auto) { return false; });
    if (c.fault) {
      ASSERT_TRUE(machine->InjectFault(1, *c.fault));
    }
    const CommandResult unlock = SecurityUnlock(d, signing);
    EXPECT_EQ(unlock.Outcome(), c.outcome) << unlock;
    EXPECT_EQ(unlock.Status().Field(), c.status) << unlock;
    EXPECT_EQ(unlock.Message(), c.message);
    EXPECT_EQ(fakes::signCalls, c.signCalls);
    EXPECT_EQ(machine->IsUnlocked(1), c.unlocked);
  }
}

}  // namespace
}  // namespace vk::controller
