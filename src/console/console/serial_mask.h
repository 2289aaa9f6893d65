#pragma once
// The serial-number plan's mask: '#' marks a counting position, any other
// character is fixed in every serial number.
#include <string>
#include <string_view>

namespace vk::console {

inline constexpr int kMinSerialLength = 4;
inline constexpr int kMaxSerialLength = 20;
inline constexpr int kSerialLengthItems = kMaxSerialLength - kMinSerialLength + 1;  // "4" .. "20"

// '0'-'9', and 'A'-'F' when the serial numbers count in hexadecimal.
bool IsCounterDigit(char c, bool hex);

// The mask extended on the right with '#' or cut to `length` characters.
std::string FitMask(std::string_view mask, int length);

// The mask rule: `serial` rebuilt to the mask's length, each counting position
// keeping its digit (else '0'), each fixed position taking the mask's character.
std::string ApplyMask(std::string_view mask, std::string_view serial, bool hex);

}  // namespace vk::console
