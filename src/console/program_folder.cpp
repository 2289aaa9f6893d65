/*
 * Builds folder paths that end in a separator, from an executable's path or from a directory, and
 * joins the settings file name onto such a folder.
 */
#include "console/program_folder.h"

#include "console/settings_keys.h"

namespace vk::console {

std::string ProgramFolderOf(std::string_view executablePath) {
  const auto separator = executablePath.find_last_of("\\/");
  // A bare file name, with no separator, yields an empty folder.
  if (separator == std::string_view::npos) return {};
  return std::string(executablePath.substr(0, separator + 1));
}

std::string ProgramFolderFromDirectory(std::string_view directory) {
  std::string folder(directory);
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder;
}

std::string SettingsPath(std::string_view programFolder) {
  return std::string(programFolder) + keys::kSettingsFileName;
}

}  // namespace vk::console
