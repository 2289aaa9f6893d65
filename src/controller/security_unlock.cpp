/*
 * Runs the unlock handshake on one drive. The challenge is read into a zeroed 4096-byte page and
 * signed in place. Its first three sectors are sent back, and the page is cleared and read again
 * to see whether the drive is unlocked.
 */
#include "controller/security_unlock.h"

#include <array>
#include <cstdint>
#include <span>

namespace vk::controller {

// The 1536 signed bytes sent back must lie inside the challenge buffer.
static_assert(kSignedDataSectors * 512 <= kChallengeBufferSize);

CommandResult SecurityUnlock(DiskDevice& disk, SigningLibrary& signing) {
  std::array<std::uint8_t, kChallengeBufferSize> buffer{};
  const std::span<std::uint8_t> page(buffer);
  const auto refused = [](const char* message) {
    return CommandResult::Failed(CommandOutcome::kRefused).WithMessage(message);
  };

  if (CommandResult read = disk.GetChallengeData(1, page); !read.Ok()) {
    return std::move(read).WithMessage(kGetChallengeFail);
  }
  if (buffer[kChallengeUnlocked] != 0) return {};

  buffer[kChallengeSigned] = 1;
  // Signs in place over the whole page, which holds at least the 1536 bytes the library writes.
  if (!signing.SignChallenge(page)) return refused(kSendSignDataFail);
  if (CommandResult sent = disk.SendSignDataForUnlock(kSignedDataSectors, page.first(kSignedDataSectors * 512));
      !sent.Ok()) {
    return std::move(sent).WithMessage(kSendSignDataFail);
  }

  // Cleared so that no signed bytes from the send remain in the page the reread fills.
  buffer.fill(0);
  if (CommandResult reread = disk.GetChallengeData(1, page); !reread.Ok()) {
    return std::move(reread).WithMessage(kGetChallenge2Fail);
  }
  if (buffer[kChallengeUnlocked] != 0) return {};
  return refused(kUnlockFail);
}

}  // namespace vk::controller
