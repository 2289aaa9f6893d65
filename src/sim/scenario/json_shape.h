#pragma once
// The first look at a scenario's JSON text, before any value is read: the
// syntax, numbers that do not fit, and keys given twice in one object. The
// first problem becomes one line naming the file, the line and, where it
// lies in a value, the key path ("station.json:4: disks[0].capacity_blocks:
// number too large: 1e400"). Private to the simulated machine.
#include <string>
#include <string_view>

namespace vk::sim::json_shape {

// Empty when the text is well-formed JSON without repeated keys.
std::string Check(std::string_view text, std::string_view source);

}  // namespace vk::sim::json_shape
