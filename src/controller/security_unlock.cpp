#include "controller/security_unlock.h"

#include <array>
#include <cstdint>
#include <span>

namespace vk::controller {

static_assert(kSignedDataSectors * 512 <= kChallengeBufferSize);

bool SecurityUnlock(DiskDevice& disk, SigningLibrary& signing, std::string& errorText) {
  std::array<std::uint8_t, kChallengeBufferSize> buffer{};
  const std::span<std::uint8_t> page(buffer);

  if (disk.GetChallengeData(1, page) != kSuccess) {
    errorText = kGetChallengeFail;
    return false;
  }
  if (buffer[kChallengeUnlocked] != 0) return true;

  buffer[kChallengeSigned] = 1;
  if (!signing.SignChallenge(page)) {
    errorText = kSendSignDataFail;
    return false;
  }
  if (disk.SendSignDataForUnlock(kSignedDataSectors, page.first(kSignedDataSectors * 512)) != kSuccess) {
    errorText = kSendSignDataFail;
    return false;
  }

  buffer.fill(0);
  if (disk.GetChallengeData(1, page) != kSuccess) {
    errorText = kGetChallenge2Fail;
    return false;
  }
  if (buffer[kChallengeUnlocked] != 0) return true;
  errorText = kUnlockFail;
  return false;
}

}  // namespace vk::controller
