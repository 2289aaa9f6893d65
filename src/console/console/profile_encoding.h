#pragma once
// The settings file's character encodings, as the platform's profile calls
// take them: a file that starts with a UTF-16 byte-order mark (either byte
// order) holds 16-bit characters, any other file 8-bit ones (a UTF-8 mark is
// skipped and its bytes kept as they are). The text is handled as a string of
// 16-bit units either way, so that a rewrite keeps every untouched byte and
// writes new lines in the file's own encoding.
#include <string>
#include <string_view>

namespace vk::console {

enum class ProfileEncoding { kBytes, kUtf16Le, kUtf16Be };

struct ProfileUnits {
  ProfileEncoding encoding = ProfileEncoding::kBytes;
  std::string mark;    // the byte-order mark, written back as it was
  std::u16string text;  // one unit per byte, or per UTF-16 code unit
  std::string tail;    // an odd last byte of a UTF-16 file, kept
};

ProfileUnits DecodeProfile(std::string_view bytes);
std::string EncodeProfile(const ProfileUnits& units);

// A stretch of the text as the station's strings hold it: bytes as they are,
// UTF-16 as UTF-8 (an unpaired surrogate becomes U+FFFD).
std::string UnitsToText(ProfileEncoding encoding, std::u16string_view units);
// The reverse, for new lines: UTF-8 becomes UTF-16 (a byte that is not UTF-8
// becomes U+FFFD).
std::u16string TextToUnits(ProfileEncoding encoding, std::string_view text);

}  // namespace vk::console
