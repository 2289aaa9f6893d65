#pragma once
// A property a harness checks: when it does not hold, the case is reported
// and the process aborts, which the fuzzer and the replay program both
// count as a failure.
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vk::fuzz {

[[noreturn]] inline void Fail(std::string_view what, std::string_view detail = {}) {
  std::fprintf(stderr, "property failed: %.*s", static_cast<int>(what.size()), what.data());
  if (!detail.empty()) std::fprintf(stderr, " [%.*s]", static_cast<int>(detail.size()), detail.data());
  std::fputc('\n', stderr);
  std::abort();
}

inline void Check(bool holds, std::string_view what, std::string_view detail = {}) {
  if (!holds) Fail(what, detail);
}

}  // namespace vk::fuzz
