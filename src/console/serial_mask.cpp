#include "console/serial_mask.h"

#include <algorithm>

namespace vk::console {

bool IsCounterDigit(char c, bool hex) { return (c >= '0' && c <= '9') || (hex && c >= 'A' && c <= 'F'); }

std::string FitMask(std::string_view mask, int length) {
  const auto size = static_cast<std::size_t>(std::clamp(length, 0, kMaxSerialLength));
  std::string fitted(mask.substr(0, size));
  fitted.resize(size, '#');
  return fitted;
}

std::string ApplyMask(std::string_view mask, std::string_view serial, bool hex) {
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

}  // namespace vk::console
