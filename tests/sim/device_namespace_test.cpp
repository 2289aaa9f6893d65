// The device namespace through the port: which paths open, handles, and the
// storage stack's own answers (descriptor, SCSI address, device number,
// extents), as a station client sends them.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "platform/bytes.h"
#include "platform/control_codes.h"
#include "platform/errors.h"
#include "platform/storage_records.h"
#include "sim/device_identity.h"
#include "sim_test_support.h"

namespace vk::sim {
namespace {

namespace ioctl = platform::ioctl;
using test::Bytes;

class DefaultStation : public testing::Test {
 protected:
  // machine_ is declared before io_, and members are built in declaration order, so the machine
  // exists when io_ binds to its device port.
  DefaultStation() : machine_(test::FastMachine(test::MustLoad("pcie-nvme"))), io_(machine_->Port().devices) {}

  // An empty input is sent as a null pointer with length 0, and the output size is the vector's
  // size; tests shrink out on purpose to probe the too-small-buffer answers.
  platform::IoResult Ask(platform::OsHandle h, std::uint32_t code, Bytes& out, const Bytes& in = {}) {
    return io_.Control(h, code, in.empty() ? nullptr : in.data(), static_cast<std::uint32_t>(in.size()),
                       out.data(), static_cast<std::uint32_t>(out.size()));
  }
  // Both fields default to 0, the only values the descriptor query accepts;
  // DescriptorQueryRefusals shows that 1 in either is refused.
  static Bytes PropertyQuery(std::uint32_t property = 0, std::uint32_t type = 0) {
    Bytes q(platform::property_query::kSize, 0);
    bytes::StoreLe32(&q[platform::property_query::kPropertyId], property);
    bytes::StoreLe32(&q[platform::property_query::kQueryType], type);
    return q;
  }
  // The descriptor holds offsets to NUL-terminated strings; an offset of 0, or one at or past the
  // buffer's end, counts as no string and yields "".
  static std::string TextAt(const Bytes& d, std::size_t offsetField) {
    const std::uint32_t at = bytes::LoadLe32(&d[offsetField]);
    if (at == 0 || at >= d.size()) return {};
    return reinterpret_cast<const char*>(&d[at]);
  }

  std::unique_ptr<Machine> machine_;
  platform::DeviceIo& io_;
};

// Both the prefix and the names match in any case; every handle is closed, so the count returning
// to 0 shows that Close releases each one.
TEST_F(DefaultStation, OpensTheNamespacePathsCaseInsensitively) {
  for (const char* path : {"\\\\.\\PHYSICALDRIVE1", "\\\\.\\physicaldrive0", "\\\\.\\PhysicalDrive5", "\\\\.\\C:",
                           "\\\\.\\e:", "\\\\.\\Scsi2:", "\\\\.\\SCSI0:"}) {
    SCOPED_TRACE(path);
    const auto r = io_.Open(path, platform::kGenericRead, platform::kShareRead, platform::kOpenExisting);
    ASSERT_NE(r.handle, platform::kInvalidHandle) << r.error;
    EXPECT_TRUE(io_.Close(r.handle));
  }
  EXPECT_EQ(machine_->OpenHandleCount(), 0);
}

TEST_F(DefaultStation, UnknownPathsAreNotFound) {
  // Numbers out of range, missing or trailing characters, a missing colon, a missing prefix and
  // the empty path all give the same not-found error.
  for (const char* path : {"\\\\.\\PHYSICALDRIVE9", "\\\\.\\PHYSICALDRIVE", "\\\\.\\PHYSICALDRIVE1x",
                           "\\\\.\\PHYSICALDRIVE-1", "\\\\.\\Q:", "\\\\.\\C", "\\\\.\\Scsi9:", "\\\\.\\Scsi:",
                           "\\\\.\\Scsi2", "C:\\Windows", "", "\\\\.\\", "PHYSICALDRIVE1"}) {
    SCOPED_TRACE(path);
    const auto r = io_.Open(path, platform::kGenericRead, platform::kShareRead, platform::kOpenExisting);
    EXPECT_EQ(r.handle, platform::kInvalidHandle);
    EXPECT_EQ(r.error, platform::err::kFileNotFound);
  }
}

TEST(DeviceNamespace, WithoutAdminDevicesRefuseToOpen) {
  Scenario s = test::MustLoad("pcie-nvme");
  // With admin off, existing devices answer access denied while a missing one still answers not
  // found, so existence is decided before permission.
  s.admin = false;
  Machine machine(s, {});
  auto& io = machine.Port().devices;
  for (const char* path : {"\\\\.\\PHYSICALDRIVE1", "\\\\.\\C:", "\\\\.\\Scsi2:"}) {
    const auto r = io.Open(path, platform::kGenericRead, platform::kShareRead, platform::kOpenExisting);
    EXPECT_EQ(r.handle, platform::kInvalidHandle) << path;
    EXPECT_EQ(r.error, platform::err::kAccessDenied) << path;
  }
  // What does not exist is still not found.
  EXPECT_EQ(io.Open("\\\\.\\PHYSICALDRIVE9", 0, 0, platform::kOpenExisting).error, platform::err::kFileNotFound);
}

TEST_F(DefaultStation, HandlesAreCountedAndClosedOnce) {
  const auto a = test::OpenOk(io_, "\\\\.\\PHYSICALDRIVE1");
  const auto b = test::OpenOk(io_, "\\\\.\\PHYSICALDRIVE1");
  // Two opens of one path give two distinct handles, each counted.
  EXPECT_NE(a, b);
  EXPECT_EQ(machine_->OpenHandleCount(), 2);
  EXPECT_TRUE(io_.Close(a));
  // A second close of the same handle fails, and so does an unknown value; the count drops only
  // once.
  EXPECT_FALSE(io_.Close(a));
  EXPECT_FALSE(io_.Close(12345));
  EXPECT_EQ(machine_->OpenHandleCount(), 1);
  Bytes out(12);
  // The closed handle now refuses requests with an invalid-handle error.
  const auto r = Ask(a, ioctl::kStorageGetDeviceNumber, out);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, platform::err::kInvalidHandle);
  EXPECT_TRUE(io_.Close(b));
}

TEST_F(DefaultStation, DescriptorCarriesTheDisksStringsAndBus) {
  namespace dd = platform::device_descriptor;
  const auto h = test::OpenOk(io_, "\\\\.\\PHYSICALDRIVE1");
  // Prefilled with 0xEE so bytes the reply does not write stay visible; bytesReturned must equal
  // the size the header reports.
  Bytes out(512, 0xEE);
  const auto r = Ask(h, ioctl::kStorageQueryProperty, out, PropertyQuery());
  ASSERT_TRUE(r.ok) << r.error;
  const std::uint32_t size = bytes::LoadLe32(&out[dd::kSizeField]);
  EXPECT_EQ(r.bytesReturned, size);
  EXPECT_GT(size, dd::kHeaderSize);
  EXPECT_EQ(out[dd::kDeviceType], 0);
  EXPECT_EQ(out[dd::kRemovableMedia], 0);
  EXPECT_EQ(bytes::LoadLe32(&out[dd::kBusType]), platform::bus::kNvme);
  EXPECT_EQ(TextAt(out, dd::kVendorIdOffset), "NVMe");
  EXPECT_EQ(TextAt(out, dd::kProductIdOffset), "VK4810 512GB");
  EXPECT_EQ(TextAt(out, dd::kSerialNumberOffset), "VK0000000001");
  // Each string offset must point past the fixed header and inside the written size.
  for (std::size_t f : {dd::kVendorIdOffset, dd::kProductIdOffset, dd::kRevisionOffset, dd::kSerialNumberOffset}) {
    const std::uint32_t at = bytes::LoadLe32(&out[f]);
    EXPECT_GE(at, dd::kHeaderSize);
    EXPECT_LT(at, size);
  }
  io_.Close(h);
}

TEST_F(DefaultStation, VolumeAnswersTheDescriptorOfItsDisk) {
  namespace dd = platform::device_descriptor;
  // E: is the volume on the USB stick, so its descriptor reports the USB bus and removable media.
  const auto h = test::OpenOk(io_, "\\\\.\\E:");
  Bytes out(512);
  ASSERT_TRUE(Ask(h, ioctl::kStorageQueryProperty, out, PropertyQuery()).ok);
  EXPECT_EQ(bytes::LoadLe32(&out[dd::kBusType]), platform::bus::kUsb);
  EXPECT_EQ(out[dd::kRemovableMedia], 1);
  EXPECT_EQ(TextAt(out, dd::kSerialNumberOffset), "0701USB5A9C3");
  io_.Close(h);
}

TEST_F(DefaultStation, DescriptorQueryRefusals) {
  const auto h = test::OpenOk(io_, "\\\\.\\PHYSICALDRIVE0");
  Bytes out(512);
  // A nonzero property id or query type is a parameter error, and so is a query record cut to 11
  // bytes.
  EXPECT_EQ(Ask(h, ioctl::kStorageQueryProperty, out, PropertyQuery(1, 0)).error, platform::err::kInvalidParameter);
  EXPECT_EQ(Ask(h, ioctl::kStorageQueryProperty, out, PropertyQuery(0, 1)).error, platform::err::kInvalidParameter);
  Bytes shortQuery = PropertyQuery();
  shortQuery.resize(11);
  EXPECT_EQ(Ask(h, ioctl::kStorageQueryProperty, out, shortQuery).error, platform::err::kInvalidParameter);
  Bytes tiny(7);
  // A 7-byte output cannot even hold the header and is refused with insufficient buffer.
  EXPECT_EQ(Ask(h, ioctl::kStorageQueryProperty, tiny, PropertyQuery()).error, platform::err::kInsufficientBuffer);
  // Eight bytes are enough to learn the whole size.
  Bytes header(8);
  const auto r = Ask(h, ioctl::kStorageQueryProperty, header, PropertyQuery());
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.bytesReturned, 8u);
  EXPECT_GT(bytes::LoadLe32(&header[platform::device_descriptor::kSizeField]), 36u);
  io_.Close(h);
}

TEST_F(DefaultStation, ScsiAddressOfAnNvmeDriveAndNoneForTheStick) {
  namespace sa = platform::scsi_address;
  const auto drive = test::OpenOk(io_, "\\\\.\\PHYSICALDRIVE1");
  Bytes out(8, 0xEE);
  // The address record is exactly 8 bytes; the drive behind PHYSICALDRIVE1 sits on port 2 with
  // path, target and LUN 0, and 7 bytes are refused.
  const auto r = Ask(drive, ioctl::kScsiGetAddress, out);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.bytesReturned, 8u);
  EXPECT_EQ(bytes::LoadLe32(&out[sa::kLength]), 8u);
  EXPECT_EQ(out[sa::kPortNumber], 2);
  EXPECT_EQ(out[sa::kPathId], 0);
  EXPECT_EQ(out[sa::kTargetId], 0);
  EXPECT_EQ(out[sa::kLun], 0);
  Bytes small(7);
  EXPECT_EQ(Ask(drive, ioctl::kScsiGetAddress, small).error, platform::err::kInsufficientBuffer);

  const auto stick = test::OpenOk(io_, "\\\\.\\PHYSICALDRIVE5");
  // Error 1 is the invalid-function answer (see RequestsADeviceDoesNotKnowAreInvalidFunctions):
  // the stick has no SCSI address to give.
  EXPECT_EQ(Ask(stick, ioctl::kScsiGetAddress, out).error, 1u);
  io_.Close(drive);
  io_.Close(stick);
}

TEST_F(DefaultStation, DeviceNumberTellsDiskAndPartition) {
  namespace dn = platform::device_number;
  struct Case {
    const char* path;
    std::uint32_t disk, partition;
  };
  // A raw disk reports partition 0, while a volume reports its disk and partition 1; C: lies on
  // disk 0 and E: on disk 5.
  for (const Case& c : {Case{"\\\\.\\PHYSICALDRIVE3", 3, 0}, Case{"\\\\.\\C:", 0, 1}, Case{"\\\\.\\E:", 5, 1}}) {
    SCOPED_TRACE(c.path);
    const auto h = test::OpenOk(io_, c.path);
    Bytes out(12);
    const auto r = Ask(h, ioctl::kStorageGetDeviceNumber, out);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.bytesReturned, 12u);
    EXPECT_EQ(bytes::LoadLe32(&out[dn::kDeviceType]), 7u);
    EXPECT_EQ(bytes::LoadLe32(&out[dn::kDeviceNumber]), c.disk);
    EXPECT_EQ(bytes::LoadLe32(&out[dn::kPartitionNumber]), c.partition);
    Bytes small(11);
    // The record is 12 bytes, so 11 are refused.
    EXPECT_EQ(Ask(h, ioctl::kStorageGetDeviceNumber, small).error, platform::err::kInsufficientBuffer);
    io_.Close(h);
  }
}

TEST_F(DefaultStation, VolumeExtentsPointAtItsDisk) {
  namespace de = platform::disk_extents;
  const auto volume = test::OpenOk(io_, "\\\\.\\C:");
  Bytes out(32);
  const auto r = Ask(volume, ioctl::kVolumeGetDiskExtents, out);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(bytes::LoadLe32(&out[de::kCount]), 1u);
  EXPECT_EQ(bytes::LoadLe32(&out[de::kFirstDiskNumber]), 0u);
  const std::uint64_t start = bytes::LoadLe64(&out[de::kFirstStart]);
  // The extent starts at 1048576 bytes (1 MiB) and must end at 500118192 blocks of 512 bytes, that
  // is 256060514304 bytes.
  EXPECT_EQ(start, 1048576u);
  EXPECT_EQ(start + bytes::LoadLe64(&out[de::kFirstLength]), 500118192ull * 512);
  Bytes small(31);
  // The extents record needs all 32 bytes; a disk handle has no extents and gets the
  // invalid-function answer.
  EXPECT_EQ(Ask(volume, ioctl::kVolumeGetDiskExtents, small).error, platform::err::kInsufficientBuffer);
  const auto disk = test::OpenOk(io_, "\\\\.\\PHYSICALDRIVE0");
  EXPECT_EQ(Ask(disk, ioctl::kVolumeGetDiskExtents, out).error, 1u);
  io_.Close(volume);
  io_.Close(disk);
}

TEST_F(DefaultStation, RequestsADeviceDoesNotKnowAreInvalidFunctions) {
  const auto disk = test::OpenOk(io_, "\\\\.\\PHYSICALDRIVE1");
  const auto port = test::OpenOk(io_, "\\\\.\\Scsi2:");
  Bytes out(64);
  // Each refusal is error 1: an unknown code, a port request sent to a disk, a volume request sent
  // to a disk, and disk requests sent to a port.
  EXPECT_EQ(Ask(disk, 0x00070000, out).error, 1u);                       // not a code of ours
  EXPECT_EQ(Ask(disk, ioctl::kScsiMiniport, out, Bytes(200)).error, 1u);  // miniport goes to the port
  EXPECT_EQ(Ask(disk, ioctl::kLockVolume, out).error, 1u);                // volume request on a disk
  EXPECT_EQ(Ask(port, ioctl::kStorageQueryProperty, out, PropertyQuery()).error, 1u);
  EXPECT_EQ(Ask(port, ioctl::kStorageGetDeviceNumber, out).error, 1u);
  io_.Close(disk);
  io_.Close(port);
}

TEST_F(DefaultStation, InterfacePathsFromTheSetupListOpenTheirDisk) {
  // The pcie-nvme station lists six disk interfaces; each node must also have an instance id.
  auto members = machine_->Port().setup.PresentInterfaces(kDiskInterfaceClass);
  ASSERT_TRUE(members);
  ASSERT_EQ(members->size(), 6u);
  for (const auto& m : *members) {
    SCOPED_TRACE(m.interfacePath);
    const auto instance = machine_->Port().setup.InstanceId(m.node);
    ASSERT_TRUE(instance);
    std::string upper = m.interfacePath;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The path is upper-cased before opening to show interface paths also match in any case.
    const auto h = test::OpenOk(io_, upper);  // case does not matter
    Bytes out(12);
    ASSERT_TRUE(Ask(h, ioctl::kStorageGetDeviceNumber, out).ok);
    const std::uint32_t number = bytes::LoadLe32(&out[platform::device_number::kDeviceNumber]);
    EXPECT_EQ(number, m.node - 1);  // the default station's disks are numbered in order
    io_.Close(h);
  }
}

}  // namespace
}  // namespace vk::sim
