/*
 * Keeps a mutex-guarded map from drive letter to its disk slot and volume state. Lock, Unlock and
 * Dismount are keyed by the caller's handle, and a dismounted volume is mounted again by the next
 * IsMounted query. Release clears every lock held by a handle. Lock, Unlock, Dismount and
 * IsMounted use at(), so the letter must already have been added, otherwise std::out_of_range is
 * thrown.
 */
#include "sim/volume_table.h"

#include "platform/errors.h"
#include "sim/device_request.h"
#include "sim/sim_errors.h"

namespace vk::sim {

// Adding an existing letter replaces its disk but keeps its lock, mount state and counters.
void VolumeTable::Add(char letter, DiskSlot* disk) {
  std::lock_guard lock(mutex_);
  Entry& e = volumes_[letter];
  e.disk = disk;
  e.state.exists = true;
}

DiskSlot* VolumeTable::DiskOf(char letter) const {
  std::lock_guard lock(mutex_);
  const auto it = volumes_.find(letter);
  return it == volumes_.end() ? nullptr : it->second.disk;
}

std::vector<char> VolumeTable::Letters() const {
  std::lock_guard lock(mutex_);
  std::vector<char> letters;
  for (const auto& [letter, e] : volumes_) letters.push_back(letter);
  return letters;
}

// Returns true only when a different handle holds the lock. An unlocked volume, the caller's own
// lock or an unknown letter all give false.
bool VolumeTable::LockedByOther(char letter, platform::OsHandle handle) const {
  std::lock_guard lock(mutex_);
  const auto it = volumes_.find(letter);
  if (it == volumes_.end()) return false;
  const auto holder = it->second.state.lockedBy;
  return holder != platform::kInvalidHandle && holder != handle;
}

platform::IoResult VolumeTable::Lock(char letter, platform::OsHandle handle) {
  std::lock_guard lock(mutex_);
  Entry& e = volumes_.at(letter);
  // A volume in use (open files) refuses the lock, and so does a held one.
  if (!e.disk->Config().lockable || e.state.lockedBy != platform::kInvalidHandle) {
    return Fail(platform::err::kAccessDenied);
  }
  e.state.lockedBy = handle;
  // lockCount counts successful locks and is never decremented.
  ++e.state.lockCount;
  return Done(0);
}

platform::IoResult VolumeTable::Unlock(char letter, platform::OsHandle handle) {
  std::lock_guard lock(mutex_);
  Entry& e = volumes_.at(letter);
  // Only the holder can unlock. Any other handle, including one on an unlocked volume, gets
  // kNotLocked.
  if (e.state.lockedBy != handle) return Fail(err::kNotLocked);
  e.state.lockedBy = platform::kInvalidHandle;
  return Done(0);
}

platform::IoResult VolumeTable::Dismount(char letter, platform::OsHandle handle) {
  std::lock_guard lock(mutex_);
  Entry& e = volumes_.at(letter);
  // Dismounting requires holding the volume's lock.
  if (e.state.lockedBy != handle) return Fail(platform::err::kAccessDenied);
  e.state.mounted = false;
  ++e.state.dismountCount;
  return Done(0);
}

platform::IoResult VolumeTable::IsMounted(char letter) {
  std::lock_guard lock(mutex_);
  Entry& e = volumes_.at(letter);
  // Asking mounts the volume again, as the file systems do on first access.
  if (!e.state.mounted) {
    e.state.mounted = true;
    ++e.state.remountCount;
  }
  return Done(0);
}

// Clears the lock on every volume the handle holds and leaves the mount state alone.
void VolumeTable::Release(platform::OsHandle handle) {
  std::lock_guard lock(mutex_);
  for (auto& [letter, e] : volumes_) {
    if (e.state.lockedBy == handle) e.state.lockedBy = platform::kInvalidHandle;
  }
}

VolumeState VolumeTable::State(char letter) const {
  std::lock_guard lock(mutex_);
  const auto it = volumes_.find(letter);
  // An unknown letter reads as not existing and not mounted, with every other field defaulted.
  return it == volumes_.end() ? VolumeState{.exists = false, .mounted = false} : it->second.state;
}

}  // namespace vk::sim
