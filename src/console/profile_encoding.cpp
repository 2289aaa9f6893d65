#include "console/profile_encoding.h"

namespace vk::console {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void AppendUtf8(std::string& out, char32_t c) {
  const auto byte = [&](char32_t b) { out.push_back(static_cast<char>(static_cast<unsigned char>(b))); };
  if (c < 0x80) {
    byte(c);
  } else if (c < 0x800) {
    byte(0xC0 | (c >> 6));
    byte(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    byte(0xE0 | (c >> 12));
    byte(0x80 | ((c >> 6) & 0x3F));
    byte(0x80 | (c & 0x3F));
  } else {
    byte(0xF0 | (c >> 18));
    byte(0x80 | ((c >> 12) & 0x3F));
    byte(0x80 | ((c >> 6) & 0x3F));
    byte(0x80 | (c & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

// The next character of UTF-8 text at `at`, which moves past it. A byte that
// does not start a well-formed, shortest sequence is one U+FFFD.
char32_t NextUtf8(std::string_view text, std::size_t& at) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = b(at);
  std::size_t extra = 0;
  char32_t c = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1, c = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, c = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, c = lead & 0x07, least = 0x10000;
  } else {
    ++at;
    return kReplacement;
  }
  if (text.size() - at <= extra) {
    ++at;
    return kReplacement;
  }
  for (std::size_t i = 1; i <= extra; ++i) {
    if ((b(at + i) & 0xC0) != 0x80) {
      ++at;
      return kReplacement;
    }
    c = (c << 6) | (b(at + i) & 0x3F);
  }
  if (c < least || c > 0x10FFFF || IsHighSurrogate(c) || IsLowSurrogate(c)) {
    ++at;
    return kReplacement;
  }
  at += extra + 1;
  return c;
}

}  // namespace

ProfileUnits DecodeProfile(std::string_view bytes) {
  ProfileUnits out;
  const bool le = bytes.substr(0, 2) == kUtf16LeMark;
  const bool be = bytes.substr(0, 2) == kUtf16BeMark;
  if (le || be) {
    out.encoding = le ? ProfileEncoding::kUtf16Le : ProfileEncoding::kUtf16Be;
    out.mark = bytes.substr(0, 2);
    bytes.remove_prefix(2);
    out.text.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const auto first = static_cast<unsigned char>(bytes[i]);
      const auto second = static_cast<unsigned char>(bytes[i + 1]);
      out.text.push_back(static_cast<char16_t>(le ? first | (second << 8) : (first << 8) | second));
    }
    if (bytes.size() % 2 != 0) out.tail = bytes.substr(bytes.size() - 1);
    return out;
  }
  if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
    out.mark = kUtf8Mark;
    bytes.remove_prefix(kUtf8Mark.size());
  }
  out.text.reserve(bytes.size());
  for (const char c : bytes) out.text.push_back(static_cast<unsigned char>(c));
  return out;
}

std::string EncodeProfile(const ProfileUnits& units) {
  std::string out = units.mark;
  const bool wide = units.encoding != ProfileEncoding::kBytes;
  out.reserve(out.size() + units.text.size() * (wide ? 2 : 1) + units.tail.size());
  for (const char16_t u : units.text) {
    const auto low = static_cast<char>(u & 0xFF);
    const auto high = static_cast<char>(u >> 8);
    if (!wide) {
      out.push_back(low);
    } else if (units.encoding == ProfileEncoding::kUtf16Le) {
      out.push_back(low), out.push_back(high);
    } else {
      out.push_back(high), out.push_back(low);
    }
  }
  out += units.tail;
  return out;
}

std::string UnitsToText(ProfileEncoding encoding, std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  if (encoding == ProfileEncoding::kBytes) {
    for (const char16_t u : units) out.push_back(static_cast<char>(u & 0xFF));
    return out;
  }
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t u = units[i];
    if (IsHighSurrogate(u) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
      AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      AppendUtf8(out, IsHighSurrogate(u) || IsLowSurrogate(u) ? kReplacement : u);
    }
  }
  return out;
}

std::u16string TextToUnits(ProfileEncoding encoding, std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  if (encoding == ProfileEncoding::kBytes) {
    for (const char c : text) out.push_back(static_cast<unsigned char>(c));
    return out;
  }
  for (std::size_t at = 0; at < text.size();) AppendUtf16(out, NextUtf8(text, at));
  return out;
}

}  // namespace vk::console
