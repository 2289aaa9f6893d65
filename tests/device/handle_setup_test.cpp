// A handle's defaults, its set-up operations and its address and disk-number queries.
#include <gtest/gtest.h>

#include <cstring>

#include "fake_port.h"
#include "platform/bytes.h"
#include "platform/control_codes.h"
#include "test_handle.h"

namespace vk::device {
namespace {

TEST(HandleSetup, DefaultsTimeoutAndAddress) {
  testing::FakePort fake;
  // The fake system's major version 6 is what GetOsMajorVersion reports.
  fake.system.major = 6;
  testing::TestHandle h(fake.port);
  EXPECT_EQ(h.GetPort(), 255);
  EXPECT_EQ(h.GetTarget(), 0);
  EXPECT_EQ(h.GetLun(), 0);
  EXPECT_EQ(h.GetKindFlags(), 0u);
  EXPECT_EQ(h.GetBlockFactor(), 1);
  EXPECT_FALSE(h.IsSystemDisk());
  EXPECT_FALSE(h.IsOpen());
  EXPECT_EQ(h.GetBusType(), 0);
  EXPECT_EQ(h.GetTimeout(), 65536u);
  EXPECT_EQ(h.GetOsMajorVersion(), 6u);

  // SetTimeout returns the timeout now in effect. Zero selects the default of 65536, while any
  // other value is taken as it is.
  EXPECT_EQ(h.SetTimeout(0), 65536u);
  EXPECT_EQ(h.SetTimeout(5), 5u);

  // The address is set only while the port is 255, the unset default. The second call therefore
  // changes nothing.
  h.SetAddressIfUnset(3, 4, 5);
  h.SetAddressIfUnset(9, 9, 9);  // already set: ignored
  EXPECT_EQ(h.GetPort(), 3);
  // The key packs port, target and LUN into one byte each, high to low: 3, 4, 5 gives 0x030405.
  EXPECT_EQ(h.GetAddressKey(), 0x030405u);
  // The port is already 3, so this call is ignored. Reset afterwards clears only the kind flags
  // and the port.
  h.SetAddressIfUnset(0x1FF, 0x1FF, 0x1FF);
  h.SetKindFlags(KIND_PHYSICAL_DRIVE | KIND_NVME_MINIPORT);
  h.Reset();
  EXPECT_EQ(h.GetKindFlags(), 0u);
  EXPECT_EQ(h.GetPort(), 255);
  EXPECT_EQ(h.GetTarget(), 4) << "reset leaves the other fields";
  // The port is 255 again, so this call takes effect. Each 0x1FF is masked to 0xFF, giving
  // 0xFFFFFF.
  h.SetAddressIfUnset(0x1FF, 0x1FF, 0x1FF);
  EXPECT_EQ(h.GetAddressKey(), 0xFFFFFFu) << "each part is masked to its byte";

  LocationRecord record{};
  record[0] = 0x30354533;
  record[20] = 7;
  // The location record is stored and handed back unchanged.
  h.SetLocationRecord(record);
  EXPECT_EQ(h.GetLocationRecord(), record);
}

TEST(HandleSetup, AddressAndBusQuery) {
  struct Case {
    const char* name;
    bool propertyOk;
    std::uint32_t propertyBytes;
    std::uint32_t bus;
    bool addressOk;
    std::int32_t busType, port, target;
  } cases[] = {
      {"NVMe disk", true, 40, 17, true, 17, 2, 1},
      {"USB disk has no address", true, 40, 7, true, 7, 255, 0},
      {"property query fails", false, 0, 17, true, 0, 255, 0},
      {"reply too short for the bus type", true, 20, 17, true, 0, 255, 0},
      {"address query fails", true, 40, 11, false, 11, 255, 0},
  };
  // The bus type comes from offset 28 of the property reply, but only when the query succeeds and
  // returns at least 40 bytes. A 20-byte reply leaves it at 0. Bus 7 (USB) skips the address
  // query, and a failed address query leaves port 255 and target 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakePort fake;
    fake.io.onControl = [&](const testing::RecordedRequest& r, std::uint8_t* out) {
      if (r.code == platform::ioctl::kStorageQueryProperty) {
        // The property request is 12 zero bytes, which asks for the device property with a
        // standard query.
        EXPECT_EQ(r.in, std::vector<std::uint8_t>(12, 0)) << "device property, standard query";
        EXPECT_EQ(r.outLength, 1060u);
        bytes::StoreLe32(out + 28, c.bus);
        return platform::IoResult{c.propertyOk, 1, c.propertyBytes};
      }
      EXPECT_EQ(r.code, platform::ioctl::kScsiGetAddress);
      EXPECT_EQ(r.outLength, 8u);
      // Port and target are read from bytes 4 and 6 of this 8-byte reply, giving port 2 and target
      // 1.
      const std::uint8_t address[8] = {8, 0, 0, 0, 2, 0, 1, 0};
      std::memcpy(out, address, 8);
      return platform::IoResult{c.addressOk, 1, 8};
    };
    testing::TestHandle h(fake.port);
    h.OpenPhysicalDrive(1);
    h.QueryAddressAndBus();
    h.Close();
    EXPECT_EQ(h.GetBusType(), c.busType);
    EXPECT_EQ(h.GetPort(), c.port);
    EXPECT_EQ(h.GetTarget(), c.target);
  }
}

TEST(HandleSetup, VolumeDiskNumber) {
  testing::FakePort fake;
  std::uint32_t count = 1;
  fake.io.onControl = [&](const testing::RecordedRequest& r, std::uint8_t* out) {
    EXPECT_EQ(r.code, platform::ioctl::kVolumeGetDiskExtents);
    EXPECT_EQ(r.outLength, 32u);
    // `count` is captured by reference. Changing it below turns the same fake into one that
    // reports no extent.
    bytes::StoreLe32(out, count);
    // The disk number is read from offset 8 of the first extent in the reply.
    bytes::StoreLe32(out + 8, 3);
    return platform::IoResult{true, 0, 32};
  };
  testing::TestHandle h(fake.port);
  std::int32_t disk = 99;
  EXPECT_TRUE(h.GetVolumeDiskNumber('c', disk));
  EXPECT_EQ(disk, 3);
  // The volume path is built from the drive letter. An open count of zero means the handle closed
  // the volume again.
  EXPECT_EQ(fake.io.opens.back(), "\\\\.\\c:");
  EXPECT_EQ(fake.io.OpenCount(), 0u);

  count = 0;  // no extent
  EXPECT_FALSE(h.GetVolumeDiskNumber('c', disk));
  // On failure the disk number is set to -1 rather than left at its old value.
  EXPECT_EQ(disk, -1);

  // Every open now returns code 2, so the handle's open fails and no query is made.
  fake.io.onOpen = [](const std::string&) { return 2u; };
  EXPECT_FALSE(h.GetVolumeDiskNumber('d', disk));
  EXPECT_EQ(disk, -1);

  h.SetKindFlags(KIND_VOLUME);
  const std::size_t opens = fake.io.opens.size();
  // A handle already flagged as a volume is refused before any open, so the open list stays the
  // same length.
  EXPECT_FALSE(h.GetVolumeDiskNumber('c', disk)) << "only a free handle";
  EXPECT_EQ(disk, -1);
  EXPECT_EQ(fake.io.opens.size(), opens);
}

}  // namespace
}  // namespace vk::device
