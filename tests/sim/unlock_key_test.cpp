// The drives' real unlock check: the scenario's unlock key, where it is read
// from, and what signed data the drives accept with it, through both routes.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "both_routes.h"
#include "platform/bytes.h"
#include "platform/signed_unlock_data.h"
#include "unlock_keys.h"

namespace vk::sim {
namespace {

using test::Bytes;
using test::NvmeCommand;
namespace cmd = test::cmd;
namespace layout = platform::signed_unlock;

// kUnlockRefused is the status expected when a signed answer is rejected. kNoChallenge is the
// status expected once no challenge is outstanding, as the replay test shows after a first
// refusal.
constexpr std::uint16_t kUnlockRefused = 0x07C4;
constexpr std::uint16_t kNoChallenge = 0x07C5;

// A JSON string literal holding `text`.
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      // A Windows path such as keys\public.pem is written as keys\\public.pem, so the parser reads
      // back one backslash.
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
  }
  return out + "\"";
}

std::string UnlockJson(std::string_view publicKey) {
  return R"("unlock": {"publicKey": )" + JsonString(publicKey) + "}";
}

// The signed data carried by the vendor write, whatever its content.
NvmeCommand SignedDataCommand(const Bytes& data) {
  // Starts from a command built for a zeroed 512-byte page so its other fields are set, then
  // overwrites the data. copy_n takes the smaller of the two sizes, so longer data is cut and
  // shorter data leaves a zero tail.
  NvmeCommand c = cmd::SignedData(Bytes(512, 0));
  std::copy_n(data.begin(), std::min(data.size(), c.dataOut.size()), c.dataOut.begin());
  return c;
}

// The station's answer to a challenge page: byte 17 set, signed with `privatePem`.
Bytes Answer(Bytes page, const std::string& privatePem = test_keys::StationKeys().privatePem) {
  // The challenge reply is padded or trimmed to the 512 bytes that get signed. The "byte 17 not
  // set" case shows the drives refuse a page without this byte set.
  page.resize(512);
  page[17] = 1;
  Bytes data = test_keys::SignPage(page, privatePem);
  // Every answer must fill the signed-data layout exactly.
  EXPECT_EQ(data.size(), layout::kSize);
  return data;
}

std::string EcPublicKeyPem() {
  // A fresh P-256 key whose public half, exported as PEM, is well formed yet must still be refused
  // as the unlock key (see ec.pem below).
  EVP_PKEY* key = EVP_EC_gen("P-256");
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, key);
  char* data = nullptr;
  // BIO_get_mem_data points into the BIO's own buffer, so the text is copied into the string
  // before BIO_free.
  const long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  EVP_PKEY_free(key);
  return pem;
}

TEST(UnlockKeyScenario, KeyIsPemTextOrAPathAndOptional) {
  const auto& pem = test_keys::StationKeys().publicPem;
  // Inline PEM text and a path are both kept verbatim. Without an unlock object the scenario has
  // no key.
  EXPECT_EQ(test::MustParse(test::StationJson("", UnlockJson(pem))).unlock, UnlockKey{pem});
  EXPECT_EQ(test::MustParse(test::StationJson("", UnlockJson("keys\\public.pem"))).unlock,
            UnlockKey{"keys\\public.pem"});
  EXPECT_FALSE(test::MustParse(test::StationJson("")).unlock);
}

TEST(UnlockKeyScenario, Refusals) {
  // Both strings are just past their limits: 261 characters against 260, and 26 plus 16400 against
  // 16384. The PEM header prefix is what puts the second string under the larger PEM limit.
  const std::string longPath(261, 'a');
  const std::string longPem = "-----BEGIN PUBLIC KEY-----" + std::string(16400, 'A');
  const struct {
    const char* what;
    std::string unlock;
    std::string error;
  } cases[] = {
      {"not an object", R"("unlock": "CommonDLL/public.pem")", "unlock: must be an object"},
      {"unknown key", R"("unlock": {"publicKey": "k.pem", "privateKey": "p.pem"})", "unlock.privateKey: unknown key"},
      {"key missing", R"("unlock": {})", "unlock.publicKey: missing"},
      {"key not a string", R"("unlock": {"publicKey": 1})", "unlock.publicKey: must be a string"},
      {"key empty", R"("unlock": {"publicKey": ""})", "unlock.publicKey: must not be empty"},
      {"path too long", UnlockJson(longPath), "unlock.publicKey: longer than 260 characters"},
      {"PEM too long", UnlockJson(longPem), "unlock.publicKey: longer than 16384 characters"},
      {"line break in a path", UnlockJson("keys/\npublic.pem"), "unlock.publicKey: holds a control character"},
      {"tab in PEM", UnlockJson("-----BEGIN PUBLIC KEY-----\t"), "unlock.publicKey: holds a control character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The load error is prefixed with the file name passed to ParseScenario.
    const ScenarioLoad load = ParseScenario(test::StationJson("", c.unlock), "station.json");
    EXPECT_FALSE(load.scenario);
    EXPECT_EQ(load.error, "station.json: " + c.error);
  }
}

TEST(UnlockKeyScenario, EveryBuiltinStationNamesTheProgramFoldersKey) {
  for (const std::string& name : BuiltinScenarioNames()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(test::MustLoad(name).unlock, UnlockKey{"CommonDLL/public.pem"});
  }
}

class RsaUnlock : public test::OnBothRoutes {
 protected:
  // Every test here starts a station whose key is the station public key, given inline as PEM.
  void SetUp() override { Start("", UnlockJson(test_keys::StationKeys().publicPem)); }
  Bytes ChallengePage() {
    // The challenge data is the page the answer signs, and it must complete with status 0 first.
    const auto a = Send(cmd::Challenge());
    EXPECT_TRUE(a.completed);
    EXPECT_EQ(a.status, 0);
    return a.data;
  }
  std::uint16_t SendSigned(const Bytes& data) { return Status(SignedDataCommand(data)); }
};

TEST_P(RsaUnlock, SignedAnswerUnlocks) {
  EXPECT_EQ(SendSigned(Answer(ChallengePage())), 0);
  EXPECT_TRUE(machine_->IsUnlocked(Disk()));
  // A new challenge after unlocking reports byte 16 as 1.
  EXPECT_EQ(ChallengePage()[16], 1);
}

TEST_P(RsaUnlock, RefusedAnswersKeepTheDriveLocked) {
  const struct {
    const char* what;
    std::function<Bytes(const Bytes& page)> answer;
  } cases[] = {
      {"signed with another key", [](const Bytes& p) { return Answer(p, test_keys::OtherKeys().privatePem); }},
      {"page changed after signing",
       [](const Bytes& p) {
         Bytes d = Answer(p);
         // Flipping a byte after signing leaves the signature over the original bytes, so it no
         // longer matches.
         d[40] ^= 0x01;  // a nonce byte
         return d;
       }},
      {"another page signed",
       [](const Bytes& p) {
         // A valid signature over the wrong page: the drive must compare the page against its own
         // challenge, not just check the signature.
         Bytes changed = p;
         changed[40] ^= 0x01;
         return Answer(changed);
       }},
      {"byte 17 not set",
       [](const Bytes& p) { return test_keys::SignPage(Bytes(p.begin(), p.begin() + 512), test_keys::StationKeys().privatePem); }},
      {"signature byte changed",
       [](const Bytes& p) {
         Bytes d = Answer(p);
         d[layout::kSignature + 100] ^= 0x80;
         return d;
       }},
      {"signature length 0",
       [](const Bytes& p) {
         Bytes d = Answer(p);
         // These three cases rewrite only the stored little-endian length and leave the signature
         // bytes untouched, so each refusal comes from the length check alone.
         bytes::StoreLe16(&d[layout::kSignatureLength], 0);
         return d;
       }},
      {"signature length past the data",
       [](const Bytes& p) {
         Bytes d = Answer(p);
         bytes::StoreLe16(&d[layout::kSignatureLength], layout::kMaxSignatureSize + 1);
         return d;
       }},
      {"signature length one short",
       [](const Bytes& p) {
         Bytes d = Answer(p);
         bytes::StoreLe16(&d[layout::kSignatureLength], 255);
         return d;
       }},
      {"page only, no signature",
       [](const Bytes& p) {
         // Full layout size with the page in front and zeros where the signature would go.
         Bytes d(layout::kSize, 0);
         std::copy_n(p.begin(), 512, d.begin());
         d[17] = 1;
         return d;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case answers a fresh challenge, so a refusal cannot come from a stale nonce.
    EXPECT_EQ(SendSigned(c.answer(ChallengePage())), kUnlockRefused);
    EXPECT_FALSE(machine_->IsUnlocked(Disk()));
  }
  // After nine refusals a proper answer still unlocks, so refusals do not lock the drive out.
  EXPECT_EQ(SendSigned(Answer(ChallengePage())), 0) << "a proper answer still unlocks";
}

TEST_P(RsaUnlock, ReplayedAnswerIsRefused) {
  const Bytes earlier = Answer(ChallengePage());
  // The second challenge replaces the nonce that `earlier` answered, so `earlier` is refused. That
  // refusal also uses up the challenge, so the repeat gets kNoChallenge.
  ChallengePage();  // a new nonce replaces the one answered
  EXPECT_EQ(SendSigned(earlier), kUnlockRefused);
  EXPECT_EQ(SendSigned(earlier), kNoChallenge);  // the challenge is used up
  EXPECT_FALSE(machine_->IsUnlocked(Disk()));
}

// Every RsaUnlock test runs once on the miniport route and once on the tunnel route.
INSTANTIATE_TEST_SUITE_P(Routes, RsaUnlock, testing::Values(test::RouteKind::Miniport, test::RouteKind::Tunnel),
                         test::RouteName);

// A program folder of its own on the real file system.
class ProgramFolder : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, so the pattern becomes the created folder's path.
    // ASSERT ends SetUp if creation fails.
    std::string pattern = (std::filesystem::temp_directory_path() / "vk-unlock-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing in TearDown.
    std::filesystem::remove_all(folder_, ec);
  }
  void Write(const std::string& relative, const std::string& text) {
    const auto path = std::filesystem::path(folder_) / relative;
    std::filesystem::create_directories(path.parent_path());
    // Binary mode writes the PEM text byte for byte, with no newline translation.
    std::ofstream(path, std::ios::binary) << text;
  }
  // Disk 1 of a station with `unlock`, in this program folder.
  std::unique_ptr<Machine> MakeMachine(const std::string& unlock) {
    // folder_ is passed as the program folder, against which a relative key path in the scenario
    // is read.
    return std::make_unique<Machine>(test::MustParse(test::StationJson(test::NvmeDiskJson(1, 2), unlock)),
                                     MachineOptions{0.001, folder_});
  }
  // Answers a fresh challenge on disk 1; the answer's status.
  static std::uint16_t TryUnlock(Machine& m, const std::function<Bytes(const Bytes&)>& answer) {
    const auto route = test::MiniportRoute(m.Port().devices, 2);
    const auto page = route->Send(cmd::Challenge());
    EXPECT_EQ(page.status, 0);
    return route->Send(SignedDataCommand(answer(page.data))).status;
  }
  static std::uint16_t SignedUnlock(Machine& m) {
    return TryUnlock(m, [](const Bytes& p) { return Answer(p); });
  }
  // The page alone, as the drives without a key want it.
  static std::uint16_t UnsignedUnlock(Machine& m) {
    // The page goes through cmd::SignedData unchanged, so the data carries no signature.
    return TryUnlock(m, [](const Bytes& p) { return cmd::SignedData(p).dataOut; });
  }

  std::string folder_;
};

TEST_F(ProgramFolder, KeyFileIsReadUnderTheProgramFolderWithEitherSeparator) {
  Write("keys/unlock/public.pem", test_keys::StationKeys().publicPem);
  // Both spellings must reach the same file.
  for (const char* path : {"keys/unlock/public.pem", "keys\\unlock\\public.pem"}) {
    SCOPED_TRACE(path);
    auto m = MakeMachine(UnlockJson(path));
    // On the same machine an unsigned answer is refused first, then a signed one unlocks, so the
    // key file was read and used.
    EXPECT_EQ(UnsignedUnlock(*m), kUnlockRefused);
    EXPECT_EQ(SignedUnlock(*m), 0);
    EXPECT_TRUE(m->IsUnlocked(1));
  }
}

TEST_F(ProgramFolder, KeyThatCannotBeReadOrParsedRefusesEveryUnlock) {
  Write("garbage.pem", "-----BEGIN PUBLIC KEY-----\nnot base64 at all\n-----END PUBLIC KEY-----\n");
  Write("private.pem", test_keys::StationKeys().privatePem);
  Write("ec.pem", EcPublicKeyPem());
  std::filesystem::create_directories(std::filesystem::path(folder_) / "folder.pem");
  // Missing, unparseable, private, elliptic-curve and directory keys all refuse both kinds of
  // answer. A key that is named but unusable never falls back to the keyless page-only check.
  for (const char* path : {"missing.pem", "garbage.pem", "private.pem", "ec.pem", "folder.pem"}) {
    SCOPED_TRACE(path);
    auto m = MakeMachine(UnlockJson(path));
    EXPECT_EQ(SignedUnlock(*m), kUnlockRefused);
    EXPECT_EQ(UnsignedUnlock(*m), kUnlockRefused);
    EXPECT_FALSE(m->IsUnlocked(1));
  }
}

TEST_F(ProgramFolder, SetUnlockPublicKeyReplacesTheCheckOnEveryDrive) {
  auto m = MakeMachine("");
  EXPECT_EQ(UnsignedUnlock(*m), 0) << "no key: the page alone unlocks";

  // Each step uses a fresh machine so an unlock from the step before cannot carry over.
  m = MakeMachine("");
  EXPECT_TRUE(m->SetUnlockPublicKey(test_keys::StationKeys().publicPem));
  EXPECT_EQ(UnsignedUnlock(*m), kUnlockRefused);
  EXPECT_EQ(SignedUnlock(*m), 0);

  m = MakeMachine("");
  // A PEM with an empty body is rejected with false, and the machine then refuses every answer
  // rather than keeping the keyless check.
  EXPECT_FALSE(m->SetUnlockPublicKey("-----BEGIN PUBLIC KEY-----\n-----END PUBLIC KEY-----\n"));
  EXPECT_EQ(SignedUnlock(*m), kUnlockRefused);
  EXPECT_EQ(UnsignedUnlock(*m), kUnlockRefused);
  EXPECT_FALSE(m->IsUnlocked(1));
}

}  // namespace
}  // namespace vk::sim
