#pragma once
// The volumes (drive letters) of the machine's disks: who holds each one's
// lock and whether it is mounted. Lock, dismount, unlock and is-mounted act
// here once the device namespace has routed them.
#include <map>
#include <mutex>
#include <vector>

#include "platform/device_io.h"
#include "sim/disk_slot.h"
#include "sim/volume_state.h"

namespace vk::sim {

class VolumeTable {
 public:
  void Add(char letter, DiskSlot* disk);
  DiskSlot* DiskOf(char letter) const;  // nullptr for a letter no disk has
  std::vector<char> Letters() const;

  // A volume another handle locked cannot be opened.
  bool LockedByOther(char letter, platform::OsHandle handle) const;
  platform::IoResult Lock(char letter, platform::OsHandle handle);
  platform::IoResult Unlock(char letter, platform::OsHandle handle);
  platform::IoResult Dismount(char letter, platform::OsHandle handle);
  platform::IoResult IsMounted(char letter);
  // Closing a handle gives up its locks; the volume stays as it is.
  void Release(platform::OsHandle handle);

  VolumeState State(char letter) const;

 private:
  struct Entry {
    DiskSlot* disk = nullptr;
    VolumeState state;
  };
  mutable std::mutex mutex_;
  std::map<char, Entry> volumes_;
};

}  // namespace vk::sim
