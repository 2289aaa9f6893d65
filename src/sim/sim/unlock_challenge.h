#pragma once
// The drive's unlock: a challenge page with a fresh nonce (vendor read 0xC2,
// sub-code 0xF0), then 1536 bytes of signed data (vendor write 0xC1, sub-code
// 0xF1) that a verifier checks against the challenge.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace vk::sim {

namespace challenge_page {
inline constexpr std::size_t kSize = 512;
inline constexpr std::size_t kUnlocked = 16;  // 1 when the drive is unlocked
inline constexpr std::size_t kSigned = 17;    // the default verifier wants 1 here in the signed data
inline constexpr std::size_t kNonce = 32;
inline constexpr std::size_t kNonceSize = 32;
inline constexpr std::size_t kSerial = 64;    // the drive's serial, 20 bytes
}  // namespace challenge_page

inline constexpr std::size_t kSignedDataSize = 1536;

using ChallengePage = std::array<std::uint8_t, challenge_page::kSize>;

// Whether the signed data answers the challenge. Called without any lock of
// the machine held; it may run on any worker thread.
using UnlockVerifier =
    std::function<bool(std::span<const std::uint8_t, challenge_page::kSize> challenge,
                       std::span<const std::uint8_t> signedData)>;

ChallengePage MakeChallenge(std::span<const std::uint8_t, challenge_page::kNonceSize> nonce, bool unlocked,
                            std::string_view serial);

// Until signatures are checked for real: the signed data's first 512 bytes
// are the challenge with byte 17 set to 1. A page signed for an earlier nonce
// does not match.
bool DefaultUnlockVerifier(std::span<const std::uint8_t, challenge_page::kSize> challenge,
                           std::span<const std::uint8_t> signedData);

}  // namespace vk::sim
