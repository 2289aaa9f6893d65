#pragma once
// The serial-number plan's mask: '#' marks a counting position, any other
// character is fixed in every serial number.
#include <optional>
#include <string>
#include <string_view>

namespace vk::console {

inline constexpr int kMinSerialLength = 4;
inline constexpr int kMaxSerialLength = 20;
inline constexpr int kSerialLengthItems = kMaxSerialLength - kMinSerialLength + 1;  // "4" .. "20"

// '0'-'9', and 'A'-'F' when the serial numbers count in hexadecimal.
bool IsCounterDigit(char c, bool hex);

// A serial number's characters are printable ASCII: the mask as typed or
// pasted keeps only those (a letter of several bytes would put all of them
// into every serial).
std::string PrintableMask(std::string_view text);

// The mask extended on the right with '#' or cut to `length` characters.
std::string FitMask(std::string_view mask, int length);

// The mask rule: `serial` rebuilt to the mask's length, each counting position
// keeping its digit (else '0'), each fixed position taking the mask's character.
std::string ApplyMask(std::string_view mask, std::string_view serial, bool hex);

// What Start tells the operator when the plan cannot hand out numbers.
inline constexpr char kMaskBadCharacter[] = "SN mask has an invalid character!";
inline constexpr char kMaskWrongLength[] = "SN mask length differs from Length!";
inline constexpr char kMaskNoCounter[] = "SN mask has no '#' to count!";
inline constexpr char kBeginNotFitting[] = "Begin SN does not fit the mask!";
inline constexpr char kBeginNotDecimal[] = "Begin SN: '#' takes 0-9 only!";
inline constexpr char kBeginNotHex[] = "Begin SN: '#' takes 0-9, A-F only!";

// Why Begin cannot be handed out and stepped on: a mask of `length` printable
// ASCII characters with at least one '#', and a Begin of the mask's length
// with its fixed characters and a counter digit at every '#'. None when the
// plan is sound. Otherwise every drive would get the same number, or one of
// another length than the mask's.
std::optional<std::string_view> SerialPlanFault(std::string_view mask, std::string_view begin, int length, bool hex);

}  // namespace vk::console
