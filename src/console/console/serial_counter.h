#pragma once
// The serial-number plan's counter: the counting positions of a serial
// number, read through its mask, form one decimal or hexadecimal number.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vk::console {

// Steps `serial` (at most 20 characters) to the next number in place: the
// last counting position goes up by one and carries to the left; a carry
// out of the first counting position is dropped, so the counter wraps to
// zeros. The walk stops at a counting position that holds neither '0'-'9'
// nor 'A'-'F'. Fixed positions are never touched; the end of the plan is
// not consulted.
void AdvanceSerial(std::string& serial, std::string_view mask, bool hex);

// The serial number that is `number` counted through `mask`: the counting
// positions hold its digits, the last position the lowest. None when the
// mask is no plan's (no '#', a character that is not printable ASCII, longer
// than a serial number) or the number needs more digits than it has '#':
// cutting it would repeat a smaller number.
std::optional<std::string> SerialOfNumber(std::string_view mask, std::uint64_t number, bool hex);

}  // namespace vk::console
