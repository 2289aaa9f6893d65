#include "platform/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/errors.h"
#include "platform/host_errors.h"
#include "platform/host_path.h"

namespace vk::platform {
namespace {

std::uint32_t LastError() { return PlatformErrorFromErrno(errno); }

// Creating a file in a folder that is not there is a missing path, not a
// missing file.
std::uint32_t CreateError() { return errno == ENOENT ? err::kPathNotFound : LastError(); }

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now, so a failing close (a delayed write error) is seen.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Opens a new file beside `target` that no other writer can have.
int CreateTemporaryBeside(const std::string& target, std::string& name) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".tmp.%ld.%u", static_cast<long>(::getpid()), counter.fetch_add(1));
    name = target + suffix;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

std::uint32_t SyncFolder(const std::string& folder) {
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return LastError();
  // Some file systems cannot flush a folder; the rename itself has happened.
  if (::fsync(dir.get()) != 0 && errno != EINVAL) return LastError();
  return err::kSuccess;
}

}  // namespace

bool HostFiles::Exists(std::string_view path) {
  const auto host = HostPath(path);
  struct stat st {};
  return host && ::stat(host->c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::uint32_t HostFiles::Delete(std::string_view path) {
  const auto host = HostPath(path);
  if (!host) return err::kInvalidName;
  return ::unlink(host->c_str()) == 0 ? err::kSuccess : LastError();
}

std::uint32_t HostFiles::Write(std::string_view path, std::span<const std::uint8_t> bytes) {
  const auto host = HostPath(path);
  if (!host) return err::kInvalidName;
  FileDescriptor file(::open(host->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!file.valid()) return CreateError();
  if (!WriteAll(file.get(), bytes)) return LastError();
  return file.Close() ? err::kSuccess : LastError();
}

std::uint32_t HostFiles::ReplaceAtomically(std::string_view path, std::span<const std::uint8_t> bytes) {
  const auto host = HostPath(path);
  if (!host) return err::kInvalidName;
  std::string temporary;
  FileDescriptor file(CreateTemporaryBeside(*host, temporary));
  if (!file.valid()) return CreateError();

  struct stat old {};
  if (::stat(host->c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    ::fchmod(file.get(), old.st_mode & 07777);  // keep the target's permissions
  }
  std::uint32_t error = err::kSuccess;
  if (!WriteAll(file.get(), bytes) || ::fsync(file.get()) != 0) error = LastError();
  if (!file.Close() && error == err::kSuccess) error = LastError();
  if (error == err::kSuccess && ::rename(temporary.c_str(), host->c_str()) != 0) error = LastError();
  if (error != err::kSuccess) {
    ::unlink(temporary.c_str());
    return error;
  }
  return SyncFolder(FolderOf(*host));
}

std::optional<std::vector<std::uint8_t>> HostFiles::Read(std::string_view path) {
  const auto host = HostPath(path);
  if (!host) return std::nullopt;
  FileDescriptor file(::open(host->c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return std::nullopt;
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;

  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(file.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) return bytes;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
}

}  // namespace vk::platform
