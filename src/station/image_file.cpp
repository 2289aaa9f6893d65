#include "station/image_file.h"

namespace vk::station {

bool WriteImageFile(platform::Files& files, std::string_view path, std::span<const std::uint8_t> image) {
  if (files.Exists(path)) {
    files.Delete(path);
    // A running program holds its file.
    if (files.Exists(path)) return false;
  }
  // The file is created anew and written whole; how the back end cuts the
  // writes (1024-byte pieces on the station's system) is its own.
  return files.Write(path, image) == 0;
}

}  // namespace vk::station
