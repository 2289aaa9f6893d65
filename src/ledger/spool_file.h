#pragma once
// The local spool: ledger changes made while the store was unreachable, one
// line each, kept on disk until the store takes them. Each line carries a
// check of its text; what is read back is untrusted and bounded, and a line
// that is torn, damaged or foreign is skipped, never applied.
#include <cstddef>
#include <string>
#include <vector>

#include "ledger/run_record.h"

namespace vk::ledger {

struct SpoolEntry {
  enum class Kind { kMarkWritten, kRelease, kAppendRun };
  Kind kind = Kind::kAppendRun;
  std::string serial;  // MarkWritten, Release
  std::string runId;   // MarkWritten, Release
  RunRecord record;    // AppendRun
};

inline constexpr std::size_t kMaxSpoolBytes = 64u << 20;
inline constexpr std::size_t kMaxSpoolLineBytes = 4u << 20;

// One entry as its spool line (with its check and line break), and back.
std::string EncodeSpoolLine(const SpoolEntry& entry);
bool DecodeSpoolLine(const std::string& line, SpoolEntry& entry);

struct SpoolContents {
  std::vector<SpoolEntry> entries;
  std::size_t skipped = 0;  // damaged lines (and whatever lay past the bound)
  std::string error;        // set when the file exists but cannot be read
};

class SpoolFile {
 public:
  explicit SpoolFile(std::string path, std::size_t maxBytes = kMaxSpoolBytes);
  const std::string& Path() const { return path_; }

  // Appends `entry` and waits until it is on disk. False (and why) when it
  // cannot be kept: the file cannot be written, or it would pass its bound.
  [[nodiscard]] bool Append(const SpoolEntry& entry, std::string* why) const;
  // Everything readable in the spool (none when there is no spool).
  SpoolContents Read() const;
  // Replaces the spool with `entries` at once (removes it when none).
  [[nodiscard]] bool Replace(const std::vector<SpoolEntry>& entries, std::string* why) const;

 private:
  std::string path_;
  std::size_t maxBytes_;
};

}  // namespace vk::ledger
