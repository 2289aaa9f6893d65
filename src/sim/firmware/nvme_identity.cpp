#include "sim/nvme_identity.h"

#include <cstring>

#include "platform/bytes.h"

namespace vk::sim {

namespace {

void PadText(std::uint8_t* p, std::size_t width, const std::string& text) {
  std::memset(p, ' ', width);
  bytes::StoreText(p, width, text);
}

std::uint8_t Log2(std::uint32_t v) {
  std::uint8_t n = 0;
  while (v > 1) {
    v >>= 1;
    ++n;
  }
  return n;
}

}  // namespace

std::array<std::uint8_t, kIdentifySize> IdentifyControllerPage(const NvmeIdentity& id) {
  std::array<std::uint8_t, kIdentifySize> page{};
  bytes::StoreLe16(&page[0], id.vendorId);
  bytes::StoreLe16(&page[2], id.subsystemVendorId);
  PadText(&page[4], 20, id.serial);
  PadText(&page[24], 40, id.model);
  PadText(&page[64], 8, id.firmware);
  bytes::StoreLe32(&page[516], 1);  // number of namespaces
  return page;
}

std::array<std::uint8_t, kIdentifySize> IdentifyNamespacePage(const NvmeIdentity& id) {
  std::array<std::uint8_t, kIdentifySize> page{};
  bytes::StoreLe64(&page[0], id.capacityBlocks);   // size
  bytes::StoreLe64(&page[8], id.capacityBlocks);   // capacity
  bytes::StoreLe64(&page[16], id.capacityBlocks);  // utilisation
  page[25] = 0;                                    // one LBA format
  page[26] = 0;                                    // format 0 in use
  page[130] = Log2(id.blockLength);                // LBA format 0: data size
  return page;
}

}  // namespace vk::sim
