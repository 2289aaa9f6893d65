#pragma once
// The Begin and End edits of the serial-number plan.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vk::console {

// The key filter's characters: '0'-'9' and backspace; with hexadecimal
// serial numbers also 'A'-'F', and 'a'-'f' as capitals. None for every other
// key (Enter is the caller's).
std::optional<char> SerialKey(char key, bool hex);

// The exit rule: a text shorter than `length` extended with '0' on the right.
std::string PaddedSerial(std::string_view text, std::size_t length);

}  // namespace vk::console
