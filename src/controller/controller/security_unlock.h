#pragma once
// The unlock handshake a job runs before Clear SMART: read the challenge page,
// have it signed, send the signed data back and read the page again.
#include <cstddef>

#include "controller/disk_device.h"
#include "controller/signing_library.h"

namespace vk::controller {

inline constexpr std::size_t kChallengeBufferSize = 4096;
inline constexpr std::size_t kChallengeUnlocked = 16;  // non-zero: the drive is unlocked
inline constexpr std::size_t kChallengeSigned = 17;    // set to 1 before signing
inline constexpr std::uint32_t kSignedDataSectors = 3;  // 1536 bytes are sent

inline constexpr char kGetChallengeFail[] = "GetChallengeData Fail";
inline constexpr char kSendSignDataFail[] = "SendSignDataForUnlock Fail";
inline constexpr char kGetChallenge2Fail[] = "GetChallengeData2 Fail";
inline constexpr char kUnlockFail[] = "Security Unlock Fail";

// Success when the drive reports itself unlocked (at once when it already
// was: nothing is signed or sent). A failure carries one of the four messages
// above, with the failing command's outcome and status, or kRefused when the
// signing library would not sign or the drive stays locked. Runs on a job
// thread; keeps no state between drives.
CommandResult SecurityUnlock(DiskDevice& disk, SigningLibrary& signing);

}  // namespace vk::controller
