#pragma once
// A fault planned for one disk: which requests it matches and what it does to
// them. Faults come from a scenario file or from Machine::InjectFault.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vk::sim {

// The kinds of request a fault can match.
enum class RequestKind {
  Open,
  StorageQuery,
  ScsiAddress,
  PassThrough,
  Miniport,
  DiskExtents,
  DeviceNumber,
  Lock,
  Unlock,
  Dismount,
  IsMounted,
  Any,
};

// A kind from its scenario-file spelling ("pass_through").
std::optional<RequestKind> RequestKindFromName(std::string_view name);

enum class FaultEffect {
  Error,       // the request (or open) fails with `error`
  ScsiStatus,  // the pass-through succeeds carrying `scsiStatus` and `sense`
  NvmeStatus,  // the NVMe command completes with status field `nvmeStatus`
  Timeout,     // waits the request's timeout (capped by delayMs), then fails with 121
  Gone,        // the disk disappears from then on
  Garble,      // the request goes through, and one reply the station reads is spoiled
};

// The replies a Garble fault spoils. Each counts only the replies it can spoil
// (a successful command of its kind, a block of its kind).
enum class Garble {
  StatusSignature,  // tunnel status block without "NVMe"
  StatusInvalid,    // tunnel status block with the valid bit clear (nothing else changes)
  GpioSignature,    // GPIO query reply without "GPIO"
  PortSignature,    // GPIO port identity reply without "PORT"
  IdentifyText,     // Identify Controller serial, model and firmware filled with 0xFF
  ShortLog,         // Get Log Page writes only the first `garbleLength` bytes
  FlashIdModel,     // flash ID page names the controller `garbleModel`
  NoCompletion,     // the miniport driver answers without writing the completion entry
};

std::string_view GarbleName(Garble garble);
std::optional<Garble> GarbleFromName(std::string_view name);

struct Fault {
  RequestKind request = RequestKind::Any;
  std::optional<int> opcode;            // CDB byte 0 / NVMe opcode; none = every opcode
  std::uint32_t after = 0;              // matches skipped before the fault applies
  std::optional<std::uint32_t> times;   // none = every later match
  FaultEffect effect = FaultEffect::Error;
  std::uint32_t error = 0;
  std::uint8_t scsiStatus = 0;
  std::vector<std::uint8_t> sense;
  std::uint16_t nvmeStatus = 0;         // SCT << 8 | SC (and the bits above)
  std::optional<std::uint32_t> delayMs;
  Garble garble = Garble::StatusSignature;
  std::uint32_t garbleLength = 0;       // ShortLog
  std::string garbleModel = "VK0000";   // FlashIdModel, 6 characters

  bool operator==(const Fault&) const = default;
};

}  // namespace vk::sim
