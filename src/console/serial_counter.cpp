/*
 * Steps and builds serial numbers whose counter digits sit where the mask has '#', while every
 * other position is copied from the mask unchanged.
 */
#include "console/serial_counter.h"

#include "console/serial_mask.h"

namespace vk::console {

void AdvanceSerial(std::string& serial, std::string_view mask, bool hex) {
  bool carry = true;
  // Walks right to left, so the carry moves toward the more significant digits. Positions past the
  // mask or not under '#' are skipped.
  for (std::size_t p = serial.size(); p-- > 0;) {
    if (p >= mask.size() || mask[p] != '#') continue;
    char& c = serial[p];
    // A character that is not a digit stops the walk, and the digits to its left stay unchanged.
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) break;
    if (!carry) continue;
    carry = false;
    if (hex && c == '9') {
      c = 'A';
    } else if ((hex && c == 'F') || (!hex && c == '9')) {
      c = '0';
      carry = true;
    } else {
      ++c;
    }
  }
}

std::optional<std::string> SerialOfNumber(std::string_view mask, std::uint64_t number, bool hex) {
  if (mask.empty() || mask.size() > static_cast<std::size_t>(kMaxSerialLength)) return std::nullopt;
  // A mask holding a non-printable character differs from its printable form and is refused.
  if (PrintableMask(mask) != mask || mask.find('#') == std::string_view::npos) return std::nullopt;
  const std::uint64_t base = hex ? 16 : 10;
  std::string serial(mask);
  for (std::size_t p = serial.size(); p-- > 0;) {
    if (serial[p] != '#') continue;
    // Fills from the rightmost '#'. Mask "SN##" with 42 decimal gives "SN42".
    serial[p] = "0123456789ABCDEF"[number % base];
    number /= base;
  }
  // Leftover value means the number does not fit: 142 in "SN##" gives nullopt.
  if (number != 0) return std::nullopt;
  return serial;
}

}  // namespace vk::console
