/*
 * Passes backspace and decimal digits, passes A–F only in hex mode with lowercase folded to
 * uppercase, and rejects any other key.
 */
#include "console/serial_edit.h"

#include "console/edit_keys.h"

namespace vk::console {

std::optional<char> SerialKey(char key, bool hex) {
  if (key == kKeyBackspace || (key >= '0' && key <= '9')) return key;
  if (hex && key >= 'A' && key <= 'F') return key;
  if (hex && key >= 'a' && key <= 'f') return static_cast<char>(key - 'a' + 'A');
  return std::nullopt;
}

}  // namespace vk::console
