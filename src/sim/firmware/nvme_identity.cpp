/*
 * Builds the controller and namespace Identify pages from a drive's NvmeIdentity, placing each
 * field at the offsets named in the platform's identify layouts and leaving every other byte zero.
 */
#include "sim/nvme_identity.h"

#include <cstring>

#include "platform/bytes.h"
#include "platform/nvme_command_set.h"

namespace vk::sim {

namespace {

namespace id = platform::nvme::identify;
namespace ns = platform::nvme::identify_ns;

// Fills the whole field with spaces before storing the text, so a 6-character serial in a 20-byte
// field ends in 14 spaces rather than zeros.
void PadText(std::uint8_t* p, std::size_t width, const std::string& text) {
  std::memset(p, ' ', width);
  bytes::StoreText(p, width, text);
}

// Floor of the base-2 logarithm: 512 gives 9, 4096 gives 12, 520 also gives 9, and 0 or 1 give 0.
std::uint8_t Log2(std::uint32_t v) {
  std::uint8_t n = 0;
  while (v > 1) {
    v >>= 1;
    ++n;
  }
  return n;
}

}  // namespace

std::array<std::uint8_t, kIdentifySize> IdentifyControllerPage(const NvmeIdentity& identity) {
  std::array<std::uint8_t, kIdentifySize> page{};
  bytes::StoreLe16(&page[id::kVendorId], identity.vendorId);
  bytes::StoreLe16(&page[id::kSubsystemVendorId], identity.subsystemVendorId);
  PadText(&page[id::kSerial], id::kSerialSize, identity.serial);
  PadText(&page[id::kModel], id::kModelSize, identity.model);
  PadText(&page[id::kFirmware], id::kFirmwareSize, identity.firmware);
  bytes::StoreLe32(&page[id::kNamespaceCount], 1);
  return page;
}

std::array<std::uint8_t, kIdentifySize> IdentifyNamespacePage(const NvmeIdentity& identity) {
  std::array<std::uint8_t, kIdentifySize> page{};
  bytes::StoreLe64(&page[ns::kSize], identity.capacityBlocks);
  bytes::StoreLe64(&page[ns::kCapacity], identity.capacityBlocks);
  bytes::StoreLe64(&page[ns::kUtilisation], identity.capacityBlocks);
  page[ns::kFormatCount] = 0;  // one LBA format
  page[ns::kFormatInUse] = 0;  // format 0
  page[ns::kFormat0DataSize] = Log2(identity.blockLength);
  return page;
}

}  // namespace vk::sim
