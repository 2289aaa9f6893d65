#pragma once
// The machine's libraries: real host libraries under its program folder. A
// drive-letter path names a file on the simulated volume, and no library is
// loaded from there: a path under the station's folder (the platform folder
// the station is told it runs from, "C:\Station\") is taken from the host
// program folder instead, by its path below that folder; any other
// drive-letter path finds no library.
#include <string>

#include "platform/host_libraries.h"

namespace vk::sim {

class SimLibraries final : public platform::Libraries {
 public:
  SimLibraries(std::string programFolder, std::string stationFolder);

  platform::LoadResult Load(std::string_view path) override;
  void* FindExport(platform::LibraryHandle library, std::string_view name) override {
    return host_.FindExport(library, name);
  }
  void Free(platform::LibraryHandle library) override { host_.Free(library); }

 private:
  platform::HostLibraries host_;
  std::string stationFolder_;
};

}  // namespace vk::sim
