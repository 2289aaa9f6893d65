#pragma once
// A device request as the stack sees it, and the facts about it that go into
// the request log.
#include <cstdint>

#include "platform/clock.h"
#include "platform/device_io.h"
#include "sim/disk_slot.h"
#include "sim/fault.h"

namespace vk::sim {

struct DeviceRequest {
  const std::uint8_t* in = nullptr;
  std::uint32_t inLength = 0;
  std::uint8_t* out = nullptr;
  std::uint32_t outLength = 0;
};

struct RequestFacts {
  int opcode = -1;
  std::uint32_t timeoutSeconds = 0;
};

inline platform::IoResult Fail(std::uint32_t error) { return {false, error, 0}; }
inline platform::IoResult Done(std::uint32_t bytesReturned) { return {true, 0, bytesReturned}; }

// The effects every kind of request shares: fail with an error, time out
// (after waiting station time, with no lock held), or lose the disk.
platform::IoResult FailByFault(const Fault& fault, std::uint32_t timeoutSeconds, DiskSlot& disk,
                               platform::Clock& clock);

// What the request carries, read within the bounds it gives; for the log.
RequestFacts PeekFacts(std::uint32_t code, const DeviceRequest& request);

}  // namespace vk::sim
