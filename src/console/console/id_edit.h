#pragma once
// The PCI and NVMe ID edits: up to four hexadecimal digits, shown in
// capitals, right-aligned with '0' when the operator leaves the field.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vk::console {

inline constexpr int kIdDigits = 4;

// The key filter's characters: '0'-'9', 'A'-'F' and backspace as they are,
// 'a'-'f' as capitals; none for every other key (Enter is the caller's).
std::optional<char> IdKey(char key);

// The change rule: every 'a'-'f' in capitals.
std::string CapitalHexLetters(std::string_view text);

// Text that did not come key by key (pasted, or composed by an input
// method): only what the key filter lets through, as it lets it through.
std::string FilteredId(std::string_view text);

// The exit rule: the first four characters right-aligned in four, '0' on
// the left ("6F" gives "006F", "" gives "0000").
std::string RightAlignedId(std::string_view text);

// The value a job takes: up to the first four characters read as
// hexadecimal, an 'x' or 'X' skipped while the value is still 0 (so "0x6F"
// reads 0x6F), stopping at the first other character.
std::uint16_t ParseId(std::string_view text);

}  // namespace vk::console
