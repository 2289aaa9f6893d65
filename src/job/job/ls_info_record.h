#pragma once
// The LS info record: the 1024-byte identity a job writes into its drive,
// with change flags for the fields it carries and its SHA-256 digest.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vk::job {

using LsInfoRecord = std::array<std::uint8_t, 1024>;

namespace ls_info {
inline constexpr std::size_t kFlags = 0;
inline constexpr std::size_t kFwRevision = 16, kFwRevisionSize = 8;
inline constexpr std::size_t kSerial = 24, kSerialSize = 20;
inline constexpr std::size_t kModel = 44, kModelSize = 40;
inline constexpr std::size_t kPciVendorId = 84, kPciDeviceId = 86, kPciSubsystemVendorId = 88, kPciSubsystemId = 90;
inline constexpr std::size_t kDigest = 992;
inline constexpr std::uint8_t kFlagFwRevision = 0x01, kFlagSerial = 0x02, kFlagModel = 0x04, kFlagVendorId = 0x08,
                              kFlagDeviceId = 0x10, kFlagSubsystemVendorId = 0x20, kFlagSubsystemId = 0x40;
}  // namespace ls_info

// What a job writes: empty texts and zero IDs are left unchanged, except the
// serial number, which travels (even empty) unless it is kept.
struct LsInfoFields {
  std::string modelName;
  std::string serialNumber;
  std::string fwRevision;
  std::uint16_t pciVendorId = 0;
  std::uint16_t pciDeviceId = 0;
  std::uint16_t pciSubsystemVendorId = 0;
  std::uint16_t pciSubsystemId = 0;
  bool keepSerialNumber = false;
};

// Texts are filled with spaces over their width first, unless
// `notPaddingSpace`; longer texts are cut to the field.
LsInfoRecord BuildLsInfoRecord(const LsInfoFields& fields, bool notPaddingSpace);

}  // namespace vk::job
