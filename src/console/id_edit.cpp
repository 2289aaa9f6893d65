/*
 * Filters and converts hexadecimal ID text. Typed keys and pasted text are limited to hex digits,
 * with a-f made capitals. The text is left-padded with zeros, or read as a number, over at most
 * kIdDigits characters.
 */
#include "console/id_edit.h"

#include "console/edit_keys.h"

namespace vk::console {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

char Capital(char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::optional<char> IdKey(char key) {
  // Backspace passes unchanged; every other accepted key is a hex digit, with a-f returned as A-F.
  if (key == kKeyBackspace || HexValue(key) >= 0) return Capital(key);
  return std::nullopt;
}

std::string CapitalHexLetters(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Capital(c);
  return out;
}

std::string FilteredId(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (HexValue(c) >= 0) out += Capital(c);
  }
  return out;
}

// Keeps the first kIdDigits characters and pads zeros on the left, so "1F" gains kIdDigits minus
// two leading zeros.
std::string RightAlignedId(std::string_view text) {
  const std::string_view kept = text.substr(0, kIdDigits);
  return std::string(kIdDigits - kept.size(), '0') + std::string(kept);
}

std::uint16_t ParseId(std::string_view text) {
  unsigned value = 0;
  for (const char c : text.substr(0, kIdDigits)) {
    // An x or X is skipped only while the value is still zero, so "0x1F" reads 0x1F; it still
    // counts toward the kIdDigits characters read.
    if ((c == 'x' || c == 'X') && value == 0) continue;
    const int digit = HexValue(c);
    if (digit < 0) break;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace vk::console
