#pragma once
// SHA-256 (FIPS 180-4), the digest that seals the LS info record.
#include <array>
#include <cstdint>
#include <span>

namespace vk::job {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest Sha256(std::span<const std::uint8_t> message);

}  // namespace vk::job
