// The operating system's view of the fabric's drives: which of them it has
// listed. It loses a drive at once when the drive stops answering, and finds
// one only when it enumerates the bus (a rescan of the whole tree, or a
// switch's restart for what is behind that switch).
#include "sim/pcie_fabric.h"

namespace vk::sim {

void PcieFabric::TakeAway(Device& d) {
  // A drive a fault already took away stays the fault's.
  if (d.takenAway || d.disk->gone) return;
  d.disk->gone = true;
  d.takenAway = true;
}

void PcieFabric::Find(Device& d) {
  if (!d.takenAway || !Reachable(d)) return;
  d.takenAway = false;
  d.disk->gone = false;
}

void PcieFabric::Enumerate() {
  std::lock_guard lock(mutex_);
  for (Device& d : devices_) Find(d);
}

bool PcieFabric::RestartSwitches(std::uint32_t identity) {
  std::lock_guard lock(mutex_);
  bool restarted = false;
  for (std::size_t s = 0; s < switches_.size(); ++s) {
    if (switches_[s].identity != identity) continue;
    restarted = true;
    for (Device& d : devices_) {
      if (d.switchIndex == static_cast<int>(s)) Find(d);
    }
  }
  return restarted;
}

int PcieFabric::RemoveFromDriver() {
  std::lock_guard lock(mutex_);
  int removed = 0;
  for (Device& d : devices_) {
    if (d.takenAway || d.disk->gone) continue;
    TakeAway(d);
    ++removed;
  }
  return removed;
}

}  // namespace vk::sim
