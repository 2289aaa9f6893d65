#pragma once
// The settings file's text: sections in square brackets, then key=value
// lines. Sections and keys are found without regard to case, the first one
// found wins, values are read without surrounding blanks and cut to
// kMaxProfileValue characters. Any bytes are accepted; lines end with LF or
// CR LF, a UTF-8 byte-order mark is skipped.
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
// end. A value is cut at its first line break so it stays one line.
std::string SetProfileValue(std::string_view text, std::string_view section, std::string_view key,
                            std::optional<std::string_view> value);

// Decimal, or hexadecimal after "0x"/"0X", with an optional sign; reading
// stops at the first other character. Nothing when no digit reads. Values
// wrap to 32 bits.
std::optional<std::int32_t> ParseProfileInt(std::string_view value);

}  // namespace vk::console
