/*
 * Checks parsed JSON values for type, allowed keys and range, and builds dotted key paths with
 * Join and Index for the error text. Every check returns true when it passes. Otherwise it calls
 * Fail, which keeps only the first error as "source: path: what" and returns false, so callers
 * chain checks with || and && and stop at the first failure. UIntValue accepts unsigned integers
 * or "0x" hex strings. UInt, Bool and Text look up a key and leave out unchanged when the key is
 * absent and allowed to be.
 */
#include "json_reader.h"

#include <cmath>
#include <cstdio>

namespace vk::sim::json_reader {

// Join("disks[1]", "nvme") gives "disks[1].nvme". An empty path gives just the key, so top-level
// keys have no leading dot.
std::string Join(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

// Index("disks", 1) gives "disks[1]".
std::string Index(const std::string& path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }

bool Reader::Fail(const std::string& path, const std::string& what) {
  // Later failures still return false but leave the first message in place.
  if (error_.empty()) error_ = source_ + ": " + (path.empty() ? "(root)" : path) + ": " + what;
  return false;
}

bool Reader::IsObject(const Json& value, const std::string& path) {
  // When the value is not an object, Fail's false becomes the result.
  return value.is_object() || Fail(path, "must be an object");
}

bool Reader::IsArray(const Json& value, const std::string& path, std::size_t maxItems) {
  if (!value.is_array()) return Fail(path, "must be an array");
  if (value.size() > maxItems) return Fail(path, "more than " + std::to_string(maxItems) + " items");
  return true;
}

bool Reader::OnlyKeys(const Json& object, const std::string& path, std::initializer_list<std::string_view> keys) {
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    // The first key in object order that is not in the list fails the check.
    for (std::string_view k : keys) known = known || k == key;
    if (!known) return Fail(Join(path, key), "unknown key");
  }
  return true;
}

namespace {

std::string Range(std::uint64_t min, std::uint64_t max) {
  char text[64];
  // A max of the form 2^n - 1 above 0xFF is printed in hex. For example 0xFFFFFFFF gives "must be
  // 0..0xFFFFFFFF", while 255 stays decimal.
  if (max > 0xFF && (max & (max + 1)) == 0) {  // all-ones limits read better in hex
    std::snprintf(text, sizeof text, "must be %llu..0x%llX", static_cast<unsigned long long>(min),
                  static_cast<unsigned long long>(max));
  } else {
    std::snprintf(text, sizeof text, "must be %llu..%llu", static_cast<unsigned long long>(min),
                  static_cast<unsigned long long>(max));
  }
  return text;
}

std::optional<std::uint64_t> ParseHex(const std::string& text) {
  // The text needs at least one digit and at most 16 after "0x", so the value always fits in 64
  // bits.
  if (text.size() < 3 || text.size() > 18 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
    return std::nullopt;
  }
  std::uint64_t v = 0;
  for (std::size_t i = 2; i < text.size(); ++i) {
    const char c = text[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    // For "0x1F", v goes from 1 to (1 << 4) | 15, which is 31.
    v = (v << 4) | static_cast<std::uint64_t>(d);
  }
  return v;
}

// A whole number beyond 64 bits (or a negative one written with a fraction
// part) arrives as a floating one: it is out of range, not of a wrong type.
bool WholeOutOfRange(double v, std::uint64_t min, std::uint64_t max) {
  // A value that is not whole returns false, so UIntValue reports it as the wrong type. A whole
  // value that is in range also returns false, so 5.0 is a type error as well.
  if (!std::isfinite(v) || std::nearbyint(v) != v) return false;
  constexpr double kTwoTo64 = 18446744073709551616.0;
  // 1e20 is at least 2^64 and -3.0 is below min; both are reported as range errors.
  return v < static_cast<double>(min) || v >= kTwoTo64 || v > static_cast<double>(max);
}

}  // namespace

bool Reader::UIntValue(const Json& value, const std::string& path, std::uint64_t min, std::uint64_t max,
                       std::uint64_t& out) {
  std::uint64_t v;
  if (value.is_number_unsigned()) {
    v = value.get<std::uint64_t>();
  } else if (value.is_number_integer()) {
    // Negative integers are reported against the range, not as a wrong type.
    return Fail(path, Range(min, max));  // negative
  } else if (value.is_number_float() && WholeOutOfRange(value.get<double>(), min, max)) {
    return Fail(path, Range(min, max));
  } else if (value.is_string()) {
    const auto hex = ParseHex(value.get<std::string>());
    if (!hex) return Fail(path, "must be an integer or a \"0x\" hex string");
    v = *hex;
  } else {
    return Fail(path, "must be an integer or a \"0x\" hex string");
  }
  // Hex strings get the same range check as numbers here.
  if (v < min || v > max) return Fail(path, Range(min, max));
  out = v;
  return true;
}

bool Reader::UInt(const Json& object, const std::string& path, std::string_view key, std::uint64_t min,
                  std::uint64_t max, std::optional<std::uint64_t>& out, Need need) {
  const auto it = object.find(key);
  // An absent optional key succeeds and leaves out unchanged.
  if (it == object.end()) return need == Need::kOptional || Fail(Join(path, key), "missing");
  std::uint64_t v = 0;
  // out is assigned only after the value passes every check.
  if (!UIntValue(*it, Join(path, key), min, max, v)) return false;
  out = v;
  return true;
}

bool Reader::Bool(const Json& object, const std::string& path, std::string_view key, std::optional<bool>& out) {
  const auto it = object.find(key);
  // Bool has no required form, so an absent key always succeeds.
  if (it == object.end()) return true;
  if (!it->is_boolean()) return Fail(Join(path, key), "must be true or false");
  out = it->get<bool>();
  return true;
}

bool Reader::Text(const Json& object, const std::string& path, std::string_view key, std::size_t maxLength,
                  std::optional<std::string>& out, Need need, Letters letters) {
  const auto it = object.find(key);
  if (it == object.end()) return need == Need::kOptional || Fail(Join(path, key), "missing");
  if (!it->is_string()) return Fail(Join(path, key), "must be a string");
  std::string text = it->get<std::string>();
  // maxLength counts bytes of the UTF-8 text.
  if (text.size() > maxLength) {
    return Fail(Join(path, key), "longer than " + std::to_string(maxLength) + " characters");
  }
  for (unsigned char c : text) {
    // Control bytes are rejected in either mode. kAscii also rejects bytes above 0x7E, so any
    // multi-byte UTF-8 character fails.
    if (c < 0x20 || c == 0x7F) return Fail(Join(path, key), "holds a control character");
    if (letters == Letters::kAscii && c > 0x7E) return Fail(Join(path, key), "must be plain ASCII");
  }
  out = std::move(text);
  return true;
}

}  // namespace vk::sim::json_reader
