/*
 * Checks and shapes serial masks, in which '#' marks a counter digit and every other printable
 * character is fixed. The mask is trimmed to a length, merged with a serial, or checked against a
 * start value.
 */
#include "console/serial_mask.h"

#include <algorithm>

namespace vk::console {

bool IsCounterDigit(char c, bool hex) { return (c >= '0' && c <= '9') || (hex && c >= 'A' && c <= 'F'); }

std::string PrintableMask(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c >= 0x20 && c <= 0x7E) out += c;
  }
  return out;
}

std::string FitMask(std::string_view mask, int length) {
  // The length is clamped to 0..kMaxSerialLength. A longer mask is cut and a shorter one is padded
  // with '#', so "AB" at length 4 gives "AB##".
  const auto size = static_cast<std::size_t>(std::clamp(length, 0, kMaxSerialLength));
  std::string fitted(mask.substr(0, size));
  fitted.resize(size, '#');
  return fitted;
}

std::string ApplyMask(std::string_view mask, std::string_view serial, bool hex) {
  // Counter positions with no serial character, or a non-digit there, stay '0'. Mask "A##" with
  // serial "A7x" gives "A70".
  std::string out(mask.size(), '0');
  for (std::size_t p = 0; p < mask.size(); ++p) {
    if (mask[p] != '#') {
      out[p] = mask[p];
    } else if (p < serial.size() && IsCounterDigit(serial[p], hex)) {
      out[p] = serial[p];
    }
  }
  return out;
}

// The checks run in a fixed order and the first fault found is returned; nullopt means the mask
// and start value can be used.
std::optional<std::string_view> SerialPlanFault(std::string_view mask, std::string_view begin, int length,
                                                bool hex) {
  for (const char c : mask) {
    if (c < 0x20 || c > 0x7E) return kMaskBadCharacter;
  }
  if (length < 0 || mask.size() != static_cast<std::size_t>(length)) return kMaskWrongLength;
  if (mask.find('#') == std::string_view::npos) return kMaskNoCounter;
  if (begin.size() != mask.size()) return kBeginNotFitting;
  for (std::size_t p = 0; p < mask.size(); ++p) {
    if (mask[p] != '#' && begin[p] != mask[p]) return kBeginNotFitting;
  }
  for (std::size_t p = 0; p < mask.size(); ++p) {
    // Every '#' position of the start value must hold a digit of the chosen base.
    if (mask[p] == '#' && !IsCounterDigit(begin[p], hex)) return hex ? kBeginNotHex : kBeginNotDecimal;
  }
  return std::nullopt;
}

}  // namespace vk::console
