#pragma once
// The signed data that answers a drive's unlock challenge, as the signing
// library writes it and the drive reads it: the 512-byte challenge page as it
// was signed (byte 17 set to 1), the signature's length and the signature
// itself (RSA, PKCS#1 v1.5 over SHA-256 of the page), zeros after it.
#include <cstddef>
#include <cstdint>

namespace vk::platform::signed_unlock {

inline constexpr std::size_t kSize = 1536;                // what the drive receives: 3 sectors
inline constexpr std::size_t kChallenge = 0;              // the signed challenge page
inline constexpr std::size_t kChallengeSize = 512;
inline constexpr std::size_t kSignatureLength = 512;      // uint16, little-endian
inline constexpr std::size_t kSignature = 514;
inline constexpr std::size_t kMaxSignatureSize = kSize - kSignature;  // 1022: keys up to 8176 bits

}  // namespace vk::platform::signed_unlock
