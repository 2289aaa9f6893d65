// Opening a volume locks it (and from major version 6 on dismounts it);
// closing unlocks it and has the system mount it again.
#include <gtest/gtest.h>

#include <set>

#include "fake_port.h"
#include "platform/control_codes.h"
#include "test_handle.h"

namespace vk::device {
namespace {

namespace ioctl = platform::ioctl;
// These short names keep the table of expected control-code sequences readable.
constexpr std::uint32_t kLock = ioctl::kLockVolume, kUnlock = ioctl::kUnlockVolume,
                        kDismount = ioctl::kDismountVolume, kMounted = ioctl::kIsVolumeMounted;

// One scenario: the OS major version, the system-disk flag, the codes the volume refuses, and the
// lock-failure policy. The expected fields follow, including the control codes seen in order
// during Open and during Close.
struct Case {
  const char* name;
  std::uint32_t osMajor;
  bool systemDisk;
  std::set<std::uint32_t> failing;  // requests the volume refuses
  bool keepOnLockFailure;
  bool opens;                        // Open's result
  bool locked;                       // KIND_VOLUME_LOCKED after Open
  std::vector<std::uint32_t> onOpen;
  std::vector<std::uint32_t> onClose;
};

// From major version 6 on, Open dismounts after locking and Close asks whether the volume is
// mounted. A refused unlock skips that mount request, and a refused dismount is followed by an
// unlock.
TEST(VolumeLock, OpenAndCloseSequences) {
  const Case cases[] = {
      {"locks and dismounts", 10, false, {}, false, true, true, {kLock, kDismount}, {kUnlock, kMounted}},
      {"version 5 locks only, no remount", 5, false, {}, false, true, true, {kLock}, {kUnlock}},
      {"system disk is never locked", 10, true, {}, false, true, false, {}, {kUnlock, kMounted}},
      {"lock refused, keep", 10, false, {kLock}, true, true, false, {kLock}, {kUnlock, kMounted}},
      {"lock refused, give up", 10, false, {kLock}, false, false, false, {kLock}, {}},
      {"dismount refused unlocks again", 10, false, {kDismount}, false, false, false, {kLock, kDismount, kUnlock}, {}},
      {"dismount refused, keep", 10, false, {kDismount}, true, true, false, {kLock, kDismount, kUnlock},
       {kUnlock, kMounted}},
      {"unlock refused at close: no remount", 10, false, {kUnlock}, false, true, true, {kLock, kDismount}, {kUnlock}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakePort fake;
    fake.system.major = c.osMajor;
    fake.io.onControl = [&](const testing::RecordedRequest& r, std::uint8_t*) {
      // Each control request succeeds unless its code is in the case's failing set. Failures
      // report system error 5.
      return platform::IoResult{c.failing.count(r.code) == 0, 5, 0};
    };
    testing::TestHandle handle(fake.port);
    // OpenVolume then Close records the path and short name for drive letter E and leaves no
    // handle open.
    handle.OpenVolume('E');
    handle.Close();
    EXPECT_EQ(handle.GetShortName(), "E:");
    EXPECT_EQ(handle.GetPath(), "\\\\.\\E:");
    handle.SetKindFlags(KIND_VOLUME);
    // On a system disk Open sends nothing, yet Close still unlocks and asks for the mount.
    handle.SetSystemDisk(c.systemDisk);

    // kKeepOpen keeps the handle open, though unlocked, after a refused lock or dismount. kClose
    // makes Open fail, and the later Close then sends nothing.
    EXPECT_EQ(handle.Open(c.keepOnLockFailure ? LockFailure::kKeepOpen : LockFailure::kClose), c.opens);
    EXPECT_EQ(handle.IsOpen(), c.opens);
    EXPECT_EQ((handle.GetKindFlags() & KIND_VOLUME_LOCKED) != 0, c.locked);
    EXPECT_EQ(fake.io.Codes(), c.onOpen);
    fake.io.requests.clear();
    handle.Close();
    EXPECT_EQ(fake.io.Codes(), c.onClose);
    EXPECT_EQ(handle.GetKindFlags(), KIND_VOLUME) << "closing clears the lock bit only";
    EXPECT_EQ(fake.io.OpenCount(), 0u);
  }
}

// With the lock refused, WriteBuffer stops after the lock request. ReadBuffer goes on with the
// pass-through and still unlocks and asks for the mount afterwards.
TEST(VolumeLock, WriteBufferNeedsTheLockButReadsGoOnWithout) {
  testing::FakePort fake;
  fake.io.onControl = [](const testing::RecordedRequest& r, std::uint8_t*) {
    return platform::IoResult{r.code != kLock, 5, r.outLength};
  };
  testing::TestHandle handle(fake.port);
  handle.OpenVolume('F');
  handle.Close();
  handle.SetKindFlags(KIND_VOLUME);
  std::uint8_t block[1024] = {};
  fake.io.requests.clear();
  EXPECT_FALSE(handle.WriteBuffer(0xFF, 0, 2, block));
  EXPECT_EQ(fake.io.Codes(), std::vector<std::uint32_t>{kLock}) << "nothing is written to an unlocked volume";
  fake.io.requests.clear();
  EXPECT_TRUE(handle.ReadBuffer(0xFF, 1, 2, block));
  EXPECT_EQ(fake.io.Codes(), (std::vector<std::uint32_t>{kLock, ioctl::kScsiPassThroughDirect, kUnlock, kMounted}));
}

}  // namespace
}  // namespace vk::device
