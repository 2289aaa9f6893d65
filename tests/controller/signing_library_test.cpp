// Setting up the signing library (the library, its export, the key file) and
// its failures, and the signing call's result and error text.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

#include "controller/signing_library.h"
#include "platform/signed_unlock_data.h"
#include "signing_fakes.h"

namespace vk::controller {
namespace {

using fakes::FakeLibraries;
using fakes::MemoryFiles;

constexpr char kFolder[] = "/station/";
const std::string kKeyFile = std::string(kFolder) + "CommonDLL\\private.pem";

class SigningSetUp : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes::signResult = 0;
    fakes::signCalls = 0;
    files.Put(kKeyFile, "-----BEGIN PRIVATE KEY-----\nabc\n-----END PRIVATE KEY-----\n");
  }
  // Loads with `libraries` into the buffer and length here.
  bool Load(FakeLibraries& libraries) {
    signing.emplace(libraries, files, kFolder);
    return signing->LoadSigningLibrary(&key, &keyLength);
  }
  std::string Error() const { return signing->LastSigningError(); }

  MemoryFiles files;
  std::optional<SigningLibrary> signing;
  KeyBuffer key{};
  std::int32_t keyLength = -1;
};

TEST_F(SigningSetUp, FindsEitherExportNameAndReadsTheKeyWhole) {
  for (const char* name : {kSignExport, kSignExportUnderscore}) {
    SCOPED_TRACE(name);
    FakeLibraries libraries({name});
    ASSERT_TRUE(Load(libraries)) << Error();
    EXPECT_EQ(libraries.lastPath, std::string(kFolder) + kSigningLibraryPath) << "by the program folder's path";
    EXPECT_TRUE(signing->IsLoaded());
    const auto& text = files.files[kKeyFile];
    ASSERT_EQ(keyLength, static_cast<std::int32_t>(text.size()));
    EXPECT_TRUE(std::equal(text.begin(), text.end(), key.begin()));

    std::array<std::uint8_t, platform::signed_unlock::kSize> buffer{};
    EXPECT_TRUE(signing->SignChallenge(buffer, kChallengeLength, key.data(), keyLength));
    EXPECT_EQ(buffer[600], 0x5A) << "the export found was called";
    signing.reset();
    EXPECT_EQ(libraries.open, 0) << "the destructor releases the library";
  }
}

TEST_F(SigningSetUp, LoadsTheLibraryAndFindsTheExportOnce) {
  FakeLibraries libraries;
  ASSERT_TRUE(Load(libraries));
  ASSERT_TRUE(signing->LoadSigningLibrary(&key, &keyLength));
  EXPECT_EQ(libraries.loads, 1);
  EXPECT_EQ(libraries.lookups, 1);
  signing->Release();
  signing->Release();
  EXPECT_EQ(libraries.frees, 1);
  EXPECT_FALSE(signing->IsLoaded());
}

TEST_F(SigningSetUp, FailuresNameTheStepAndLeaveNothingLoaded) {
  const struct {
    const char* what;
    std::set<std::string> exports;
    bool loads;
    std::function<void(MemoryFiles&)> arrange;
    const char* message;
    int frees;
  } cases[] = {
      {"no library", {kSignExport}, false, nullptr, kOpenLibraryFail, 0},
      {"no export", {"KVN_RSA_Sign"}, true, nullptr, kFindExportFail, 1},
      {"no key file", {kSignExport}, true, [](MemoryFiles& f) { f.files.clear(); }, kKeyNotFound, 1},
      {"key unreadable", {kSignExport}, true, [](MemoryFiles& f) { f.unreadable = true; }, kKeyLoadFail, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    files.unreadable = false;
    if (c.arrange) c.arrange(files);
    FakeLibraries libraries(c.exports, c.loads);
    EXPECT_FALSE(Load(libraries));
    EXPECT_EQ(Error(), c.message);
    EXPECT_EQ(libraries.frees, c.frees);
    EXPECT_EQ(libraries.open, 0);
    EXPECT_FALSE(signing->IsLoaded());
    std::array<std::uint8_t, platform::signed_unlock::kSize> buffer{};
    EXPECT_FALSE(signing->SignChallenge(buffer, kChallengeLength, key.data(), 1)) << "no export is kept";
    EXPECT_EQ(fakes::signCalls, 0);
    signing.reset();
  }
}

TEST_F(SigningSetUp, KeyBufferMissing) {
  FakeLibraries libraries;
  signing.emplace(libraries, files, kFolder);
  EXPECT_FALSE(signing->LoadSigningLibrary(nullptr, &keyLength));
  EXPECT_EQ(Error(), kKeyBufferMissing);
  EXPECT_FALSE(signing->LoadSigningLibrary(&key, nullptr));
  EXPECT_EQ(Error(), kKeyBufferMissing);
  EXPECT_EQ(libraries.open, 0);
}

TEST_F(SigningSetUp, KeyFileMustFitTheBuffer) {
  for (std::size_t size : {std::size_t{0}, kKeyBufferSize, kKeyBufferSize + 1}) {
    SCOPED_TRACE(size);
    files.Put(kKeyFile, std::string(size, 'k'));
    key.fill(0xEE);
    keyLength = -1;
    FakeLibraries libraries;
    const bool fits = size <= kKeyBufferSize;
    EXPECT_EQ(Load(libraries), fits);
    EXPECT_EQ(files.lastBound, kKeyBufferSize) << "a key file with no end is never read past the buffer";
    if (fits) {
      EXPECT_EQ(keyLength, static_cast<std::int32_t>(size));
      EXPECT_EQ(std::count(key.begin(), key.end(), 'k'), static_cast<std::ptrdiff_t>(size));
    } else {
      EXPECT_EQ(Error(), kKeyLoadFail);
      EXPECT_EQ(keyLength, -1);
      EXPECT_EQ(std::count(key.begin(), key.end(), 0xEE), static_cast<std::ptrdiff_t>(key.size()))
          << "nothing read into the buffer";
      EXPECT_EQ(libraries.open, 0);
    }
    signing.reset();  // before the libraries it uses
  }
}

TEST_F(SigningSetUp, SignResultBecomesTheLastErrorCode) {
  FakeLibraries libraries;
  ASSERT_TRUE(Load(libraries));
  std::array<std::uint8_t, platform::signed_unlock::kSize> buffer{};
  std::int32_t code = 0;

  fakes::signResult = -1;
  EXPECT_FALSE(signing->SignChallenge(buffer, kChallengeLength, key.data(), keyLength));
  EXPECT_EQ(signing->LastSigningError(&code), kSignFail);
  EXPECT_EQ(code, -1);

  fakes::signResult = 0;
  EXPECT_TRUE(signing->SignChallenge(buffer, kChallengeLength, key.data(), keyLength));
  signing->LastSigningError(&code);
  EXPECT_EQ(code, 0);

  // A buffer without room for the signed data is never handed to the library.
  std::array<std::uint8_t, platform::signed_unlock::kSize - 1> small{};
  const int calls = fakes::signCalls;
  EXPECT_FALSE(signing->SignChallenge(small, kChallengeLength, key.data(), keyLength));
  EXPECT_EQ(fakes::signCalls, calls);
  EXPECT_EQ(signing->LastSigningError(&code), kSignFail);
  EXPECT_EQ(code, -1);

  signing->Release();
  EXPECT_FALSE(signing->SignChallenge(buffer, kChallengeLength, key.data(), keyLength));
  EXPECT_EQ(fakes::signCalls, calls);
}

}  // namespace
}  // namespace vk::controller
