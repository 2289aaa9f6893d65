/*
 * Turns an RSA public key into an unlock verifier. The key is parsed once into a shared OpenSSL
 * key. The returned callable first checks the signed data against the current challenge page, then
 * checks a SHA-256 PKCS#1 v1.5 signature over its challenge bytes. A scenario key may be inline
 * PEM text or a file path, and when it cannot be read or parsed every unlock is refused.
 */
#include "sim/rsa_unlock_verifier.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/bytes.h"
#include "platform/signed_unlock_data.h"

namespace vk::sim {

namespace {

namespace layout = platform::signed_unlock;

// Ties the platform's signed-data layout to the sizes the verifier interfaces use, so a change to
// either one fails to build.
static_assert(layout::kSize == kSignedDataSize && layout::kChallengeSize == challenge_page::kSize);

struct FreeBio {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct FreeKey {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct FreeDigest {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

constexpr std::size_t kMaxKeyFileSize = 64 * 1024;
constexpr std::string_view kPemStart = "-----BEGIN";

using SharedKey = std::shared_ptr<EVP_PKEY>;

SharedKey ParsePublicKey(std::string_view pem) {
  // BIO_new_mem_buf takes an int length, hence the upper bound; empty text is refused outright.
  if (pem.empty() || pem.size() > 0x7FFFFFFF) return nullptr;
  std::unique_ptr<BIO, FreeBio> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return nullptr;
  SharedKey key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), FreeKey{});
  // Only RSA keys pass; the error queue is cleared so a failed parse leaves no stale OpenSSL error
  // for later calls.
  if (!key || !EVP_PKEY_is_a(key.get(), "RSA")) {
    ERR_clear_error();
    return nullptr;
  }
  return key;
}

bool SignatureVerifies(EVP_PKEY* key, std::span<const std::uint8_t> signedData) {
  // The signature length is a little-endian 16-bit field in the signed data and must be 1 to
  // kMaxSignatureSize bytes.
  const std::size_t length = bytes::LoadLe16(&signedData[layout::kSignatureLength]);
  if (length < 1 || length > layout::kMaxSignatureSize) return false;
  // Each check has a context of its own; only the key is shared.
  std::unique_ptr<EVP_MD_CTX, FreeDigest> ctx(EVP_MD_CTX_new());
  EVP_PKEY_CTX* keyCtx = nullptr;  // owned by ctx
  const bool ok = ctx && EVP_DigestVerifyInit(ctx.get(), &keyCtx, EVP_sha256(), nullptr, key) == 1 &&
                  EVP_PKEY_CTX_set_rsa_padding(keyCtx, RSA_PKCS1_PADDING) == 1 &&
                  EVP_DigestVerify(ctx.get(), &signedData[layout::kSignature], length,
                                   &signedData[layout::kChallenge], layout::kChallengeSize) == 1;
  if (!ok) ERR_clear_error();
  return ok;
}

}  // namespace

std::optional<UnlockVerifier> RsaUnlockVerifier(std::string_view publicKeyPem) {
  SharedKey key = ParsePublicKey(publicKeyPem);
  if (!key) return std::nullopt;
  return UnlockVerifier([key](std::span<const std::uint8_t, challenge_page::kSize> challenge,
                              std::span<const std::uint8_t> signedData) {
    // The page first: an answer to an earlier nonce fails before any signature work.
    return signedData.size() >= layout::kSize && DefaultUnlockVerifier(challenge, signedData) &&
           SignatureVerifies(key.get(), signedData);
  });
}

UnlockVerifier ScenarioUnlockVerifier(const UnlockKey& key, std::string_view programFolder, platform::Files& files) {
  std::string pem;
  // Text starting with the PEM marker is the key itself. Anything else is a path: backslashes
  // become slashes, and a path not starting with '/' is joined to the program folder.
  if (key.publicKey.rfind(kPemStart, 0) == 0) {
    pem = key.publicKey;
  } else {
    std::string path = key.publicKey;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (!path.empty() && path[0] != '/' && !programFolder.empty()) path = std::string(programFolder) + "/" + path;
    const auto text = files.Read(path);
    // A missing file or one over 64 KiB leaves pem empty, which the parser refuses, so the result
    // falls back to RefuseEveryUnlock.
    if (text && text->size() <= kMaxKeyFileSize) pem.assign(text->begin(), text->end());
  }
  auto verifier = RsaUnlockVerifier(pem);
  return verifier ? std::move(*verifier) : UnlockVerifier(RefuseEveryUnlock);
}

bool RefuseEveryUnlock(std::span<const std::uint8_t, challenge_page::kSize>, std::span<const std::uint8_t>) {
  return false;
}

}  // namespace vk::sim
