#pragma once
// The built-in scenario texts, private to the scenario loader. They are the
// files in scenarios/, compiled in when the build is configured.
#include <span>

namespace vk::sim {

struct BuiltinText {
  const char* name;
  const char* text;
};

std::span<const BuiltinText> BuiltinTexts();

}  // namespace vk::sim
