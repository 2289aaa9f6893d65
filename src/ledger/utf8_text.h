#pragma once
// Text from drives and files may be any bytes; PostgreSQL and JSON take only
// UTF-8. Both stores keep the same, cleaned text.
#include <string>
#include <string_view>

namespace vk::ledger {

bool IsUtf8(std::string_view text);
// Each byte that is not part of a well-formed UTF-8 sequence, and each NUL,
// becomes U+FFFD; the result is cut to `maxBytes` at a character boundary.
std::string CleanUtf8(std::string_view text, std::size_t maxBytes);

}  // namespace vk::ledger
