#pragma once
// The drives' real check of the signed data: the page must be the current
// challenge with byte 17 set to 1, and its signature (RSA, PKCS#1 v1.5 over
// SHA-256, laid out as platform/signed_unlock_data.h says) must verify with
// the station's unlock public key.
#include <optional>
#include <span>
#include <string_view>

#include "platform/files.h"
#include "sim/scenario.h"
#include "sim/unlock_challenge.h"

namespace vk::sim {

// A verifier holding the RSA public key in `publicKeyPem` (SubjectPublicKeyInfo
// PEM); nullopt when the text holds no RSA public key. The key is parsed once
// and shared by every copy; verifying from many threads at once is safe.
std::optional<UnlockVerifier> RsaUnlockVerifier(std::string_view publicKeyPem);

// Refuses every signed data: the drives of a machine whose key could not be
// read stay locked.
bool RefuseEveryUnlock(std::span<const std::uint8_t, challenge_page::kSize> challenge,
                       std::span<const std::uint8_t> signedData);

// The verifier a scenario's unlock key gives: the key is the PEM text itself
// when it starts with "-----BEGIN", else a file under `programFolder` ('/' or
// '\' between folders) read through `files`. A key that cannot be read or
// parsed gives RefuseEveryUnlock.
UnlockVerifier ScenarioUnlockVerifier(const UnlockKey& key, std::string_view programFolder, platform::Files& files);

}  // namespace vk::sim
