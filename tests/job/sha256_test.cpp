// The station's own SHA-256 against the standard's examples and against
// OpenSSL on random messages of many lengths.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>

#include "job/sha256.h"

namespace vk::job {
namespace {

// Each byte becomes two lowercase hex digits, high nibble first, so 0xba gives "ba" and matches
// the expected digest strings.
std::string Hex(const Sha256Digest& d) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::uint8_t b : d) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

Sha256Digest Of(const std::string& text) {
  // The string's bytes are viewed as uint8_t in place rather than copied.
  return Sha256(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The cases include the empty message and a million 'a's, which run over many 64-byte blocks.
TEST(Sha256, StandardExamples) {
  struct Case {
    std::string message;
    const char* digest;
  } cases[] = {
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(Of(c.message)), c.digest) << c.message.size();
}

TEST(Sha256, AgreesWithOpenSslOnRandomMessages) {
  // A fixed seed makes each run hash the same messages, so a failure can be repeated.
  std::mt19937 random(20261212);
  std::vector<std::size_t> lengths;
  // Lengths 0 to 200 cover every length modulo the 64-byte block over several block counts,
  // including the lengths where the length field spills into an extra block.
  for (std::size_t n = 0; n <= 200; ++n) lengths.push_back(n);  // every padding case
  for (std::size_t n : {511u, 512u, 1023u, 1024u, 4095u, 65537u}) lengths.push_back(n);
  for (std::size_t length : lengths) {
    std::vector<std::uint8_t> message(length);
    for (auto& b : message) b = static_cast<std::uint8_t>(random());
    Sha256Digest expected{};
    unsigned int size = 0;
    // OpenSSL's one-shot digest gives the expected value; the size it writes is not checked.
    EVP_Digest(message.data(), message.size(), expected.data(), &size, EVP_sha256(), nullptr);
    ASSERT_EQ(Sha256(message), expected) << length;
  }
}

}  // namespace
}  // namespace vk::job
