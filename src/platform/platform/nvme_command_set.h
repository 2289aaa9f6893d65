#pragma once
// The NVMe command set the station and its drives speak: the admin opcodes and
// the controller family's vendor opcodes with their sub-codes, where the
// submission and completion entries keep their fields, the completion status
// and its decode, the Identify pages' fields and the vendor flash ID page.
// The station and the simulated drive both take their numbers from here; the
// static_asserts below pin each value once. Little-endian throughout.
#include <cstddef>
#include <cstdint>

namespace vk::platform::nvme {

namespace opcode {
inline constexpr std::uint8_t kGetLogPage = 0x02;
inline constexpr std::uint8_t kIdentify = 0x06;
inline constexpr std::uint8_t kFormatNvm = 0x80;
// The controller family's vendor admin opcodes: no data, host to device,
// device to host.
inline constexpr std::uint8_t kVendorNoData = 0xC0;
inline constexpr std::uint8_t kVendorWrite = 0xC1;
inline constexpr std::uint8_t kVendorRead = 0xC2;
}  // namespace opcode

// An opcode's two low bits name the direction of its data.
inline constexpr std::uint8_t kToDeviceBit = 0x01;
inline constexpr std::uint8_t kFromDeviceBit = 0x02;
constexpr bool SendsData(std::uint8_t op) { return (op & kToDeviceBit) != 0; }
constexpr bool ReceivesData(std::uint8_t op) { return (op & kFromDeviceBit) != 0; }

// The vendor commands' sub-codes, in command dword 12; dword 10 counts the
// data's dwords.
namespace vendor_sub {
inline constexpr std::uint32_t kFlashId = 0x40;       // read: the flash ID page, dword 13 = variant
inline constexpr std::uint32_t kChallenge = 0xF0;     // read: the unlock challenge page
inline constexpr std::uint32_t kSignedData = 0xF1;    // write: the signed answer to the challenge
inline constexpr std::uint32_t kLsInfoChange = 0x97;  // write: the 1024-byte LS info record
inline constexpr std::uint32_t kClearSmart = 0x0E;    // no data
}  // namespace vendor_sub

// The 64-byte submission queue entry.
namespace sqe {
inline constexpr std::size_t kSize = 64;
inline constexpr std::size_t kOpcode = 0;     // low byte of command dword 0
inline constexpr std::size_t kCommandId = 2;  // uint16
inline constexpr std::size_t kNamespaceId = 4;
// Command dword `index` (0..15).
constexpr std::size_t Cdw(int index) { return 4 * static_cast<std::size_t>(index); }
inline constexpr std::size_t kCdw10 = Cdw(10);
inline constexpr std::size_t kCdw10To15Size = 24;
}  // namespace sqe

// The 16-byte completion queue entry.
namespace cqe {
inline constexpr std::size_t kSize = 16;
inline constexpr std::size_t kDw0 = 0;
inline constexpr std::size_t kQueueId = 10;    // uint16: submission queue id
inline constexpr std::size_t kCommandId = 12;  // uint16, as submitted
inline constexpr std::size_t kStatus = 14;     // uint16 status word
}  // namespace cqe

// A completion's status: status code type (SCT) and status code (SC). The
// status word holds the phase tag in bit 0, SC in bits 1..8 and SCT in bits
// 9..11; the status field is the word without its phase tag, SCT << 8 | SC.
struct Status {
  std::uint8_t type = 0;
  std::uint8_t code = 0;
  constexpr std::uint16_t Field() const { return static_cast<std::uint16_t>((type << 8) | code); }
  constexpr bool IsSuccess() const { return type == 0 && code == 0; }
  bool operator==(const Status&) const = default;
};

inline constexpr std::uint16_t kPhaseTag = 0x0001;

constexpr Status DecodeStatusWord(std::uint16_t word) {
  return {static_cast<std::uint8_t>((word >> 9) & 0x7), static_cast<std::uint8_t>((word >> 1) & 0xFF)};
}
constexpr Status StatusOfField(std::uint16_t field) {
  return {static_cast<std::uint8_t>((field >> 8) & 0x7), static_cast<std::uint8_t>(field & 0xFF)};
}
// The status word a drive writes: the field shifted over the phase tag, which it sets.
constexpr std::uint16_t StatusWord(std::uint16_t field) {
  return static_cast<std::uint16_t>((field << 1) | kPhaseTag);
}

namespace status_type {
inline constexpr std::uint8_t kGeneric = 0;
inline constexpr std::uint8_t kCommandSpecific = 1;
inline constexpr std::uint8_t kVendor = 7;
}  // namespace status_type

// Status fields (SCT << 8 | SC).
namespace status {
inline constexpr std::uint16_t kSuccess = 0x0000;
inline constexpr std::uint16_t kInvalidOpcode = 0x0001;
inline constexpr std::uint16_t kInvalidField = 0x0002;
inline constexpr std::uint16_t kInternalError = 0x0006;
inline constexpr std::uint16_t kInvalidNamespace = 0x000B;
inline constexpr std::uint16_t kInvalidLogPage = 0x0109;
// The controller family's vendor commands may also complete with this one,
// which means success on their path (never for Identify or Get Log Page).
inline constexpr std::uint16_t kVendorSuccess = 0x07C0;
}  // namespace status

inline constexpr std::uint32_t kAllNamespaces = 0xFFFFFFFF;

// Get Log Page: the SMART / health information log.
inline constexpr std::uint8_t kSmartLogId = 0x02;
inline constexpr std::size_t kSmartLogSize = 512;

// Identify: the page size and what command dword 10 (CNS) asks for.
inline constexpr std::size_t kIdentifySize = 4096;
enum class Cns : std::uint8_t { kNamespace = 0, kController = 1 };

// Identify Controller fields; the texts are space-padded ASCII.
namespace identify {
inline constexpr std::size_t kVendorId = 0;           // uint16
inline constexpr std::size_t kSubsystemVendorId = 2;  // uint16
inline constexpr std::size_t kSerial = 4;
inline constexpr std::size_t kSerialSize = 20;
inline constexpr std::size_t kModel = 24;
inline constexpr std::size_t kModelSize = 40;
inline constexpr std::size_t kFirmware = 64;
inline constexpr std::size_t kFirmwareSize = 8;
inline constexpr std::size_t kNamespaceCount = 516;  // uint32
}  // namespace identify

// Identify Namespace fields.
namespace identify_ns {
inline constexpr std::size_t kSize = 0;         // uint64, blocks
inline constexpr std::size_t kCapacity = 8;     // uint64
inline constexpr std::size_t kUtilisation = 16;  // uint64
inline constexpr std::size_t kFormatCount = 25;  // zero-based
inline constexpr std::size_t kFormatInUse = 26;
inline constexpr std::size_t kFormat0DataSize = 130;  // log2 of the block length
}  // namespace identify_ns

// The vendor flash ID page: the firmware's run mode and the controller model.
namespace flash_id {
inline constexpr std::size_t kPageSize = 2048;
inline constexpr std::size_t kRunMode = 4;
inline constexpr std::size_t kModel = 496;
inline constexpr std::size_t kModelSize = 6;
}  // namespace flash_id

namespace run_mode {
inline constexpr std::uint8_t kRom = 0;
inline constexpr std::uint8_t kMpIsp = 1;
inline constexpr std::uint8_t kIsp = 2;
inline constexpr std::uint8_t kRdt = 4;
}  // namespace run_mode

// The values as the drives and the NVMe definition give them.
static_assert(opcode::kGetLogPage == 0x02 && opcode::kIdentify == 0x06 && opcode::kFormatNvm == 0x80);
static_assert(opcode::kVendorNoData == 0xC0 && opcode::kVendorWrite == 0xC1 && opcode::kVendorRead == 0xC2);
static_assert(!SendsData(opcode::kVendorNoData) && !ReceivesData(opcode::kVendorNoData));
static_assert(SendsData(opcode::kVendorWrite) && !ReceivesData(opcode::kVendorWrite));
static_assert(!SendsData(opcode::kVendorRead) && ReceivesData(opcode::kVendorRead));
static_assert(ReceivesData(opcode::kIdentify) && ReceivesData(opcode::kGetLogPage));
static_assert(!SendsData(opcode::kFormatNvm) && !ReceivesData(opcode::kFormatNvm));
static_assert(vendor_sub::kFlashId == 0x40 && vendor_sub::kChallenge == 0xF0 && vendor_sub::kSignedData == 0xF1 &&
              vendor_sub::kLsInfoChange == 0x97 && vendor_sub::kClearSmart == 0x0E);
static_assert(sqe::kNamespaceId == 4 && sqe::kCdw10 == 40 && sqe::Cdw(12) == 48 && sqe::Cdw(15) + 4 == sqe::kSize);
static_assert(sqe::kCdw10 + sqe::kCdw10To15Size == sqe::kSize);
static_assert(cqe::kStatus + 2 == cqe::kSize);
static_assert(DecodeStatusWord(0x0001) == Status{0, 0});
static_assert(DecodeStatusWord(0x0F81) == Status{7, 0xC0});  // SC bits 1..8, SCT bits 9..11
static_assert(DecodeStatusWord(0xF1FE) == Status{0, 0xFF}, "bits 12..15 carry no status");
static_assert(DecodeStatusWord(StatusWord(status::kInvalidLogPage)) == Status{1, 0x09});
static_assert(StatusOfField(status::kVendorSuccess) == Status{status_type::kVendor, 0xC0});
static_assert(Status{7, 0xC0}.Field() == status::kVendorSuccess && Status{}.IsSuccess());
static_assert(kIdentifySize == 4096 && static_cast<int>(Cns::kController) == 1 && static_cast<int>(Cns::kNamespace) == 0);
static_assert(identify::kSerial == 4 && identify::kSerialSize == 20 && identify::kModel == 24 &&
              identify::kModelSize == 40 && identify::kFirmware == 64 && identify::kFirmwareSize == 8);
static_assert(identify::kSerial + identify::kSerialSize == identify::kModel &&
              identify::kModel + identify::kModelSize == identify::kFirmware);
static_assert(identify_ns::kFormat0DataSize == 130 && identify::kNamespaceCount == 516);
static_assert(flash_id::kPageSize == 2048 && flash_id::kRunMode == 4 && flash_id::kModel == 496 &&
              flash_id::kModel + flash_id::kModelSize <= flash_id::kPageSize);
static_assert(kSmartLogId == 2 && kSmartLogSize == 512 && kAllNamespaces == 0xFFFFFFFFu);

}  // namespace vk::platform::nvme
