// Scenario files: what a station file may say, the one-line error for what it
// may not, and the built-in scenarios against their written-out files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/storage_records.h"
#include "sim/scenario.h"
#include "sim_test_support.h"

namespace vk::sim {
namespace {

using test::NvmeDiskJson;
using test::StationJson;

// The SATA system disk 0 has letter C and SCSI port 0. It is disks[0] in Disk1 and in the
// field-reading test, and the letter-clash refusal aims at its C.
const std::string kSata =
    R"({"number": 0, "bus": "sata", "letters": ["C"], "scsi": {"port": 0}, "capacity_blocks": 1000})";

// `what` labels the case, `json` is a whole station file, and `error` is the exact message
// expected.
struct BadCase {
  const char* what;
  std::string json;
  std::string error;
};

// SATA disk 0 comes first and NVMe disk 1 on SCSI port 2 second, so every error about `extra` is
// reported under disks[1].
std::string Disk1(std::string_view extra) { return StationJson(kSata + "," + NvmeDiskJson(1, 2, extra)); }

// The only disk's nvme object holds nothing but `field`. Callers must supply every required
// identity key except the one a case is about, and errors land under disks[0].nvme.
std::string NvmeWith(std::string_view field) {
  return StationJson(R"({"number": 1, "bus": "nvme", "scsi": {"port": 2}, "capacity_blocks": 10, "nvme": {)" +
                     std::string(field) + "}}");
}

// `fault` becomes the only entry of disk 1's faults array, so paths read disks[1].faults[0].
std::string FaultOn1(std::string_view fault) { return Disk1(R"("faults": [)" + std::string(fault) + "]"); }

// Failing parameters print their label, not the struct's raw bytes.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.what; }

class ScenarioRefusal : public testing::TestWithParam<BadCase> {};

TEST_P(ScenarioRefusal, GivesOneLineNamingFileAndKey) {
  const BadCase& c = GetParam();
  const ScenarioLoad load = ParseScenario(c.json, "station.json");
  EXPECT_FALSE(load.scenario);
  EXPECT_EQ(load.error, c.error);
  // The message must also be one line, with no newline anywhere in it.
  EXPECT_EQ(load.error.find('\n'), std::string::npos);
}

// kIds has no trailing comma, so fields listed before it must end with ", ".
const std::string kIds = R"("vendor_id": "0x1D79")";

// The cases show the order of checks. A whole number too big for 64 bits, or -2.0, still fails on
// range, while 1.5 or the text "7" fails as the wrong kind of value. Block length 131072 fails the
// 512..65536 range before 1000 fails the power-of-two rule. Alignment mask 8191 fails 0..0xFFF,
// and 4000 fails the power-of-two rule. A key repeated inside one object is refused by name.
INSTANTIATE_TEST_SUITE_P(
    Table, ScenarioRefusal,
    testing::Values(
        BadCase{"root not an object", "[1, 2]", "station.json: (root): must be an object"},
        BadCase{"unknown top key", StationJson("", R"("colour": 1)"), "station.json: colour: unknown key"},
        BadCase{"unknown disk key", Disk1(R"("colour": 1)"), "station.json: disks[1].colour: unknown key"},
        BadCase{"unknown nvme key", NvmeWith(R"("serial": "S", "model": "M", "firmware": "F", "colour": 1, )" + kIds),
                "station.json: disks[0].nvme.colour: unknown key"},
        BadCase{"unknown scsi key", StationJson(R"({"number": 0, "bus": "sata", "scsi": {"port": 0, "path": 0},
                "capacity_blocks": 1})"), "station.json: disks[0].scsi.path: unknown key"},
        BadCase{"name not a string", R"({"name": 5, "disks": []})", "station.json: name: must be a string"},
        BadCase{"integer beyond 64 bits", StationJson(R"({"number": 18446744073709551616, "bus": "sata",
                "capacity_blocks": 1})"), "station.json: disks[0].number: must be 0..255"},
        BadCase{"negative with a fraction part", StationJson(R"({"number": -2.0, "bus": "sata",
                "capacity_blocks": 1})"), "station.json: disks[0].number: must be 0..255"},
        BadCase{"not a whole number", StationJson(R"({"number": 1.5, "bus": "sata", "capacity_blocks": 1})"),
                "station.json: disks[0].number: must be an integer or a \"0x\" hex string"},
        BadCase{"name missing", R"({"disks": []})", "station.json: name: missing"},
        BadCase{"disks missing", R"({"name": "x"})", "station.json: disks: missing"},
        BadCase{"disks not an array", R"({"name": "x", "disks": {}})", "station.json: disks: must be an array"},
        BadCase{"admin not a bool", StationJson("", R"("admin": 1)"), "station.json: admin: must be true or false"},
        BadCase{"wow64 text", StationJson("", R"("wow64": "yes")"), "station.json: wow64: must be true, false or null"},
        BadCase{"system directory not on a drive", StationJson("", R"("system_directory": "Windows\\system32")"),
                "station.json: system_directory: must be a folder on a drive, like C:\\Windows\\system32"},
        BadCase{"unknown tool key", StationJson("", R"("tool": {"rescan_ms": 1})"),
                "station.json: tool.rescan_ms: unknown key"},
        BadCase{"tool run time over ten minutes", StationJson("", R"("tool": {"run_ms": 600001})"),
                "station.json: tool.run_ms: must be 0..600000"},
        BadCase{"tool removal outcome as text", StationJson("", R"("tool": {"remove_fails": "yes"})"),
                "station.json: tool.remove_fails: must be true or false"},
        BadCase{"tick start negative", StationJson("", R"("tick_start": -1)"),
                "station.json: tick_start: must be 0..0xFFFFFFFF"},
        BadCase{"disk number 256", StationJson(NvmeDiskJson(256, 1)), "station.json: disks[0].number: must be 0..255"},
        BadCase{"disk number negative", StationJson(NvmeDiskJson(-1, 1)),
                "station.json: disks[0].number: must be 0..255"},
        BadCase{"disk number as text", StationJson(R"({"number": "7", "bus": "sata", "capacity_blocks": 1})"),
                "station.json: disks[0].number: must be an integer or a \"0x\" hex string"},
        BadCase{"disk number fractional", StationJson(R"({"number": 1.5, "bus": "sata", "capacity_blocks": 1})"),
                "station.json: disks[0].number: must be an integer or a \"0x\" hex string"},
        BadCase{"disk number missing", StationJson(R"({"bus": "sata", "capacity_blocks": 1})"),
                "station.json: disks[0].number: missing"},
        BadCase{"SCSI port 255", StationJson(NvmeDiskJson(1, 255)), "station.json: disks[0].scsi.port: must be 0..254"},
        BadCase{"block length not a power of two", Disk1(R"("block_length": 1000)"),
                "station.json: disks[1].block_length: must be a power of two from 512 to 65536"},
        BadCase{"block length too big", Disk1(R"("block_length": 131072)"),
                "station.json: disks[1].block_length: must be 512..65536"},
        BadCase{"block length too small", Disk1(R"("block_length": 256)"),
                "station.json: disks[1].block_length: must be 512..65536"},
        BadCase{"alignment mask not below a power of two", Disk1(R"("alignment_mask": 4000)"),
                "station.json: disks[1].alignment_mask: must be one less than a power of two, at most 4095"},
        BadCase{"alignment mask above a page", Disk1(R"("alignment_mask": 8191)"),
                "station.json: disks[1].alignment_mask: must be 0..0xFFF"},
        BadCase{"duplicate disk numbers", StationJson(NvmeDiskJson(1, 1) + "," + NvmeDiskJson(1, 2)),
                "station.json: disks[1].number: disk 1 is already disks[0]"},
        BadCase{"duplicate letters", Disk1(R"("letters": ["D", "C"])"),
                "station.json: disks[1].letters[1]: letter C is already disk 0's"},
        BadCase{"same letter twice on a disk", Disk1(R"("letters": ["D", "D"])"),
                "station.json: disks[1].letters[1]: letter given twice"},
        BadCase{"lower-case letter", Disk1(R"("letters": ["d"])"),
                "station.json: disks[1].letters[0]: must be one letter A..Z"},
        BadCase{"two-letter letter", Disk1(R"("letters": ["DE"])"),
                "station.json: disks[1].letters[0]: must be one letter A..Z"},
        BadCase{"duplicate SCSI address", StationJson(NvmeDiskJson(1, 2) + "," + NvmeDiskJson(2, 2)),
                "station.json: disks[1].scsi: SCSI address already taken by disk 1"},
        BadCase{"serial of 21", NvmeWith(R"("serial": "123456789012345678901", "model": "M", "firmware": "F", )" + kIds),
                "station.json: disks[0].nvme.serial: longer than 20 characters"},
        BadCase{"model of 41", NvmeWith(R"("serial": "S", "model": ")" + std::string(41, 'M') +
                                        R"(", "firmware": "F", )" + kIds),
                "station.json: disks[0].nvme.model: longer than 40 characters"},
        BadCase{"firmware of 9", NvmeWith(R"("serial": "S", "model": "M", "firmware": "123456789", )" + kIds),
                "station.json: disks[0].nvme.firmware: longer than 8 characters"},
        BadCase{"serial not ASCII", NvmeWith(R"("serial": "S\u00e9", "model": "M", "firmware": "F", )" + kIds),
                "station.json: disks[0].nvme.serial: must be plain ASCII"},
        BadCase{"vendor ID over 16 bits", NvmeWith(R"("serial": "S", "model": "M", "firmware": "F", "vendor_id": "0x10000")"),
                "station.json: disks[0].nvme.vendor_id: must be 0..0xFFFF"},
        BadCase{"vendor ID bad hex", NvmeWith(R"("serial": "S", "model": "M", "firmware": "F", "vendor_id": "0x1G")"),
                "station.json: disks[0].nvme.vendor_id: must be an integer or a \"0x\" hex string"},
        BadCase{"model missing", NvmeWith(R"("serial": "S", "firmware": "F", )" + kIds),
                "station.json: disks[0].nvme.model: missing"},
        BadCase{"unknown driver", NvmeWith(R"("driver": "other", "serial": "S", "model": "M", "firmware": "F", )" + kIds),
                "station.json: disks[0].nvme.driver: must be \"maker\" or \"inbox\""},
        BadCase{"unknown bus", StationJson(R"({"number": 0, "bus": "pcie", "capacity_blocks": 1})"),
                "station.json: disks[0].bus: unknown bus \"pcie\" (nvme, usb, sata, scsi, ata or a number)"},
        BadCase{"bus over 255", StationJson(R"({"number": 0, "bus": 256, "capacity_blocks": 1})"),
                "station.json: disks[0].bus: must be 0..255"},
        BadCase{"NVMe bus without nvme", StationJson(R"({"number": 0, "bus": "nvme", "scsi": {"port": 1},
                "capacity_blocks": 1})"), "station.json: disks[0].nvme: missing (bus nvme)"},
        BadCase{"nvme on a SATA disk", StationJson(R"({"number": 0, "bus": "sata", "capacity_blocks": 1,
                "nvme": {}})"), "station.json: disks[0].nvme: only for bus nvme or behind a tunnel bridge"},
        BadCase{"NVMe drive without a port", StationJson(R"({"number": 0, "bus": "nvme", "capacity_blocks": 1,
                "nvme": {"serial": "S", "model": "M", "firmware": "F", "vendor_id": 1}})"),
                "station.json: disks[0].scsi: missing (an NVMe drive sits on a SCSI port)"},
        BadCase{"disk serial on an NVMe drive", Disk1(R"("serial": "X")"),
                "station.json: disks[1].serial: an NVMe drive's serial is nvme.serial"},
        BadCase{"INQUIRY vendor of 9", StationJson(R"({"number": 0, "bus": "sata", "capacity_blocks": 1,
                "inquiry": {"vendor": "123456789"}})"), "station.json: disks[0].inquiry.vendor: longer than 8 characters"},
        BadCase{"capacity missing", StationJson(R"({"number": 0, "bus": "sata"})"),
                "station.json: disks[0].capacity_blocks: missing"},
        BadCase{"duplicate key", "{\"name\": \"x\", \"disks\": [{\"number\": 1, \"number\": 2}]}",
                "station.json: disks[0].number: key given twice"},
        BadCase{"unknown fault request", FaultOn1(R"({"request": "format", "error": 5})"),
                "station.json: disks[1].faults[0].request: unknown request \"format\" (open, storage_query, "
                "scsi_address, pass_through, miniport, disk_extents, device_number, lock, unlock, dismount, "
                "is_mounted or any)"},
        BadCase{"fault without effect", FaultOn1(R"({"request": "open"})"),
                "station.json: disks[1].faults[0]: needs an effect: error, scsi_status, nvme_status, timeout, gone or garble"},
        BadCase{"fault with two effects", FaultOn1(R"({"request": "open", "error": 5, "gone": true})"),
                "station.json: disks[1].faults[0]: has more than one effect"},
        BadCase{"SCSI status on a miniport request", FaultOn1(R"({"request": "miniport", "scsi_status": 2})"),
                "station.json: disks[1].faults[0].scsi_status: only for pass_through requests"},
        BadCase{"NVMe status on any request", FaultOn1(R"({"request": "any", "nvme_status": 6})"),
                "station.json: disks[1].faults[0].nvme_status: only for miniport requests"},
        BadCase{"opcode on a lock", FaultOn1(R"({"request": "lock", "opcode": 1, "error": 5})"),
                "station.json: disks[1].faults[0].opcode: only for pass_through or miniport requests"},
        BadCase{"sense without status", FaultOn1(R"({"request": "pass_through", "error": 5, "sense": [1]})"),
                "station.json: disks[1].faults[0].sense: only with scsi_status"},
        BadCase{"sense byte over 255", FaultOn1(R"({"request": "pass_through", "scsi_status": 2, "sense": [112, 256]})"),
                "station.json: disks[1].faults[0].sense[1]: must be 0..255"},
        BadCase{"delay without timeout", FaultOn1(R"({"request": "open", "error": 5, "delay_ms": 10})"),
                "station.json: disks[1].faults[0].delay_ms: only with timeout"},
        BadCase{"timeout false", FaultOn1(R"({"request": "open", "timeout": false})"),
                "station.json: disks[1].faults[0].timeout: must be true when given"},
        BadCase{"times zero", FaultOn1(R"({"request": "open", "error": 5, "times": 0})"),
                "station.json: disks[1].faults[0].times: must be 1..0xFFFFFFFF"},
        BadCase{"error zero", FaultOn1(R"({"request": "open", "error": 0})"),
                "station.json: disks[1].faults[0].error: must be 1..0xFFFFFFFF"},
        BadCase{"NVMe status over 15 bits", FaultOn1(R"({"request": "miniport", "nvme_status": "0x8000"})"),
                "station.json: disks[1].faults[0].nvme_status: must be 0..0x7FFF"}),
    [](const testing::TestParamInfo<BadCase>& param_info) {
      // Each non-alphanumeric character of the label becomes '_', so a label with spaces or
      // hyphens still makes a valid test name. The cast to unsigned char keeps std::isalnum
      // defined for bytes above 127.
      std::string name;
      for (const char* p = param_info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST(ScenarioParse, ParseErrorNamesFileAndLine) {
  const ScenarioLoad load = ParseScenario("{\n  \"name\": \"x\",\n  oops\n}", "station.json");
  ASSERT_FALSE(load.scenario);
  // rfind with position 0 matches only at the start, so this is a prefix check.
  EXPECT_EQ(load.error.rfind("station.json:3: ", 0), 0u) << load.error;
  // The parser's own exception text must not leak into the message.
  EXPECT_EQ(load.error.find("json.exception"), std::string::npos) << load.error;
  EXPECT_EQ(ParseScenario("", "empty.json").error.rfind("empty.json:1: ", 0), 0u);
  // Text after a complete top-level object is refused as a syntax error, not ignored.
  EXPECT_EQ(ParseScenario("{\"name\": \"x\", \"disks\": []} {}", "two.json").error.rfind("two.json:1: ", 0), 0u);
}

// A number beyond a double is reported with both its line and its key path. It is found during
// parsing: in the second station the unknown key "x" is never reached as an unknown-key error.
TEST(ScenarioParse, NumberBeyondADoubleNamesLineAndKey) {
  const std::string station =
      "{\"name\": \"x\",\n \"disks\": [\n  {\"number\": 0, \"bus\": \"sata\",\n   \"capacity_blocks\": 1e400}]}";
  // 1e400 sits on the fourth line of the station text.
  EXPECT_EQ(ParseScenario(station, "big.json").error, "big.json:4: disks[0].capacity_blocks: number too large: 1e400");
  EXPECT_EQ(ParseScenario("{\"name\": \"x\", \"disks\": [],\n\"x\": [1, -1e999]}", "big.json").error,
            "big.json:2: x[1]: number too large: -1e999");
}

// A value nested 100000 arrays deep must give a normal error, not exhaust the stack.
TEST(ScenarioParse, DeepNestingIsRefusedWithoutCrashing) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const ScenarioLoad load = ParseScenario(R"({"name": "x", "disks": [], "description": )" + deep + "}", "deep.json");
  // Nesting this deep is reported at the key where it sits, as a value of the wrong type.
  EXPECT_EQ(load.error, "deep.json: description: must be a string");
  EXPECT_EQ(ParseScenario(std::string(100000, '['), "open.json").error.rfind("open.json:1: ", 0), 0u);
}

TEST(ScenarioParse, ReadsEveryFieldAndAppliesDefaults) {
  // Disk number 0x1F is 31. Sense bytes may mix decimal and "0x" strings, and tick_start is given
  // in hex. The third disk gives bus 7 as a number and supplies only a vendor for its inquiry.
  const Scenario s = test::MustParse(StationJson(
      kSata + "," +
          NvmeDiskJson(0x1F, 2,
                       R"("letters": ["E", "F"], "block_length": 4096, "max_transfer": "0x10000", "lockable": false,
                          "faults": [{"request": "pass_through", "opcode": "0x28", "after": 2, "times": 3,
                                      "scsi_status": 2, "sense": [112, 0, "0x05"]},
                                     {"request": "any", "timeout": true, "delay_ms": 250}])") +
          R"(, {"number": 9, "bus": 7, "capacity_blocks": 64, "inquiry": {"vendor": "V", "removable": true}})",
      R"("wow64": null, "admin": false, "tick_start": "0xFFFFFF00", "os_major_version": 6)"));
  // The name comes from StationJson, not from any disk.
  EXPECT_EQ(s.name, "test");
  // wow64 given as null leaves the value empty, unlike false.
  EXPECT_FALSE(s.wow64.has_value());
  EXPECT_FALSE(s.admin);
  EXPECT_EQ(s.tickStart, 0xFFFFFF00u);
  EXPECT_EQ(s.osMajorVersion, 6u);
  // With no system_directory key, the default on drive C is used.
  EXPECT_EQ(s.systemDirectory, "C:\\Windows\\system32");
  ASSERT_EQ(s.disks.size(), 3u);

  const DiskConfig& sata = s.disks[0];
  EXPECT_EQ(sata.bus, platform::bus::kSata);
  // The SATA disk sets none of these keys, so all four values are defaults. Its SCSI port 0
  // becomes the address {0, 0, 0}.
  EXPECT_EQ(sata.blockLength, 512u);
  EXPECT_EQ(sata.maxTransfer, 131072u);
  EXPECT_TRUE(sata.lockable);
  EXPECT_EQ(sata.scsi, (ScsiLocation{0, 0, 0}));

  const DiskConfig& nvme = s.disks[1];
  // The hex disk number 0x1F is read as 31.
  EXPECT_EQ(nvme.number, 31);
  EXPECT_EQ(nvme.letters, (std::vector<char>{'E', 'F'}));
  EXPECT_EQ(nvme.blockLength, 4096u);
  EXPECT_EQ(nvme.maxTransfer, 0x10000u);
  EXPECT_FALSE(nvme.lockable);
  ASSERT_TRUE(nvme.nvme);
  EXPECT_EQ(nvme.nvme->driver, NvmeDriver::Maker);
  EXPECT_EQ(nvme.nvme->vendorId, 0x1D79);
  EXPECT_EQ(nvme.nvme->subsystemVendorId, 0x1D79);  // defaults to the vendor's
  EXPECT_FALSE(nvme.nvme->asleep);
  // The storage stack's view of an NVMe drive comes from its identity.
  EXPECT_EQ(nvme.inquiry, (InquiryData{"NVMe", "VK4810 512GB", "V102", 0, false}));
  // The disk-level serial of an NVMe drive comes from its nvme identity; the table refuses a disk
  // "serial" key on such a drive.
  EXPECT_EQ(nvme.serial, "SN0031");
  ASSERT_EQ(nvme.faults.size(), 2u);
  Fault f1;
  f1.request = RequestKind::PassThrough;
  f1.opcode = 0x28;
  f1.after = 2;
  f1.times = 3;
  f1.effect = FaultEffect::ScsiStatus;
  f1.scsiStatus = 2;
  // 112 is 0x70, and the string "0x05" reads as 5.
  f1.sense = {0x70, 0, 5};
  EXPECT_EQ(nvme.faults[0], f1);
  Fault f2;
  f2.request = RequestKind::Any;
  // Only request, effect and delay differ from a default Fault, so after and times stay at their
  // defaults.
  f2.effect = FaultEffect::Timeout;
  f2.delayMs = 250;
  EXPECT_EQ(nvme.faults[1], f2);

  const DiskConfig& usb = s.disks[2];
  // The numeric bus 7 is the same value as platform::bus::kUsb.
  EXPECT_EQ(usb.bus, platform::bus::kUsb);
  // A disk with no scsi key has no SCSI address.
  EXPECT_FALSE(usb.scsi);
  // Given only a vendor, the inquiry data gets product "DISK", an empty revision, and the
  // removable flag that was set.
  EXPECT_EQ(usb.inquiry, (InquiryData{"V", "DISK", "", 0, true}));
  EXPECT_FALSE(usb.serial.empty());  // a USB disk always has a serial for its instance ID
}

// Each built-in scenario must equal the file of the same name in the scenarios directory, and the
// default scenario must be among the built-ins.
TEST(BuiltinScenarios, EqualTheirFilesAndTheDefaultIsOne) {
  const auto names = BuiltinScenarioNames();
  ASSERT_FALSE(names.empty());
  EXPECT_NE(std::find(names.begin(), names.end(), kDefaultScenario), names.end());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const ScenarioLoad builtin = LoadScenario(name);
    // VK_SCENARIOS_DIR comes from the build; a file's name is the scenario name plus ".json".
    const ScenarioLoad file = LoadScenario(std::string(VK_SCENARIOS_DIR) + "/" + name + ".json");
    ASSERT_TRUE(builtin.scenario) << builtin.error;
    ASSERT_TRUE(file.scenario) << file.error;
    EXPECT_TRUE(*builtin.scenario == *file.scenario);
    // A built-in's own name field matches the name it is loaded by.
    EXPECT_EQ(builtin.scenario->name, name);
  }
}

// Every .json file in the scenarios directory must load, including files that are not built-ins.
TEST(BuiltinScenarios, EveryExampleFileParses) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(VK_SCENARIOS_DIR)) {
    if (entry.path().extension() != ".json") continue;
    ++files;
    const ScenarioLoad load = LoadScenario(entry.path().string());
    EXPECT_TRUE(load.scenario) << load.error;
  }
  // Without this the loop would pass on an empty or wrong directory.
  EXPECT_GT(files, 0);
}

TEST(BuiltinScenarios, PcieNvmeHasSystemDiskFourMakerDrivesAStickAndAPortOnlyDrive) {
  const Scenario s = test::MustLoad("pcie-nvme");
  ASSERT_EQ(s.disks.size(), 7u);
  EXPECT_EQ(s.disks[0].number, 0);
  EXPECT_EQ(s.disks[0].letters, std::vector<char>{'C'});
  EXPECT_EQ(s.systemDirectory.substr(0, 3), "C:\\");
  std::vector<int> ports;
  // Disks 1 to 4 are maker-driver NVMe drives with models starting with VK4810, each on a SCSI
  // port.
  for (int i = 1; i <= 4; ++i) {
    const DiskConfig& d = s.disks[i];
    ASSERT_TRUE(d.nvme);
    EXPECT_EQ(d.nvme->driver, NvmeDriver::Maker);
    EXPECT_EQ(d.nvme->model.rfind("VK4810", 0), 0u);
    ASSERT_TRUE(d.scsi);
    ports.push_back(d.scsi->port);
  }
  std::sort(ports.begin(), ports.end());
  // After sorting, std::unique returns end only when no port repeats.
  EXPECT_EQ(std::unique(ports.begin(), ports.end()), ports.end());  // each on its own port
  // Disk 5 is a USB stick with no SCSI address but with a drive letter.
  EXPECT_EQ(s.disks[5].bus, platform::bus::kUsb);
  EXPECT_FALSE(s.disks[5].scsi);
  EXPECT_FALSE(s.disks[5].letters.empty());
  EXPECT_TRUE(s.disks[6].portOnly);
  ASSERT_TRUE(s.disks[6].scsi);
  // The port-only disk's port must be none of those used by disks 1 to 4.
  EXPECT_EQ(std::count(ports.begin(), ports.end(), s.disks[6].scsi->port), 0) << "a port of its own";
}

TEST(BuiltinScenarios, MixedHasInboxDriverSleepingDriveAndBusyVolume) {
  const Scenario s = test::MustLoad("mixed");
  bool inbox = false, asleep = false, busy = false;
  for (const DiskConfig& d : s.disks) {
    inbox = inbox || (d.nvme && d.nvme->driver == NvmeDriver::Inbox);
    // A sleeping drive counts here only on the maker driver.
    asleep = asleep || (d.nvme && d.nvme->asleep && d.nvme->driver == NvmeDriver::Maker);
    // A busy volume is one that cannot be locked but has a drive letter.
    busy = busy || (!d.lockable && !d.letters.empty());
  }
  EXPECT_TRUE(inbox);
  EXPECT_TRUE(asleep);
  EXPECT_TRUE(busy);
}

TEST(ScenarioLoad, APipeOrADeviceIsRefusedWithoutWaiting) {
  // The process ID in the name keeps runs that overlap from sharing one pipe.
  const auto pipe = std::filesystem::temp_directory_path() / ("vk_sim_pipe_" + std::to_string(::getpid()));
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const ScenarioLoad fromPipe = LoadScenario(pipe.string());  // no writer: a blocking open never returns
  std::filesystem::remove(pipe);
  // The pipe is refused by its file type, so LoadScenario must check that before opening it for
  // reading.
  EXPECT_EQ(fromPipe.error, pipe.string() + ": not a plain file");
  // A character device is refused the same way; reading /dev/zero would never reach an end of
  // file.
  EXPECT_EQ(LoadScenario("/dev/zero").error, "/dev/zero: not a plain file");
}

TEST(ScenarioLoad, MissingFileAndBadFileNameThePath) {
  const ScenarioLoad missing = LoadScenario("/nonexistent/station.json");
  EXPECT_FALSE(missing.scenario);
  // Only the prefix is fixed, since the reason for the failure follows it.
  EXPECT_EQ(missing.error.rfind("/nonexistent/station.json: cannot open", 0), 0u) << missing.error;

  const auto path = std::filesystem::temp_directory_path() / "vk_sim_bad_station.json";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  // Disk number 300 is valid JSON but out of range, so the message has the full path and key path
  // with no line number.
  std::fputs("{\"name\": \"x\", \"disks\": [{\"number\": 300}]}", f);
  std::fclose(f);
  const ScenarioLoad bad = LoadScenario(path.string());
  // The file is removed before the checks, so a failing check does not leave it behind.
  std::filesystem::remove(path);
  EXPECT_EQ(bad.error, path.string() + ": disks[0].number: must be 0..255");
}

}  // namespace
}  // namespace vk::sim
