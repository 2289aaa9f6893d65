#pragma once
// The slot control driver's device, requests and records, as the machine's
// driver answers them.
#include "platform/slot_driver_records.h"

namespace vk::sim {
namespace slot_driver = platform::slot_driver;
}  // namespace vk::sim
