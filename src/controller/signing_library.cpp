#include "controller/signing_library.h"

#include <algorithm>
#include <utility>

#include "platform/signed_unlock_data.h"

namespace vk::controller {

SigningLibrary::SigningLibrary(platform::Libraries& libraries, platform::Files& files, std::string programFolder)
    : libraries_(libraries), files_(files), programFolder_(std::move(programFolder)) {}

SigningLibrary::~SigningLibrary() { Release(); }

bool SigningLibrary::Fail(const char* message) {
  {
    std::lock_guard lock(errorMutex_);
    lastErrorText_ = message;
  }
  // A half set-up library is never left behind: the next start-up begins anew.
  Release();
  return false;
}

bool SigningLibrary::LoadSigningLibrary(KeyBuffer* keyBuffer, std::int32_t* keyLength) {
  if (!library_) {
    // By the program folder's full path, as the key below: a bare name would
    // let the loader take a library of that name from anywhere it searches.
    library_ = libraries_.Load(programFolder_ + kSigningLibraryPath).library;
    if (!library_) return Fail(kOpenLibraryFail);
  }
  if (!sign_) {
    void* found = libraries_.FindExport(library_, kSignExport);
    if (!found) found = libraries_.FindExport(library_, kSignExportUnderscore);
    if (!found) return Fail(kFindExportFail);
    sign_ = reinterpret_cast<SignChallengeFunction>(found);
  }

  const std::string keyPath = programFolder_ + kSigningKeyPath;
  if (!files_.Exists(keyPath)) return Fail(kKeyNotFound);
  if (!keyBuffer || !keyLength) return Fail(kKeyBufferMissing);
  // Never read past the buffer: a key file with no end is refused, not loaded.
  const auto text = files_.Read(keyPath, keyBuffer->size());
  if (!text || text->size() > keyBuffer->size()) return Fail(kKeyLoadFail);
  std::copy(text->begin(), text->end(), keyBuffer->begin());
  *keyLength = static_cast<std::int32_t>(text->size());
  return true;
}

bool SigningLibrary::SignChallenge(std::span<std::uint8_t> buffer, std::int32_t length, const std::uint8_t* key,
                                   std::int32_t keyLength) {
  // The library writes the whole signed data into the buffer: a smaller one
  // is never handed over.
  const bool fits = buffer.data() != nullptr && buffer.size() >= platform::signed_unlock::kSize && length >= 0 &&
                    static_cast<std::size_t>(length) <= buffer.size();
  const std::int32_t result =
      sign_ && fits ? sign_(buffer.data(), length, reinterpret_cast<const char*>(key), keyLength) : -1;
  std::lock_guard lock(errorMutex_);
  lastErrorCode_ = result;
  if (result == 0) return true;
  lastErrorText_ = kSignFail;
  return false;
}

bool SigningLibrary::SignChallenge(std::span<std::uint8_t> buffer) {
  return SignChallenge(buffer, kChallengeLength, key_.data(), keyLength_);
}

std::string SigningLibrary::LastSigningError(std::int32_t* code) const {
  std::lock_guard lock(errorMutex_);
  if (code) *code = lastErrorCode_;
  return lastErrorText_;
}

void SigningLibrary::Release() {
  if (library_) libraries_.Free(library_);
  library_ = nullptr;
  sign_ = nullptr;
}

}  // namespace vk::controller
