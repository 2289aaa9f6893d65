/*
 * Splits file access by path. A path starting with a drive letter lives in an in-memory map keyed
 * by its upper-cased, backslash form, and it is visible only while that drive's bit is set in the
 * bitmask from drives_. Every other path goes to the host file system, relative to the program
 * folder. Hold and Release keep per-path counts, and a held path refuses Write and Delete with a
 * sharing violation.
 */
#include "sim/sim_files.h"

#include <cctype>

#include "platform/errors.h"

namespace vk::sim {

SimFiles::SimFiles(platform::Files& host, std::string programFolder, std::function<std::uint32_t()> drives)
    : host_(host), programFolder_(std::move(programFolder)), drives_(std::move(drives)) {}

// A path starting with '/' or '\' is used as given. Any other path is joined to the program folder
// with '/'.
std::string SimFiles::HostPath(std::string_view path) const {
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return std::string(path);
  if (programFolder_.empty()) return std::string(path);
  return programFolder_ + "/" + std::string(path);
}

// For example, "c:/tmp/a.bin" becomes the key "C:\TMP\A.BIN", so case and slash style do not
// matter.
std::optional<std::string> SimFiles::MemoryKey(std::string_view path) {
  if (path.size() < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0]))) {
    return std::nullopt;
  }
  std::string key(path);
  for (char& c : key) c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

bool SimFiles::DrivePresent(const std::string& key) const {
  // The drive letter picks a bit, for example 'C' picks bit 2. drives_ is called on every check,
  // so drive changes take effect at once.
  return (drives_() >> (key[0] - 'A')) & 1u;
}

bool SimFiles::Exists(std::string_view path) {
  const auto key = MemoryKey(path);
  if (!key) return host_.Exists(HostPath(path));
  if (!DrivePresent(*key)) return false;
  std::lock_guard lock(mutex_);
  return memory_.count(*key) > 0;
}

std::uint32_t SimFiles::Delete(std::string_view path) {
  const auto key = MemoryKey(path);
  if (!key) return host_.Delete(HostPath(path));
  if (!DrivePresent(*key)) return platform::err::kPathNotFound;
  std::lock_guard lock(mutex_);
  if (held_.count(*key)) return platform::err::kSharingViolation;
  // Deleting a path that is not in the map gives kFileNotFound.
  return memory_.erase(*key) ? platform::err::kSuccess : platform::err::kFileNotFound;
}

std::uint32_t SimFiles::Write(std::string_view path, std::span<const std::uint8_t> bytes) {
  const auto key = MemoryKey(path);
  if (!key) return host_.Write(HostPath(path), bytes);
  if (!DrivePresent(*key)) return platform::err::kPathNotFound;
  std::lock_guard lock(mutex_);
  if (held_.count(*key)) return platform::err::kSharingViolation;
  // Replaces any earlier content completely.
  memory_[*key].assign(bytes.begin(), bytes.end());
  return platform::err::kSuccess;
}

std::uint32_t SimFiles::ReplaceAtomically(std::string_view path, std::span<const std::uint8_t> bytes) {
  // In memory a write already replaces the whole content at once.
  if (!MemoryKey(path)) return host_.ReplaceAtomically(HostPath(path), bytes);
  return Write(path, bytes);
}

std::optional<std::vector<std::uint8_t>> SimFiles::Read(std::string_view path, std::size_t maxBytes) {
  const auto key = MemoryKey(path);
  if (!key) return host_.Read(HostPath(path), maxBytes);
  if (!DrivePresent(*key)) return std::nullopt;
  std::lock_guard lock(mutex_);
  const auto it = memory_.find(*key);
  // A file larger than maxBytes is treated exactly like a missing one.
  if (it == memory_.end() || it->second.size() > maxBytes) return std::nullopt;
  return it->second;
}

void SimFiles::Hold(std::string_view path) {
  const auto key = MemoryKey(path);
  if (!key) return;
  std::lock_guard lock(mutex_);
  // Holds nest, so each Hold needs its own Release. Host paths are never counted.
  ++held_[*key];
}

void SimFiles::Release(std::string_view path) {
  const auto key = MemoryKey(path);
  if (!key) return;
  std::lock_guard lock(mutex_);
  const auto it = held_.find(*key);
  // Releasing a path that is not held does nothing. The entry is removed when its count reaches
  // zero.
  if (it != held_.end() && --it->second <= 0) held_.erase(it);
}

}  // namespace vk::sim
