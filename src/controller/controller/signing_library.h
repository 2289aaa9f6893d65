#pragma once
// The signing library the unlock uses: "CommonDLL\RsaSigner.dll" in the
// program folder with its one export, and the private key file beside it,
// both set up once at start-up. The key text is read whole and handed to the
// library as it is; the station never parses it.
//
// Up to 16 job threads sign at once: after set-up the library and key are
// only read, and the last error text and code are kept under a lock.
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "platform/files.h"
#include "platform/libraries.h"

namespace vk::controller {

inline constexpr char kSigningLibraryPath[] = "CommonDLL\\RsaSigner.dll";
inline constexpr char kSigningKeyPath[] = "CommonDLL\\private.pem";
inline constexpr char kSignExport[] = "KVN_RSA_SignChallenge";
inline constexpr char kSignExportUnderscore[] = "_KVN_RSA_SignChallenge";
inline constexpr std::size_t kKeyBufferSize = 4096;
inline constexpr std::int32_t kChallengeLength = 512;

// The export's contract: C calling convention; the challenge buffer, its
// length (512), the key text and its length; 0 on success, after which the
// buffer holds what the drive is to receive.
extern "C" {
using SignChallengeFunction = std::int32_t (*)(std::uint8_t* buffer, std::int32_t length, const char* key,
                                               std::int32_t keyLength);
}

// The set-up's messages.
inline constexpr char kOpenLibraryFail[] = "Open RsaSigner dll file fail!";
inline constexpr char kFindExportFail[] = "Load RSA Sign dll function pgKVNRSASignChallenge file fail!";
inline constexpr char kKeyNotFound[] = "Unlock private.pem not found!";
inline constexpr char kKeyBufferMissing[] = "Unlock private.pem buffer missing!!";
inline constexpr char kKeyLoadFail[] = "Unlock private.pem load fail!!";
// A signing call that did not return 0.
inline constexpr char kSignFail[] = "Generate RSA Sign Chanlleng fail!";

using KeyBuffer = std::array<std::uint8_t, kKeyBufferSize>;

class SigningLibrary {
 public:
  // `programFolder` ends in its separator (or is empty: the current folder).
  SigningLibrary(platform::Libraries& libraries, platform::Files& files, std::string programFolder);
  SigningLibrary(const SigningLibrary&) = delete;
  SigningLibrary& operator=(const SigningLibrary&) = delete;
  ~SigningLibrary();  // releases the library

  // Start-up: loads the library (once), finds its export (once) and reads the
  // key file whole into `keyBuffer`, its length into `keyLength`. A key file
  // longer than the buffer is refused with kKeyLoadFail and nothing is read
  // into the buffer. On failure the message becomes the last error text and
  // the library is released and forgotten.
  [[nodiscard]] bool LoadSigningLibrary(KeyBuffer* keyBuffer, std::int32_t* keyLength);
  // The same, into the key kept here (what the jobs sign with).
  [[nodiscard]] bool LoadSigningLibrary() { return LoadSigningLibrary(&key_, &keyLength_); }

  // Calls the export; its result becomes the last error code. False (and the
  // last error text kSignFail) on a non-zero result or with no export loaded.
  // The library writes the whole signed data (1536 bytes) into `buffer`: a
  // smaller buffer is refused the same way (code -1) without calling it.
  [[nodiscard]] bool SignChallenge(std::span<std::uint8_t> buffer, std::int32_t length, const std::uint8_t* key,
                                   std::int32_t keyLength);
  // With the key kept here.
  [[nodiscard]] bool SignChallenge(std::span<std::uint8_t> buffer);

  // The last error text, and the last error code when asked.
  std::string LastSigningError(std::int32_t* code = nullptr) const;

  // At close: frees the library when it is loaded.
  void Release();
  bool IsLoaded() const { return library_ != nullptr; }
  std::span<const std::uint8_t> Key() const {
    return std::span<const std::uint8_t>(key_).first(static_cast<std::size_t>(keyLength_));
  }

 private:
  bool Fail(const char* message);

  platform::Libraries& libraries_;
  platform::Files& files_;
  std::string programFolder_;
  platform::LibraryHandle library_ = nullptr;
  SignChallengeFunction sign_ = nullptr;
  KeyBuffer key_{};
  std::int32_t keyLength_ = 0;
  mutable std::mutex errorMutex_;
  std::string lastErrorText_;
  std::int32_t lastErrorCode_ = 0;
};

}  // namespace vk::controller
