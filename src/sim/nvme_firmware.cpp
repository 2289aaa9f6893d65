/*
 * Dispatches NVMe submissions to commands registered per queue and opcode, and supplies the
 * Identify command on queue 0 from the drive's NvmeIdentity. Execute reads the opcode from the
 * first submission byte, looks up the pair and runs the command on the caller's data buffer. A
 * pair that was never registered completes with an invalid-opcode status.
 */
#include "sim/nvme_firmware.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"

namespace vk::sim {

namespace {

constexpr std::uint8_t kCnsNamespace = 0x00;
constexpr std::uint8_t kCnsController = 0x01;

void PadText(std::uint8_t* p, std::size_t width, const std::string& text) {
  std::memset(p, ' ', width);
  bytes::StoreText(p, width, text);
}

// Floor of log base 2: 512 gives 9, 520 also gives 9, and 0 or 1 give 0.
std::uint8_t Log2(std::uint32_t v) {
  std::uint8_t n = 0;
  while (v > 1) {
    v >>= 1;
    ++n;
  }
  return n;
}

}  // namespace

NvmeFirmware::NvmeFirmware(NvmeIdentity identity) : identity_(std::move(identity)) {
  // The command captures this, so the firmware object must stay where it was built; a copy would
  // still run Identify on the original.
  SetCommand(0, nvme_op::kIdentify,
             [this](Submission s, std::span<std::uint8_t> data) { return Identify(s, data); });
}

void NvmeFirmware::SetCommand(std::uint32_t queue, std::uint8_t opcode, Command command) {
  // Registering the same queue and opcode again replaces the earlier command.
  commands_[{queue, opcode}] = std::move(command);
}

NvmeCompletion NvmeFirmware::Execute(std::uint32_t queue, Submission submission, std::span<std::uint8_t> data) {
  const auto it = commands_.find({queue, submission[0]});
  if (it == commands_.end()) return {nvme_status::kInvalidOpcode, 0};
  return it->second(submission, data);
}

std::array<std::uint8_t, kIdentifySize> NvmeFirmware::IdentifyController() const {
  std::array<std::uint8_t, kIdentifySize> page{};
  bytes::StoreLe16(&page[0], identity_.vendorId);
  bytes::StoreLe16(&page[2], identity_.subsystemVendorId);
  PadText(&page[4], 20, identity_.serial);
  PadText(&page[24], 40, identity_.model);
  PadText(&page[64], 8, identity_.firmware);
  bytes::StoreLe32(&page[516], 1);  // number of namespaces
  return page;
}

std::array<std::uint8_t, kIdentifySize> NvmeFirmware::IdentifyNamespace() const {
  std::array<std::uint8_t, kIdentifySize> page{};
  bytes::StoreLe64(&page[0], identity_.capacityBlocks);   // size
  bytes::StoreLe64(&page[8], identity_.capacityBlocks);   // capacity
  bytes::StoreLe64(&page[16], identity_.capacityBlocks);  // utilisation
  page[25] = 0;                                           // one LBA format
  page[26] = 0;                                           // format 0 in use
  page[130] = Log2(identity_.blockLength);                // LBA format 0: data size
  return page;
}

NvmeCompletion NvmeFirmware::Identify(Submission submission, std::span<std::uint8_t> data) const {
  const std::uint8_t cns = submission[40];  // CDW10 bits 0..7
  // The namespace ID is the little-endian dword at bytes 4 to 7; only namespace 1 exists, so a
  // namespace Identify for any other ID fails.
  const std::uint32_t nsid = bytes::LoadLe32(&submission[4]);
  std::array<std::uint8_t, kIdentifySize> page;
  if (cns == kCnsController) {
    page = IdentifyController();
  } else if (cns == kCnsNamespace) {
    if (nsid != 1) return {nvme_status::kInvalidNamespace, 0};
    page = IdentifyNamespace();
  } else {
    return {nvme_status::kInvalidField, 0};
  }
  // A short buffer gets a truncated page and still succeeds; a longer one keeps its bytes past the
  // page.
  const std::size_t n = std::min(page.size(), data.size());
  if (n > 0) std::memcpy(data.data(), page.data(), n);
  return {nvme_status::kSuccess, 0};
}

}  // namespace vk::sim
