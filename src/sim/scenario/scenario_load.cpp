/*
 * Finds a scenario's text and hands it to ParseScenario. Built-in names are looked up first;
 * otherwise the name is treated as a path and read with POSIX calls. The file must be a regular
 * file no larger than kMaxFileSize. OpenFile closes the descriptor on every return path.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "sim/scenario.h"

namespace vk::sim {

namespace {

// Scenario files are small; anything this big is not one.
constexpr std::size_t kMaxFileSize = 4 * 1024 * 1024;

// Owns one descriptor and closes it on destruction. It cannot be copied, so the descriptor is
// never closed twice.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

ScenarioLoad LoadScenario(std::string_view fileOrBuiltinName) {
  const std::string_view builtin = BuiltinScenarioText(fileOrBuiltinName);
  if (!builtin.empty()) return ParseScenario(builtin, fileOrBuiltinName);

  const std::string path(fileOrBuiltinName);
  ScenarioLoad load;
  // Opened without waiting: a pipe given as the file must not hold the start.
  OpenFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0) {
    load.error = path + ": cannot open: " + std::strerror(errno) + " (and no built-in scenario has that name)";
    return load;
  }
  struct stat st {};
  // Pipes, devices and directories are refused once opened, so O_NONBLOCK never affects the reads
  // below.
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    load.error = path + ": not a plain file";
    return load;
  }
  std::string text;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(file.get(), chunk, sizeof chunk);
    // A read interrupted by a signal is retried rather than treated as an error.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      load.error = path + ": cannot read";
      return load;
    }
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
    // The size is checked after each chunk, so at most one 64 KiB chunk past the limit is ever
    // held.
    if (text.size() > kMaxFileSize) {
      load.error = path + ": larger than " + std::to_string(kMaxFileSize) + " bytes";
      return load;
    }
  }
  return ParseScenario(text, path);
}

}  // namespace vk::sim
