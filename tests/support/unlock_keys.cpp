/*
 * Makes RSA key pairs in memory as PEM text and signs or checks challenge pages in the
 * signed-unlock layout. SignPage puts up to kChallengeSize bytes of the page into a zeroed kSize
 * buffer, signs those bytes with SHA-256, writes the signature at kSignature and its length as a
 * little-endian u16 at kSignatureLength; SignatureValid reads that length back and verifies the
 * same range. The unique_ptr types free each OpenSSL object on every return path, and failures
 * clear the OpenSSL error queue so later calls start without stale errors.
 */
#include "unlock_keys.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "platform/bytes.h"
#include "platform/signed_unlock_data.h"

namespace vk::test_keys {
namespace {

namespace layout = platform::signed_unlock;

struct FreeBio {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct FreeKey {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct FreeDigest {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Bio = std::unique_ptr<BIO, FreeBio>;
using Key = std::unique_ptr<EVP_PKEY, FreeKey>;
using Digest = std::unique_ptr<EVP_MD_CTX, FreeDigest>;

std::string BioText(BIO* bio) {
  char* data = nullptr;
  // The pointer and size refer to the BIO's own memory, so the text is copied into a string before
  // the BIO is freed.
  const long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(size));
}

UnlockKeyPair MakePair() {
  Key key(EVP_RSA_gen(2048));
  Bio priv(BIO_new(BIO_s_mem())), pub(BIO_new(BIO_s_mem()));
  // The private key is written as unencrypted PEM, with no cipher and no passphrase.
  if (!key || !priv || !pub || PEM_write_bio_PrivateKey(priv.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      PEM_write_bio_PUBKEY(pub.get(), key.get()) != 1) {
    throw std::runtime_error("test key generation failed");
  }
  return {BioText(priv.get()), BioText(pub.get())};
}

// The BIO reads the string's own storage, so `text` must outlive it; in both callers it does.
Bio MemoryBio(const std::string& text) { return Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size()))); }

}  // namespace

const UnlockKeyPair& StationKeys() {
  // Function-local static: the pair is generated on the first call and shared for the rest of the
  // program.
  static const UnlockKeyPair keys = MakePair();
  return keys;
}

const UnlockKeyPair& OtherKeys() {
  static const UnlockKeyPair keys = MakePair();
  return keys;
}

std::vector<std::uint8_t> SignPage(std::span<const std::uint8_t> page, const std::string& privatePem) {
  Bio bio = MemoryBio(privatePem);
  Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  Digest ctx(EVP_MD_CTX_new());
  std::vector<std::uint8_t> data(layout::kSize, 0);
  // A short page is zero-padded and a long one cut to kChallengeSize; a 100-byte page leaves the
  // rest of the challenge zeros.
  std::copy_n(page.begin(), std::min(page.size(), layout::kChallengeSize), data.begin());
  // In: room available at kSignature; out: the signature's actual length.
  std::size_t length = layout::kMaxSignatureSize;
  if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), &data[layout::kSignature], &length, data.data(), layout::kChallengeSize) != 1) {
    ERR_clear_error();
    return {};
  }
  bytes::StoreLe16(&data[layout::kSignatureLength], static_cast<std::uint16_t>(length));
  return data;
}

bool SignatureValid(std::span<const std::uint8_t> signedData, const std::string& publicPem) {
  // Too-short data, or a stored length of 0 or above the maximum, is refused before any OpenSSL
  // call.
  if (signedData.size() < layout::kSize) return false;
  const std::size_t length = bytes::LoadLe16(&signedData[layout::kSignatureLength]);
  if (length == 0 || length > layout::kMaxSignatureSize) return false;
  Bio bio = MemoryBio(publicPem);
  Key key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  Digest ctx(EVP_MD_CTX_new());
  const bool ok = key && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
                  EVP_DigestVerify(ctx.get(), &signedData[layout::kSignature], length, signedData.data(),
                                   layout::kChallengeSize) == 1;
  if (!ok) ERR_clear_error();
  return ok;
}

}  // namespace vk::test_keys
