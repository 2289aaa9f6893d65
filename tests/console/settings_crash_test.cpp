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

TEST(SettingsHostFolder, ReadOnlyFolderKeepsTheOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "a read-only folder does not stop the superuser";
  const auto folder = std::filesystem::path(::testing::TempDir()) / "settings-read-only";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "System.ini").string();
  platform::HostFiles files;
  const std::string base = kBase;
  ASSERT_EQ(files.Write(path, {reinterpret_cast<const std::uint8_t*>(base.data()), base.size()}), 0u);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  ProfileFile file(files, path);
  EXPECT_FALSE(file.WriteString("MP2", "BegSN", "SN0000000001"));
  EXPECT_EQ(file.ReadString("MP2", "BegSN", ""), "SN0000000000");
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vk::console
