// The controller command set over a scripted drive: attach, command
// encodings, status rules, result codes and the identity areas.
#include <gtest/gtest.h>

#include "controller/disk_device.h"
#include "fake_drive.h"

namespace vk::controller {
namespace {

using testing::FakeDrive;
using testing::SentCommand;

constexpr std::uint16_t Status(std::uint16_t type, std::uint16_t code) {
  return static_cast<std::uint16_t>((type << 8) | code);
}

// A drive whose flash ID page names `model`.
void AnswerFlashId(FakeDrive& drive, const char* model) {
  drive.answer = [model](const SentCommand& c, std::span<std::uint8_t> data) {
    if (c.Opcode() == 0xC2 && c.Dword(12) == 0x40 && data.size() >= 2048) {
      data[4] = kRunModeIsp;
      std::memcpy(&data[496], model, 6);
    }
    return std::uint16_t{0};
  };
}

TEST(Attach, RecognisesTheControllerFamily) {
  struct Case {
    const char* name;
    const char* model;
    bool transportFails;
    bool attached;
  } cases[] = {
      {"VK4810", "VK4810", false, true},
      {"another model", "VK4800", false, false},
      {"flash ID read fails on the miniport route", "VK4810", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDrive drive;
    AnswerFlashId(drive, c.model);
    drive.transportFails = c.transportFails;
    DiskDevice disk;
    EXPECT_EQ(disk.Attach(drive.handle), c.attached);
    EXPECT_EQ(disk.IsAttached(), c.attached);
    EXPECT_EQ(drive.fake.io.OpenCount(), 0u) << "attach closes what it opened";
    EXPECT_EQ(drive.fake.io.opens.back(), "\\\\.\\Scsi2:");
  }
}

TEST(Attach, LeavesOtherTargetsAloneAndCallerHandlesOpen) {
  FakeDrive drive;
  AnswerFlashId(drive, "VK4810");
  drive.handle.SetKindFlags(device::KIND_PHYSICAL_DRIVE);
  DiskDevice disk;
  const std::size_t opens = drive.fake.io.opens.size();
  EXPECT_FALSE(disk.Attach(drive.handle));
  EXPECT_EQ(disk.Handle(), nullptr) << "left unchanged";
  EXPECT_EQ(drive.fake.io.opens.size(), opens) << "not even opened";

  drive.handle.SetKindFlags(device::KIND_PHYSICAL_DRIVE | device::KIND_NVME_MINIPORT);
  ASSERT_TRUE(drive.handle.OpenPortHandle());
  EXPECT_TRUE(disk.Attach(drive.handle));
  EXPECT_TRUE(drive.handle.IsOpen());
  drive.handle.Close();
}

TEST(Commands, StatusRulesAndOutcomes) {
  constexpr auto kOk = CommandOutcome::kSuccess, kBad = CommandOutcome::kBadStatus,
                 kNoTransport = CommandOutcome::kTransportFailed;
  struct Case {
    const char* name;
    std::uint16_t status;
    bool transportFails;
    CommandOutcome vendor;    // ReadFlashId
    CommandOutcome identify;  // Identify
    CommandOutcome log;       // GetLogPage
    std::uint16_t type, code;
  } cases[] = {
      {"success", Status(0, 0), false, kOk, kOk, kOk, 0, 0},
      {"vendor status 7/0xC0", Status(7, 0xC0), false, kOk, kBad, kBad, 7, 0xC0},
      {"invalid field", Status(0, 0x02), false, kBad, kBad, kBad, 0, 2},
      {"transport fails", Status(0, 0x02), true, kNoTransport, kNoTransport, kNoTransport, 7, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDrive drive;
    AnswerFlashId(drive, "VK4810");
    DiskDevice disk;
    ASSERT_TRUE(disk.Attach(drive.handle));
    // A previous command leaves status code 2 behind, which a transport failure keeps.
    drive.answer = [](const SentCommand&, std::span<std::uint8_t>) { return Status(0, 2); };
    std::array<std::uint8_t, 4096> buffer{};
    ASSERT_EQ(disk.ReadFlashId(buffer, 2048, 0).Outcome(), kBad);

    drive.answer = [&](const SentCommand&, std::span<std::uint8_t> data) {
      std::fill(data.begin(), data.end(), 0xAB);
      return c.status;
    };
    drive.transportFails = c.transportFails;
    buffer.fill(0);
    // A completed command carries its status; one that never reached the drive none.
    const nvme::Status completed =
        c.transportFails ? nvme::Status{}
                         : nvme::Status{static_cast<std::uint8_t>(c.type), static_cast<std::uint8_t>(c.code)};
    const CommandResult vendor = disk.ReadFlashId(buffer, 2048, 1);
    EXPECT_EQ(vendor.Outcome(), c.vendor);
    EXPECT_EQ(vendor.Status(), completed);
    EXPECT_EQ(buffer[0], c.vendor == kOk ? 0xAB : 0) << "data only on success";
    EXPECT_EQ(disk.LastStatusType(), c.type);
    EXPECT_EQ(disk.LastStatusCode(), c.code);
    buffer.fill(0);
    const CommandResult identify = disk.Identify(buffer, nvme::Cns::kController);
    EXPECT_EQ(identify.Outcome(), c.identify);
    EXPECT_EQ(identify.Status(), completed);
    EXPECT_EQ(buffer[0], c.identify == kOk ? 0xAB : 0);
    const CommandResult log = disk.GetLogPage(buffer, 2, 512, 0xFFFFFFFF);
    EXPECT_EQ(log.Outcome(), c.log) << log;
    EXPECT_EQ(log.Status(), completed);
  }
}

TEST(Commands, BufferAndLengthMustAgree) {
  FakeDrive drive;
  AnswerFlashId(drive, "VK4810");
  DiskDevice disk;
  ASSERT_TRUE(disk.Attach(drive.handle));
  drive.sent.clear();
  std::array<std::uint8_t, 512> buffer{};
  SubmissionEntry command{};
  command[0] = 0xC2;
  EXPECT_EQ(disk.SendVendorCommand(buffer, 0, command).Outcome(), CommandOutcome::kBufferMismatch)
      << "a buffer with length 0";
  EXPECT_EQ(disk.SendVendorCommand({}, 512, command).Outcome(), CommandOutcome::kBufferMismatch)
      << "a length without a buffer";
  EXPECT_EQ(disk.SendNvmeCommand(buffer, 1024, command, device::NvmeQueue::kAdmin).Outcome(),
            CommandOutcome::kBufferMismatch)
      << "a buffer too short";
  EXPECT_EQ(disk.GetLogPage({}, 2, 512, 0xFFFFFFFF).Outcome(), CommandOutcome::kBufferMismatch);
  EXPECT_EQ(disk.ReadFlashId(buffer, 2048, 0).Outcome(), CommandOutcome::kBufferMismatch);
  EXPECT_EQ(disk.Identify(buffer, nvme::Cns::kNamespace, 1).Outcome(), CommandOutcome::kBufferMismatch)
      << "Identify needs 4096 bytes";
  EXPECT_TRUE(drive.sent.empty());
}

TEST(Commands, Encodings) {
  FakeDrive drive;
  AnswerFlashId(drive, "VK4810");
  DiskDevice disk;
  ASSERT_TRUE(disk.Attach(drive.handle));
  drive.sent.clear();
  std::array<std::uint8_t, 4096> buffer{};
  std::vector<std::uint8_t> record(1024, 0x5C);

  ASSERT_EQ(disk.ReadFlashId(buffer, 2048, 1).Outcome(), CommandOutcome::kSuccess);
  ASSERT_EQ(disk.GetChallengeData(1, buffer).Outcome(), CommandOutcome::kSuccess);
  ASSERT_EQ(disk.SendSignDataForUnlock(3, std::vector<std::uint8_t>(1536, 0x33)).Outcome(), CommandOutcome::kSuccess);
  ASSERT_EQ(disk.ChangeLsInfo(record, 1024).Outcome(), CommandOutcome::kSuccess);
  ASSERT_EQ(disk.ClearSmart().Outcome(), CommandOutcome::kSuccess);
  ASSERT_EQ(disk.Unformat(1).Outcome(), CommandOutcome::kSuccess);
  ASSERT_EQ(disk.GetLogPage(buffer, 2, 0x80, 512, 0xFFFFFFFF, 7, 9).Outcome(), CommandOutcome::kSuccess);
  ASSERT_EQ(drive.sent.size(), 7u);

  struct Expect {
    std::uint8_t opcode;
    std::uint32_t nsid, cdw10, cdw11, cdw12, cdw13;
    std::size_t dataSent;
  } expected[] = {
      {0xC2, 0, 512, 0, 0x40, 1, 0},          {0xC2, 0, 128, 0, 0xF0, 0, 0},
      {0xC1, 0, 384, 0, 0xF1, 0, 1536},       {0xC1, 0, 256, 0, 0x97, 0, 1024},
      {0xC0, 0, 0, 0, 0x0E, 0, 0},            {0x80, 1, 0, 0, 0, 0, 0},
      {0x02, 0xFFFFFFFF, (127u << 16) | (0x80 << 8) | 2, 0, 7, 9, 0},
  };
  for (std::size_t i = 0; i < drive.sent.size(); ++i) {
    SCOPED_TRACE(i);
    const SentCommand& c = drive.sent[i];
    EXPECT_EQ(c.Opcode(), expected[i].opcode);
    EXPECT_EQ(c.Dword(1), expected[i].nsid);
    EXPECT_EQ(c.Dword(10), expected[i].cdw10);
    EXPECT_EQ(c.Dword(11), expected[i].cdw11);
    EXPECT_EQ(c.Dword(12), expected[i].cdw12);
    EXPECT_EQ(c.Dword(13), expected[i].cdw13);
    EXPECT_EQ(c.data.size(), expected[i].dataSent);
  }
  EXPECT_EQ(drive.sent[3].data, record);

  // A vendor command carries only its opcode, namespace and dwords 10..15;
  // a plain NVMe command carries the whole entry.
  SubmissionEntry full;
  for (std::size_t i = 0; i < full.size(); ++i) full[i] = static_cast<std::uint8_t>(i);
  full[0] = 0xC0;
  drive.sent.clear();
  ASSERT_TRUE(disk.SendVendorCommand({}, 0, full).Ok());
  ASSERT_TRUE(disk.SendNvmeCommand({}, 0, full, device::NvmeQueue::kAdmin).Ok());
  for (int dword = 0; dword < 16; ++dword) {
    const bool carried = dword <= 1 || dword >= 10;
    EXPECT_EQ(drive.sent[0].Dword(dword), carried ? drive.sent[1].Dword(dword) : 0u) << dword;
  }
  EXPECT_EQ(drive.sent[1].submission, full);
}

TEST(Identity, AreasAndTheirCopies) {
  FakeDrive drive;
  AnswerFlashId(drive, "VK4810");
  DiskDevice disk;
  ASSERT_TRUE(disk.Attach(drive.handle));
  drive.answer = [](const SentCommand& c, std::span<std::uint8_t> data) {
    if (c.Opcode() == 0x06 && c.Dword(10) == 1) {
      std::memcpy(&data[4], "SN0123456789ABCDEFGH", 20);                      // no padding, no terminator
      std::memset(&data[24], 'M', 40);
      std::memcpy(&data[64], "V1023A0 ", 8);
    }
    return std::uint16_t{0};
  };
  std::array<std::uint8_t, 4096> id{};
  ASSERT_TRUE(disk.Identify(id, nvme::Cns::kNamespace, 1).Ok());
  std::array<char, 64> model{};
  disk.CopyModelName(model);
  EXPECT_EQ(model[0], '\0') << "a namespace identify stores nothing";
  ASSERT_TRUE(disk.Identify(id, nvme::Cns::kController).Ok());

  model.fill('x');
  disk.CopyModelName(model);
  EXPECT_EQ(std::string(model.data()), std::string(40, 'M')) << "the zeros behind the copied width end it";
  EXPECT_EQ(model[63], '\0') << "at most 63 characters and a zero";
  std::array<char, 16> shortModel{};
  disk.CopyModelName(shortModel);
  EXPECT_EQ(std::string(shortModel.data()), std::string(15, 'M')) << "n - 1 characters and a zero";
  std::array<char, 32> serial{};
  disk.CopySerialNumber(serial);
  EXPECT_EQ(std::string(serial.data()), "SN0123456789ABCDEFGH");
  std::array<char, 16> firmware{};
  disk.CopyFirmwareRevision(firmware);
  EXPECT_EQ(std::string(firmware.data()), "V1023A0 ");

  // A failed identify keeps the areas.
  drive.answer = [](const SentCommand&, std::span<std::uint8_t>) { return Status(0, 2); };
  EXPECT_FALSE(disk.Identify(id, nvme::Cns::kController).Ok());
  disk.CopySerialNumber(serial);
  EXPECT_EQ(std::string(serial.data()), "SN0123456789ABCDEFGH");

  // The template state detaches.
  DiskDevices devices;
  devices.slots[3] = disk;
  devices.ResetFromTemplate();
  EXPECT_FALSE(devices.slots[3].IsAttached());
  devices.slots[3].CopySerialNumber(serial);
  EXPECT_EQ(serial[0], '\0');
}

TEST(Registers, LocationCodeOnTheMiniportRoute) {
  FakeDrive drive;
  AnswerFlashId(drive, "VK4810");
  DiskDevice disk;
  ASSERT_TRUE(disk.Attach(drive.handle));
  EXPECT_EQ(disk.LocationCode(), 0u);
  drive.transportFails = true;
  EXPECT_EQ(disk.ReadLocationCode(), 0u) << "a failed read keeps the previous code";
  drive.transportFails = false;
  drive.sent.clear();
  drive.answer = [](const SentCommand& c, std::span<std::uint8_t> data) {
    if (c.controlCode == kLocationRegister && data.size() >= 4) {
      const std::uint8_t bytes[4] = {5, 9, 3, 7};
      std::memcpy(data.data(), bytes, 4);
    }
    return std::uint16_t{0};
  };
  EXPECT_EQ(disk.ReadLocationCode(), 773u);
  ASSERT_EQ(drive.sent.size(), 1u);
  EXPECT_EQ(drive.sent[0].controlCode, 0xE0001C00u);
  EXPECT_EQ(drive.sent[0].data.size(), 4u);
  drive.transportFails = true;
  EXPECT_EQ(disk.ReadLocationCode(), 773u);
  std::array<std::uint8_t, 4> value{};
  EXPECT_EQ(disk.ReadRegister(value, 4, kLocationRegister).Outcome(), CommandOutcome::kTransportFailed);
  EXPECT_EQ(disk.ReadRegister({}, 4, kLocationRegister).Outcome(), CommandOutcome::kBufferMismatch);
}

}  // namespace
}  // namespace vk::controller
