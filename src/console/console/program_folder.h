#pragma once
// The program's folder: where "System.ini" and the signing library live.
#include <string>
#include <string_view>

namespace vk::console {

// The directory part of the executable's full path, ending in its separator
// ('\' or '/'); empty (the current folder) for a bare name.
std::string ProgramFolderOf(std::string_view executablePath);
// A folder given on its own, made to end in a separator.
std::string ProgramFolderFromDirectory(std::string_view directory);
// ProgramFolder + "System.ini".
std::string SettingsPath(std::string_view programFolder);

}  // namespace vk::console
