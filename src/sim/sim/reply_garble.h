#pragma once
// Garble faults at work: the replies the station reads, spoiled after the
// drive or the bridge produced them, so the station's checks of untrusted
// replies can be tried. Each function takes the fault only when the reply is
// one it spoils, so `after` and `times` count those replies.
#include <cstdint>
#include <span>

#include "sim/fault_plan.h"
#include "sim/miniport_call.h"
#include "sim/nvme_commands.h"

namespace vk::sim {

// A completed NVMe command's data: Identify Controller text, a log page cut
// short (bytes after the first N get back what `before` held, zero past its
// end), a flash ID page of another model. `route` is Miniport or PassThrough.
void GarbleNvmeData(FaultPlan& faults, RequestKind route, Submission submission, const NvmeCompletion& completion,
                    std::span<std::uint8_t> data, std::span<const std::uint8_t> before);

// A tunnel status block: without "NVMe", or with the valid bit clear.
void GarbleStatusBlock(FaultPlan& faults, std::span<std::uint8_t> block);

// A GPIO query reply: without "GPIO"; a port identity reply also without "PORT".
void GarbleGpioReply(FaultPlan& faults, std::uint8_t code, std::span<std::uint8_t> block);

}  // namespace vk::sim
