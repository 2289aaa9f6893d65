// The signing library the project builds (CommonDLL/libRsaSigner.so), loaded
// as the station loads it: its export, the signed data it lays out, sixteen
// threads signing at once, and the unlock of simulated drives that check the
// signature. Keys are made in memory for the test program.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <filesystem>
#include <thread>

#include "controller/security_unlock.h"
#include "device/device_handle.h"
#include "platform/bytes.h"
#include "platform/host_libraries.h"
#include "platform/signed_unlock_data.h"
#include "signing_fakes.h"
#include "sim/machine.h"
#include "sim/scenario.h"
#include "unlock_keys.h"

namespace vk::controller {
namespace {

namespace layout = platform::signed_unlock;
using test_keys::OtherKeys;
using test_keys::StationKeys;
using SignedData = std::array<std::uint8_t, layout::kSize>;

// The folder holding CommonDLL, ending in its separator.
std::string ProgramFolder() { return std::filesystem::path(VK_SIGNER_FOLDER).parent_path().string() + "/"; }

// A challenge page as a drive gives it, with byte 17 set for signing; the rest
// of the buffer holds `filler` so the test sees what the library writes.
SignedData Page(std::uint8_t seed, std::uint8_t filler = 0) {
  SignedData b;
  b.fill(filler);
  std::fill_n(b.begin(), 512, 0);
  for (std::size_t i = 32; i < 64; ++i) b[i] = static_cast<std::uint8_t>(seed * 31 + i);
  b[17] = 1;
  return b;
}

std::string EcPrivateKeyPem() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  EVP_PKEY_free(key);
  return pem;
}

class RealSigner : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto loaded = libraries.Load(kSigningLibraryPath);
    ASSERT_NE(loaded.library, nullptr) << "build the RsaSigner target: " << ProgramFolder();
    library = loaded.library;
    sign = reinterpret_cast<SignChallengeFunction>(libraries.FindExport(library, kSignExport));
    ASSERT_NE(sign, nullptr);
  }
  void TearDown() override { libraries.Free(library); }
  // A signing library set up from the program folder with `privatePem` as its key file.
  std::unique_ptr<SigningLibrary> SetUpSigning(const std::string& privatePem) {
    files.Put(ProgramFolder() + kSigningKeyPath, privatePem);
    auto s = std::make_unique<SigningLibrary>(libraries, files, ProgramFolder());
    EXPECT_TRUE(s->LoadSigningLibrary()) << s->LastSigningError();
    return s;
  }

  platform::HostLibraries libraries{ProgramFolder()};
  fakes::MemoryFiles files;
  platform::LibraryHandle library = nullptr;
  SignChallengeFunction sign = nullptr;
};

TEST_F(RealSigner, SignsThePageAndLaysOutTheSignatureBehindIt) {
  const std::string& key = StationKeys().privatePem;
  SignedData data = Page(1, 0xEE);
  const SignedData before = data;
  ASSERT_EQ(sign(data.data(), 512, key.data(), static_cast<std::int32_t>(key.size())), 0);

  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 512, data.begin())) << "the page is sent as signed";
  const std::size_t length = bytes::LoadLe16(&data[layout::kSignatureLength]);
  EXPECT_EQ(length, 256u) << "2048-bit key";
  EXPECT_TRUE(test_keys::SignatureValid(data, StationKeys().publicPem));
  EXPECT_FALSE(test_keys::SignatureValid(data, OtherKeys().publicPem));
  EXPECT_TRUE(std::all_of(data.begin() + layout::kSignature + length, data.end(), [](auto b) { return b == 0; }));
}

TEST_F(RealSigner, RefusesBadArgumentsAndKeysWithoutTouchingTheBuffer) {
  const std::string& good = StationKeys().privatePem;
  const std::int32_t goodLength = static_cast<std::int32_t>(good.size());
  const std::string ec = EcPrivateKeyPem();
  const std::string garbage = "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n";
  const struct {
    const char* what;
    bool buffer;
    std::int32_t length;
    const char* key;
    std::int32_t keyLength;
    std::int32_t result;
  } cases[] = {
      {"length 511", true, 511, good.data(), goodLength, -1},
      {"length 513", true, 513, good.data(), goodLength, -1},
      {"no buffer", false, 512, good.data(), goodLength, -1},
      {"no key", true, 512, nullptr, goodLength, -1},
      {"key length 0", true, 512, good.data(), 0, -1},
      {"key length 4097", true, 512, good.data(), 4097, -1},
      {"key not PEM", true, 512, garbage.data(), static_cast<std::int32_t>(garbage.size()), -2},
      {"key cut short", true, 512, good.data(), goodLength / 2, -2},
      {"public key", true, 512, StationKeys().publicPem.data(),
       static_cast<std::int32_t>(StationKeys().publicPem.size()), -2},
      {"not an RSA key", true, 512, ec.data(), static_cast<std::int32_t>(ec.size()), -2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SignedData data = Page(2, 0xEE);
    const SignedData before = data;
    EXPECT_EQ(sign(c.buffer ? data.data() : nullptr, c.length, c.key, c.keyLength), c.result);
    EXPECT_EQ(data, before);
  }
}

TEST_F(RealSigner, SixteenThreadsSignAtOnce) {
  auto signing = SetUpSigning(StationKeys().privatePem);
  constexpr int kThreads = 16;
  std::array<SignedData, kThreads> buffers;
  std::array<bool, kThreads> signedOk{};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    buffers[i] = Page(static_cast<std::uint8_t>(i));
    threads.emplace_back([&, i] {
      for (int round = 0; round < 4; ++round) signedOk[i] = signing->SignChallenge(buffers[i]);
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(signedOk[i]);
    EXPECT_EQ(buffers[i][32], Page(static_cast<std::uint8_t>(i))[32]) << "each thread's own page";
    EXPECT_TRUE(test_keys::SignatureValid(buffers[i], StationKeys().publicPem));
  }
  std::int32_t code = -9;
  signing->LastSigningError(&code);
  EXPECT_EQ(code, 0);
}

// Drives that check signatures with the station's public key: disk 1 behind
// the miniport driver, disk 2 behind a USB tunnel bridge.
constexpr char kStation[] = R"({
  "name": "signed unlock",
  "disks": [
    { "number": 1, "bus": "nvme", "scsi": {"port": 2}, "capacity_blocks": 1000000,
      "nvme": {"serial": "VK0000000001", "model": "VK4810 512GB", "firmware": "V1023A0", "vendor_id": "0x1D79"} },
    { "number": 2, "bus": "usb", "capacity_blocks": 1000000, "serial": "KVNBRG000002",
      "bridge": {"kind": "tunnel", "port_id": 2},
      "nvme": {"serial": "VK0000000002", "model": "VK4810 512GB", "firmware": "V1023A0", "vendor_id": "0x1D79"} }
  ] })";

class SignedUnlock : public RealSigner {
 protected:
  void SetUp() override {
    RealSigner::SetUp();
    auto load = sim::ParseScenario(kStation, "signed.json");
    ASSERT_TRUE(load.scenario) << load.error;
    machine = std::make_unique<sim::Machine>(*load.scenario, sim::MachineOptions{0.001, "."});
    ASSERT_TRUE(machine->SetUnlockPublicKey(StationKeys().publicPem));
  }
  DiskDevice& Attach(int number) {
    handles.push_back(std::make_unique<device::DeviceHandle>(machine->Port()));
    EXPECT_TRUE(handles.back()->ProbePhysicalDrive(number, number == 1 ? device::kProbePcie
                                                                       : device::kProbeUsbBridge));
    disks.push_back(std::make_unique<DiskDevice>());
    EXPECT_TRUE(disks.back()->Attach(*handles.back()));
    return *disks.back();
  }
  // A fresh challenge from the drive, signed by `signing` as the handshake does.
  SignedData SignedChallenge(DiskDevice& disk, SigningLibrary& signing) {
    SignedData data{};
    EXPECT_EQ(disk.GetChallengeData(1, data).Outcome(), CommandOutcome::kSuccess);
    data[kChallengeSigned] = 1;
    EXPECT_TRUE(signing.SignChallenge(data));
    return data;
  }

  std::unique_ptr<sim::Machine> machine;
  std::vector<std::unique_ptr<device::DeviceHandle>> handles;
  std::vector<std::unique_ptr<DiskDevice>> disks;
};

TEST_F(SignedUnlock, StationKeyUnlocksThroughBothRoutes) {
  auto signing = SetUpSigning(StationKeys().privatePem);
  for (int number : {1, 2}) {
    SCOPED_TRACE(number);
    const CommandResult unlock = SecurityUnlock(Attach(number), *signing);
    EXPECT_TRUE(unlock.Ok()) << unlock;
    EXPECT_TRUE(machine->IsUnlocked(number));
  }
}

TEST_F(SignedUnlock, AnotherKeyIsRefused) {
  auto signing = SetUpSigning(OtherKeys().privatePem);
  const CommandResult unlock = SecurityUnlock(Attach(1), *signing);
  EXPECT_EQ(unlock.Outcome(), CommandOutcome::kBadStatus) << "the drive refuses the signed data";
  EXPECT_EQ(unlock.Message(), kSendSignDataFail);
  EXPECT_FALSE(machine->IsUnlocked(1));
}

TEST_F(SignedUnlock, ChangedPageAndReplayedSignatureAreRefused) {
  auto signing = SetUpSigning(StationKeys().privatePem);
  DiskDevice& disk = Attach(1);

  SignedData changed = SignedChallenge(disk, *signing);
  changed[40] ^= 0x01;  // a nonce byte, after signing
  EXPECT_NE(disk.SendSignDataForUnlock(kSignedDataSectors, changed).Outcome(), CommandOutcome::kSuccess);

  const SignedData earlier = SignedChallenge(disk, *signing);
  SignedData page{};
  ASSERT_EQ(disk.GetChallengeData(1, page).Outcome(), CommandOutcome::kSuccess);  // a new nonce replaces the one signed
  EXPECT_NE(disk.SendSignDataForUnlock(kSignedDataSectors, earlier).Outcome(), CommandOutcome::kSuccess);
  EXPECT_FALSE(machine->IsUnlocked(1));

  const CommandResult unlock = SecurityUnlock(disk, *signing);
  EXPECT_TRUE(unlock.Ok()) << unlock;
}

}  // namespace
}  // namespace vk::controller
