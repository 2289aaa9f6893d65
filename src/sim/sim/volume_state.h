#pragma once
// What happened to one volume (drive letter): who holds its lock and how often
// it was locked, dismounted and mounted again.
#include "platform/device_io.h"

namespace vk::sim {

struct VolumeState {
  bool exists = false;  // false for a letter no disk has
  platform::OsHandle lockedBy = platform::kInvalidHandle;
  bool mounted = true;
  int lockCount = 0;
  int dismountCount = 0;
  int remountCount = 0;
};

}  // namespace vk::sim
