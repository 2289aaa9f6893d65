#include "console/profile_text.h"

#include <vector>

namespace vk::console {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

struct Lines {
  std::string_view bom;
  std::vector<std::string_view> lines;
  bool crlf = true;  // the file's own line ending, CR LF for a new file
};

Lines Split(std::string_view text) {
  Lines out;
  if (text.substr(0, kBom.size()) == kBom) {
    out.bom = kBom;
    text.remove_prefix(kBom.size());
  }
  const auto firstLf = text.find('\n');
  out.crlf = firstLf == std::string_view::npos || (firstLf > 0 && text[firstLf - 1] == '\r');
  while (!text.empty()) {
    const auto lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.lines.push_back(line);
  }
  return out;
}

// The section's name when the line opens one.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  line.remove_prefix(1);
  return Trim(line.substr(0, line.find(']')));
}

struct Entry {
  std::string_view key;
  std::string_view value;
};

std::optional<Entry> EntryOf(std::string_view line) {
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const auto key = Trim(line.substr(0, eq));
  if (key.empty() || key.front() == ';') return std::nullopt;
  return Entry{key, Trim(line.substr(eq + 1))};
}

// Index of the first line of the first section called `section`, or npos.
std::size_t FindSection(const std::vector<std::string_view>& lines, std::string_view section) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto name = SectionName(lines[i]);
    if (name && SameName(*name, section)) return i;
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<std::string> FindProfileValue(std::string_view text, std::string_view section, std::string_view key) {
  const Lines split = Split(text);
  const auto& lines = split.lines;
  const auto start = FindSection(lines, section);
  if (start == std::string_view::npos) return std::nullopt;
  for (std::size_t i = start + 1; i < lines.size() && !SectionName(lines[i]); ++i) {
    const auto entry = EntryOf(lines[i]);
    if (entry && SameName(entry->key, key)) return std::string(entry->value.substr(0, kMaxProfileValue));
  }
  return std::nullopt;
}

std::string SetProfileValue(std::string_view text, std::string_view section, std::string_view key,
                            std::optional<std::string_view> value) {
  Lines split = Split(text);
  auto& lines = split.lines;
  std::string line;
  if (value) {
    line.append(key).append("=").append(value->substr(0, value->find_first_of("\r\n")));
  }
  const auto start = FindSection(lines, section);
  std::string header;
  if (start == std::string_view::npos) {
    if (!value) return std::string(text);
    header.append("[").append(section).append("]");
    lines.push_back(header);
    lines.push_back(line);
  } else {
    std::size_t end = start + 1;
    while (end < lines.size() && !SectionName(lines[end])) ++end;
    std::size_t found = std::string_view::npos;
    std::size_t last = start;  // the section's last non-blank line
    for (std::size_t i = start + 1; i < end; ++i) {
      if (!Trim(lines[i]).empty()) last = i;
      const auto entry = EntryOf(lines[i]);
      if (found == std::string_view::npos && entry && SameName(entry->key, key)) found = i;
    }
    const auto at = [](std::size_t i) { return static_cast<std::ptrdiff_t>(i); };
    if (found != std::string_view::npos) {
      if (value) {
        lines[found] = line;
      } else {
        lines.erase(lines.begin() + at(found));
      }
    } else if (value) {
      lines.insert(lines.begin() + at(last + 1), line);
    } else {
      return std::string(text);
    }
  }
  const std::string_view eol = split.crlf ? "\r\n" : "\n";
  std::string out(split.bom);
  for (const auto& l : lines) out.append(l).append(eol);
  return out;
}

std::optional<std::int32_t> ParseProfileInt(std::string_view value) {
  value = Trim(value);
  bool negative = false;
  if (!value.empty() && (value.front() == '-' || value.front() == '+')) {
    negative = value.front() == '-';
    value.remove_prefix(1);
  }
  unsigned base = 10;
  if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
    base = 16;
    value.remove_prefix(2);
  }
  std::uint32_t result = 0;
  bool any = false;
  for (const char c : value) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && Lower(c) >= 'a' && Lower(c) <= 'f') {
      digit = static_cast<unsigned>(Lower(c) - 'a' + 10);
    } else {
      break;
    }
    result = result * base + digit;
    any = true;
  }
  if (!any && base == 16) any = true;  // "0x" alone reads its zero
  if (!any) return std::nullopt;
  if (negative) result = 0u - result;
  return static_cast<std::int32_t>(result);
}

}  // namespace vk::console
