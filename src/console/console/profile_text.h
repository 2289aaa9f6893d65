#pragma once
// The settings file's text, read as the platform's profile calls read it:
// lines end at CR, LF or CR LF; a line that starts with '[' opens a section
// named up to the first ']' (or the line's end); other lines are key=value.
// Sections and keys are found without regard to case and the first one found
// wins. Names and values lose surrounding blanks (space, tab, VT, FF, CR, LF,
// ^Z), end at a NUL, and a value loses one pair of matching quotes around it;
// values are cut to kMaxProfileValue characters. A file with a UTF-16
// byte-order mark is read as UTF-16 (values come out as UTF-8), a UTF-8 mark
// is skipped. Any bytes are accepted.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vk::console {

inline constexpr std::size_t kMaxProfileValue = 2047;

// The value of `key` in `section`; nothing when either is missing.
std::optional<std::string> FindProfileValue(std::string_view text, std::string_view section, std::string_view key);

// The text with `key` in `section` set to `value` (nothing: the key removed).
// A missing key goes after the section's last entry, a missing section to the
// end. Every other line keeps its bytes and its own line break, and the file
// keeps its encoding. A value is cut at its first line break or NUL, and one
// that would not read back as it is (blanks or matching quotes at its ends)
// is stored in quotes.
std::string SetProfileValue(std::string_view text, std::string_view section, std::string_view key,
                            std::optional<std::string_view> value);

// Decimal, or hexadecimal after "0x"/"0X", with an optional sign; reading
// stops at the first other character. Nothing when no digit reads. Values
// wrap to 32 bits.
std::optional<std::int32_t> ParseProfileInt(std::string_view value);

}  // namespace vk::console
