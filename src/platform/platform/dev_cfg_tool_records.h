#pragma once
// The device-configuration console tool the station writes to disk and runs
// hidden to make the operating system re-enumerate drives: where it lives,
// how its images begin and how large they are.
#include <cstddef>

namespace vk::platform::dev_cfg_tool {

inline constexpr char kToolPath[] = "C:\\Windows\\DevCfgTool.exe";
// How every image of the tool begins: "MZ", then its name.
inline constexpr char kImageHeader[] = "MZ DevCfgTool device configuration tool";
inline constexpr std::size_t kImage32Size = 14336;
inline constexpr std::size_t kImage64Size = 17408;

}  // namespace vk::platform::dev_cfg_tool
