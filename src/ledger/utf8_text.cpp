/*
 * Checks and repairs UTF-8 using one decoder. That decoder accepts only shortest-form sequences up
 * to U+10FFFF, with no surrogates, and counts NUL as invalid. IsUtf8 stops at the first bad byte,
 * while CleanUtf8 replaces each bad byte and keeps going.
 */
#include "utf8_text.h"

namespace vk::ledger {
namespace {

// Length of the well-formed sequence at `text[at]`, 0 when there is none.
std::size_t SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  // NUL is refused like a malformed byte; callers keep `at` below the size.
  if (lead < 0x80) return lead == 0 ? 0 : 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // A second byte of at least 0xA0 after E0 rules out overlong three-byte forms.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    // A second byte of at most 0x8F after F4 caps the value at U+10FFFF.
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

bool IsUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = SequenceLength(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string CleanUtf8(std::string_view text, std::size_t maxBytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = SequenceLength(text, at);
    const std::string_view piece = length ? text.substr(at, length) : kReplacement;
    // Stops rather than skips, so the result is a prefix and never splits a character.
    if (out.size() + piece.size() > maxBytes) break;
    out += piece;
    // A bad byte costs one input byte: for "A\xC3", the C3 lacks its continuation and yields "A"
    // plus U+FFFD.
    at += length ? length : 1;
  }
  return out;
}

}  // namespace vk::ledger
