#pragma once
// Texts that end up in a drive's identity (model name, FW revision, and the
// serial plan the numbers are drawn from) never carry a control character: a
// settings file may hold one inside a value (a stray CR, a tab, a form feed),
// the edits cannot show it, and the drive would store it.
#include <algorithm>
#include <string>

namespace vk::console {

inline std::string WithoutControlCharacters(std::string text) {
  std::erase_if(text, [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
  return text;
}

}  // namespace vk::console
