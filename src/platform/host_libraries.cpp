#include "platform/host_libraries.h"

#include <dlfcn.h>

#include <cctype>
#include <utility>

#include "platform/errors.h"
#include "platform/host_path.h"
#include "platform/loadable_image.h"

namespace vk::platform {
namespace {

bool EndsWithDll(std::string_view name) {
  constexpr std::string_view kDll = ".dll";
  if (name.size() <= kDll.size()) return false;
  const auto tail = name.substr(name.size() - kDll.size());
  for (std::size_t i = 0; i < kDll.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(tail[i])) != kDll[i]) return false;
  }
  return true;
}

}  // namespace

HostLibraries::HostLibraries(std::string programFolder) : folder_(std::move(programFolder)) {
  // An empty folder is the current one; a bare file name would otherwise send
  // the loader searching the system's library path.
  if (folder_.empty()) folder_.assign(1, '.');
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

std::optional<std::string> HostLibraries::HostFileFor(std::string_view platformPath) const {
  auto host = HostPath(platformPath);
  if (!host) return std::nullopt;
  std::string path = host->front() == '/' ? *host : (folder_ == "/" ? "" : folder_) + "/" + *host;

  const auto slash = path.find_last_of('/');
  const std::string_view name = std::string_view(path).substr(slash + 1);
  if (EndsWithDll(name)) {
    const std::string stem(name.substr(0, name.size() - 4));
    path = path.substr(0, slash + 1) + "lib" + stem + ".so";
  }
  return path;
}

LoadResult HostLibraries::Load(std::string_view path) {
  const auto file = HostFileFor(path);
  // A file the loader would map past its end (cut short, damaged) or that is
  // no library file at all is refused before the loader sees it.
  if (!file || !IsLoadableImage(*file)) return {nullptr, err::kModNotFound};
  void* library = ::dlopen(file->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    ::dlerror();  // clear the loader's message so it does not leak into a later call
    return {nullptr, err::kModNotFound};
  }
  return {library, err::kSuccess};
}

void* HostLibraries::FindExport(LibraryHandle library, std::string_view name) {
  if (!library || name.empty() || name.find('\0') != std::string_view::npos) return nullptr;
  return ::dlsym(library, std::string(name).c_str());
}

void HostLibraries::Free(LibraryHandle library) {
  if (library) ::dlclose(library);
}

}  // namespace vk::platform
