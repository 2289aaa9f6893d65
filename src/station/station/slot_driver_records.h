#pragma once
// The slot control driver's device, requests and reply records.
#include "platform/slot_driver_records.h"

namespace vk::station {
namespace slot = platform::slot_driver;
}  // namespace vk::station
