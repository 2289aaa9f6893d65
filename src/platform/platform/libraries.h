#pragma once
// Loading a library and finding its exports.
#include <cstdint>
#include <string_view>

namespace vk::platform {

using LibraryHandle = void*;

struct LoadResult {
  LibraryHandle library = nullptr;
  std::uint32_t error = 0;
};

class Libraries {
 public:
  virtual ~Libraries() = default;
  // `path` is the platform name ("CommonDLL\\RsaSigner.dll"), relative to the
  // program folder unless absolute; the back end maps it to its own file.
  virtual LoadResult Load(std::string_view path) = 0;
  virtual void* FindExport(LibraryHandle library, std::string_view name) = 0;
  virtual void Free(LibraryHandle library) = 0;
};

}  // namespace vk::platform
