#include "console/serial_counter.h"

namespace vk::console {

void AdvanceSerial(std::string& serial, std::string_view mask, bool hex) {
  bool carry = true;
  for (std::size_t p = serial.size(); p-- > 0;) {
    if (p >= mask.size() || mask[p] != '#') continue;
    char& c = serial[p];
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

}  // namespace vk::console
