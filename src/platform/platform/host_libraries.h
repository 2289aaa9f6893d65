#pragma once
// Libraries on the host, loaded with the dynamic loader. A platform name maps
// to a host file: '\' becomes '/', a relative name is taken under the program
// folder, and a last component "Name.dll" becomes "libName.so"
// ("CommonDLL\\Signer.dll" -> "<folder>/CommonDLL/libSigner.so").
#include <optional>
#include <string>

#include "platform/libraries.h"

namespace vk::platform {

class HostLibraries final : public Libraries {
 public:
  explicit HostLibraries(std::string programFolder);

  // A library that cannot be loaded, found or not, is kModNotFound; so is a
  // file that is not a whole library of this machine (see IsLoadableImage).
  LoadResult Load(std::string_view path) override;
  void* FindExport(LibraryHandle library, std::string_view name) override;
  void Free(LibraryHandle library) override;

  // The host file `platformPath` stands for; nothing if the host cannot name it.
  std::optional<std::string> HostFileFor(std::string_view platformPath) const;

 private:
  std::string folder_;
};

}  // namespace vk::platform
