#pragma once
// The identity log of the simulated drives: one line per accepted LS info
// record, appended and made durable before the drive answers.
#include <string>

#include "sim/nvme_firmware.h"

namespace vk::sim {

inline constexpr int kMaxLoggedDisks = 64;

// Appends "<process id> <disk> <serial>" to `path` for disk `disk`; a line
// that cannot be written is lost (the drive still answers).
NvmeFirmware::IdentityWritten IdentityLogWriter(std::string path, int disk);

}  // namespace vk::sim
