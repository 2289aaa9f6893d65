#include "platform/host_files.h"

#include "platform/host_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/errors.h"
#include "platform/host_errors.h"
#include "platform/host_write.h"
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

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A temporary beside `target` is named target + ".tmp.<process id>.<count>".
constexpr char kTemporaryTag[] = ".tmp.";

// Opens a new file beside `target` that no other writer can have.
int CreateTemporaryBeside(const std::string& target, std::string& name) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, "%s%ld.%u", kTemporaryTag, static_cast<long>(::getpid()),
                  counter.fetch_add(1));
    name = target + suffix;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The file a path finally names: links are followed to their target (also
// one that is not there yet), so a replace changes what a link points at and
// keeps the link. Nothing (errno set) for a loop or an unreadable link.
std::optional<std::string> FinalTarget(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char link[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), link, sizeof link);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof link) {
      if (n >= 0) errno = ENAMETOOLONG;
      return std::nullopt;
    }
    const std::string next(link, static_cast<std::size_t>(n));
    path = next[0] == '/' ? next : FolderOf(path) + "/" + next;
  }
  errno = ELOOP;
  return std::nullopt;
}

// A file nobody may write: no write permission at all (as a read-only
// attribute, which binds every user) or none for this process.
bool ReadOnly(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0;
}

// The process id in a temporary's name after `prefix` (target + tag), when
// the rest is exactly "<digits>.<digits>".
std::optional<long> TemporaryOwner(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return std::nullopt;
  const std::string_view rest = name.substr(prefix.size());
  const auto dot = rest.find('.');
  if (dot == 0 || dot == std::string_view::npos || dot > 9 || dot + 1 == rest.size()) return std::nullopt;
  const auto digits = [](std::string_view t) {
    return std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(rest.substr(0, dot)) || !digits(rest.substr(dot + 1)) || rest.size() - dot - 1 > 10) {
    return std::nullopt;
  }
  return std::strtol(std::string(rest.substr(0, dot)).c_str(), nullptr, 10);
}

bool ProcessAlive(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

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
  if (!WriteAll(file.get(), bytes.data(), bytes.size())) return LastError();
  return file.Close() ? err::kSuccess : LastError();
}

std::uint32_t HostFiles::ReplaceAtomically(std::string_view path, std::span<const std::uint8_t> bytes) {
  const auto host = HostPath(path);
  if (!host) return err::kInvalidName;
  const auto target = FinalTarget(*host);
  if (!target) return LastError();
  if (ReadOnly(*target)) return err::kAccessDenied;
  std::string temporary;
  FileDescriptor file(CreateTemporaryBeside(*target, temporary));
  if (!file.valid()) return CreateError();

  struct stat old {};
  if (::stat(target->c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    ::fchmod(file.get(), old.st_mode & 07777);  // keep the target's permissions
  }
  std::uint32_t error = err::kSuccess;
  if (!WriteAll(file.get(), bytes.data(), bytes.size()) || ::fsync(file.get()) != 0) error = LastError();
  if (!file.Close() && error == err::kSuccess) error = LastError();
  if (error == err::kSuccess && ::rename(temporary.c_str(), target->c_str()) != 0) error = LastError();
  if (error != err::kSuccess) {
    ::unlink(temporary.c_str());
    return error;
  }
  return SyncFolder(FolderOf(*target));
}

std::optional<std::vector<std::uint8_t>> HostFiles::Read(std::string_view path, std::size_t maxBytes) {
  const auto host = HostPath(path);
  if (!host) return std::nullopt;
  // Opened without waiting, so a pipe in a file's place cannot hold the reader.
  FileDescriptor file(::open(host->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!file.valid()) return std::nullopt;
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > maxBytes) return std::nullopt;

  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    // One byte more than the room left shows a file that grew past the bound.
    const std::size_t room = maxBytes - bytes.size();
    const std::size_t want = room < sizeof chunk ? room + 1 : sizeof chunk;
    const ssize_t n = ::read(file.get(), chunk, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) return bytes;
    if (static_cast<std::size_t>(n) > room) return std::nullopt;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
}

std::size_t HostFiles::RemoveStaleTemporaries(std::string_view path) {
  const auto host = HostPath(path);
  if (!host) return 0;
  const std::string folder = FolderOf(*host);
  const auto slash = host->find_last_of('/');
  const std::string prefix = (slash == std::string::npos ? *host : host->substr(slash + 1)) + kTemporaryTag;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  std::size_t removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    const auto owner = TemporaryOwner(name, prefix);
    if (!owner || ProcessAlive(*owner)) continue;  // a live writer may still rename it
    const std::string full = folder + "/" + std::string(name);
    struct stat st {};
    if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlink(full.c_str()) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace vk::platform
