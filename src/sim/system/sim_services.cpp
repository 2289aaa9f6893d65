/*
 * Keeps an in-memory table of services, keyed by the upper-cased name so lookups ignore case, with
 * every public method working under one mutex. Create adds an entry. Start checks the entry's
 * state; for kernel-driver types it also resolves the binary path against the Windows directory,
 * reads the file from SimFiles and requires the slot driver header. It then marks the service
 * Running with a fresh run id and holds the file. Stop releases that file and erases a service
 * that Delete marked while it was running; Delete erases a stopped service at once.
 */
#include "sim/sim_services.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/errors.h"
#include "sim/sim_errors.h"
#include "sim/slot_driver_codes.h"

namespace vk::sim {

namespace {

// The cast to unsigned char keeps bytes above 0x7F from reaching toupper as negative values.
std::string Upper(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The length check comes first so strncasecmp never reads past the end of text.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// The only kernel driver the machine can load is the slot driver.
bool IsDriverImage(const std::vector<std::uint8_t>& image) {
  const std::string_view header = slot_driver::kImageHeader;
  return image.size() >= header.size() && std::equal(header.begin(), header.end(), image.begin());
}

}  // namespace

// Drops the last backslash component, so "C:\Windows\System32" gives "C:\Windows"; a path with no
// backslash is kept whole.
SimServices::SimServices(SimFiles& files, std::string systemDirectory) : files_(files) {
  const auto slash = systemDirectory.find_last_of('\\');
  windowsDirectory_ = slash == std::string::npos ? systemDirectory : systemDirectory.substr(0, slash);
}

std::string SimServices::BinaryFile(std::string_view binaryPath) const {
  std::string_view p = binaryPath;
  if (StartsWithNoCase(p, "\\??\\")) p.remove_prefix(4);
  if (StartsWithNoCase(p, "\\SystemRoot\\")) {
    p.remove_prefix(12);
    return windowsDirectory_ + "\\" + std::string(p);
  }
  if (p.size() >= 2 && p[1] == ':') return std::string(p);
  return windowsDirectory_ + "\\" + std::string(p);
}

// Callers hold mutex_; the pointer into services_ stays valid only until that entry is erased.
SimServices::Service* SimServices::Find(std::string_view name) {
  const auto it = services_.find(Upper(name));
  return it == services_.end() ? nullptr : &it->second;
}

std::uint32_t SimServices::Create(std::string_view name, std::string_view displayName, std::uint32_t type,
                                  std::uint32_t startType, std::string_view binaryPath) {
  std::lock_guard lock(mutex_);
  // A duplicate name changes nothing; the error tells whether the existing entry is waiting for
  // deletion.
  if (const Service* s = Find(name)) {
    return s->markedForDelete ? platform::err::kServiceMarkedForDelete : platform::err::kServiceExists;
  }
  Service& s = services_[Upper(name)];
  s.displayName = displayName;
  s.type = type;
  s.startType = startType;
  s.binaryPath = binaryPath;
  return platform::err::kSuccess;
}

std::uint32_t SimServices::Start(std::string_view name) {
  std::string binary;
  {
    std::lock_guard lock(mutex_);
    Service* s = Find(name);
    if (!s) return platform::err::kServiceDoesNotExist;
    if (s->markedForDelete) return platform::err::kServiceMarkedForDelete;
    if (s->state == platform::ServiceState::Running) return platform::err::kServiceAlreadyRunning;
    // Only kernel-driver types get a binary path; other types start without any file check.
    if (s->startType == platform::kStartDisabled) return err::kServiceDisabled;
    if (s->type & platform::kServiceKernelDriver) binary = BinaryFile(s->binaryPath);
  }
  // Read without the lock: the files may be the host's.
  if (!binary.empty()) {
    // The lock is released during the read, so the entry is looked up again below; it may have
    // been deleted or started in the meantime.
    const auto image = files_.Read(binary);
    if (!image) return platform::err::kFileNotFound;
    if (!IsDriverImage(*image)) return err::kInvalidImageHash;
  }
  std::lock_guard lock(mutex_);
  Service* s = Find(name);
  if (!s) return platform::err::kServiceDoesNotExist;
  if (s->state == platform::ServiceState::Running) return platform::err::kServiceAlreadyRunning;
  s->state = platform::ServiceState::Running;
  // Run ids start at 1 and only grow, so 0 can mean "not running" in RunId.
  s->runId = ++lastRunId_;
  // heldFile records what was held so that Stop releases exactly that file.
  s->heldFile = binary;
  if (!binary.empty()) files_.Hold(binary);
  return platform::err::kSuccess;
}

// Returns 0 for an unknown service and for one that is not running.
std::uint64_t SimServices::RunId(std::string_view name) {
  std::lock_guard lock(mutex_);
  const Service* s = Find(name);
  return s && s->state == platform::ServiceState::Running ? s->runId : 0;
}

std::uint32_t SimServices::Stop(std::string_view name) {
  std::lock_guard lock(mutex_);
  Service* s = Find(name);
  if (!s) return platform::err::kServiceDoesNotExist;
  if (s->state != platform::ServiceState::Running) return platform::err::kServiceNotActive;
  s->state = platform::ServiceState::Stopped;
  s->runId = 0;
  if (!s->heldFile.empty()) files_.Release(s->heldFile);
  s->heldFile.clear();
  // This finishes a Delete that only marked the service because it was running.
  if (s->markedForDelete) services_.erase(Upper(name));
  return platform::err::kSuccess;
}

std::uint32_t SimServices::Delete(std::string_view name) {
  std::lock_guard lock(mutex_);
  Service* s = Find(name);
  if (!s) return platform::err::kServiceDoesNotExist;
  if (s->markedForDelete) return platform::err::kServiceMarkedForDelete;
  // A running service is only marked, and a second Delete then reports it as marked for delete.
  if (s->state == platform::ServiceState::Running) {
    s->markedForDelete = true;
  } else {
    services_.erase(Upper(name));
  }
  return platform::err::kSuccess;
}

// On failure startType is left untouched; the same holds for state in QueryState.
std::uint32_t SimServices::QueryStartType(std::string_view name, std::uint32_t& startType) {
  std::lock_guard lock(mutex_);
  const Service* s = Find(name);
  if (!s) return platform::err::kServiceDoesNotExist;
  startType = s->startType;
  return platform::err::kSuccess;
}

std::uint32_t SimServices::QueryState(std::string_view name, platform::ServiceState& state) {
  std::lock_guard lock(mutex_);
  const Service* s = Find(name);
  if (!s) return platform::err::kServiceDoesNotExist;
  state = s->state;
  return platform::err::kSuccess;
}

}  // namespace vk::sim
