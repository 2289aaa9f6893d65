#pragma once
// The Begin and End edits of the serial-number plan.
#include <optional>

namespace vk::console {

// The key filter's characters: '0'-'9' and backspace; with hexadecimal
// serial numbers also 'A'-'F', and 'a'-'f' as capitals. None for every other
// key (Enter is the caller's).
std::optional<char> SerialKey(char key, bool hex);

}  // namespace vk::console
