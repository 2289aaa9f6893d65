/*
 * Installs the slot control driver as a demand-start kernel service from its image file and sends
 * it control requests through its device. Request opens the device for a single call when it is
 * closed, and OpenedHere does the same for a group of calls, such as a rescan and the query after
 * it, so they share one open. InstallAndStart keeps the order the service needs: stop a running
 * copy, write the file, check no driver still answers, create, start, then read the bridge
 * identity. Replies are read as little-endian words.
 */
#include "station/slot_driver.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/bytes.h"
#include "platform/errors.h"
#include "station/driver_images.h"
#include "station/image_file.h"

namespace vk::station {

namespace {

// A pending request is checked every millisecond; one that never ends is
// given up after this long rather than holding the window forever.
constexpr std::uint32_t kPendingLimitMs = 30000;

// Opens the device for the operations that group requests, and closes it at
// the end when it was opened here.
class OpenedHere {
 public:
  // Opens only when the device is closed and the open succeeds, so the destructor closes only what
  // it opened and a device open before stays open.
  explicit OpenedHere(SlotDriver& driver) : driver_(driver), opened_(!driver.IsOpen() && driver.Open()) {}
  ~OpenedHere() {
    if (opened_) driver_.Close();
  }

 private:
  SlotDriver& driver_;
  bool opened_;
};

}  // namespace

std::string DriverFilePath() {
  char path[64];
  std::snprintf(path, sizeof path, slot::kWindowsPathFormat, slot::kDriverFileName);
  return path;
}

bool SlotDriver::Open() {
  if (IsOpen()) return true;
  handle_ = port_.devices
                .Open(slot::kDevicePath, platform::kGenericRead | platform::kGenericWrite,
                      platform::kShareRead | platform::kShareWrite, platform::kOpenExisting)
                .handle;
  return IsOpen();
}

void SlotDriver::Close() {
  if (!IsOpen()) return;
  port_.devices.Close(handle_);
  handle_ = platform::kInvalidHandle;
}

bool SlotDriver::DeviceOpens() {
  // Always leaves the device closed, closing it even when it was already open.
  if (!Open()) return false;
  Close();
  return true;
}

bool SlotDriver::Request(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                         std::uint32_t outSize) {
  // opened marks that this call opened the device, so it closes it again on success and on failure
  // alike.
  const bool opened = !IsOpen();
  if (opened && !Open()) return false;
  auto reply = port_.devices.Control(handle_, code, in, inSize, out, outSize);
  bool ok = reply.ok;
  if (!ok && reply.error == platform::err::kIoPending) {
    std::uint32_t status = platform::kStillPending;
    // A pending request is polled about once per millisecond, up to kPendingLimitMs times; any
    // status other than still-pending counts as done.
    for (std::uint32_t waited = 0; waited < kPendingLimitMs; ++waited) {
      status = port_.devices.PendingStatus(handle_);
      if (status != platform::kStillPending) break;
      port_.clock.Sleep(1);
    }
    ok = status != platform::kStillPending;
  }
  if (opened) Close();
  return ok;
}

std::uint32_t SlotDriver::QueryBridgeIdentity() {
  OpenedHere device(*this);
  std::uint8_t identity[4] = {};
  // Cleared first, so a failed rescan or query reports and keeps 0.
  bridgeIdentity_ = 0;
  if (Rescan() && Request(slot::kQuery8618, nullptr, 0, identity, sizeof identity)) {
    bridgeIdentity_ = bytes::LoadLe32(identity);
  }
  return bridgeIdentity_;
}

int SlotDriver::ListSsds(std::span<SsdEntry> destination) {
  std::array<std::uint8_t, slot::kTableSize> table{};
  std::uint32_t count = 0;
  {
    OpenedHere device(*this);
    std::uint8_t query[4] = {};
    if (Rescan() && Request(slot::kQuery, nullptr, 0, query, sizeof query)) count = bytes::LoadLe32(query);
    // The table is fetched only for a non-zero count, and a failed fetch drops the count so
    // nothing is listed.
    if (count != 0 && !Request(slot::kGetTable, nullptr, 0, table.data(), static_cast<std::uint32_t>(table.size()))) {
      count = 0;
    }
  }
  int listed = 0;
  const std::uint32_t entries = std::min<std::uint32_t>(count, slot::kMaxTableEntries);
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::uint8_t* entry = table.data() + i * slot::ssd_entry::kSize;
    const std::uint32_t id = bytes::LoadLe32(entry + slot::ssd_entry::kPciId);
    if (std::find(std::begin(slot::kKnownSsds), std::end(slot::kKnownSsds), id) == std::end(slot::kKnownSsds)) {
      continue;
    }
    // Known entries are counted even when destination is too small or empty, so ListSsds({}) only
    // counts them.
    if (static_cast<std::size_t>(listed) < destination.size()) {
      std::copy_n(entry, slot::ssd_entry::kSize, destination[static_cast<std::size_t>(listed)].begin());
    }
    ++listed;
  }
  return listed;
}

bool SlotDriver::BridgeRecords(std::span<std::uint8_t> buffer) {
  OpenedHere device(*this);
  return Rescan() && Request(slot::kQueryPci, nullptr, 0, buffer.data(), static_cast<std::uint32_t>(buffer.size()));
}

bool SlotDriver::ConfigurationSpace(std::uint32_t location, std::span<std::uint8_t> destination) {
  std::uint8_t in[4];
  bytes::StoreLe32(in, location);
  std::array<std::uint8_t, slot::kConfigSpaceSize> space{};
  if (!Request(slot::kReadConfig, in, sizeof in, space.data(), static_cast<std::uint32_t>(space.size()))) return false;
  // On failure destination is untouched; on success only as many bytes as it holds are copied.
  std::copy_n(space.begin(), std::min(destination.size(), space.size()), destination.begin());
  return true;
}

std::uint8_t SlotDriver::LinkStatus(std::uint32_t location) {
  std::array<std::uint8_t, slot::kConfigSpaceSize> space{};
  if (!ConfigurationSpace(location, space)) return 0;
  constexpr std::uint8_t kPciExpress = 0x10;
  constexpr std::size_t kLinkStatusOffset = 18;
  // Follow the capability list; a list that loops is cut after as many steps as it could have entries.
  std::size_t at = space[0x34];
  // Byte 0x34 is the standard capability pointer; a pointer below 0x40 ends the walk, and at + 1 <
  // size keeps the next-pointer read inside the space.
  for (int steps = 0; at >= 0x40 && at + 1 < space.size() && steps < 48; ++steps) {
    // The link status byte sits 18 bytes into the PCI Express capability; 0 also stands for not
    // found.
    if (space[at] == kPciExpress) return at + kLinkStatusOffset < space.size() ? space[at + kLinkStatusOffset] : 0;
    at = space[at + 1];
  }
  return 0;
}

bool SlotDriver::WriteDriverFile() {
  const bool wow64 = port_.system.QueryWow64().value_or(false);
  return WriteImageFile(port_.files, DriverFilePath(), wow64 ? DriverImage64() : DriverImage32());
}

bool SlotDriver::DeleteDriverFile() {
  const std::string path = DriverFilePath();
  // True when the file is absent or its deletion returns 0.
  return !port_.files.Exists(path) || port_.files.Delete(path) == 0;
}

bool SlotDriver::CreateService() {
  // An earlier service of this name is stopped and, if demand-start, deleted first.
  DeleteService();
  return port_.services.Create(slot::kServiceName, slot::kServiceName, platform::kServiceKernelDriver,
                               platform::kStartDemand, DriverFilePath()) == 0;
}

bool SlotDriver::StartService() {
  const std::uint32_t result = port_.services.Start(slot::kServiceName);
  return result == 0 || result == platform::err::kServiceAlreadyRunning;
}

bool SlotDriver::StopService() { return port_.services.Stop(slot::kServiceName) == 0; }

bool SlotDriver::DeleteService() {
  StopService();
  std::uint32_t startType = 0;
  // A failed start-type query returns false and leaves the service in place.
  if (port_.services.QueryStartType(slot::kServiceName, startType) != 0) return false;
  // Only a demand-start service is ours to delete.
  if (startType != platform::kStartDemand) return true;
  return port_.services.Delete(slot::kServiceName) == 0;
}

bool SlotDriver::InstallAndStart() {
  const auto step = [this](const char* text) { port_.debug.Write(std::string("slot driver: ") + text + "\n"); };
  if (DeviceOpens()) {
    step("already running: stop and delete its service");
    StopService();
    DeleteService();
  }
  if (!WriteDriverFile()) {
    step("driver file not written");
    return false;
  }
  // The device still answering after the service was removed means an old driver stays loaded, and
  // a new service would not replace it.
  if (DeviceOpens()) {
    step("an old driver is still loaded");
    return false;
  }
  if (!CreateService()) {
    step("service not created");
    return false;
  }
  if (!StartService()) {
    step("service did not start: deleted");
    DeleteService();
    return false;
  }
  step("service started");
  // Caches bridgeIdentity_ for SlotControl; Close leaves the device closed whatever state the
  // query left.
  QueryBridgeIdentity();
  Close();
  return true;
}

}  // namespace vk::station
