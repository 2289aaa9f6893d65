// Scenario files: the drive firmware's keys, USB bridges and garble faults,
// what each may say and the one-line error for what it may not; and the USB
// built-in stations.
#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "platform/storage_records.h"
#include "sim/scenario.h"
#include "sim_test_support.h"

namespace vk::sim {
namespace {

using test::StationJson;

// Disk 1 on SCSI port 2 with these keys in its nvme object.
std::string Nvme(std::string_view extra) {
  // The extra keys follow a comma inside the nvme object, so extra must hold at least one key and
  // value.
  return StationJson(R"({"number": 1, "bus": "nvme", "scsi": {"port": 2}, "capacity_blocks": 8,
                         "nvme": {"serial": "S", "model": "M", "firmware": "F", "vendor_id": 1, )" +
                     std::string(extra) + "}}");
}

// Disk 3, a USB disk with these keys (bridge, nvme, ...).
std::string Usb(std::string_view keys) {
  // The keys follow a comma, so at least one must be given. No scsi key is written, because a USB
  // bridge takes no SCSI address.
  return StationJson(R"({"number": 3, "bus": "usb", "capacity_blocks": 8, )" + std::string(keys) + "}");
}

// A drive object with just serial, model, firmware and vendor ID, spliced in as one key.
const std::string kDrive = R"("nvme": {"serial": "S", "model": "M", "firmware": "F", "vendor_id": 1})";

// Disk 1 on SCSI port 2 with these faults.
std::string Faulted(std::string_view faults) {
  // Disk 1 with kDrive and the given objects placed inside its faults array.
  return StationJson(R"({"number": 1, "bus": "nvme", "scsi": {"port": 2}, "capacity_blocks": 8, )" + kDrive +
                     R"(, "faults": [)" + std::string(faults) + "]}");
}

TEST(ScenarioDrive, ReadsTheFirmwareKeys) {
  // Every firmware key is given here. wake_up "refuse" turns off wakeUpAccepted, and the timing
  // values fill DriveTiming in the order command, format, ls_info, unlock.
  const Scenario s = test::MustParse(Nvme(
      R"("device_id": "0x5000", "run_mode": "rdt", "controller_model": "VK4811", "power_cycles": 99,
         "power_on_hours": 7, "unsafe_shutdowns": 1, "locked": false, "wake_up": "refuse",
         "location": [1, 2, 3, 4], "timing": {"command_ms": 5, "format_ms": 9000, "ls_info_ms": 0, "unlock_ms": 70})"));
  const NvmeInfo& n = *s.disks[0].nvme;
  EXPECT_EQ(n.deviceId, 0x5000);
  EXPECT_EQ(n.subsystemId, 0x5000);  // follows the device ID
  EXPECT_EQ(n.runMode, run_mode::kRdt);
  EXPECT_EQ(n.controllerModel, "VK4811");
  EXPECT_EQ(n.smart.powerCycles, 99u);
  EXPECT_EQ(n.smart.powerOnHours, 7u);
  EXPECT_EQ(n.smart.unsafeShutdowns, 1u);
  EXPECT_FALSE(n.locked);
  EXPECT_FALSE(n.wakeUpAccepted);
  EXPECT_EQ(n.location, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(n.timing, (DriveTiming{5, 9000, 0, 70}));
  EXPECT_FALSE(s.seed);

  // run_mode also takes a plain integer. A numeric location is stored low byte first, so 513
  // (0x0201) gives {1, 2, 0, 0}. The keys left out take their defaults: device ID 0x4810,
  // controller model VK4810, 17 power cycles, locked, and wake-up accepted.
  const NvmeInfo d = *test::MustParse(Nvme(R"("run_mode": 200, "location": 513)")).disks[0].nvme;
  EXPECT_EQ(d.runMode, 200);
  EXPECT_EQ(d.location, (std::array<std::uint8_t, 4>{1, 2, 0, 0}));
  EXPECT_EQ(d.deviceId, 0x4810);
  EXPECT_EQ(d.controllerModel, "VK4810");
  EXPECT_EQ(d.smart.powerCycles, 17u);
  EXPECT_TRUE(d.locked);
  EXPECT_TRUE(d.wakeUpAccepted);
  EXPECT_EQ(d.timing, DriveTiming{});
  // A seed given as a hex string reads back with all 64 bits set; with no seed key there is no
  // seed at all.
  EXPECT_EQ(test::MustParse(StationJson("", R"("seed": "0xFFFFFFFFFFFFFFFF")")).seed, ~0ull);
}

TEST(ScenarioDrive, ReadsABridgeAndTheDriveBehindIt) {
  // Keys left out of the bridge take defaults, so slot_occupied reads as true. A tunnel bridge
  // disk gets the fixed bridge inquiry data and no SCSI address.
  const Scenario s = test::MustParse(Usb(
      R"("bridge": {"kind": "tunnel", "vendor_read": false, "power": false, "bridge_id": 3, "port_id": 70000,
                    "location_text": "BOARD 2 SLOT 16"}, "serial": "USBSERIAL1", )" + kDrive));
  const DiskConfig& d = s.disks[0];
  ASSERT_TRUE(d.bridge);
  EXPECT_EQ(d.bridge->kind, BridgeKind::Tunnel);
  EXPECT_FALSE(d.bridge->vendorRead);
  EXPECT_FALSE(d.bridge->power);
  EXPECT_TRUE(d.bridge->slotOccupied);
  EXPECT_EQ(d.bridge->bridgeId, 3);
  EXPECT_EQ(d.bridge->portId, 70000u);
  EXPECT_EQ(d.bridge->locationText, "BOARD 2 SLOT 16");
  ASSERT_TRUE(d.nvme);
  EXPECT_EQ(d.serial, "USBSERIAL1");  // the bridge's USB serial, not the drive's
  EXPECT_EQ(d.inquiry, (InquiryData{"NVMe", "USB3.0 Bridge", "1.00", 0, false}));
  EXPECT_FALSE(d.scsi);

  // A plain bridge carries no drive and gets a generated serial, shown here for disk 3. An empty
  // bridge object defaults to kind tunnel, and with slot_occupied false it needs no drive.
  const DiskConfig plain = test::MustParse(Usb(R"("bridge": {"kind": "plain"})")).disks[0];
  EXPECT_EQ(plain.bridge->kind, BridgeKind::Plain);
  EXPECT_FALSE(plain.nvme);
  EXPECT_EQ(plain.serial, "VKSIMUSB0003");
  const DiskConfig empty = test::MustParse(Usb(R"("bridge": {"slot_occupied": false})")).disks[0];
  EXPECT_FALSE(empty.bridge->slotOccupied);
  EXPECT_FALSE(empty.nvme);
}

TEST(ScenarioDrive, ReadsGarbleFaults) {
  // The garble key alone sets the effect to Garble. length and model are stored only for the
  // garbles that use them, and a fault without after keeps its defaults.
  const Scenario s = test::MustParse(Faulted(
      R"({"request": "any", "garble": "short_log", "length": 64, "after": 2},
         {"request": "pass_through", "garble": "flash_id_model", "model": "VK1234", "times": 1},
         {"request": "miniport", "garble": "identify_text"})"));
  const auto& faults = s.disks[0].faults;
  ASSERT_EQ(faults.size(), 3u);
  EXPECT_EQ(faults[0].effect, FaultEffect::Garble);
  EXPECT_EQ(faults[0].garble, Garble::ShortLog);
  EXPECT_EQ(faults[0].garbleLength, 64u);
  EXPECT_EQ(faults[0].after, 2u);
  EXPECT_EQ(faults[1].garble, Garble::FlashIdModel);
  EXPECT_EQ(faults[1].garbleModel, "VK1234");
  EXPECT_EQ(faults[1].request, RequestKind::PassThrough);
  EXPECT_EQ(faults[2].garble, Garble::IdentifyText);
  // Each garble listed converts to its name and back to the same value.
  for (Garble g : {Garble::StatusSignature, Garble::StatusInvalid, Garble::GpioSignature, Garble::PortSignature,
                   Garble::IdentifyText, Garble::ShortLog, Garble::FlashIdModel}) {
    EXPECT_EQ(GarbleFromName(GarbleName(g)), g);
  }
}

// One refused scenario: what names the case and its test, json is the whole file text, and error
// is the exact single line expected back.
struct BadCase {
  const char* what;
  std::string json;
  std::string error;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.what; }

class DriveKeyRefusal : public testing::TestWithParam<BadCase> {};

TEST_P(DriveKeyRefusal, GivesOneLineNamingFileAndKey) {
  // The file name passed here becomes the prefix of every error line.
  const ScenarioLoad load = ParseScenario(GetParam().json, "station.json");
  EXPECT_FALSE(load.scenario);
  // The match must be exact: one line giving the file, the path to the key, and the rule that was
  // broken.
  EXPECT_EQ(load.error, GetParam().error);
}

// kFaultPath has no trailing dot because fault errors continue with either ".key" or ": ", as the
// "more than one effect" case does.
const std::string kNvmePath = "station.json: disks[0].nvme.";
const std::string kBridgePath = "station.json: disks[0].bridge.";
const std::string kFaultPath = "station.json: disks[0].faults[0]";

// Each case breaks exactly one rule, and the expected error names that rule. For example, a
// location given as three bytes is refused by its count, before any byte's range is checked.
INSTANTIATE_TEST_SUITE_P(
    Table, DriveKeyRefusal,
    testing::Values(
        BadCase{"unknown run mode", Nvme(R"("run_mode": "boot")"),
                kNvmePath + "run_mode: must be rom, mpisp, isp, rdt or an integer 0..255"},
        BadCase{"run mode 256", Nvme(R"("run_mode": 256)"), kNvmePath + "run_mode: must be 0..255"},
        BadCase{"controller model of 5", Nvme(R"("controller_model": "VK481")"),
                kNvmePath + "controller_model: must be exactly 6 characters"},
        BadCase{"controller model of 7", Nvme(R"("controller_model": "VK48100")"),
                kNvmePath + "controller_model: longer than 6 characters"},
        BadCase{"wake-up word", Nvme(R"("wake_up": "ignore")"),
                kNvmePath + "wake_up: must be \"accept\" or \"refuse\""},
        BadCase{"location of 3 bytes", Nvme(R"("location": [1, 2, 3])"),
                kNvmePath + "location: must be 4 bytes or a 32-bit number"},
        BadCase{"location byte 256", Nvme(R"("location": [1, 2, 256, 4])"),
                kNvmePath + "location[2]: must be 0..255"},
        BadCase{"location over 32 bits", Nvme(R"("location": "0x100000000")"),
                kNvmePath + "location: must be 0..0xFFFFFFFF"},
        BadCase{"unknown timing", Nvme(R"("timing": {"read_ms": 1})"), kNvmePath + "timing.read_ms: unknown key"},
        BadCase{"timing over ten minutes", Nvme(R"("timing": {"format_ms": 600001})"),
                kNvmePath + "timing.format_ms: must be 0..600000"},
        BadCase{"locked not a bool", Nvme(R"("locked": "yes")"), kNvmePath + "locked: must be true or false"},
        BadCase{"negative power cycles", Nvme(R"("power_cycles": -1)"),
                kNvmePath + "power_cycles: must be 0..0xFFFFFFFFFFFFFFFF"},
        BadCase{"bridge on SATA", StationJson(R"({"number": 0, "bus": "sata", "capacity_blocks": 1, "bridge": {}})"),
                "station.json: disks[0].bridge: only for bus usb"},
        BadCase{"bridge with a SCSI address", Usb(R"("scsi": {"port": 1}, "bridge": {"kind": "plain"})"),
                "station.json: disks[0].scsi: a USB bridge has no SCSI address"},
        BadCase{"unknown kind", Usb(R"("bridge": {"kind": "hub"})"),
                kBridgePath + "kind: unknown kind \"hub\" (tunnel, tester, power_board, bridge_chip, asmedia, "
                              "other_maker or plain)"},
        BadCase{"tunnel key on another kind", Usb(R"("bridge": {"kind": "tester", "port_id": 1})"),
                kBridgePath + "port_id: only for kind tunnel"},
        BadCase{"location text of 31", Usb(R"("bridge": {"location_text": ")" + std::string(31, 'x') + R"("}, )" + kDrive),
                kBridgePath + "location_text: longer than 30 characters"},
        BadCase{"tunnel without its drive", Usb(R"("bridge": {})"),
                "station.json: disks[0].nvme: missing (the drive in a tunnel bridge's slot)"},
        BadCase{"drive in an empty slot", Usb(R"("bridge": {"slot_occupied": false}, )" + kDrive),
                "station.json: disks[0].nvme: an empty slot has no drive"},
        BadCase{"drive behind another kind", Usb(R"("bridge": {"kind": "plain"}, )" + kDrive),
                "station.json: disks[0].nvme: only for bus nvme or behind a tunnel bridge"},
        BadCase{"drive on a plain USB disk", Usb(kDrive),
                "station.json: disks[0].nvme: only for bus nvme or behind a tunnel bridge"},
        BadCase{"driver behind a bridge",
                Usb(R"("bridge": {}, "nvme": {"driver": "maker", "serial": "S", "model": "M", "firmware": "F",
                                               "vendor_id": 1})"),
                "station.json: disks[0].nvme.driver: only for bus nvme (a drive behind a bridge has no miniport)"},
        BadCase{"unknown garble", Faulted(R"({"request": "any", "garble": "sense"})"),
                kFaultPath + ".garble: unknown garble \"sense\" (status_signature, status_invalid, gpio_signature, "
                             "port_signature, identify_text, short_log, flash_id_model or no_completion)"},
        BadCase{"garble on a lock", Faulted(R"({"request": "lock", "garble": "short_log"})"),
                kFaultPath + ".request: a garble needs miniport, pass_through or any"},
        BadCase{"tunnel garble by miniport", Faulted(R"({"request": "miniport", "garble": "status_invalid"})"),
                kFaultPath + ".request: a tunnel reply travels by pass_through (or any)"},
        BadCase{"completion garble by pass-through",
                Faulted(R"({"request": "pass_through", "garble": "no_completion"})"),
                kFaultPath + ".request: a completion entry travels by miniport (or any)"},
        BadCase{"garble with opcode", Faulted(R"({"request": "any", "garble": "short_log", "opcode": 2})"),
                kFaultPath + ".opcode: not with garble (it names its reply)"},
        BadCase{"length on another garble", Faulted(R"({"request": "any", "garble": "identify_text", "length": 2})"),
                kFaultPath + ".length: only with garble short_log"},
        BadCase{"model of 5", Faulted(R"({"request": "any", "garble": "flash_id_model", "model": "VK48"})"),
                kFaultPath + ".model: must be exactly 6 characters"},
        BadCase{"length without garble", Faulted(R"({"request": "any", "error": 5, "length": 2})"),
                kFaultPath + ".length: only with garble"},
        BadCase{"garble and error", Faulted(R"({"request": "any", "error": 5, "garble": "short_log"})"),
                kFaultPath + ": has more than one effect"},
        BadCase{"seed negative", StationJson("", R"("seed": -5)"),
                "station.json: seed: must be 0..0xFFFFFFFFFFFFFFFF"}),
    [](const testing::TestParamInfo<BadCase>& param_info) {
      // Every character that is not a letter or digit becomes '_', so "run mode 256" gives
      // "run_mode_256". The unsigned char cast is needed because isalnum is undefined for negative
      // char values.
      std::string name;
      for (const char* p = param_info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// The usb-bridge station has disk 0 as the SATA system disk C and 16 tunnel drives. The three sets
// reaching 16 entries prove that each drive has its own port ID, location text and serial.
TEST(BuiltinScenarios, UsbBridgeHasSixteenTunnelDrivesAndASystemDisk) {
  const Scenario s = test::MustLoad("usb-bridge");
  ASSERT_EQ(s.disks.size(), 17u);
  EXPECT_EQ(s.disks[0].letters, std::vector<char>{'C'});
  EXPECT_EQ(s.disks[0].bus, platform::bus::kSata);
  std::set<std::uint32_t> ports;
  std::set<std::string> texts, serials;
  for (std::size_t i = 1; i < s.disks.size(); ++i) {
    const DiskConfig& d = s.disks[i];
    SCOPED_TRACE(d.number);
    EXPECT_EQ(d.bus, platform::bus::kUsb);
    ASSERT_TRUE(d.bridge);
    EXPECT_EQ(d.bridge->kind, BridgeKind::Tunnel);
    ASSERT_TRUE(d.bridge->portId);
    ports.insert(*d.bridge->portId);
    EXPECT_FALSE(d.bridge->locationText.empty());
    texts.insert(d.bridge->locationText);
    ASSERT_TRUE(d.nvme);
    EXPECT_EQ(d.nvme->model.rfind("VK4810", 0), 0u);
    EXPECT_EQ(d.nvme->controllerModel, "VK4810");
    serials.insert(d.nvme->serial);
  }
  EXPECT_EQ(ports.size(), 16u);
  EXPECT_EQ(texts.size(), 16u);
  EXPECT_EQ(serials.size(), 16u);
}

// Seven distinct bridge kinds must appear, along with at least one drive behind a bridge without
// vendor reads and at least one drive behind an unpowered bridge.
TEST(BuiltinScenarios, UsbClassesHasEveryClassAndTheOddSlots) {
  const Scenario s = test::MustLoad("usb-classes");
  std::set<BridgeKind> kinds;
  bool noVendorRead = false, unpowered = false;
  for (const DiskConfig& d : s.disks) {
    if (!d.bridge) continue;
    kinds.insert(d.bridge->kind);
    noVendorRead = noVendorRead || (d.nvme && !d.bridge->vendorRead);
    unpowered = unpowered || (d.nvme && !d.bridge->power);
  }
  EXPECT_EQ(kinds.size(), 7u);
  EXPECT_TRUE(noVendorRead);
  EXPECT_TRUE(unpowered);
}

}  // namespace
}  // namespace vk::sim
