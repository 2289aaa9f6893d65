// The controller command set against the simulated drives, through both
// routes: the NVMe miniport and the USB bridge's tunnel.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstring>

#include "controller/disk_device.h"
#include "device/device_handle.h"
#include "platform/bytes.h"
#include "sim/machine.h"
#include "sim/scenario.h"

namespace vk::controller {
namespace {

constexpr char kStation[] = R"({
  "name": "controllers",
  "disks": [
    { "number": 1, "bus": "nvme", "scsi": {"port": 2}, "capacity_blocks": 1000000,
      "nvme": {"serial": "VK0000000001", "model": "VK4810 512GB", "firmware": "V1023A0", "vendor_id": "0x1D79",
               "run_mode": "isp", "power_cycles": 17, "location": [5, 9, 3, 7]} },
    { "number": 2, "bus": "nvme", "scsi": {"port": 3}, "capacity_blocks": 1000000,
      "nvme": {"serial": "VK0000000002", "model": "VK4800 512GB", "firmware": "V1023A0", "vendor_id": "0x1D79",
               "controller_model": "VK4800"} },
    { "number": 3, "bus": "usb", "capacity_blocks": 1000000, "serial": "KVNBRG000003",
      "bridge": {"kind": "tunnel", "port_id": 3, "board_port": 37, "location_text": "BOARD A SLOT 3"},
      "nvme": {"serial": "VK0000000003", "model": "VK4810 512GB", "firmware": "V1023A0", "vendor_id": "0x1D79",
               "power_cycles": 4} },
    { "number": 4, "bus": "usb", "capacity_blocks": 1000000, "serial": "KVNBRG000004",
      "bridge": {"kind": "tunnel", "port_id": 4, "vendor_read": false},
      "nvme": {"serial": "VK0000000004", "model": "VK4810 512GB", "firmware": "V1023A0", "vendor_id": "0x1D79"} },
    { "number": 5, "bus": "nvme", "scsi": {"port": 5}, "capacity_blocks": 1000000,
      "nvme": {"serial": "VK0000000005", "model": "VK4810 512GB", "firmware": "V1023A0", "vendor_id": "0x1D79",
               "run_mode": "rom"} }
  ] })";

sim::Scenario Station() {
  auto load = sim::ParseScenario(kStation, "controllers.json");
  if (!load.scenario) {
    ADD_FAILURE() << load.error;
    return {};
  }
  return *load.scenario;
}

struct OnSim : ::testing::Test {
  sim::Machine machine{Station(), {0.001, "."}};
  // Handles probed as the PCIe or the USB-bridge pass would.
  device::DeviceHandle& Probe(int disk, device::ProbeOptions options) {
    handles.push_back(std::make_unique<device::DeviceHandle>(machine.Port()));
    EXPECT_TRUE(handles.back()->ProbePhysicalDrive(disk, options)) << disk;
    return *handles.back();
  }
  std::vector<std::unique_ptr<device::DeviceHandle>> handles;
};

// An LS info record with the digest the drive checks.
std::array<std::uint8_t, 1024> LsInfo(const char* model, const char* serial, bool goodDigest = true) {
  std::array<std::uint8_t, 1024> r{};
  r[0] = 0x02 | 0x04;  // serial and model present
  std::memset(&r[24], ' ', 20);
  std::memcpy(&r[24], serial, std::strlen(serial));
  std::memset(&r[44], ' ', 40);
  std::memcpy(&r[44], model, std::strlen(model));
  unsigned int length = 0;
  EVP_Digest(r.data(), r.size(), &r[992], &length, EVP_sha256(), nullptr);
  if (!goodDigest) r[992] ^= 0xFF;
  return r;
}

std::string Text(const std::array<std::uint8_t, 4096>& id, std::size_t at, std::size_t n) {
  std::string s(reinterpret_cast<const char*>(&id[at]), n);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST_F(OnSim, AttachOnBothRoutes) {
  struct Case {
    int disk;
    device::ProbeOptions options;
    bool attached;
  } cases[] = {{1, device::kProbePcie, true},
               {2, device::kProbePcie, false},  // another controller model
               {3, device::kProbeUsbBridge, true},
               {4, device::kProbeUsbBridge, true}};  // its bridge cannot carry the vendor read
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disk);
    DiskDevice disk;
    EXPECT_EQ(disk.Attach(Probe(c.disk, c.options)), c.attached);
  }
  EXPECT_EQ(machine.OpenHandleCount(), 0);
}

TEST_F(OnSim, IdentityChangeThroughBothRoutes) {
  for (auto [number, options] : {std::pair{1, device::kProbePcie}, std::pair{3, device::kProbeUsbBridge}}) {
    SCOPED_TRACE(number);
    DiskDevice disk;
    ASSERT_TRUE(disk.Attach(Probe(number, options)));
    std::array<std::uint8_t, 4096> id{};
    ASSERT_TRUE(disk.Identify(id, nvme::Cns::kController).Ok());
    EXPECT_EQ(Text(id, 24, 40), "VK4810 512GB");

    EXPECT_EQ(disk.ChangeLsInfo(LsInfo("VK4810 NEW", "SN-NEW"), 1024).Outcome(), CommandOutcome::kSuccess);
    ASSERT_TRUE(disk.Identify(id, nvme::Cns::kController).Ok());
    EXPECT_EQ(Text(id, 24, 40), "VK4810 NEW");
    EXPECT_EQ(Text(id, 4, 20), "SN-NEW");
    std::array<char, 64> model{};
    disk.CopyModelName(model);
    EXPECT_EQ(std::string(model.data()).substr(0, 10), "VK4810 NEW");
    ASSERT_TRUE(machine.LastLsInfoRecord(number));
    EXPECT_EQ(*machine.LastLsInfoRecord(number), LsInfo("VK4810 NEW", "SN-NEW"));

    EXPECT_EQ(disk.ChangeLsInfo(LsInfo("VK4810 BAD", "SN-BAD", false), 1024).Outcome(), CommandOutcome::kBadStatus)
        << "bad digest";
    EXPECT_NE(disk.LastStatusType() << 8 | disk.LastStatusCode(), 0x7C0);
    ASSERT_TRUE(disk.Identify(id, nvme::Cns::kController).Ok());
    EXPECT_EQ(Text(id, 4, 20), "SN-NEW");
    EXPECT_EQ(disk.Unformat(1).Outcome(), CommandOutcome::kSuccess);
  }
  DiskDevice rom;
  ASSERT_TRUE(rom.Attach(Probe(5, device::kProbePcie)));
  EXPECT_EQ(rom.ChangeLsInfo(LsInfo("VK4810 NEW", "SN-NEW"), 1024).Outcome(), CommandOutcome::kBadStatus)
      << "only in ISP mode";
}

TEST_F(OnSim, ClearSmartNeedsTheUnlock) {
  DiskDevice disk;
  ASSERT_TRUE(disk.Attach(Probe(1, device::kProbePcie)));
  std::array<std::uint8_t, 512> log{};
  ASSERT_EQ(disk.GetLogPage(log, 2, 512, 0xFFFFFFFF).Outcome(), CommandOutcome::kSuccess);
  EXPECT_EQ(bytes::LoadLe64(&log[112]), 17u) << "power cycles";
  EXPECT_EQ(disk.ClearSmart().Outcome(), CommandOutcome::kBadStatus) << "locked";

  std::array<std::uint8_t, 4096> challenge{};
  ASSERT_EQ(disk.GetChallengeData(1, challenge).Outcome(), CommandOutcome::kSuccess);
  EXPECT_EQ(challenge[16], 0) << "locked";
  std::array<std::uint8_t, 4096> replay = challenge;
  challenge[17] = 1;
  ASSERT_EQ(disk.SendSignDataForUnlock(3, challenge).Outcome(), CommandOutcome::kSuccess);
  ASSERT_EQ(disk.GetChallengeData(1, challenge).Outcome(), CommandOutcome::kSuccess);
  EXPECT_NE(challenge[16], 0) << "unlocked";
  EXPECT_EQ(disk.ClearSmart().Outcome(), CommandOutcome::kSuccess);
  ASSERT_EQ(disk.GetLogPage(log, 2, 512, 0xFFFFFFFF).Outcome(), CommandOutcome::kSuccess);
  EXPECT_EQ(bytes::LoadLe64(&log[112]), 0u);

  // A signed page from an earlier challenge does not unlock another time.
  sim::Machine fresh(Station(), {0.001, "."});
  device::DeviceHandle handle(fresh.Port());
  ASSERT_TRUE(handle.ProbePhysicalDrive(1, device::kProbePcie));
  DiskDevice other;
  ASSERT_TRUE(other.Attach(handle));
  std::array<std::uint8_t, 4096> page{};
  ASSERT_EQ(other.GetChallengeData(1, page).Outcome(), CommandOutcome::kSuccess);
  replay[17] = 1;
  EXPECT_FALSE(other.SendSignDataForUnlock(3, replay).Ok());
  EXPECT_FALSE(fresh.IsUnlocked(1));
}

TEST_F(OnSim, LocationCodes) {
  DiskDevice pcie;
  ASSERT_TRUE(pcie.Attach(Probe(1, device::kProbePcie)));
  EXPECT_EQ(pcie.ReadLocationCode(), 3u * 256 + 5);

  device::DeviceHandle& bridge = Probe(3, device::kProbeUsbBridge);
  device::PortLocation location;
  location.portNumber = 3;
  location.hubPortCount = 4;
  location.hubNumber = 2;
  bridge.SetLocationRecord(device::PackLocation(location));
  DiskDevice usb;
  ASSERT_TRUE(usb.Attach(bridge));
  EXPECT_EQ(usb.ReadLocationCode(), 0xFF020403u) << "not on a known hub";
  location.knownHub = 1;
  bridge.SetLocationRecord(device::PackLocation(location));
  // Known hub: bit 31, and the board's port (37, 0x25) in bits 24..30.
  EXPECT_EQ(usb.ReadLocationCode(), 0xA5020403u);
  std::array<std::uint8_t, 4> value{0xAA, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(usb.ReadRegister(value, 4, 0xE0001C04).Outcome(), CommandOutcome::kSuccess);
  EXPECT_EQ(value[0], 0xAA) << "other registers of a tunnel target are not read";
}

TEST_F(OnSim, TesterBoardRequests) {
  DiskDevice usb;
  ASSERT_TRUE(usb.Attach(Probe(3, device::kProbeUsbBridge)));
  std::uint32_t port = 0;
  EXPECT_TRUE(usb.ReadPortId(port));
  EXPECT_EQ(port, 3u);
  EXPECT_FALSE(usb.BridgeStatusBit1Clear()) << "a drive sits in the slot";

  std::uint32_t before = machine.Port().clock.TickCount();
  ASSERT_TRUE(usb.UsbPowerOff(UsbPowerOffStep::kPrepareFirst, 0).Ok());
  EXPECT_GE(machine.Port().clock.TickCount() - before, 5000u) << "waits 5000 ms of station time";
  EXPECT_EQ(machine.SlotPowered(3), false);
  std::array<std::uint8_t, 4096> id{};
  EXPECT_FALSE(usb.Identify(id, nvme::Cns::kController).Ok()) << "a drive without power does not answer";
  before = machine.Port().clock.TickCount();
  ASSERT_TRUE(usb.UsbPowerOn(0).Ok());
  EXPECT_GE(machine.Port().clock.TickCount() - before, 5000u);
  EXPECT_EQ(machine.SlotPowered(3), true);
  EXPECT_TRUE(usb.Identify(id, nvme::Cns::kController).Ok());

  // Spoiled replies.
  sim::Fault fault;
  fault.request = sim::RequestKind::PassThrough;
  fault.effect = sim::FaultEffect::Garble;
  fault.times = 1;
  fault.garble = sim::Garble::PortSignature;
  ASSERT_TRUE(machine.InjectFault(3, fault));
  EXPECT_FALSE(usb.ReadPortId(port));
  EXPECT_EQ(port, 0u);
  fault.garble = sim::Garble::StatusSignature;
  ASSERT_TRUE(machine.InjectFault(3, fault));
  EXPECT_EQ(usb.ReadFlashId(id, 2048, 0).Outcome(), CommandOutcome::kTransportFailed);
  EXPECT_EQ(usb.LastStatusType(), kTransportStatusType);
}

TEST_F(OnSim, CompletionTheDriverNeverWroteFailsTheCommand) {
  DiskDevice disk;
  ASSERT_TRUE(disk.Attach(Probe(1, device::kProbePcie)));
  sim::Fault lost;
  lost.request = sim::RequestKind::Miniport;
  lost.effect = sim::FaultEffect::Garble;
  lost.garble = sim::Garble::NoCompletion;
  lost.times = 2;
  ASSERT_TRUE(machine.InjectFault(1, lost));
  EXPECT_EQ(disk.ChangeLsInfo(LsInfo("VK4810 NEW", "SN-NEW"), 1024).Outcome(), CommandOutcome::kTransportFailed)
      << "not success, status 0";
  EXPECT_EQ(disk.LastStatusType(), kTransportStatusType);
  std::array<std::uint8_t, 2048> page{};
  EXPECT_EQ(disk.ReadFlashId(page, 2048, 0).Outcome(), CommandOutcome::kTransportFailed);
  EXPECT_EQ(disk.ReadFlashId(page, 2048, 0).Outcome(), CommandOutcome::kSuccess);
}

TEST_F(OnSim, SpoiledRepliesStayInsideTheirBuffers) {
  for (auto [number, options, request] : {std::tuple{1, device::kProbePcie, sim::RequestKind::Miniport},
                                          std::tuple{3, device::kProbeUsbBridge, sim::RequestKind::PassThrough}}) {
    SCOPED_TRACE(number);
    DiskDevice disk;
    ASSERT_TRUE(disk.Attach(Probe(number, options)));
    sim::Fault fault;
    fault.request = request;
    fault.effect = sim::FaultEffect::Garble;
    fault.times = 1;

    // Identify text without spaces or zeros: the copies still end inside their areas.
    fault.garble = sim::Garble::IdentifyText;
    ASSERT_TRUE(machine.InjectFault(number, fault));
    std::array<std::uint8_t, 4096> id{};
    ASSERT_TRUE(disk.Identify(id, nvme::Cns::kController).Ok());
    std::array<char, 64> model{};
    disk.CopyModelName(model);
    EXPECT_EQ(model[63], '\0');
    EXPECT_EQ(static_cast<std::uint8_t>(model[0]), 0xFF);
    std::array<char, 32> serial{};
    disk.CopySerialNumber(serial);
    EXPECT_EQ(serial[20], '\0') << "only 20 bytes come from the drive";

    // A log page shorter than asked leaves the rest as it was sent: zeros.
    fault.garble = sim::Garble::ShortLog;
    fault.garbleLength = 64;
    ASSERT_TRUE(machine.InjectFault(number, fault));
    std::array<std::uint8_t, 512> log{};
    log.fill(0xEE);
    ASSERT_EQ(disk.GetLogPage(log, 2, 512, 0xFFFFFFFF).Outcome(), CommandOutcome::kSuccess);
    EXPECT_EQ(bytes::LoadLe64(&log[112]), 0u);

    // A flash ID page of another model: not one of ours.
    fault.garble = sim::Garble::FlashIdModel;
    fault.garbleModel = "VK4800";
    ASSERT_TRUE(machine.InjectFault(number, fault));
    DiskDevice again;
    EXPECT_FALSE(again.Attach(*handles.back())) << "read, and another model, on either route";
  }
  DiskDevice usb;
  ASSERT_TRUE(usb.Attach(Probe(3, device::kProbeUsbBridge)));
  sim::Fault gpio;
  gpio.request = sim::RequestKind::PassThrough;
  gpio.effect = sim::FaultEffect::Garble;
  gpio.garble = sim::Garble::GpioSignature;
  ASSERT_TRUE(machine.InjectFault(3, gpio));
  EXPECT_FALSE(usb.BridgeStatusBit1Clear()) << "a status page without its signature says nothing";
}

}  // namespace
}  // namespace vk::controller
