// The NVMe miniport route: the record it hands the driver, its directions and
// lengths, the driver control requests, and which device it is sent to.
#include <gtest/gtest.h>

#include <cstring>

#include "fake_port.h"
#include "platform/bytes.h"
#include "platform/control_codes.h"
#include "platform/nvme_miniport_record.h"
#include "test_handle.h"

namespace vk::device {
namespace {

namespace rec = platform::nvme_record;
using bytes::LoadLe32;

// The fixture is a drive of bus type 17 on SCSI port 2. Every miniport reply gets a set phase tag,
// and replies with room for 4096 bytes of data get that data filled with 0xC3.
struct NvmeRoute : ::testing::Test {
  testing::FakePort fake;
  testing::TestHandle handle{fake.port};
  void SetUp() override {
    // A drive on SCSI port 2.
    fake.io.onControl = [](const testing::RecordedRequest& r, std::uint8_t* out) {
      if (r.code == platform::ioctl::kStorageQueryProperty) {
        bytes::StoreLe32(out + 28, 17);
        // Thirty-six bytes are enough for the bus type at offset 28.
        return platform::IoResult{true, 0, 36};
      }
      if (r.code == platform::ioctl::kScsiGetAddress) {
        std::memset(out, 0, 8);
        // Byte 4 of the address reply is the SCSI port, so commands go to port 2.
        out[4] = 2;
        return platform::IoResult{true, 0, 8};
      }
      if (r.code == platform::ioctl::kScsiMiniport && r.outLength >= rec::kRecordBase + 4096) {
        std::memset(out + rec::kData, 0xC3, 4096);  // identify data
      }
      // The driver writes the completion entry, phase tag set.
      if (r.code == platform::ioctl::kScsiMiniport && r.outLength >= rec::kRecordBase) out[rec::kStatus] |= 0x01;
      return platform::IoResult{true, 0, r.outLength};
    };
    handle.OpenPhysicalDrive(4);
    handle.QueryAddressAndBus();
    handle.Close();
    // The setup's own requests are cleared, so each test sees only the requests it made.
    fake.io.requests.clear();
  }
  // Sent returns the input bytes of the most recent request.
  const std::vector<std::uint8_t>& Sent() const { return fake.io.requests.back().in; }
};

TEST_F(NvmeRoute, IdentifyRecordLayout) {
  handle.SetTimeout(5);
  std::array<std::uint8_t, 4096> out{};
  ASSERT_TRUE(handle.NvmeIdentify(out, platform::nvme::Cns::kController));
  ASSERT_EQ(fake.io.requests.size(), 1u);
  const auto& r = fake.io.requests[0];
  EXPECT_EQ(r.path, "\\\\.\\Scsi2:") << "the miniport answers on the SCSI port device";
  EXPECT_EQ(r.code, 0x0004D008u);
  // A read sends only the 153-byte record header. The output length 4249 is those 153 bytes plus
  // 4096 bytes of data.
  ASSERT_EQ(r.in.size(), 153u) << "a read sends only the header";
  EXPECT_EQ(r.outLength, 4249u);
  const std::uint8_t* b = r.in.data();
  // Header layout checked here: 28 at offset 0, the signature at 4, the timeout at 12 and the
  // control code at 16. Offset 24 holds data plus 125, and 28 + 125 = 153 is the whole header.
  EXPECT_EQ(LoadLe32(b + 0), 28u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 4), 8), "NvmeMini");
  EXPECT_EQ(LoadLe32(b + 12), 5u);
  EXPECT_EQ(LoadLe32(b + 16), 0xE0002000u);
  EXPECT_EQ(LoadLe32(b + 24), 4096u + 125);
  // The opcode is at 52, the namespace at 56 and the CNS value in the dword at 92. The direction
  // is at 132 (2, device to host), the queue at 136 (0, admin), the data length at 140, the
  // metadata length at 144 and the total return length at 148.
  EXPECT_EQ(b[52], 0x06);
  EXPECT_EQ(LoadLe32(b + 56), 0u) << "controller identify carries namespace 0";
  EXPECT_EQ(LoadLe32(b + 92), 1u) << "CNS 1";
  EXPECT_EQ(LoadLe32(b + 132), 2u);
  EXPECT_EQ(LoadLe32(b + 136), 0u);
  EXPECT_EQ(LoadLe32(b + 140), 4096u);
  EXPECT_EQ(LoadLe32(b + 144), 0u);
  EXPECT_EQ(LoadLe32(b + 148), 4249u);
  EXPECT_EQ(out[0], 0xC3);
  EXPECT_EQ(out[4095], 0xC3);
  // The handle opened the SCSI port device for this command by itself and closed it afterwards.
  EXPECT_EQ(fake.io.OpenCount(), 0u);

  // Namespace identify carries the namespace given, 7, and CNS 0.
  ASSERT_TRUE(handle.NvmeIdentify(out, platform::nvme::Cns::kNamespace, 7));
  EXPECT_EQ(LoadLe32(Sent().data() + 56), 7u);
  EXPECT_EQ(LoadLe32(Sent().data() + 92), 0u) << "CNS 0";
}

TEST_F(NvmeRoute, DirectionAndLengthsFollowTheOpcode) {
  struct Case {
    std::uint8_t opcode;
    bool admin;
    std::uint32_t data, meta;
    std::uint32_t direction, inLength, returnLength;
  } cases[] = {
      {0x01, false, 512, 0, 1, 153 + 512, 153},    // host to device
      {0x02, false, 512, 8, 2, 153, 153 + 520},    // device to host, with metadata
      {0x00, true, 0, 0, 0, 153, 153},             // no data
      {0x03, true, 1024, 0, 1, 153 + 1024, 153},   // both bits: host to device
      {0xC2, true, 1024, 0, 2, 153, 153 + 1024},
      {0xC1, true, 1024, 0, 1, 153 + 1024, 153},
  };
  // Direction follows the opcode's low two bits. 01 means host to device, 10 means device to host
  // and 00 means no data, while 11 is sent as host to device. Data and metadata are added to the
  // input only when sent to the device, and to the return length only when read from it. For
  // example, 0x02 with 512 + 8 bytes returns 153 + 520.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opcode);
    // The request is allocated just large enough for data and metadata together.
    auto request = NvmeRequest::Allocate(c.data + c.meta);
    ASSERT_TRUE(request);
    request->SetOpcode(c.opcode);
    ASSERT_TRUE(handle.SubmitNvmeCommand(*request, c.data, c.meta, c.admin ? NvmeQueue::kAdmin : NvmeQueue::kIo,
                                         LockFailure::kKeepOpen));
    const auto& r = fake.io.requests.back();
    EXPECT_EQ(r.in.size(), c.inLength);
    EXPECT_EQ(r.outLength, c.returnLength);
    EXPECT_EQ(LoadLe32(r.in.data() + 132), c.direction);
    EXPECT_EQ(LoadLe32(r.in.data() + 136), c.admin ? 0u : 1u);
    EXPECT_EQ(LoadLe32(r.in.data() + 140), c.data + c.meta);
    EXPECT_EQ(LoadLe32(r.in.data() + 144), c.meta);
    EXPECT_EQ(LoadLe32(r.in.data() + 24), c.data + c.meta + 125);
  }
}

TEST_F(NvmeRoute, DriverControlKeepsTheCallersSignatureAndCode) {
  ASSERT_TRUE(handle.SendDriverControl(kDriverWakeUp));
  const auto& r = fake.io.requests.back();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.in.data() + 4), 8), "KvnCtrl ");
  EXPECT_EQ(LoadLe32(r.in.data() + 16), 0xE0001C14u);
  // A driver control request always carries direction 3 and a bare 153-byte header both ways.
  EXPECT_EQ(LoadLe32(r.in.data() + 132), 3u) << "both directions even without data";
  EXPECT_EQ(r.in.size(), 153u);
  EXPECT_EQ(r.outLength, 153u);

  // A caller's control request with data goes both ways in full.
  auto request = NvmeRequest::Allocate(4);
  request->SetSignature("KvnCtrl ");
  request->SetControlCode(0xE0001C20);
  request->SetOpcode(0x02);
  ASSERT_TRUE(handle.SubmitNvmeCommand(*request, 4, 0, NvmeQueue::kAdmin, LockFailure::kKeepOpen));
  EXPECT_EQ(fake.io.requests.back().in.size(), 157u);
  EXPECT_EQ(fake.io.requests.back().outLength, 157u);
  EXPECT_EQ(LoadLe32(fake.io.requests.back().in.data() + 16), 0xE0001C20u);
}

TEST_F(NvmeRoute, RecordTooSmallForItsLengthsIsNotSent) {
  auto request = NvmeRequest::Allocate(512);
  request->SetOpcode(0x02);
  // A 512-byte request can't hold 4096 bytes, nor 512 bytes plus 1 byte of metadata. Both calls
  // fail before any request is sent.
  EXPECT_FALSE(handle.SubmitNvmeCommand(*request, 4096, 0, NvmeQueue::kAdmin, LockFailure::kKeepOpen));
  EXPECT_FALSE(handle.SubmitNvmeCommand(*request, 512, 1, NvmeQueue::kAdmin, LockFailure::kKeepOpen));
  EXPECT_TRUE(fake.io.requests.empty());
}

TEST_F(NvmeRoute, PortOpenedByCallerStaysOpen) {
  // The port was opened by the caller, so the command reuses it and leaves it open. Close then
  // releases it, bringing the open count back to zero.
  ASSERT_TRUE(handle.OpenPortHandle());
  std::array<std::uint8_t, 4096> out{};
  ASSERT_TRUE(handle.NvmeIdentify(out, platform::nvme::Cns::kController));
  EXPECT_TRUE(handle.IsOpen());
  EXPECT_EQ(fake.io.opens.back(), "\\\\.\\Scsi2:");
  handle.Close();
  EXPECT_EQ(fake.io.OpenCount(), 0u);
}

TEST_F(NvmeRoute, UsbDriveHasNoPortToReach) {
  testing::FakePort usbFake;
  // Opening any path that contains "Scsi" returns code 2, so every attempt to reach a SCSI port
  // fails.
  usbFake.io.onOpen = [](const std::string& path) { return path.find("Scsi") != std::string::npos ? 2u : 0u; };
  usbFake.io.onControl = [](const testing::RecordedRequest& r, std::uint8_t* out) {
    if (r.code == platform::ioctl::kStorageQueryProperty) bytes::StoreLe32(out + 28, 7);
    return platform::IoResult{true, 0, r.outLength};
  };
  testing::TestHandle usb(usbFake.port);
  usb.OpenPhysicalDrive(6);
  usb.QueryAddressAndBus();
  usb.Close();
  EXPECT_EQ(usb.GetBusType(), 7);
  EXPECT_EQ(usb.GetPort(), 255);
  // Only the property query was sent. For bus type 7, the address query is skipped and the port
  // stays 255.
  EXPECT_EQ(usbFake.io.Codes(), std::vector<std::uint32_t>{platform::ioctl::kStorageQueryProperty})
      << "no address query for a USB disk";
  std::array<std::uint8_t, 4096> out{};
  EXPECT_FALSE(usb.NvmeIdentify(out, platform::nvme::Cns::kController));
  // With port 255, the miniport route tries the path Scsi255:, and the fake refuses it.
  EXPECT_EQ(usbFake.io.opens.back(), "\\\\.\\Scsi255:");

  // A tunnel target never falls back to the miniport route.
  usb.SetKindFlags(KIND_PHYSICAL_DRIVE | KIND_USB_TUNNEL);
  const std::size_t opens = usbFake.io.opens.size();
  EXPECT_FALSE(usb.NvmeIdentify(out, platform::nvme::Cns::kController)) << "the fake port has no tunnel";
  // Any opens made after the tunnel flag is set are of the physical drive path and never of a SCSI
  // port.
  for (std::size_t i = opens; i < usbFake.io.opens.size(); ++i) EXPECT_EQ(usbFake.io.opens[i], "\\\\.\\PHYSICALDRIVE6");
}

}  // namespace
}  // namespace vk::device
