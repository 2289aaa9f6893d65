/*
 * Tests HostFiles against a real temporary folder, with every path written using '\' between
 * folders. Checks how failures map to platform error codes, how Read refuses pipes, devices and
 * files over a bound, and how ReplaceAtomically changes a file. A replacement must keep the
 * target's permissions, follow links to their target and leave no temporary file behind, whether
 * it succeeds or fails. A concurrent reader must never see a partial or missing file.
 * RemoveStaleTemporaries may delete only the leftovers of one target whose writing process is
 * gone.
 */
#include "platform/host_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"

namespace vk::platform {
namespace {

namespace fs = std::filesystem;

// Copies the characters as bytes, with no terminator added.
std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

class HostFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vk_files_XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the name of the new, unique
    // folder.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The folder in the platform's spelling, with '\' between folders.
  std::string PlatformPath(const std::string& name) const {
    // The folder part keeps the host's '/' spelling while the rest uses '\', so HostFiles must
    // accept the mixed form.
    std::string path = folder_.string() + "\\" + name;
    return path;
  }
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    // Returns names only, in whatever order the directory yields them; callers sort or compare
    // single-entry lists.
    for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename().string());
    return names;
  }

  fs::path folder_;
  HostFiles files_;
};

TEST_F(HostFilesTest, WritesAndReadsBackWithPlatformSeparators) {
  // Includes NUL, LF and CR bytes so the round trip shows that no text translation happens.
  const std::vector<std::uint8_t> content = {0x00, 0xFF, 0x0A, 0x0D, 0x41, 0x00};
  ASSERT_TRUE(fs::create_directory(folder_ / "Logs"));
  const std::string path = PlatformPath("Logs\\drive.bin");
  EXPECT_EQ(files_.Write(path, content), err::kSuccess);
  EXPECT_TRUE(fs::exists(folder_ / "Logs" / "drive.bin"));
  EXPECT_TRUE(files_.Exists(path));
  EXPECT_EQ(files_.Read(path), content);

  EXPECT_EQ(files_.Write(path, Bytes("x")), err::kSuccess);
  // The shorter second write must replace the whole file, not overwrite its first byte.
  EXPECT_EQ(files_.Read(path), Bytes("x")) << "Write truncates";

  EXPECT_EQ(files_.Delete(path), err::kSuccess);
  EXPECT_FALSE(files_.Exists(path));
}

TEST_F(HostFilesTest, ReportsPlatformErrors) {
  ASSERT_TRUE(fs::create_directory(folder_ / "Folder"));
  const std::string missing = PlatformPath("missing.txt");
  const std::string inMissingFolder = PlatformPath("NoSuchFolder\\file.txt");
  const std::string aFolder = PlatformPath("Folder");

  EXPECT_EQ(files_.Delete(missing), err::kFileNotFound);
  EXPECT_EQ(files_.Delete(aFolder), err::kAccessDenied);
  EXPECT_EQ(files_.Write(inMissingFolder, Bytes("x")), err::kPathNotFound);
  EXPECT_EQ(files_.ReplaceAtomically(inMissingFolder, Bytes("x")), err::kPathNotFound);
  EXPECT_EQ(files_.Delete(""), err::kInvalidName);
  // A name with an embedded NUL must be refused outright; the check below shows that nothing named
  // "a" was created by cutting the name at the NUL.
  EXPECT_EQ(files_.Write(std::string_view("a\0b", 3), Bytes("x")), err::kInvalidName);

  EXPECT_FALSE(files_.Read(missing).has_value());
  EXPECT_FALSE(files_.Read(aFolder).has_value());
  EXPECT_FALSE(files_.Exists(missing));
  EXPECT_FALSE(files_.Exists(aFolder)) << "a folder is not a file";
  EXPECT_FALSE(fs::exists(folder_ / "a"));
}

TEST_F(HostFilesTest, ReplaceAtomicallyLeavesOnlyTheNewContent) {
  const std::string path = PlatformPath("settings.ini");
  EXPECT_EQ(files_.ReplaceAtomically(path, Bytes("first")), err::kSuccess) << "creates a missing file";
  // Sets a known mode of 0600 so the replacement can be checked to carry the same mode over.
  ASSERT_EQ(::chmod((folder_ / "settings.ini").c_str(), 0600), 0);

  EXPECT_EQ(files_.ReplaceAtomically(path, Bytes("second, longer")), err::kSuccess);
  EXPECT_EQ(files_.Read(path), Bytes("second, longer"));
  EXPECT_EQ(fs::status(folder_ / "settings.ini").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write)
      << "the target keeps its permissions";
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"settings.ini"}) << "no temporary file is left";
}

TEST_F(HostFilesTest, FailedReplaceLeavesTheTargetAlone) {
  // A folder in the target's place cannot be replaced by a file.
  ASSERT_TRUE(fs::create_directory(folder_ / "target"));
  ASSERT_TRUE(fs::create_directory(folder_ / "target" / "inside"));
  // A non-empty folder sits in the target's place, so the swap has to fail.
  EXPECT_NE(files_.ReplaceAtomically(PlatformPath("target"), Bytes("new")), err::kSuccess);
  EXPECT_TRUE(fs::is_directory(folder_ / "target" / "inside"));
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"target"}) << "the temporary file is removed";
}

TEST_F(HostFilesTest, ReadsOnlyPlainFilesWithinTheBound) {
  // A FIFO with no writer would block an ordinary open; /dev/zero never reaches end of file.
  ASSERT_EQ(::mkfifo((folder_ / "pipe").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", folder_ / "endless");
  ASSERT_EQ(files_.Write(PlatformPath("four"), Bytes("1234")), err::kSuccess);

  EXPECT_FALSE(files_.Read(PlatformPath("pipe"))) << "a pipe without a writer is refused, not waited on";
  EXPECT_FALSE(files_.Read(PlatformPath("endless"))) << "a device that never ends is not read";
  // The bound is inclusive: a 4-byte file reads at a bound of 4, is refused at 3, and gives
  // nothing at 0.
  EXPECT_EQ(files_.Read(PlatformPath("four"), 4), Bytes("1234"));
  EXPECT_FALSE(files_.Read(PlatformPath("four"), 3)) << "a file over the bound is refused whole";
  EXPECT_EQ(files_.Read(PlatformPath("four"), 0), std::nullopt);
}

TEST_F(HostFilesTest, ReplacingThroughALinkChangesItsTarget) {
  ASSERT_TRUE(fs::create_directory(folder_ / "shared"));
  ASSERT_EQ(files_.Write(PlatformPath("shared\\settings.ini"), Bytes("old")), err::kSuccess);
  fs::create_symlink("shared/settings.ini", folder_ / "settings.ini");
  fs::create_symlink("settings.ini", folder_ / "second link");
  fs::create_symlink("shared/not yet.ini", folder_ / "dangling");

  // "second link" points to "settings.ini", which points into shared/. Replacing through the chain
  // must write the final target while both links stay links.
  EXPECT_EQ(files_.ReplaceAtomically(PlatformPath("second link"), Bytes("new")), err::kSuccess);
  EXPECT_TRUE(fs::is_symlink(folder_ / "settings.ini"));
  EXPECT_TRUE(fs::is_symlink(folder_ / "second link"));
  EXPECT_EQ(files_.Read(PlatformPath("shared\\settings.ini")), Bytes("new")) << "everyone using the target sees it";

  // A link whose target does not exist yet gets that target created, and the link itself stays in
  // place.
  EXPECT_EQ(files_.ReplaceAtomically(PlatformPath("dangling"), Bytes("made")), err::kSuccess);
  EXPECT_TRUE(fs::is_symlink(folder_ / "dangling"));
  EXPECT_EQ(files_.Read(PlatformPath("shared\\not yet.ini")), Bytes("made"));

  // A link that points to itself cannot be resolved, so the replace fails and the link is left
  // alone.
  fs::create_symlink("loop", folder_ / "loop");
  EXPECT_NE(files_.ReplaceAtomically(PlatformPath("loop"), Bytes("x")), err::kSuccess);
  EXPECT_TRUE(fs::is_symlink(folder_ / "loop"));
}

TEST_F(HostFilesTest, AReadOnlyFileIsNotReplaced) {
  const std::string path = PlatformPath("settings.ini");
  ASSERT_EQ(files_.Write(path, Bytes("kept")), err::kSuccess);
  // With mode 0444 the replace must fail with kAccessDenied, keep the old content and leave no
  // temporary file.
  ASSERT_EQ(::chmod((folder_ / "settings.ini").c_str(), 0444), 0);
  EXPECT_EQ(files_.ReplaceAtomically(path, Bytes("lost")), err::kAccessDenied);
  EXPECT_EQ(files_.Read(path), Bytes("kept"));
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"settings.ini"});
}

TEST_F(HostFilesTest, StaleTemporariesOfTheTargetAloneAreRemoved) {
  // 99999999 is above every process id the system hands out: its writer is gone.
  const std::string live = "System.ini.tmp." + std::to_string(::getpid()) + ".2";
  // Only the two plain files named exactly "System.ini.tmp.<dead pid>.<counter>" count as stale.
  // Temporaries of another target, or with no counter, a non-numeric pid or an extra suffix, are
  // kept, as are the current process's own temporary, the folder and the link.
  for (const char* name : {"System.ini", "System.ini.tmp.99999999.0", "System.ini.tmp.99999999.17", "Other.ini.tmp.99999999.0",
                           "System.ini.tmp.99999999", "System.ini.tmp.x.0", "System.ini.tmp.99999999.0.bak"}) {
    ASSERT_EQ(files_.Write(PlatformPath(name), Bytes("x")), err::kSuccess) << name;
  }
  ASSERT_EQ(files_.Write(PlatformPath(live), Bytes("x")), err::kSuccess);
  ASSERT_TRUE(fs::create_directory(folder_ / "System.ini.tmp.99999999.5"));
  fs::create_symlink("System.ini", folder_ / "System.ini.tmp.99999999.6");

  EXPECT_EQ(files_.RemoveStaleTemporaries(PlatformPath("System.ini")), 2u);
  std::vector<std::string> kept = {"Other.ini.tmp.99999999.0",      "System.ini", live, "System.ini.tmp.99999999",
                                   "System.ini.tmp.99999999.0.bak", "System.ini.tmp.99999999.5",
                                   "System.ini.tmp.99999999.6",     "System.ini.tmp.x.0"};
  auto left = FolderEntries();
  std::sort(left.begin(), left.end());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(left, kept);
}

TEST_F(HostFilesTest, ReaderNeverSeesATornOrMissingFile) {
  const std::string path = PlatformPath("state.bin");
  const auto small = std::vector<std::uint8_t>(1000, 'a');
  // The large version spans many more bytes than the small one, so a read caught mid-write would
  // return a length or content matching neither.
  const auto large = std::vector<std::uint8_t>(300000, 'b');
  ASSERT_EQ(files_.ReplaceAtomically(path, small), err::kSuccess);

  std::atomic<bool> writing{true};
  std::atomic<int> reads{0}, bad{0};
  std::thread reader([&] {
    HostFiles files;
    // The reader keeps going while writing is true and runs at least once even if the writer
    // finishes first.
    while (writing || reads == 0) {
      const auto got = files.Read(path);
      // A failed read, or content that is neither whole version, counts as a bad read.
      if (!got || (*got != small && *got != large)) ++bad;
      ++reads;
    }
  });
  for (int i = 0; i < 40; ++i) {
    // Forty replacements alternate between the large and small content, starting with large.
    ASSERT_EQ(files_.ReplaceAtomically(path, i % 2 ? small : large), err::kSuccess);
  }
  writing = false;
  reader.join();
  EXPECT_EQ(bad, 0) << "of " << reads << " reads";
}

}  // namespace
}  // namespace vk::platform
