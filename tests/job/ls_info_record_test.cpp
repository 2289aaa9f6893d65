// Building the LS info record: flags, padding, IDs and the digest, and a
// simulated drive taking it.
#include <gtest/gtest.h>

#include <algorithm>

#include "controller/disk_device.h"
#include "job/ls_info_record.h"
#include "job/sha256.h"
#include "platform/bytes.h"
#include "sim/machine.h"
#include "sim/scenario.h"

namespace vk::job {
namespace {

using namespace ls_info;

// True when every byte in the half-open range [from, to) equals value; an empty range passes.
bool All(const LsInfoRecord& r, std::size_t from, std::size_t to, std::uint8_t value) {
  return std::all_of(r.begin() + static_cast<long>(from), r.begin() + static_cast<long>(to),
                     [&](std::uint8_t b) { return b == value; });
}

// The digest covers the record with its own 32 bytes zero.
bool Sealed(const LsInfoRecord& r) {
  LsInfoRecord open = r;
  // Zeroing from kDigest to the record's end treats the digest as the record's last bytes, so the
  // hash of this opened copy must equal what r stores there.
  std::fill(open.begin() + kDigest, open.end(), 0);
  const Sha256Digest d = Sha256(open);
  return std::equal(d.begin(), d.end(), r.begin() + kDigest);
}

// Each pass builds the same fields once with space padding (notPadding false) and once with zero
// padding (notPadding true).
TEST(LsInfoRecord, TextsAndPadding) {
  LsInfoFields f;
  f.modelName = "ABC";
  f.serialNumber = "SN1";
  f.fwRevision = "FW";
  for (bool notPadding : {false, true}) {
    SCOPED_TRACE(notPadding);
    const LsInfoRecord r = BuildLsInfoRecord(f, notPadding);
    // With the PCI IDs left at their defaults, only the three text flags are expected.
    EXPECT_EQ(r[kFlags], kFlagModel | kFlagSerial | kFlagFwRevision);
    EXPECT_TRUE(std::equal(f.modelName.begin(), f.modelName.end(), r.begin() + kModel));
    // "ABC" fills 3 bytes, so padding starts at kModel + 3; the firmware check below starts at +2
    // because "FW" is 2 bytes.
    EXPECT_TRUE(All(r, kModel + 3, kModel + kModelSize, notPadding ? 0 : ' '));
    EXPECT_TRUE(All(r, kSerial + 3, kSerial + kSerialSize, notPadding ? 0 : ' '));
    EXPECT_TRUE(All(r, kFwRevision + 2, kFwRevision + kFwRevisionSize, notPadding ? 0 : ' '));
    // These two ranges are expected to stay zero in both padding modes.
    EXPECT_TRUE(All(r, 1, 16, 0));
    EXPECT_TRUE(All(r, 92, kDigest, 0));
    EXPECT_TRUE(Sealed(r));
  }
}

TEST(LsInfoRecord, WhatTravelsAndWhatDoesNot) {
  LsInfoFields nothing;
  nothing.keepSerialNumber = true;
  // Every field is left at its default and the serial is kept, so no flag is set and even the flag
  // byte stays zero.
  const LsInfoRecord empty = BuildLsInfoRecord(nothing, false);
  EXPECT_TRUE(All(empty, 0, kDigest, 0)) << "only zeros and the digest";
  EXPECT_TRUE(Sealed(empty));

  LsInfoFields noSerial;  // an empty serial that is not kept still travels
  const LsInfoRecord r = BuildLsInfoRecord(noSerial, false);
  // An empty serial that is not kept gets only its own flag, and its whole field is padding
  // (spaces here).
  EXPECT_EQ(r[kFlags], kFlagSerial);
  EXPECT_TRUE(All(r, kSerial, kSerial + kSerialSize, ' '));

  LsInfoFields ids;
  ids.keepSerialNumber = true;
  ids.pciVendorId = 0x1D79;
  ids.pciSubsystemId = 0x4810;
  ids.modelName = std::string(50, 'M');  // cut to the field
  const LsInfoRecord withIds = BuildLsInfoRecord(ids, false);
  // With the serial kept, it has no flag, and the device ID is still zero, so it has none either.
  EXPECT_EQ(withIds[kFlags], kFlagModel | kFlagVendorId | kFlagSubsystemId);
  EXPECT_EQ(bytes::LoadLe16(&withIds[kPciVendorId]), 0x1D79);
  EXPECT_EQ(bytes::LoadLe16(&withIds[kPciDeviceId]), 0);
  EXPECT_EQ(bytes::LoadLe16(&withIds[kPciSubsystemId]), 0x4810);
  // 0x79 is the low byte of vendor ID 0x1D79 stored little-endian, so the 50-character model must
  // have stopped at kModelSize instead of running into the next field.
  EXPECT_EQ(withIds[kModel + kModelSize], 0x79) << "the model stops at its field";
}

TEST(LsInfoRecord, TheDriveTakesItAndReportsTheNewIdentity) {
  auto load = sim::LoadScenario("pcie-nvme");
  ASSERT_TRUE(load.scenario) << load.error;
  sim::Machine machine(std::move(*load.scenario), {0.001, "."});
  device::DeviceHandle handle(machine.Port());
  ASSERT_TRUE(handle.ProbePhysicalDrive(1, device::kProbePcie));
  controller::DiskDevice disk;
  ASSERT_TRUE(disk.Attach(handle));
  LsInfoFields f;
  f.modelName = "VK4810 LINE 7";
  f.serialNumber = "AA0001";
  f.pciVendorId = 0x1E4B;
  // The record goes to drive 1 on the PCIe NVMe scenario, and the drive's reported identity is
  // then read back from the machine.
  ASSERT_EQ(disk.ChangeLsInfo(BuildLsInfoRecord(f, false), 1024).Outcome(), controller::CommandOutcome::kSuccess);
  const auto identity = machine.DriveIdentity(1);
  ASSERT_TRUE(identity);
  // Only the written prefix is compared, so anything the drive reports after it is not checked.
  EXPECT_EQ(identity->serial.substr(0, 6), "AA0001");
  EXPECT_EQ(identity->model.substr(0, 13), "VK4810 LINE 7");
  EXPECT_EQ(identity->vendorId, 0x1E4B);
}

}  // namespace
}  // namespace vk::job
