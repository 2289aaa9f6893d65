// The drive's unlock: the challenge and the signed data that answers it.
#include <algorithm>

#include "sim/nvme_firmware.h"

namespace vk::sim {

NvmeCompletion NvmeFirmware::Challenge(std::span<std::uint8_t> data) {
  std::array<std::uint8_t, challenge_page::kNonceSize> nonce;
  random_->Fill(nonce);
  ChallengePage page;
  {
    std::lock_guard lock(mutex_);
    page = MakeChallenge(nonce, !locked_, identity_.serial);
    challenge_ = page;  // a new challenge replaces the one before
  }
  std::copy_n(page.begin(), std::min(page.size(), data.size()), data.begin());
  return {nvme_status::kSuccess, 0};
}

NvmeCompletion NvmeFirmware::SignedData(std::span<const std::uint8_t> data) {
  if (data.size() < kSignedDataSize) return {nvme_status::kInvalidField, 0};
  ChallengePage challenge;
  UnlockVerifier verifier;
  {
    std::lock_guard lock(mutex_);
    if (!challenge_) return {nvme_status::kNoChallenge, 0};
    challenge = *challenge_;
    challenge_.reset();  // one answer per challenge: a second try needs a new nonce
    verifier = verifier_ ? verifier_ : UnlockVerifier(DefaultUnlockVerifier);
  }
  // The verifier runs without the lock: it may ask the machine about the drive.
  const bool accepted = verifier(challenge, data.first(kSignedDataSize));
  std::lock_guard lock(mutex_);
  if (!accepted) return {nvme_status::kUnlockRefused, 0};
  locked_ = false;
  return {nvme_status::kSuccess, 0};
}

}  // namespace vk::sim
