#pragma once
// The firmware of a simulated NVMe drive: executes admin and I/O commands
// from 64-byte submission entries. Commands live in a table per queue so later
// work adds the vendor's own commands, log pages and so on without touching
// the dispatcher.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>

#include "sim/miniport_call.h"

namespace vk::sim {

namespace nvme_status {
// Generic command status (status code type 0).
inline constexpr std::uint16_t kSuccess = 0x0000;
inline constexpr std::uint16_t kInvalidOpcode = 0x0001;
inline constexpr std::uint16_t kInvalidField = 0x0002;
inline constexpr std::uint16_t kInternalError = 0x0006;
inline constexpr std::uint16_t kInvalidNamespace = 0x000B;
}  // namespace nvme_status

namespace nvme_op {
inline constexpr std::uint8_t kIdentify = 0x06;
}  // namespace nvme_op

inline constexpr std::size_t kIdentifySize = 4096;

struct NvmeIdentity {
  std::uint16_t vendorId = 0;
  std::uint16_t subsystemVendorId = 0;
  std::string serial;
  std::string model;
  std::string firmware;
  std::uint64_t capacityBlocks = 0;
  std::uint32_t blockLength = 512;
};

class NvmeFirmware {
 public:
  using Submission = std::span<const std::uint8_t, 64>;
  // A command: the submission entry and the data area (device to host data is
  // written there, at most its size).
  using Command = std::function<NvmeCompletion(Submission, std::span<std::uint8_t>)>;

  explicit NvmeFirmware(NvmeIdentity identity);
  NvmeFirmware(const NvmeFirmware&) = delete;  // its commands are bound to it
  NvmeFirmware& operator=(const NvmeFirmware&) = delete;

  NvmeCompletion Execute(std::uint32_t queue, Submission submission, std::span<std::uint8_t> data);
  // Adds or replaces the command for an opcode on queue 0 (admin) or 1 (I/O).
  void SetCommand(std::uint32_t queue, std::uint8_t opcode, Command command);

  const NvmeIdentity& Identity() const { return identity_; }
  // The 4096-byte identify pages.
  std::array<std::uint8_t, kIdentifySize> IdentifyController() const;
  std::array<std::uint8_t, kIdentifySize> IdentifyNamespace() const;

 private:
  NvmeCompletion Identify(Submission submission, std::span<std::uint8_t> data) const;

  NvmeIdentity identity_;
  std::map<std::pair<std::uint32_t, std::uint8_t>, Command> commands_;
};

}  // namespace vk::sim
