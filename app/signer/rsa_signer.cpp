// The signing library the station loads to answer a drive's unlock challenge:
// one C export that signs the challenge page with the private key it is given
// and lays the signature out behind it (platform/signed_unlock_data.h).
//
// Job threads call it at once, so it keeps no state of its own: every call
// parses its key and signs with objects it owns.
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/bytes.h"
#include "platform/signed_unlock_data.h"

namespace {

namespace layout = vk::platform::signed_unlock;

constexpr std::int32_t kBadArguments = -1;
constexpr std::int32_t kBadKey = -2;
constexpr std::int32_t kSignFailed = -3;
constexpr std::int32_t kSignatureTooBig = -4;
constexpr std::int32_t kMaxKeyLength = 4096;

struct FreeBio {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct FreeKey {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct FreeDigest {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// An encrypted key is refused rather than asking anyone for a pass phrase.
int NoPassphrase(char*, int, int, void*) { return 0; }

std::unique_ptr<EVP_PKEY, FreeKey> ParseKey(const char* key, std::int32_t keyLength) {
  std::unique_ptr<BIO, FreeBio> bio(BIO_new_mem_buf(key, keyLength));
  if (!bio) return nullptr;
  std::unique_ptr<EVP_PKEY, FreeKey> pkey(PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassphrase, nullptr));
  if (!pkey || !EVP_PKEY_is_a(pkey.get(), "RSA")) return nullptr;
  return pkey;
}

std::int32_t Sign(std::uint8_t* buffer, const char* key, std::int32_t keyLength) {
  const auto pkey = ParseKey(key, keyLength);
  if (!pkey) return kBadKey;
  if (EVP_PKEY_get_size(pkey.get()) > static_cast<int>(layout::kMaxSignatureSize)) return kSignatureTooBig;

  std::unique_ptr<EVP_MD_CTX, FreeDigest> ctx(EVP_MD_CTX_new());
  EVP_PKEY_CTX* keyCtx = nullptr;  // owned by ctx
  if (!ctx || EVP_DigestSignInit(ctx.get(), &keyCtx, EVP_sha256(), nullptr, pkey.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(keyCtx, RSA_PKCS1_PADDING) != 1) {
    return kSignFailed;
  }
  // Signed into a local area first so that a failure leaves the caller's buffer as it was.
  std::array<std::uint8_t, layout::kMaxSignatureSize> signature;
  std::size_t signatureLength = signature.size();
  if (EVP_DigestSign(ctx.get(), signature.data(), &signatureLength, buffer + layout::kChallenge,
                     layout::kChallengeSize) != 1) {
    return kSignFailed;
  }
  if (signatureLength == 0 || signatureLength > signature.size()) return kSignFailed;

  std::memset(buffer + layout::kChallengeSize, 0, layout::kSize - layout::kChallengeSize);
  vk::bytes::StoreLe16(buffer + layout::kSignatureLength, static_cast<std::uint16_t>(signatureLength));
  std::memcpy(buffer + layout::kSignature, signature.data(), signatureLength);
  return 0;
}

}  // namespace

// `buffer` holds the 512-byte challenge page and has room for the whole
// signed data (1536 bytes); `key` is the PEM text of an RSA private key,
// `keyLength` bytes, not NUL-terminated. 0: the buffer holds the signed data.
// -1 bad arguments, -2 the key does not parse, -3 signing failed, -4 the
// signature does not fit.
extern "C" __attribute__((visibility("default"))) std::int32_t KVN_RSA_SignChallenge(std::uint8_t* buffer,
                                                                                    std::int32_t length,
                                                                                    const char* key,
                                                                                    std::int32_t keyLength) {
  if (!buffer || !key || length != static_cast<std::int32_t>(layout::kChallengeSize) || keyLength < 1 ||
      keyLength > kMaxKeyLength) {
    return kBadArguments;
  }
  const std::int32_t result = Sign(buffer, key, keyLength);
  // OpenSSL's error queue is per thread: leave none behind in the caller's.
  if (result != 0) ERR_clear_error();
  return result;
}
