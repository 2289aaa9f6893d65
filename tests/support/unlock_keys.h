#pragma once
// Unlock key pairs made in memory for the tests (never a key from a file),
// and a signer of challenge pages that works apart from the signing library,
// so the drives' check can be tested on its own.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vk::test_keys {

struct UnlockKeyPair {
  std::string privatePem;  // PKCS#8
  std::string publicPem;   // SubjectPublicKeyInfo
};

// 2048-bit pairs, each made once per test program: the station's, and another
// one whose signatures the drives must refuse.
const UnlockKeyPair& StationKeys();
const UnlockKeyPair& OtherKeys();

// The 1536 bytes of signed data for a 512-byte page, as the drive receives it:
// the page as given, the signature's length (u16 at 512) and the signature
// (RSA PKCS#1 v1.5, SHA-256) at 514. Empty when the key does not parse.
std::vector<std::uint8_t> SignPage(std::span<const std::uint8_t> page, const std::string& privatePem);

// Whether `signedData` carries a valid signature of its first 512 bytes.
bool SignatureValid(std::span<const std::uint8_t> signedData, const std::string& publicPem);

}  // namespace vk::test_keys
