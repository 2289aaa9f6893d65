/*
 * Seals and applies LS info records. A record carries a SHA-256 digest of itself, taken with the
 * digest field zeroed, and DigestMatches compares it in constant time through CRYPTO_memcmp. Apply
 * copies into an NvmeIdentity only the identity fields whose change flags are set.
 */
#include "sim/ls_info_record.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <string>

#include "platform/bytes.h"

namespace vk::sim::ls_info {

// The digest field is zeroed in a copy first, so the stored digest never feeds its own hash.
std::array<std::uint8_t, kDigestSize> Digest(std::span<const std::uint8_t, kSize> record) {
  Record sealed;
  std::copy(record.begin(), record.end(), sealed.begin());
  std::fill_n(sealed.begin() + kDigest, kDigestSize, 0);
  std::array<std::uint8_t, kDigestSize> digest{};
  unsigned int length = 0;
  // A failing library gives an all-zero digest, which no record matches by chance.
  if (EVP_Digest(sealed.data(), sealed.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != kDigestSize) {
    digest.fill(0);
  }
  return digest;
}

bool DigestMatches(std::span<const std::uint8_t, kSize> record) {
  const auto digest = Digest(record);
  return CRYPTO_memcmp(digest.data(), record.data() + kDigest, kDigestSize) == 0;
}

namespace {

std::string Field(std::span<const std::uint8_t, kSize> record, std::size_t at, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(record.data() + at), size);
}

}  // namespace

// Text fields are copied raw at fixed widths of 8, 20 and 40 bytes, with padding and zero bytes
// kept. IDs are read as little-endian 16-bit values.
void Apply(std::span<const std::uint8_t, kSize> record, NvmeIdentity& id) {
  const std::uint8_t flags = record[kFlags];
  if (flags & kChangeFirmware) id.firmware = Field(record, kFirmware, 8);
  if (flags & kChangeSerial) id.serial = Field(record, kSerial, 20);
  if (flags & kChangeModel) id.model = Field(record, kModel, 40);
  if (flags & kChangeVendorId) id.vendorId = bytes::LoadLe16(&record[kVendorId]);
  if (flags & kChangeDeviceId) id.deviceId = bytes::LoadLe16(&record[kDeviceId]);
  if (flags & kChangeSubsystemVendorId) id.subsystemVendorId = bytes::LoadLe16(&record[kSubsystemVendorId]);
  if (flags & kChangeSubsystemId) id.subsystemId = bytes::LoadLe16(&record[kSubsystemId]);
}

}  // namespace vk::sim::ls_info
