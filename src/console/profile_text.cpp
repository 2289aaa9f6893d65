#include "console/profile_text.h"

#include <vector>

#include "console/profile_encoding.h"

namespace vk::console {
namespace {

using Units = std::u16string_view;

constexpr char16_t kCr = u'\r';
constexpr char16_t kLf = u'\n';
constexpr char16_t kEndOfFile = 0x1A;  // ^Z, left by old editors

// What the platform's profile calls take as blank around names and values.
bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f' || c == kCr || c == kLf || c == kEndOfFile;
}

Units Trim(Units s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Names and values are C strings to the platform: they end at a NUL.
Units CutAtNul(Units s) { return s.substr(0, s.find(char16_t{0})); }

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool SameName(Units a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// One line: its text and the line break after it, which a rewrite keeps.
struct Line {
  std::size_t begin = 0;
  std::size_t end = 0;   // end of the text
  std::size_t next = 0;  // past the line break (equal to end on a last line without one)
};

// A line ends at CR, LF or CR LF, as the platform reads it.
std::vector<Line> SplitLines(Units text) {
  std::vector<Line> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    Line line{at, at, at};
    while (line.end < text.size() && text[line.end] != kCr && text[line.end] != kLf) ++line.end;
    line.next = line.end;
    if (line.next < text.size() && text[line.next] == kCr) ++line.next;
    if (line.next < text.size() && text[line.next] == kLf && (line.next == line.end || text[line.end] == kCr)) {
      ++line.next;
    }
    lines.push_back(line);
    at = line.next;
  }
  return lines;
}

// What one line says. A line that starts with '[' opens a section named up to
// the first ']', or to the end of the line when there is none (as the
// platform's own calls read it; text after the ']' is ignored). Any other
// line that is not blank is an entry, whether or not it has an '=': one
// without hides a later entry of its name, and reads as missing.
struct Parsed {
  enum Kind { kBlank, kSection, kEntry } kind = kBlank;
  Units name;
  bool hasValue = false;
  Units value;  // trimmed, not yet cut at a NUL
};

Parsed Parse(Units line) {
  Parsed out;
  line = Trim(line);
  if (line.empty()) return out;
  if (line.front() == u'[') {
    line.remove_prefix(1);
    out.kind = Parsed::kSection;
    out.name = CutAtNul(Trim(line.substr(0, line.find(u']'))));
    return out;
  }
  out.kind = Parsed::kEntry;
  const auto eq = line.find(u'=');
  out.name = CutAtNul(Trim(line.substr(0, eq)));
  if (eq != Units::npos) {
    out.hasValue = true;
    out.value = Trim(line.substr(eq + 1));
  }
  return out;
}

struct Document {
  ProfileUnits units;
  std::vector<Line> lines;

  Units Text(const Line& line) const { return Units(units.text).substr(line.begin, line.end - line.begin); }
  Parsed At(std::size_t i) const { return Parse(Text(lines[i])); }

  // The first section called `section`: the index of its header, or npos.
  std::size_t FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const auto parsed = At(i);
      if (parsed.kind == Parsed::kSection && SameName(parsed.name, section)) return i;
    }
    return npos;
  }
  // One past the section's last line.
  std::size_t SectionEnd(std::size_t header) const {
    std::size_t end = header + 1;
    while (end < lines.size() && At(end).kind != Parsed::kSection) ++end;
    return end;
  }
  // The section's first entry called `key`, or npos.
  std::size_t FindEntry(std::size_t header, std::size_t end, std::string_view key) const {
    for (std::size_t i = header + 1; i < end; ++i) {
      const auto parsed = At(i);
      if (parsed.kind == Parsed::kEntry && SameName(parsed.name, key)) return i;
    }
    return npos;
  }

  static constexpr std::size_t npos = std::string_view::npos;
};

Document Load(std::string_view bytes) {
  Document doc{DecodeProfile(bytes), {}};
  doc.lines = SplitLines(doc.units.text);
  return doc;
}

bool InQuotes(Units value) {
  return value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front();
}

// The value as the platform hands it out: up to a NUL, without one pair of
// matching quotes around it.
Units Unquote(Units value) {
  value = CutAtNul(value);
  return InQuotes(value) ? value.substr(1, value.size() - 2) : value;
}

// A value that would not read back as written (blanks or a matching pair of
// quotes at its ends) is stored inside quotes, which reading takes off again.
std::u16string Stored(Units value) {
  if (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || InQuotes(value))) {
    return u"\"" + std::u16string(value) + u"\"";
  }
  return std::u16string(value);
}

// The line break a new line gets: the file's first one that ends in LF (a
// file of CR CR LF lines gets CR LF), else its first one, else CR LF.
std::u16string NewLineBreak(const Document& doc) {
  std::u16string first;
  for (const auto& line : doc.lines) {
    const Units lineBreak = Units(doc.units.text).substr(line.end, line.next - line.end);
    if (!lineBreak.empty() && lineBreak.back() == kLf) return std::u16string(lineBreak);
    if (first.empty()) first = lineBreak;
  }
  return first.empty() ? u"\r\n" : first;
}

}  // namespace

std::optional<std::string> FindProfileValue(std::string_view text, std::string_view section, std::string_view key) {
  const Document doc = Load(text);
  const auto header = doc.FindSection(section);
  if (header == Document::npos) return std::nullopt;
  const auto found = doc.FindEntry(header, doc.SectionEnd(header), key);
  if (found == Document::npos) return std::nullopt;
  const auto entry = doc.At(found);
  if (!entry.hasValue) return std::nullopt;
  return UnitsToText(doc.units.encoding, Unquote(entry.value).substr(0, kMaxProfileValue));
}

std::string SetProfileValue(std::string_view text, std::string_view section, std::string_view key,
                            std::optional<std::string_view> value) {
  Document doc = Load(text);
  std::u16string& units = doc.units.text;
  const auto encoding = doc.units.encoding;
  const std::u16string lineBreak = NewLineBreak(doc);

  std::u16string line;
  if (value) {
    // A value stays one line and one C string.
    const auto oneLine = value->substr(0, value->find_first_of(std::string_view("\r\n\0", 3)));
    line = TextToUnits(encoding, key) + u"=" + Stored(TextToUnits(encoding, oneLine));
  }
  // Gives the line at `i` a break when it is the last one and has none.
  const auto endLine = [&](std::size_t i) {
    if (doc.lines[i].next == doc.lines[i].end) units.insert(doc.lines[i].end, lineBreak);
  };

  const auto header = doc.FindSection(section);
  if (header == Document::npos) {
    if (!value) return std::string(text);
    if (!doc.lines.empty()) endLine(doc.lines.size() - 1);
    units += u"[" + TextToUnits(encoding, section) + u"]" + lineBreak + line + lineBreak;
    return EncodeProfile(doc.units);
  }
  const auto end = doc.SectionEnd(header);
  const auto found = doc.FindEntry(header, end, key);
  if (found != Document::npos) {
    const Line& at = doc.lines[found];
    if (value) {
      units.replace(at.begin, at.end - at.begin, line);  // the line keeps its own break
    } else {
      units.erase(at.begin, at.next - at.begin);
    }
    return EncodeProfile(doc.units);
  }
  if (!value) return std::string(text);
  std::size_t last = header;  // the section's last line that is not blank
  for (std::size_t i = header + 1; i < end; ++i) {
    if (doc.At(i).kind != Parsed::kBlank) last = i;
  }
  const std::size_t insertAt = doc.lines[last].next;
  units.insert(insertAt, line + lineBreak);
  endLine(last);
  return EncodeProfile(doc.units);
}

std::optional<std::int32_t> ParseProfileInt(std::string_view value) {
  while (!value.empty() && IsBlank(static_cast<unsigned char>(value.front()))) value.remove_prefix(1);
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
    const char lower = static_cast<char>(Lower(static_cast<unsigned char>(c)));
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && lower >= 'a' && lower <= 'f') {
      digit = static_cast<unsigned>(lower - 'a' + 10);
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
