/*
 * Tests that HostFolderLock lets only one holder have a folder at a time. A second lock object, a
 * path that reaches the folder through a symlink, and a forked child process are each refused with
 * kSharingViolation until the holder releases. Each test works in a fresh temporary folder that
 * SetUp makes and TearDown removes with all its contents. Moving a lock carries the hold to the
 * new object. Bad paths fail with distinct codes and leave the lock not held.
 */
#include "platform/host_folder_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/errors.h"

namespace vk::platform {
namespace {

namespace fs = std::filesystem;

class HostFolderLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must live in a writable string
    // whose data() is passed.
    std::string pattern = (fs::temp_directory_path() / "vk_lock_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

TEST_F(HostFolderLockTest, OneHolderAtATimeWhicheverPathNamesTheFolder) {
  // The link sits beside the folder, not inside it, so TearDown would not remove it; that is why
  // it is removed by hand before the test goes on.
  fs::create_directory_symlink(folder_, folder_.string() + "_link");
  HostFolderLock first, second;
  ASSERT_EQ(first.Acquire(folder_.string()), err::kSuccess);
  EXPECT_EQ(second.Acquire(folder_.string()), err::kSharingViolation);
  EXPECT_EQ(second.Acquire(folder_.string() + "_link"), err::kSharingViolation);
  // A refused Acquire leaves the object holding nothing.
  EXPECT_FALSE(second.Held());
  fs::remove(folder_.string() + "_link");

  HostFolderLock moved = std::move(first);
  // After the move the hold belongs to `moved`, so second is still refused until `moved` releases.
  EXPECT_EQ(second.Acquire(folder_.string()), err::kSharingViolation) << "a moved hold is still held";
  moved.Release();
  EXPECT_EQ(second.Acquire(folder_.string()), err::kSuccess);
  EXPECT_TRUE(second.Held());
}

TEST_F(HostFolderLockTest, AnotherProcessIsRefusedUntilTheHolderEnds) {
  HostFolderLock held;
  ASSERT_EQ(held.Acquire(folder_.string()), err::kSuccess);
  const auto tryInChild = [&] {
    const pid_t child = ::fork();
    if (child == 0) {
      HostFolderLock other;
      ::_exit(static_cast<int>(other.Acquire(folder_.string())));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that did not exit normally yields 0xFFFFFFFF, which matches neither expected code.
    return WIFEXITED(status) ? static_cast<std::uint32_t>(WEXITSTATUS(status)) : 0xFFFFFFFFu;
  };
  EXPECT_EQ(tryInChild(), err::kSharingViolation);
  held.Release();
  EXPECT_EQ(tryInChild(), err::kSuccess);
}

TEST_F(HostFolderLockTest, AMissingFolderOrAFileIsNoFolder) {
  HostFolderLock lock;
  EXPECT_EQ(lock.Acquire((folder_ / "missing").string()), err::kPathNotFound);
  std::FILE* f = std::fopen((folder_ / "file").c_str(), "w");
  ASSERT_TRUE(f);
  std::fclose(f);
  // A regular file is refused with the same code as a missing path, while the empty string gets
  // kInvalidName.
  EXPECT_EQ(lock.Acquire((folder_ / "file").string()), err::kPathNotFound);
  EXPECT_EQ(lock.Acquire(""), err::kInvalidName);
  EXPECT_FALSE(lock.Held());
}

}  // namespace
}  // namespace vk::platform
