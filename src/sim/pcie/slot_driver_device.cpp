/*
 * Simulates the slot driver's device node. Find and Open work only while the service's run id is
 * nonzero, and each open handle keeps the run id it saw. Control refuses a handle once that id no
 * longer matches, and otherwise passes the code to Answer, which reads from or acts on the
 * PcieFabric. For codes named in config_.pending, Control turns a successful answer into an
 * I/O-pending failure and stamps the handle with the tick count. PendingStatus then reports
 * still-pending until config_.pendingMs has passed. mutex_ guards only handles_; Answer and the
 * fabric calls run outside it.
 */
#include "sim/slot_driver_device.h"

#include <algorithm>
#include <strings.h>

#include "platform/bytes.h"
#include "platform/errors.h"
#include "sim/sim_errors.h"
#include "sim/slot_driver_codes.h"

namespace vk::sim {

namespace {

namespace sd = slot_driver;

// Maps a control code to the SlotRequest names used in the configured pending list. Unknown codes
// give nullopt, so they never pend.
std::optional<SlotRequest> RequestOf(std::uint32_t code) {
  switch (code) {
    case sd::kRescan: return SlotRequest::Rescan;
    case sd::kQuery: return SlotRequest::Query;
    case sd::kQuery8618: return SlotRequest::Query8618;
    case sd::kGetTable: return SlotRequest::GetTable;
    case sd::kUpdate: return SlotRequest::Update;
    case sd::kDisableBridge: return SlotRequest::DisableBridge;
    case sd::kEnableBridge: return SlotRequest::EnableBridge;
    case sd::kReadConfig: return SlotRequest::ReadConfig;
    case sd::kQueryPci: return SlotRequest::QueryPci;
    default: return std::nullopt;
  }
}

// The output a request writes must fit whole.
bool OutputHolds(const DeviceRequest& request, std::size_t size) { return request.out && request.outLength >= size; }

// Answers with a single little-endian 32-bit word and reports 4 bytes written. It fails when out
// is null or shorter than 4.
platform::IoResult Word(const DeviceRequest& request, std::uint32_t value) {
  if (!OutputHolds(request, 4)) return Fail(platform::err::kInsufficientBuffer);
  bytes::StoreLe32(request.out, value);
  return Done(4);
}

}  // namespace

SlotDriverDevice::SlotDriverDevice(PcieFabric& fabric, SimServices& services, platform::Clock& clock,
                                   const PcieSlots& config)
    : fabric_(fabric), services_(services), clock_(clock), config_(config) {}

std::optional<DeviceFamily::Found> SlotDriverDevice::Find(std::string_view path) {
  const std::string_view device = sd::kDevicePath;
  // The match is case-insensitive and covers the whole path, so a longer path with the same prefix
  // is rejected.
  if (path.size() != device.size() || strncasecmp(path.data(), device.data(), device.size()) != 0) {
    return std::nullopt;
  }
  if (services_.RunId(sd::kServiceName) == 0) return std::nullopt;  // no driver, no device
  return Found{0, sd::kDeviceName};
}

// The return value is an error code, with 0 meaning success.
std::uint32_t SlotDriverDevice::Open(int, platform::OsHandle handle) {
  const std::uint64_t run = services_.RunId(sd::kServiceName);
  if (run == 0) return platform::err::kFileNotFound;
  std::lock_guard lock(mutex_);
  // Opening the same handle again replaces its entry, which also drops any pending stamp.
  handles_[handle] = Handle{run, std::nullopt};
  return 0;
}

void SlotDriverDevice::Close(int, platform::OsHandle handle) {
  std::lock_guard lock(mutex_);
  handles_.erase(handle);
}

bool SlotDriverDevice::EndsPending(std::uint32_t code) const {
  const auto request = RequestOf(code);
  return request && std::find(config_.pending.begin(), config_.pending.end(), *request) != config_.pending.end();
}

platform::IoResult SlotDriverDevice::Control(int, platform::OsHandle handle, std::uint32_t code,
                                             const DeviceRequest& request) {
  // An unknown handle leaves run at 0, and the check below turns that into device-not-connected.
  std::uint64_t run = 0;
  {
    std::lock_guard lock(mutex_);
    const auto it = handles_.find(handle);
    if (it != handles_.end()) run = it->second.runId;
  }
  // The driver stopped (or stopped and started again) since this handle opened.
  if (run == 0 || run != services_.RunId(sd::kServiceName)) return Fail(platform::err::kDeviceNotConnected);
  // The answer, including any output bytes, is produced before a pending result is decided.
  const platform::IoResult result = Answer(code, request);
  // Failed answers and codes not listed as pending are returned unchanged.
  if (!result.ok || !EndsPending(code)) return result;
  std::lock_guard lock(mutex_);
  const auto it = handles_.find(handle);
  // If the handle was closed in the meantime, no stamp is kept, but the result is still I/O
  // pending.
  if (it != handles_.end()) it->second.pendingSince = clock_.TickCount();
  return Fail(platform::err::kIoPending);
}

std::uint32_t SlotDriverDevice::PendingStatus(int, platform::OsHandle handle) {
  std::lock_guard lock(mutex_);
  const auto it = handles_.find(handle);
  // With no handle or no stamp, the request counts as complete.
  if (it == handles_.end() || !it->second.pendingSince) return 0;
  // Example with pendingMs 500: 300 ticks after the stamp the call returns still-pending. At 500
  // ticks it returns 0 and clears the stamp, so later calls also return 0.
  if (platform::TicksSince(*it->second.pendingSince, clock_.TickCount()) < config_.pendingMs) {
    return platform::kStillPending;
  }
  it->second.pendingSince.reset();
  return 0;
}

platform::IoResult SlotDriverDevice::Answer(std::uint32_t code, const DeviceRequest& request) {
  switch (code) {
    case sd::kRescan:
    case sd::kUpdate:
      return Done(0);
    case sd::kQuery:
      // A configured queryCount replaces the fabric's table count.
      return Word(request, config_.queryCount.value_or(static_cast<std::uint32_t>(fabric_.TableEntries())));
    case sd::kQuery8618: {
      const auto identity = fabric_.SwitchIdentity();
      // A fabric without a switch identity answers this code as device-not-connected.
      if (!identity) return Fail(platform::err::kDeviceNotConnected);
      return Word(request, *identity);
    }
    case sd::kGetTable:
      if (!OutputHolds(request, sd::kTableSize)) return Fail(platform::err::kInsufficientBuffer);
      fabric_.FillTable({request.out, sd::kTableSize});
      return Done(sd::kTableSize);
    case sd::kDisableBridge:
    case sd::kEnableBridge:
      // Both codes share one call; the flag is true only for the enable code.
      fabric_.SetPortLinks(code == sd::kEnableBridge);
      return Done(0);
    case sd::kReadConfig: {
      // The input is checked before the output size, so a missing location wins over a short
      // output buffer.
      if (!request.in || request.inLength < 4) return Fail(platform::err::kInvalidParameter);
      const std::uint32_t location = bytes::LoadLe32(request.in);  // read before the output is written
      if (!OutputHolds(request, sd::kConfigSpaceSize)) return Fail(platform::err::kInsufficientBuffer);
      // A location that matches no device is reported as an invalid parameter.
      if (!fabric_.FillConfigSpace(location, {request.out, sd::kConfigSpaceSize})) {
        return Fail(platform::err::kInvalidParameter);
      }
      return Done(sd::kConfigSpaceSize);
    }
    case sd::kQueryPci:
      if (!OutputHolds(request, sd::kBridgeRecordsSize)) return Fail(platform::err::kInsufficientBuffer);
      fabric_.FillBridgeRecords({request.out, sd::kBridgeRecordsSize});
      return Done(sd::kBridgeRecordsSize);
    default:
      // Any code not handled above fails here.
      return Fail(err::kInvalidFunction);
  }
}

}  // namespace vk::sim
