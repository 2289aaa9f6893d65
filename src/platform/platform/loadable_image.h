#pragma once
// A look at a shared library before the dynamic loader maps it. The loader
// trusts the file's headers: a segment that reaches past the end of a cut or
// damaged file is mapped anyway, and the first touch of such a page stops the
// whole program. The library beside the program is outside input, so it is
// read here first, within fixed bounds.
#include <string>

namespace vk::platform {

// Whether `path` names a regular file holding a shared library of this
// machine whose headers and every segment with file content lie inside the
// file. Reads the headers only (a few KiB at most); never blocks on a FIFO or
// a device.
bool IsLoadableImage(const std::string& path);

}  // namespace vk::platform
