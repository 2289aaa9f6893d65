#pragma once
// The serial-number plan's counter: the counting positions of a serial
// number, read through its mask, form one decimal or hexadecimal number.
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

}  // namespace vk::console
