/*
 * Builds the challenge page a drive hands out and checks a host's answer to it. The answer must
 * repeat the page byte for byte, with its signed flag set to 1.
 */
#include "sim/unlock_challenge.h"

#include <algorithm>

#include "platform/bytes.h"

namespace vk::sim {

namespace cp = challenge_page;

ChallengePage MakeChallenge(std::span<const std::uint8_t, cp::kNonceSize> nonce, bool unlocked,
                            std::string_view serial) {
  ChallengePage page{};
  page[cp::kUnlocked] = unlocked ? 1 : 0;
  std::copy(nonce.begin(), nonce.end(), page.begin() + cp::kNonce);
  // The serial field is 20 bytes and is space-padded before the text is stored.
  std::fill_n(page.begin() + cp::kSerial, 20, ' ');
  bytes::StoreText(&page[cp::kSerial], 20, serial);
  return page;
}

bool DefaultUnlockVerifier(std::span<const std::uint8_t, cp::kSize> challenge,
                           std::span<const std::uint8_t> signedData) {
  if (signedData.size() < cp::kSize || signedData[cp::kSigned] != 1) return false;
  ChallengePage expected;
  std::copy(challenge.begin(), challenge.end(), expected.begin());
  expected[cp::kSigned] = 1;
  return std::equal(expected.begin(), expected.end(), signedData.begin());
}

}  // namespace vk::sim
