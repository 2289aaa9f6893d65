// Volume locks, dismounts and remounts as the station drives them before it
// works on a drive, and who may do what.
#include <gtest/gtest.h>

#include "platform/control_codes.h"
#include "platform/errors.h"
#include "sim_test_support.h"

namespace vk::sim {
namespace {

namespace ioctl = platform::ioctl;

class Volumes : public testing::Test {
 protected:
  // machine_ is declared before io_, so it is built first; io_ refers into the machine's device
  // port and is valid only while machine_ lives.
  Volumes() : machine_(test::FastMachine(test::MustLoad("mixed"))), io_(machine_->Port().devices) {}

  // Sends a control code with no input or output buffer; the tests read only the result's ok and
  // error.
  platform::IoResult Send(platform::OsHandle h, std::uint32_t code) {
    return io_.Control(h, code, nullptr, 0, nullptr, 0);
  }

  std::unique_ptr<Machine> machine_;
  platform::DeviceIo& io_;
};

TEST_F(Volumes, LockHolderDismountsOthersAreRefusedAndAskingRemounts) {
  const auto other = test::OpenOk(io_, "\\\\.\\D:");
  const auto holder = test::OpenOk(io_, "\\\\.\\D:");
  ASSERT_TRUE(Send(holder, ioctl::kLockVolume).ok);
  EXPECT_EQ(machine_->Volume('D').lockedBy, holder);
  // lockCount counts successful locks and is not reset when the lock is released.
  EXPECT_EQ(machine_->Volume('D').lockCount, 1);

  // Nobody else gets in while it is held.
  EXPECT_EQ(Send(other, ioctl::kLockVolume).error, platform::err::kAccessDenied);
  // The holder locking again is refused too, so locks do not nest.
  EXPECT_EQ(Send(holder, ioctl::kLockVolume).error, platform::err::kAccessDenied);
  EXPECT_EQ(Send(other, ioctl::kDismountVolume).error, platform::err::kAccessDenied);
  // Unlocking from a handle that does not hold the lock fails with error 158.
  EXPECT_EQ(Send(other, ioctl::kUnlockVolume).error, 158u);
  const auto late = io_.Open("\\\\.\\D:", platform::kGenericRead, platform::kShareRead, platform::kOpenExisting);
  EXPECT_EQ(late.handle, platform::kInvalidHandle);
  EXPECT_EQ(late.error, platform::err::kAccessDenied);
  // The disk under it still opens.
  const auto disk = test::OpenOk(io_, "\\\\.\\PHYSICALDRIVE1");

  ASSERT_TRUE(Send(holder, ioctl::kDismountVolume).ok);
  EXPECT_FALSE(machine_->Volume('D').mounted);
  EXPECT_EQ(machine_->Volume('D').dismountCount, 1);

  // Asking from any handle whether the volume is mounted remounts it once; the second ask finds it
  // mounted and leaves remountCount at 1.
  ASSERT_TRUE(Send(other, ioctl::kIsVolumeMounted).ok);
  EXPECT_TRUE(machine_->Volume('D').mounted);
  EXPECT_EQ(machine_->Volume('D').remountCount, 1);
  ASSERT_TRUE(Send(other, ioctl::kIsVolumeMounted).ok);
  EXPECT_EQ(machine_->Volume('D').remountCount, 1);  // already mounted: no new mount

  ASSERT_TRUE(Send(holder, ioctl::kUnlockVolume).ok);
  EXPECT_EQ(machine_->Volume('D').lockedBy, platform::kInvalidHandle);
  // A second unlock with no lock held fails the same way as the non-holder's unlock.
  EXPECT_EQ(Send(holder, ioctl::kUnlockVolume).error, 158u);
  for (auto h : {other, holder, disk}) io_.Close(h);
}

TEST_F(Volumes, ClosingTheHolderReleasesTheLockButLeavesItDismounted) {
  const auto holder = test::OpenOk(io_, "\\\\.\\D:");
  ASSERT_TRUE(Send(holder, ioctl::kLockVolume).ok);
  ASSERT_TRUE(Send(holder, ioctl::kDismountVolume).ok);
  // Closing the holder drops its lock, but nothing remounts the volume because nobody asked.
  ASSERT_TRUE(io_.Close(holder));
  const VolumeState v = machine_->Volume('D');
  EXPECT_EQ(v.lockedBy, platform::kInvalidHandle);
  EXPECT_FALSE(v.mounted);
  EXPECT_EQ(v.remountCount, 0);
  const auto next = test::OpenOk(io_, "\\\\.\\D:");
  EXPECT_TRUE(Send(next, ioctl::kLockVolume).ok);
  // The earlier lock plus this one make lockCount 2.
  EXPECT_EQ(machine_->Volume('D').lockCount, 2);
  io_.Close(next);
}

TEST_F(Volumes, VolumeInUseRefusesTheLock) {
  const auto h = test::OpenOk(io_, "\\\\.\\F:");
  // Volume F in the mixed scenario refuses both lock and dismount, and its state stays untouched.
  EXPECT_EQ(Send(h, ioctl::kLockVolume).error, platform::err::kAccessDenied);
  EXPECT_EQ(Send(h, ioctl::kDismountVolume).error, platform::err::kAccessDenied);
  const VolumeState v = machine_->Volume('F');
  EXPECT_EQ(v.lockedBy, platform::kInvalidHandle);
  EXPECT_EQ(v.lockCount, 0);
  EXPECT_TRUE(v.mounted);
  io_.Close(h);
}

TEST_F(Volumes, StateOfALetterNoDiskHas) {
  // A letter with no disk reports exists as false instead of failing.
  EXPECT_FALSE(machine_->Volume('Q').exists);
  EXPECT_TRUE(machine_->Volume('C').exists);
}

}  // namespace
}  // namespace vk::sim
