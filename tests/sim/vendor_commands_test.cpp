// The drive's vendor commands through both routes: the flash ID page, the LS
// info change and its refusals, Clear SMART and the unlock.
#include <gtest/gtest.h>

#include <cstring>

#include "both_routes.h"
#include "platform/bytes.h"
#include "sim/ls_info_record.h"

namespace vk::sim {
namespace {

using test::Bytes;
using test::NvmeCommand;
using test::RouteKind;
namespace cmd = test::cmd;

constexpr std::uint16_t kInvalidField = 0x0002;
constexpr std::uint16_t kNotIsp = 0x07C1;
constexpr std::uint16_t kDigestMismatch = 0x07C2;
constexpr std::uint16_t kLocked = 0x07C3;
constexpr std::uint16_t kUnlockRefused = 0x07C4;
constexpr std::uint16_t kNoChallenge = 0x07C5;

// Copies n raw bytes from offset at, including embedded zero bytes, so a comparison such as the
// 40-byte model field below sees the trailing NULs instead of stopping at the first one.
std::string Text(const Bytes& b, std::size_t at, std::size_t n) {
  return std::string(reinterpret_cast<const char*>(b.data() + at), n);
}

// An LS info record changing the fields `flags` names to recognisable values.
Bytes LsRecord(std::uint8_t flags) {
  // Record layout written here: flags at byte 0, firmware at 16 (8 bytes), serial at 24 (20),
  // model at 44 (40), then four little-endian 16-bit IDs at 84, 86, 88 and 90; Seal runs last
  // because it covers the bytes written above, and the refusal test shows its result sits in bytes
  // 992 to 1023.
  Bytes r(1024, 0);
  r[0] = flags;
  std::memcpy(&r[16], "NEWFW001", 8);
  std::memcpy(&r[24], "NEWSERIAL-0000000042", 20);
  std::memcpy(&r[44], "VK4810 NEW MODEL NAME", 21);  // the rest of the 40 bytes stays zero
  bytes::StoreLe16(&r[84], 0x1E01);
  bytes::StoreLe16(&r[86], 0x4811);
  bytes::StoreLe16(&r[88], 0x1E02);
  bytes::StoreLe16(&r[90], 0x0042);
  test::Seal(r);
  return r;
}

class VendorCommands : public test::OnBothRoutes {
 protected:
  // EXPECT rather than ASSERT lets the caller go on with whatever page came back even when the
  // challenge failed.
  Bytes ChallengePage() {
    const auto a = Send(cmd::Challenge());
    EXPECT_TRUE(a.completed);
    EXPECT_EQ(a.status, 0);
    return a.data;
  }
  void Unlock() {
    // Answers the challenge fetched on this same line, so the signed data carries the current
    // nonce; fetching another challenge in between would get the answer refused, as
    // SignedDataRefusals shows.
    ASSERT_EQ(Status(cmd::SignedData(ChallengePage())), 0);
    ASSERT_TRUE(machine_->IsUnlocked(Disk()));
  }
  // Identify with CNS 1 returns the controller page; the LS info tests read its vendor ID,
  // subsystem vendor ID, serial, model and firmware at offsets 0, 2, 4, 24 and 64.
  Bytes IdentifyController() { return Send(cmd::Identify(1, 0)).data; }
  // The last record the drive received; empty when none.
  Bytes LastRecord() {
    const auto r = machine_->LastLsInfoRecord(Disk());
    // Copies the stored record into Bytes so it compares directly with the Bytes a test sent.
    return r ? Bytes(r->begin(), r->end()) : Bytes();
  }
  std::uint64_t PowerCyclesInLog() {
    // Reads the 64-bit little-endian counter at byte 112 of log page 2, where the scenario's
    // power_cycles value of 250 shows up.
    const auto a = Send(cmd::LogPage(2, 512));
    return bytes::LoadLe64(&a.data[112]);
  }
};

TEST_P(VendorCommands, FlashIdPageNamesRunModeAndControllerModel) {
  struct Case {
    const char* runMode;
    std::uint8_t byte4;
  };
  // The run mode is spliced raw into the scenario JSON, so the names keep their quotes while 77
  // goes in as a bare number, which byte 4 of the page then reports unchanged.
  for (const Case& c : {Case{R"("rom")", 0}, Case{R"("mpisp")", 1}, Case{R"("isp")", 2}, Case{R"("rdt")", 4},
                        Case{"77", 77}}) {
    SCOPED_TRACE(c.runMode);
    Start(std::string(R"("controller_model": "VK4811", "run_mode": )") + c.runMode);
    const auto page0 = Send(cmd::FlashId(0));
    ASSERT_TRUE(page0.completed);
    EXPECT_EQ(page0.status, 0);
    EXPECT_EQ(page0.data[4], c.byte4);
    EXPECT_EQ(Text(page0.data, 496, 6), "VK4811");
    const auto page1 = Send(cmd::FlashId(1));
    EXPECT_EQ(page1.status, 0);
    EXPECT_EQ(page1.data[4], c.byte4);
    EXPECT_EQ(Text(page1.data, 496, 6), "VK4811");
    // Pages 0 and 1 share the run-mode byte and the model at 496 but must differ elsewhere.
    EXPECT_NE(page0.data, page1.data);
    EXPECT_EQ(Send(cmd::FlashId(0)).data, page0.data);  // the same page every time
  }
}

TEST_P(VendorCommands, FlashIdDefaultsAndOtherVariants) {
  Start();
  const auto page = Send(cmd::FlashId(0));
  // With no scenario settings the run mode matches the "isp" case above (byte 4 = 2) and the model
  // is VK4810.
  EXPECT_EQ(page.data[4], 2);  // ISP
  EXPECT_EQ(Text(page.data, 496, 6), "VK4810");
  // Only pages 0 and 1 exist; page 2 and a value past one byte (0x100) both fail with
  // kInvalidField.
  EXPECT_EQ(Status(cmd::FlashId(2)), kInvalidField);
  EXPECT_EQ(Status(cmd::FlashId(0x100)), kInvalidField);
}

TEST_P(VendorCommands, LsInfoChangeGivesTheDriveItsNewIdentity) {
  Start();
  // Flags 0x7F set bits 0 to 6, so every value LsRecord writes is applied.
  const Bytes record = LsRecord(0x7F);
  ASSERT_EQ(Status(cmd::LsInfoChange(record)), 0);

  const Bytes id = IdentifyController();
  // The ID from record byte 84 lands at identify byte 0 and the one from byte 88 at byte 2; the
  // ones from 86 and 90 are checked through DriveIdentity instead.
  EXPECT_EQ(bytes::LoadLe16(&id[0]), 0x1E01);
  EXPECT_EQ(bytes::LoadLe16(&id[2]), 0x1E02);
  EXPECT_EQ(Text(id, 4, 20), "NEWSERIAL-0000000042");
  EXPECT_EQ(Text(id, 24, 40), "VK4810 NEW MODEL NAME" + std::string(19, '\0'));  // the raw field bytes
  EXPECT_EQ(Text(id, 64, 8), "NEWFW001");
  const auto identity = machine_->DriveIdentity(Disk());
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->deviceId, 0x4811);
  EXPECT_EQ(identity->subsystemId, 0x0042);
  // The record is kept byte for byte, and on success the accepted copy equals the last received
  // one.
  EXPECT_EQ(LastRecord(), record);
  EXPECT_EQ(machine_->LastAcceptedLsInfoRecord(Disk()), machine_->LastLsInfoRecord(Disk()));
}

TEST_P(VendorCommands, LsInfoChangeAppliesOnlyTheFlaggedFields) {
  Start();
  // Bit 0x02 selects the serial and 0x20 the ID at record byte 88; every other field must keep the
  // scenario's value.
  ASSERT_EQ(Status(cmd::LsInfoChange(LsRecord(0x02 | 0x20))), 0);  // serial and subsystem vendor ID
  const Bytes id = IdentifyController();
  // Unflagged fields keep their defaults: vendor ID 0x1D79, model "VK4810 512GB", firmware
  // "V1023A0 " and device ID 0x4810.
  EXPECT_EQ(bytes::LoadLe16(&id[0]), 0x1D79);
  EXPECT_EQ(bytes::LoadLe16(&id[2]), 0x1E02);
  EXPECT_EQ(Text(id, 4, 20), "NEWSERIAL-0000000042");
  EXPECT_EQ(Text(id, 24, 12), "VK4810 512GB");
  EXPECT_EQ(Text(id, 64, 8), "V1023A0 ");
  EXPECT_EQ(machine_->DriveIdentity(Disk())->deviceId, 0x4810);
}

TEST_P(VendorCommands, LsInfoChangeRefusals) {
  Start();
  Bytes spoiled = LsRecord(0x7F);
  // The flip comes after Seal, so the stored digest no longer matches the contents.
  spoiled[100] ^= 0x01;  // after sealing
  EXPECT_EQ(Status(cmd::LsInfoChange(spoiled)), kDigestMismatch);
  Bytes unsealed = LsRecord(0x7F);
  std::fill(unsealed.begin() + 992, unsealed.end(), 0);
  EXPECT_EQ(Status(cmd::LsInfoChange(unsealed)), kDigestMismatch);
  // A 512-byte record fails the length check with kInvalidField rather than the digest check.
  EXPECT_EQ(Status(cmd::LsInfoChange(Bytes(512, 0))), kInvalidField);  // half a record

  // None of the refused records changed the identity; the serial still starts with the scenario's
  // SN-ROUTES.
  EXPECT_EQ(Text(IdentifyController(), 4, 9), "SN-ROUTES");
  // The last received record is the unsealed one, not the 512-byte one sent after it, so a
  // wrong-length record is not stored at all.
  EXPECT_EQ(LastRecord(), unsealed);
  EXPECT_FALSE(machine_->LastAcceptedLsInfoRecord(Disk()));

  // Outside ISP mode even a sound record is refused, and still kept as received.
  Start(R"("run_mode": "rom")");
  const Bytes sound = LsRecord(0x7F);
  // The drive now runs in rom mode and the record is freshly sealed, so the run mode alone causes
  // the refusal.
  EXPECT_EQ(Status(cmd::LsInfoChange(sound)), kNotIsp);
  EXPECT_EQ(Text(IdentifyController(), 4, 9), "SN-ROUTES");
  EXPECT_EQ(LastRecord(), sound);
  EXPECT_FALSE(machine_->LastAcceptedLsInfoRecord(Disk()));
}

TEST_P(VendorCommands, ClearSmartNeedsAnUnlockedDrive) {
  Start(R"("power_cycles": 250)");
  // While locked, Clear SMART is refused and the count stays at 250 both in the log page and in
  // the machine's own state.
  EXPECT_EQ(Status(cmd::ClearSmart()), kLocked);
  EXPECT_EQ(PowerCyclesInLog(), 250u);
  EXPECT_EQ(machine_->PowerCycles(Disk()), 250u);

  Unlock();
  ASSERT_EQ(Status(cmd::ClearSmart()), 0);
  const auto log = Send(cmd::LogPage(2, 512)).data;
  // After the unlock, each 64-bit counter at these log offsets reads zero; 112 is the power-cycle
  // count read above.
  for (std::size_t at : {32, 48, 112, 128, 144}) EXPECT_EQ(bytes::LoadLe64(&log[at]), 0u) << at;
  EXPECT_EQ(machine_->PowerCycles(Disk()), 0u);
}

TEST_P(VendorCommands, ChallengeAnsweredBySignedDataUnlocks) {
  Start();
  EXPECT_FALSE(machine_->IsUnlocked(Disk()));
  const Bytes page = ChallengePage();
  // Byte 16 of the challenge page holds the lock state, 0 here and 1 once unlocked; byte 64 starts
  // the serial, and bytes 32 to 63 hold the nonce, which must not be all zero.
  EXPECT_EQ(page[16], 0);  // locked
  EXPECT_EQ(Text(page, 64, 9), "SN-ROUTES");
  EXPECT_NE(Bytes(page.begin() + 32, page.begin() + 64), Bytes(32, 0));
  EXPECT_NE(ChallengePage(), page);  // a fresh nonce every time

  Unlock();
  EXPECT_EQ(ChallengePage()[16], 1);
}

TEST_P(VendorCommands, SignedDataRefusals) {
  Start();
  // Signed data sent before any challenge gives kNoChallenge.
  EXPECT_EQ(Status(cmd::SignedData(Bytes(512, 0))), kNoChallenge);

  // A page signed for an earlier nonce is refused, and the answer uses up the challenge.
  const Bytes first = ChallengePage();
  const Bytes second = ChallengePage();
  // first carries the nonce that second replaced, so it is refused; that refusal consumes the
  // pending challenge, which is why second, though current, then finds none.
  EXPECT_EQ(Status(cmd::SignedData(first)), kUnlockRefused);
  EXPECT_EQ(Status(cmd::SignedData(second)), kNoChallenge);

  // Without byte 17 set, the page itself is not signed.
  NvmeCommand unsigned_ = cmd::SignedData(ChallengePage());
  // cmd::SignedData sets byte 17 of the outgoing data; clearing it gets even a current page
  // refused.
  unsigned_.dataOut[17] = 0;
  EXPECT_EQ(Status(unsigned_), kUnlockRefused);
  // Signed data shorter than 1536 bytes is not signed data.
  NvmeCommand shortData = cmd::SignedData(ChallengePage());
  // Byte 40 of the submission entry holds the transfer length in 4-byte units: 1024 / 4 = 256
  // units is 1024 bytes, under the 1536 required, so the command fails with kInvalidField.
  bytes::StoreLe32(&shortData.submission[40], 1024 / 4);
  EXPECT_EQ(Status(shortData), kInvalidField);
  // None of the refused answers unlocked the drive.
  EXPECT_FALSE(machine_->IsUnlocked(Disk()));
}

TEST_P(VendorCommands, UnlockVerifierSeesTheChallengeAndTheSignedData) {
  Start();
  Bytes seenChallenge, seenData;
  ASSERT_TRUE(machine_->SetUnlockVerifier(Disk(), [&](std::span<const std::uint8_t, 512> challenge,
                                                      std::span<const std::uint8_t> data) {
    seenChallenge.assign(challenge.begin(), challenge.end());
    seenData.assign(data.begin(), data.end());
    // The verifier's return value alone decides the unlock here: true only when byte 1000 of the
    // data is 0x5A.
    return data[1000] == 0x5A;
  }));
  const Bytes page = ChallengePage();
  // The answer is a bare 1536-byte vendor command, not built from the page, so only the custom
  // verifier's check of byte 1000 can accept it.
  NvmeCommand answer = NvmeCommand::Vendor(0xC1, 0xF1, 1536);
  answer.dataOut[1000] = 0x5A;
  EXPECT_EQ(Status(answer), 0);
  EXPECT_TRUE(machine_->IsUnlocked(Disk()));
  EXPECT_EQ(seenChallenge, page);
  // The verifier saw exactly the challenge page returned and all 1536 bytes sent.
  EXPECT_EQ(seenData, answer.dataOut);

  // The default comes back with an empty verifier; for all drives at once.
  machine_->SetUnlockVerifier(UnlockVerifier{});
  // A fresh challenge first, so the default check, not a missing challenge, is what refuses the
  // same answer.
  ChallengePage();
  EXPECT_EQ(Status(answer), kUnlockRefused);
}

TEST_P(VendorCommands, UnknownSubCodesAreInvalidField) {
  Start();
  struct Case {
    std::uint8_t opcode;
    std::uint32_t sub;
    std::uint32_t length;
  };
  for (const Case& c : {Case{0xC0, 0x97, 0}, Case{0xC0, 0x00, 0}, Case{0xC1, 0x40, 512}, Case{0xC1, 0x0E, 512},
                        Case{0xC2, 0x0E, 512}, Case{0xC2, 0xF1, 512}, Case{0xC2, 0x140, 2048}}) {
    SCOPED_TRACE(testing::Message() << std::hex << int{c.opcode} << "/" << c.sub);
    // Each opcode and sub-code pair here, sent with its data length, is unknown to the drive and
    // must fail with kInvalidField.
    EXPECT_EQ(Status(NvmeCommand::Vendor(c.opcode, c.sub, c.length)), kInvalidField);
  }
}

TEST_P(VendorCommands, ScenarioCanStartTheDriveUnlocked) {
  Start(R"("locked": false)");
  EXPECT_TRUE(machine_->IsUnlocked(Disk()));
  EXPECT_EQ(ChallengePage()[16], 1);
  // With the scenario's locked setting false, no challenge is needed and Clear SMART succeeds at
  // once.
  EXPECT_EQ(Status(cmd::ClearSmart()), 0);
}

// Every TEST_P above runs twice, once per route, with RouteName naming the instances.
INSTANTIATE_TEST_SUITE_P(Routes, VendorCommands, testing::Values(RouteKind::Miniport, RouteKind::Tunnel),
                         test::RouteName);

TEST(LsInfoDigest, IsSha256OfTheRecordWithTheDigestBytesZero) {
  // SHA-256 of 1024 zero bytes, whatever the digest bytes held.
  const std::array<std::uint8_t, 32> zeros = {0x5f, 0x70, 0xbf, 0x18, 0xa0, 0x86, 0x00, 0x70, 0x16, 0xe9, 0x48,
                                              0xb0, 0x4a, 0xed, 0x3b, 0x82, 0x10, 0x3a, 0x36, 0xbe, 0xa4, 0x17,
                                              0x55, 0xb6, 0xcd, 0xdf, 0xaf, 0x10, 0xac, 0xe3, 0xc6, 0xef};
  ls_info::Record record{};
  // Bytes 992 to 1023 are the digest slot; filling them with 0xFF shows that Digest treats them as
  // zero.
  std::fill(record.begin() + 992, record.end(), 0xFF);
  EXPECT_EQ(ls_info::Digest(record), zeros);
  // The stored 0xFF bytes differ from the computed digest; copying the computed digest into the
  // slot makes it match.
  EXPECT_FALSE(ls_info::DigestMatches(record));
  std::copy(zeros.begin(), zeros.end(), record.begin() + 992);
  EXPECT_TRUE(ls_info::DigestMatches(record));
}

}  // namespace
}  // namespace vk::sim
