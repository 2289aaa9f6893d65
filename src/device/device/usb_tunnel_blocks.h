#pragma once
// The tunnel's blocks, as the station sends and reads them.
#include "platform/usb_tunnel_blocks.h"

namespace vk::device {
namespace tunnel_block = platform::tunnel_block;
}  // namespace vk::device
