// The USB bridges' INQUIRY classes on the built-in usb-classes station: what
// each answers, and that only the tunnel bridge takes the tunnel.
#include <gtest/gtest.h>

#include <cstring>

#include "drive_client.h"
#include "sim_test_support.h"

namespace vk::sim {
namespace {

using test::Bytes;

// One row per disk of the usb-classes station; vendor and product hold the unpadded texts, and the
// test pads them with spaces to the INQUIRY field widths before comparing.
struct ClassCase {
  int disk;
  const char* vendor;   // INQUIRY bytes 8..15, padded
  const char* product;  // bytes 16..31, padded
  bool asmic;           // bytes 35..39 "ASMIC"
  // True only for disk 1 in the list below; it picks which of the two outcomes
  // OnlyTheTunnelBridgeTakesTheTunnelMode expects.
  bool tunnel;
};

// gtest prints a failing parameter through this overload, so messages name the disk instead of
// dumping the struct's bytes.
void PrintTo(const ClassCase& c, std::ostream* os) { *os << "disk " << c.disk; }

// resize pads with spaces up to width and would cut longer text; for example "NVMe" at width 8
// becomes "NVMe" followed by four spaces.
std::string Padded(const char* text, std::size_t width) {
  std::string s(text);
  s.resize(width, ' ');
  return s;
}

class BridgeClass : public testing::TestWithParam<ClassCase> {
 protected:
  // Each case gets a fresh machine and opens PHYSICALDRIVE<disk>; machine_ is declared before io_,
  // so it already exists when io_ binds to its port, and the destructor closes the handle.
  BridgeClass() : machine_(test::FastMachine(test::MustLoad("usb-classes"))), io_(machine_->Port().devices) {
    handle_ = test::OpenOk(io_, "\\\\.\\PHYSICALDRIVE" + std::to_string(GetParam().disk));
  }
  ~BridgeClass() override { io_.Close(handle_); }

  std::unique_ptr<Machine> machine_;
  platform::DeviceIo& io_;
  platform::OsHandle handle_;
};

TEST_P(BridgeClass, InquiryTellsTheClass) {
  const ClassCase& c = GetParam();
  // Standard SCSI INQUIRY with an allocation length of 56, so the reply reaches the product field
  // at 16..31 and the five bytes at 35..39.
  test::PassThrough inquiry({0x12, 0, 0, 0, 56, 0}, 56);
  ASSERT_TRUE(inquiry.Send(io_, handle_).ok);
  ASSERT_EQ(inquiry.Status(), 0);
  const Bytes& d = inquiry.data;
  // The raw 8 vendor bytes are kept because the "KVN" prefix check below reuses them.
  const std::string vendor(reinterpret_cast<const char*>(&d[8]), 8);
  EXPECT_EQ(vendor, Padded(c.vendor, 8));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[16]), 16), Padded(c.product, 16));
  EXPECT_EQ(std::memcmp(&d[35], "ASMIC", 5) == 0, c.asmic);
  // The classes the station tells apart by bytes: a maker vendor, or "KVN" at bytes 11..13.
  const bool makerVendor = vendor.rfind("KVN", 0) == 0;
  const bool kvnAt11 = std::memcmp(&d[11], "KVN", 3) == 0;
  // The tunnel bridge is recognised only by carrying none of the other classes' marks, so all
  // three must be absent on disk 1.
  if (c.tunnel) {
    EXPECT_FALSE(makerVendor || kvnAt11 || c.asmic);
  }
}

TEST_P(BridgeClass, OnlyTheTunnelBridgeTakesTheTunnelMode) {
  // Both requests are sent on every disk; only their outcome depends on the class.
  const test::BufferReply write = test::WriteBuffer(io_, handle_, 0, test::GpioCommandBlock(4));
  const test::BufferReply read = test::ReadBuffer(io_, handle_, 1, 1024);
  if (GetParam().tunnel) {
    EXPECT_TRUE(write.Good());
    EXPECT_TRUE(read.Good());
    return;
  }
  // A refusing bridge answers CHECK CONDITION (status 0x02) with sense key ILLEGAL REQUEST (0x05).
  for (const test::BufferReply& r : {write, read}) {
    EXPECT_EQ(r.status, 0x02);
    EXPECT_EQ(r.senseKey, 0x05);
    EXPECT_EQ(r.asc, 0x20);  // INVALID COMMAND OPERATION CODE, like a plain disk
  }
}

INSTANTIATE_TEST_SUITE_P(UsbClasses, BridgeClass,
                         testing::Values(ClassCase{1, "NVMe", "USB3.0 Bridge", false, true},
                                         ClassCase{2, "KVNPCIE", "TESTER", false, false},
                                         ClassCase{3, "KVN", "VKPWR71", false, false},
                                         ClassCase{4, "KVN", "VB517", false, false},
                                         ClassCase{5, "KVN", "NVME BRIDGE", true, false},
                                         ClassCase{6, "ABCKVN", "USB3 NVME", false, false},
                                         ClassCase{7, "GENERIC", "USB3 NVME SSD", false, false}),
                         [](const testing::TestParamInfo<ClassCase>& param_info) {
                           // Test names become "Disk1" to "Disk7" instead of gtest's running
                           // index.
                           return "Disk" + std::to_string(param_info.param.disk);
                         });

TEST(BridgeClasses, ScenarioInquiryOverridesTheClassDefaults) {
  auto machine = test::FastMachine(test::MustParse(test::StationJson(
      R"({"number": 1, "bus": "usb", "capacity_blocks": 8, "bridge": {"kind": "asmedia"},
          "inquiry": {"vendor": "KVNX", "product": "OTHER"}})")));
  auto& io = machine->Port().devices;
  const auto h = test::OpenOk(io, "\\\\.\\PHYSICALDRIVE1");
  test::PassThrough inquiry({0x12, 0, 0, 0, 56, 0}, 56);
  ASSERT_TRUE(inquiry.Send(io, h).ok);
  // Thirteen bytes from offset 8 cover the whole 8-byte vendor field ("KVNX" plus four spaces) and
  // the first five product bytes, so one comparison checks both overrides and the padding.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&inquiry.data[8]), 13), "KVNX    OTHER");
  EXPECT_EQ(std::memcmp(&inquiry.data[35], "ASMIC", 5), 0);  // the class's mark stays
  io.Close(h);
}

}  // namespace
}  // namespace vk::sim
