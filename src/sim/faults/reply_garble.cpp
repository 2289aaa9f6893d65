/*
 * Corrupts simulated drive replies when a matching Garble fault is armed in the FaultPlan.
 * GarbleNvmeData alters the data of three successful commands. It overwrites the serial, model and
 * firmware text of Identify Controller, cuts a log page short past garbleLength, or writes the
 * fault's model into the flash ID page. In those cases a fault is taken only for the command it
 * garbles. GarbleStatusBlock and GarbleGpioReply clear signatures or a valid bit in tunnel reply
 * blocks on the pass-through route.
 */
#include "sim/reply_garble.h"

#include <algorithm>

#include "platform/bytes.h"
#include "platform/nvme_command_set.h"
#include "sim/flash_id_page.h"
#include "sim/tunnel_blocks.h"

namespace vk::sim {

namespace {

constexpr auto kCnsController = static_cast<std::uint8_t>(platform::nvme::Cns::kController);
// The serial number, model and firmware revision: bytes 4..71.
constexpr std::size_t kIdentifyTextBegin = platform::nvme::identify::kSerial;
constexpr std::size_t kIdentifyTextEnd = platform::nvme::identify::kFirmware + platform::nvme::identify::kFirmwareSize;
constexpr std::uint8_t kNoText = 0xFF;         // neither a space nor a zero

// Stops at data's size, so a short reply is filled only as far as it goes.
void Fill(std::span<std::uint8_t> data, std::size_t begin, std::size_t end, std::uint8_t value) {
  for (std::size_t i = begin; i < end && i < data.size(); ++i) data[i] = value;
}

}  // namespace

void GarbleNvmeData(FaultPlan& faults, RequestKind route, Submission s, const NvmeCompletion& completion,
                    std::span<std::uint8_t> data, std::span<const std::uint8_t> before) {
  // A failed command is left as it is and consumes no garble fault.
  if (completion.status != nvme_status::kSuccess) return;
  const std::uint8_t opcode = OpcodeOf(s);
  if (opcode == nvme_op::kIdentify && (Cdw(s, 10) & 0xFF) == kCnsController) {
    if (faults.TakeGarble(Garble::IdentifyText, route)) Fill(data, kIdentifyTextBegin, kIdentifyTextEnd, kNoText);
  } else if (opcode == nvme_op::kGetLogPage) {
    if (const auto f = faults.TakeGarble(Garble::ShortLog, route)) {
      // From garbleLength on, each byte gets back its earlier content, or zero past the end of
      // before, so only the first garbleLength bytes hold new data.
      for (std::size_t i = f->garbleLength; i < data.size(); ++i) data[i] = i < before.size() ? before[i] : 0;
    }
  } else if (opcode == nvme_op::kVendorRead && Cdw(s, 12) == vendor_sub::kFlashId) {
    if (const auto f = faults.TakeGarble(Garble::FlashIdModel, route)) {
      Fill(data, kFlashIdModel, kFlashIdModel + kFlashIdModelSize, ' ');
      // StoreText runs only when the whole model field fits; a shorter buffer keeps just the
      // spaces that Fill wrote.
      if (data.size() >= kFlashIdModel + kFlashIdModelSize) {
        bytes::StoreText(&data[kFlashIdModel], kFlashIdModelSize, f->garbleModel);
      }
    }
  }
}

void GarbleStatusBlock(FaultPlan& faults, std::span<std::uint8_t> block) {
  if (faults.TakeGarble(Garble::StatusSignature, RequestKind::PassThrough)) Fill(block, 0, 4, 0);
  if (faults.TakeGarble(Garble::StatusInvalid, RequestKind::PassThrough) && block.size() > tunnel::kStatusValid) {
    block[tunnel::kStatusValid] &= static_cast<std::uint8_t>(~tunnel::kValidBit);
  }
}

void GarbleGpioReply(FaultPlan& faults, std::uint8_t code, std::span<std::uint8_t> block) {
  if (faults.TakeGarble(Garble::GpioSignature, RequestKind::PassThrough)) Fill(block, 0, 4, 0);
  // The port signature is garbled only in port ID GPIO replies.
  if (code == tunnel::kGpioPortId && faults.TakeGarble(Garble::PortSignature, RequestKind::PassThrough)) {
    Fill(block, tunnel::kPortSignatureAt, tunnel::kPortSignatureAt + 4, 0);
  }
}

}  // namespace vk::sim
