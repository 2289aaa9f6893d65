#pragma once
// Every device request the machine answered or refused, in order. Tests and
// later layers read it to see what the station sent. A long run keeps only the
// latest kMaxEntries, so the log cannot eat the machine's memory.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace vk::sim {

struct RequestLogEntry {
  std::string device;  // canonical "PHYSICALDRIVE3", "E:", "SCSI2:"; empty for an unknown handle
  std::uint32_t code = 0;
  int opcode = -1;  // CDB byte 0 for pass-through, NVMe opcode for miniport, -1 otherwise
  std::uint32_t timeoutSeconds = 0;  // carried by the request, 0 if none
  bool ok = false;
  std::uint32_t error = 0;  // last error when !ok
};

class RequestLog {
 public:
  static constexpr std::size_t kMaxEntries = 100000;

  void Add(RequestLogEntry entry) {
    std::lock_guard lock(mutex_);
    if (entries_.size() == kMaxEntries) entries_.pop_front();
    entries_.push_back(std::move(entry));
  }
  std::vector<RequestLogEntry> Entries() const {
    std::lock_guard lock(mutex_);
    return {entries_.begin(), entries_.end()};
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<RequestLogEntry> entries_;
};

}  // namespace vk::sim
