/*
 * Loads a scenario by name. A name with built-in text is parsed directly; otherwise the name is
 * opened as a file, read whole in binary and handed to ParseScenario with its path. Failing to
 * open or read the file, or reading more than kMaxFileSize bytes, returns a ScenarioLoad whose
 * error names the path and the cause.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "sim/scenario.h"

namespace vk::sim {

namespace {

// Scenario files are small; anything this big is not one.
constexpr long kMaxFileSize = 4 * 1024 * 1024;

}  // namespace

ScenarioLoad LoadScenario(std::string_view fileOrBuiltinName) {
  const std::string_view builtin = BuiltinScenarioText(fileOrBuiltinName);
  if (!builtin.empty()) return ParseScenario(builtin, fileOrBuiltinName);

  const std::string path(fileOrBuiltinName);
  ScenarioLoad load;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    load.error = path + ": cannot open: " + std::strerror(errno) + " (and no built-in scenario has that name)";
    return load;
  }
  std::string text;
  char chunk[65536];
  std::size_t n;
  bool tooBig = false;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    text.append(chunk, n);
    // The size is checked after each chunk, so reading stops once the text passes 4 MiB, while a
    // file of exactly that size still loads.
    if (text.size() > static_cast<std::size_t>(kMaxFileSize)) {
      tooBig = true;
      break;
    }
  }
  const bool readError = std::ferror(file) != 0;
  std::fclose(file);
  if (tooBig) {
    load.error = path + ": larger than " + std::to_string(kMaxFileSize) + " bytes";
  } else if (readError) {
    load.error = path + ": cannot read";
  } else {
    return ParseScenario(text, path);
  }
  return load;
}

}  // namespace vk::sim
