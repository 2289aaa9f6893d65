#pragma once
// A handle whose kind the test sets, standing in for a probe.
#include "device/device_handle.h"

namespace vk::testing {

class TestHandle : public device::DeviceHandle {
 public:
  using DeviceHandle::DeviceHandle;
  using DeviceHandle::SetKindFlags;
};

}  // namespace vk::testing
