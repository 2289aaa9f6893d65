// A station killed while it writes "System.ini" (power loss, a crash, the
// operator ending the process) leaves the old file or the new one, whole, and
// the next serial number it saved is never lost.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "console/profile_file.h"
#include "console/profile_text.h"
#include "platform/host_files.h"

namespace vk::console {
namespace {

constexpr char kBase[] =
    "[SYSTEM]\r\nInitTime=60\r\nMainFormX=10\r\n[MP2]\r\nModelName=KVN VK4810\r\nBegSN=SN0000000000\r\n"
    "EndSN=SN0000000000\r\nMskSN=SN##########\r\n";

std::string Serial(unsigned n) {
  char text[32];
  std::snprintf(text, sizeof text, "SN%010u", n);
  return text;
}

unsigned Counter(const std::string& serial) { return static_cast<unsigned>(std::stoul(serial.substr(2))); }

// The child: from the stored number on, saves the next Begin and then End for
// ever, reporting each Begin once it is written.
[[noreturn]] void WriteForever(const std::string& path, int report) {
  platform::HostFiles files;
  ProfileFile file(files, path);
  unsigned n = Counter(file.ReadString("MP2", "BegSN", "SN0"));
  for (;;) {
    ++n;
    if (!file.WriteString("MP2", "BegSN", Serial(n))) _exit(3);
    if (::write(report, &n, sizeof n) != static_cast<ssize_t>(sizeof n)) _exit(4);
    if (!file.WriteString("MP2", "EndSN", Serial(n))) _exit(3);
  }
}

// Reads one reported number; false at the end of the pipe.
bool ReadReport(int fd, unsigned& n) {
  std::size_t done = 0;
  auto* bytes = reinterpret_cast<char*>(&n);
  while (done < sizeof n) {
    const ssize_t got = ::read(fd, bytes + done, sizeof n - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

TEST(SettingsCrash, KilledWriterLeavesAWholeFileAndItsSerial) {
  const auto folder = std::filesystem::path(::testing::TempDir()) / "settings-crash";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "System.ini").string();
  platform::HostFiles files;
  const std::string base = kBase;
  ASSERT_EQ(files.ReplaceAtomically(path, {reinterpret_cast<const std::uint8_t*>(base.data()), base.size()}), 0u);

  std::mt19937 random(4810);
  unsigned saved = 0;  // the highest Begin the writer reported as written
  for (int kill = 0; kill < 150; ++kill) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(report[0]);
      WriteForever(path, report[1]);
    }
    ::close(report[1]);
    // Kill at a different point of the writer's cycle each time: after one to
    // three reports, while the writer goes on.
    const int reports = 1 + static_cast<int>(random() % 3);
    unsigned n = 0;
    for (int i = 0; i < reports && ReadReport(report[0], n); ++i) saved = std::max(saved, n);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer failed with " << WEXITSTATUS(status);
    while (ReadReport(report[0], n)) saved = std::max(saved, n);
    ::close(report[0]);

    const auto bytes = files.Read(path);
    ASSERT_TRUE(bytes) << "kill " << kill;
    const std::string text(bytes->begin(), bytes->end());
    const auto begin = FindProfileValue(text, "MP2", "BegSN");
    const auto end = FindProfileValue(text, "MP2", "EndSN");
    ASSERT_TRUE(begin && end) << text;
    const unsigned stored = Counter(*begin);
    // The reported number or the one after it, whose report the kill beat.
    ASSERT_TRUE(stored == saved || stored == saved + 1) << "saved " << saved << ", file " << text;
    const unsigned endCounter = Counter(*end);
    ASSERT_LE(endCounter, stored) << text;  // End follows Begin, perhaps from an earlier writer
    // Whole: exactly the base file with the two keys rewritten.
    ASSERT_EQ(text, SetProfileValue(SetProfileValue(base, "MP2", "BegSN", *begin), "MP2", "EndSN", *end));
  }
  EXPECT_GE(saved, 150u);
  std::filesystem::remove_all(folder);
}

// The superuser writes into any folder, so as root the write is made by a
// child process that has given up its rights, as an operator's account would.
TEST(SettingsHostFolder, ReadOnlyFolderKeepsTheOldFile) {
  const auto folder = std::filesystem::path(::testing::TempDir()) / "settings-read-only";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "System.ini").string();
  platform::HostFiles files;
  const std::string base = kBase;
  ASSERT_EQ(files.Write(path, {reinterpret_cast<const std::uint8_t*>(base.data()), base.size()}), 0u);
  constexpr uid_t kNobody = 65534;
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
  }
  std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) _exit(2);
    platform::HostFiles childFiles;
    ProfileFile file(childFiles, path);
    const bool written = file.WriteString("MP2", "BegSN", "SN0000000001");
    const bool kept = file.ReadString("MP2", "BegSN", "") == "SN0000000000";
    _exit(!written && kept ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write went through, or the old Begin was lost";
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  EXPECT_EQ(ProfileFile(files, path).ReadString("MP2", "BegSN", ""), "SN0000000000");
  std::filesystem::remove_all(folder);
}

class SettingsFileKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::path(::testing::TempDir()) / "settings-kinds";
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "shared");
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  void Put(const std::filesystem::path& path, const std::string& text) {
    ASSERT_EQ(files_.Write(path.string(), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}), 0u);
  }
  std::string Text(const std::filesystem::path& path) {
    const auto bytes = files_.Read(path.string(), kMaxSettingsFileBytes);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "(unreadable)";
  }

  std::filesystem::path folder_;
  platform::HostFiles files_;
};

TEST_F(SettingsFileKinds, ALinkedFileIsSavedInItsTarget) {
  // Two stations' folders may share one settings file: a private copy would
  // make the other hand out the same serial numbers again.
  Put(folder_ / "shared" / "System.ini", kBase);
  std::filesystem::create_symlink("shared/System.ini", folder_ / "System.ini");
  ProfileFile file(files_, (folder_ / "System.ini").string());
  EXPECT_TRUE(file.WriteString("MP2", "BegSN", "SN0000000001"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "System.ini"));
  EXPECT_EQ(FindProfileValue(Text(folder_ / "shared" / "System.ini"), "MP2", "BegSN"), "SN0000000001");
}

TEST_F(SettingsFileKinds, AReadOnlyFileStaysAsItIs) {
  Put(folder_ / "System.ini", kBase);
  std::filesystem::permissions(folder_ / "System.ini",
                               std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  ProfileFile file(files_, (folder_ / "System.ini").string());
  EXPECT_FALSE(file.WriteString("MP2", "BegSN", "SN0000000001"));
  EXPECT_EQ(Text(folder_ / "System.ini"), kBase);
}

TEST_F(SettingsFileKinds, AFileWithNoEndOrTooBigReadsAsDefaultsAndIsNotReplaced) {
  const std::string big = std::string(kBase) + "[PAD]\r\n" + std::string(kMaxSettingsFileBytes, ';');
  Put(folder_ / "big.ini", big);
  std::filesystem::create_symlink("/dev/zero", folder_ / "endless.ini");
  for (const char* name : {"big.ini", "endless.ini"}) {
    SCOPED_TRACE(name);
    ProfileFile file(files_, (folder_ / name).string());
    EXPECT_TRUE(file.Exists());
    EXPECT_EQ(file.ReadString("MP2", "BegSN", "default"), "default");
    EXPECT_FALSE(file.WriteString("MP2", "BegSN", "SN0000000001"));
  }
  EXPECT_EQ(std::filesystem::file_size(folder_ / "big.ini"), big.size());
  EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "endless.ini"));
}

}  // namespace
}  // namespace vk::console
