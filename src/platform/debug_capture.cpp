/*
 * Keeps the most recent lines of written debug text in a bounded list guarded by one mutex. Write
 * splits its text into lines before taking the lock. The readers copy or scan the list under the
 * same lock.
 */
#include "platform/debug_capture.h"

namespace vk::platform {

void CapturedDebugOutput::Write(std::string_view text) {
  if (text.empty()) return;
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    // For "a\r\nb\n" the pieces are "a" and "b"; a final newline adds no empty line, but "a\n\nb"
    // keeps its empty middle line.
    std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    pieces.emplace_back(piece);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::lock_guard lock(mutex_);
  for (auto& piece : pieces) {
    lines_.push_back(std::move(piece));
    // The oldest line is dropped, so at most maxLines_ lines remain.
    if (lines_.size() > maxLines_) lines_.pop_front();
  }
}

std::vector<std::string> CapturedDebugOutput::Lines() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so callers read it without holding the lock.
  return {lines_.begin(), lines_.end()};
}

bool CapturedDebugOutput::Contains(std::string_view fragment) const {
  std::lock_guard lock(mutex_);
  for (const auto& line : lines_) {
    if (line.find(fragment) != std::string::npos) return true;
  }
  return false;
}

void CapturedDebugOutput::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace vk::platform
