/*
 * Loads libraries for the simulation. A path without a drive letter goes straight to the host
 * loader. A drive-letter path must lie inside the station folder, and its remainder after that
 * folder is loaded through the host loader, which was built with the program folder.
 */
#include "sim/sim_libraries.h"

#include <cctype>
#include <utility>

#include "platform/errors.h"

namespace vk::sim {
namespace {

bool OnDriveLetter(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

// Path characters compare without case, '/' and '\' alike.
char Folded(char c) { return c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool Under(std::string_view path, std::string_view folder) {
  // The path must be strictly longer than the folder, so the folder itself never matches.
  if (folder.empty() || path.size() <= folder.size()) return false;
  for (std::size_t i = 0; i < folder.size(); ++i) {
    if (Folded(path[i]) != Folded(folder[i])) return false;
  }
  return true;
}

}  // namespace

SimLibraries::SimLibraries(std::string programFolder, std::string stationFolder)
    : host_(std::move(programFolder)), stationFolder_(std::move(stationFolder)) {
  // A trailing separator is appended so that, for example, folder "C:\Sta" does not match
  // "C:\Stable\x.dll".
  if (!stationFolder_.empty() && Folded(stationFolder_.back()) != '\\') stationFolder_ += '\\';
}

platform::LoadResult SimLibraries::Load(std::string_view path) {
  if (!OnDriveLetter(path)) return host_.Load(path);
  if (!Under(path, stationFolder_)) return {nullptr, platform::err::kModNotFound};
  // For example, with the station folder "C:\Sta\", the path "c:\sta\lib\x.dll" loads "lib\x.dll".
  return host_.Load(path.substr(stationFolder_.size()));
}

}  // namespace vk::sim
