#pragma once
// The harnesses keep System.ini in memory, as the settings tests do.
#include "../tests/console/memory_files.h"

namespace vk::fuzz {
using console::testing::MemoryFiles;
}  // namespace vk::fuzz
