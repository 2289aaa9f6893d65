#pragma once
// The tunnel's blocks, as the bridge firmware reads and writes them.
#include "platform/usb_tunnel_blocks.h"

namespace vk::sim {
namespace tunnel = platform::tunnel_block;
}  // namespace vk::sim
