// Scenario files: the usb tree, interface_order and the device tree's disk
// keys — what they read into, and the one-line error for each mistake.
#include <gtest/gtest.h>

#include <cctype>

#include "sim/scenario.h"
#include "sim_test_support.h"

namespace vk::sim {
namespace {

using test::StationJson;

const std::string kSata = R"({"number": 0, "bus": "sata", "letters": ["C"], "scsi": {"port": 0}, "capacity_blocks": 1})";
const std::string kBridge = R"({"number": 1, "bus": "usb", "capacity_blocks": 1, "serial": "KVNBRG1"})";
const std::string kStick = R"({"number": 2, "bus": "usb", "capacity_blocks": 1})";

// Builds a device object with fixed vendor and product IDs. Extra keys are appended after a comma
// only when keys is non-empty, so Device("") gives exactly the two ID keys and nothing else.
std::string Device(const std::string& keys) {
  return R"({"vendor_id": "0x1D79", "product_id": "0x5810")" + (keys.empty() ? "" : ", " + keys) + "}";
}
// A station whose USB tree is the given controllers.
std::string Tree(const std::string& controllers, const std::string& extra = "") {
  // Every tree station carries the same three disks, so a device's "disk" can name 0 (sata), 1 or
  // 2 (usb). Extra keys sit beside "controllers" in the usb object: Tree("", R"("hubs": 1)") gives
  // "usb": {"controllers": [], "hubs": 1}.
  return StationJson(kSata + "," + kBridge + "," + kStick,
                     R"("usb": {"controllers": [)" + controllers + "]" + (extra.empty() ? "" : ", " + extra) + "}");
}
// One controller with 4 root ports holding the given connections.
std::string Root(const std::string& connections) {
  // The root hub's 4 ports are what make the "port past the hub's" case fail at port 5 with the
  // range 1..4.
  return Tree(R"({"index": 0, "ports": 4, "connections": [)" + connections + "]}");
}

TEST(ScenarioUsb, TreeReadsIntoControllersHubsAndDevices) {
  // Controller 2's root hub has two connections. Port 3 holds an 8-port hub with devices on its
  // ports 8 and 2, and port 1 holds a plain device. The devices cover a disk with strings, a disk
  // with a null serial and empty lists, and a plain device with an empty serial and a location.
  const Scenario s = test::MustParse(Tree(
      R"({"index": 2, "vendor_id": "0x1234", "device_id": "0x5678", "ports": 4, "connections": [
           {"port": 3, "hub": {"vendor_id": "0x05E3", "product_id": "0x0610", "revision": "0x0200", "ports": 8,
                               "connections": [
             {"port": 8, "device": )" + Device(R"("manufacturer": "KVN", "product": "USB3.0 Bridge", "disk": 1)") + R"(},
             {"port": 2, "device": )" + Device(R"("serial": null, "disk": 2, "hardware_ids": [], "string_length": 0)") + R"(}]}},
           {"port": 1, "device": )" + Device(R"("serial": "", "location": "nowhere")") + "}]}"));
  ASSERT_TRUE(s.usb);
  ASSERT_EQ(s.usb->controllers.size(), 1u);
  // A usb object that gives only controllers leaves generate unset.
  EXPECT_FALSE(s.usb->generate);
  const UsbController& c = s.usb->controllers[0];
  EXPECT_EQ(c.index, 2);
  EXPECT_EQ(c.vendorId, 0x1234);
  EXPECT_EQ(c.deviceId, 0x5678);
  // The controller's own "ports" becomes the port count of a hub node that stands for its root
  // hub, and the connections hang below that node.
  EXPECT_TRUE(c.rootHub.hub);
  EXPECT_EQ(c.rootHub.portCount, 4);
  ASSERT_EQ(c.rootHub.children.size(), 2u);

  // Children keep the order the connections have in the file, not port order: the hub on port 3 is
  // children[0] and the device on port 1 is children[1].
  const UsbNode& hub = c.rootHub.children[0];
  EXPECT_EQ(hub.port, 3);
  EXPECT_TRUE(hub.hub);
  EXPECT_EQ(hub.revision, 0x0200);
  EXPECT_EQ(hub.portCount, 8);
  ASSERT_EQ(hub.children.size(), 2u);
  const UsbNode& bridge = hub.children[0];
  EXPECT_EQ(bridge.port, 8);
  EXPECT_EQ(bridge.revision, 0x0100) << "the default bcdDevice";
  EXPECT_EQ(bridge.manufacturer, "KVN");
  // The bridge's device object has no serial key. It names disk 1, and kBridge gives that disk the
  // serial KVNBRG1.
  EXPECT_EQ(bridge.serial, "KVNBRG1") << "a disk's device takes the disk's serial";
  EXPECT_EQ(bridge.disk, 1);
  EXPECT_FALSE(bridge.hardwareIds);
  const UsbNode& stick = hub.children[1];
  EXPECT_FALSE(stick.serial) << "null: no serial string";
  EXPECT_EQ(stick.hardwareIds, std::vector<std::string>{});
  EXPECT_EQ(stick.stringLength, 0);

  const UsbNode& plain = c.rootHub.children[1];
  EXPECT_EQ(plain.serial, "") << "an empty serial string is still one";
  // With no disk key the node names no disk.
  EXPECT_FALSE(plain.disk);
  EXPECT_EQ(plain.location, "nowhere");
}

TEST(ScenarioUsb, GenerateAndDiskKeysReadWithTheirDefaults) {
  // Disk 3 is a port-only NVMe drive and disk 4 has its own instance ID and reported number. The
  // generate object gives only its ports, so the other generate fields come from defaults.
  const Scenario s = test::MustParse(StationJson(
      kSata + "," + kBridge + "," + test::NvmeDiskJson(3, 3, R"("port_only": true)") + "," +
          test::NvmeDiskJson(4, 4, R"("instance_id": "SCSI\\DISK&VEN_X\\1", "reported_number": "0x100")"),
      R"("usb": {"generate": {"ports": [2, 3]}}, "interface_order": [4, 0])"));
  ASSERT_TRUE(s.usb && s.usb->generate);
  // Without a "controller" key, generation goes to controller 9, with hub IDs 0x1D79/0x0E01.
  EXPECT_EQ(s.usb->generate->controller, 9);
  EXPECT_EQ(s.usb->generate->ports, (std::vector<int>{2, 3}));
  EXPECT_EQ(s.usb->generate->hubVendorId, 0x1D79);
  EXPECT_EQ(s.usb->generate->hubProductId, 0x0E01);
  EXPECT_TRUE(s.usb->controllers.empty());
  EXPECT_EQ(s.interfaceOrder, (std::vector<int>{4, 0}));
  // disks is indexed by position in the file, not by disk number: disks[2] is number 3 and
  // disks[3] is number 4. Disks that give no port_only, instance_id or reported_number leave them
  // unset.
  EXPECT_FALSE(s.disks[0].portOnly);
  EXPECT_FALSE(s.disks[0].instanceId);
  EXPECT_FALSE(s.disks[0].reportedNumber);
  EXPECT_TRUE(s.disks[2].portOnly);
  EXPECT_EQ(s.disks[3].instanceId, "SCSI\\DISK&VEN_X\\1");
  // The "0x" hex string "0x100" is read as the number 256.
  EXPECT_EQ(s.disks[3].reportedNumber, 256u);
  EXPECT_FALSE(test::MustParse(StationJson(kSata)).usb) << "no usb object: the machine builds its own";
}

// Each case has three parts. what labels the instance and its test name. json is a whole station
// document. error is the message expected after the "station.json: " prefix.
struct BadCase {
  const char* what;
  std::string json;
  std::string error;
};
// Makes gtest print a failing parameter by its label instead of dumping the struct's bytes.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.what; }

class UsbRefusal : public testing::TestWithParam<BadCase> {};

TEST_P(UsbRefusal, GivesOneLineNamingFileAndKey) {
  // The file name passed here is the prefix every error message must start with.
  const ScenarioLoad load = ParseScenario(GetParam().json, "station.json");
  EXPECT_FALSE(load.scenario);
  EXPECT_EQ(load.error, "station.json: " + GetParam().error);
}

// Key paths use the same dotted and indexed form the errors use, so the expected messages can be
// built from them.
const std::string kC0 = "usb.controllers[0]";
const std::string kConn0 = kC0 + ".connections[0]";

// Errors for a repeated item name the position of the later one (controllers[1], connections[1],
// disks[1], interface_order[1]). The eleven-controller case repeats index 9, yet the item-count
// error is the one reported. The instance IDs "SCSI\\A" and "scsi\\a" count as the same, so that
// comparison ignores case. Serial length is capped at 126 and location and instance ID at 2048.
INSTANTIATE_TEST_SUITE_P(
    Table, UsbRefusal,
    testing::Values(
        BadCase{"usb not an object", StationJson(kSata, R"("usb": [])"), "usb: must be an object"},
        BadCase{"unknown usb key", Tree("", R"("hubs": 1)"), "usb.hubs: unknown key"},
        BadCase{"controller index 10", Tree(R"({"index": 10, "ports": 1})"), kC0 + ".index: must be 0..9"},
        BadCase{"controller index missing", Tree(R"({"ports": 1})"), kC0 + ".index: missing"},
        BadCase{"controller twice", Tree(R"({"index": 1, "ports": 1}, {"index": 1, "ports": 2})"),
                "usb.controllers[1].index: controller 1 given twice"},
        BadCase{"more than ten controllers",
                Tree(R"({"index": 0, "ports": 1},{"index": 1, "ports": 1},{"index": 2, "ports": 1},
                        {"index": 3, "ports": 1},{"index": 4, "ports": 1},{"index": 5, "ports": 1},
                        {"index": 6, "ports": 1},{"index": 7, "ports": 1},{"index": 8, "ports": 1},
                        {"index": 9, "ports": 1},{"index": 9, "ports": 1})"),
                "usb.controllers: more than 10 items"},
        BadCase{"root ports missing", Tree(R"({"index": 0})"), kC0 + ".ports: missing"},
        BadCase{"root ports 0", Tree(R"({"index": 0, "ports": 0})"), kC0 + ".ports: must be 1..255"},
        BadCase{"root ports 256", Tree(R"({"index": 0, "ports": 256})"), kC0 + ".ports: must be 1..255"},
        BadCase{"port past the hub's", Root(R"({"port": 5, "device": )" + Device("") + "}"),
                kConn0 + ".port: must be 1..4"},
        BadCase{"port missing", Root(R"({"device": )" + Device("") + "}"), kConn0 + ".port: missing"},
        BadCase{"port twice", Root(R"({"port": 2, "device": )" + Device("") + R"(}, {"port": 2, "device": )" +
                                   Device("") + "}"),
                kC0 + ".connections[1].port: port 2 already holds a connection"},
        BadCase{"hub and device", Root(R"({"port": 1, "device": )" + Device("") + R"(, "hub": {}})"),
                kConn0 + ": needs exactly one of hub and device"},
        BadCase{"neither hub nor device", Root(R"({"port": 1})"), kConn0 + ": needs exactly one of hub and device"},
        BadCase{"unknown connection key", Root(R"({"port": 1, "cable": 2})"), kConn0 + ".cable: unknown key"},
        BadCase{"device without vendor", Root(R"({"port": 1, "device": {"product_id": 1}})"),
                kConn0 + ".device.vendor_id: missing"},
        BadCase{"product ID over 16 bits", Root(R"({"port": 1, "device": {"vendor_id": 1, "product_id": 65536}})"),
                kConn0 + ".device.product_id: must be 0..0xFFFF"},
        BadCase{"hub key on a device", Root(R"({"port": 1, "device": )" + Device(R"("ports": 4)") + "}"),
                kConn0 + ".device.ports: unknown key"},
        BadCase{"disk key on a hub",
                Root(R"({"port": 1, "hub": {"vendor_id": 1, "product_id": 2, "ports": 2, "disk": 1}})"),
                kConn0 + ".hub.disk: unknown key"},
        BadCase{"hub without ports", Root(R"({"port": 1, "hub": {"vendor_id": 1, "product_id": 2}})"),
                kConn0 + ".hub.ports: missing"},
        BadCase{"disk not on bus usb", Root(R"({"port": 1, "device": )" + Device(R"("disk": 0)") + "}"),
                kConn0 + ".device.disk: disk 0 is not on bus usb"},
        BadCase{"no such disk", Root(R"({"port": 1, "device": )" + Device(R"("disk": 7)") + "}"),
                kConn0 + ".device.disk: no disk 7"},
        BadCase{"disk on two ports",
                Root(R"({"port": 1, "device": )" + Device(R"("disk": 1)") + R"(}, {"port": 2, "device": )" +
                     Device(R"("disk": 1)") + "}"),
                kC0 + ".connections[1].device.disk: disk 1 is already on another port"},
        BadCase{"serial of 127", Root(R"({"port": 1, "device": )" + Device(R"("serial": ")" + std::string(127, 'S') +
                                                                           R"(")") + "}"),
                kConn0 + ".device.serial: longer than 126 characters"},
        BadCase{"serial a number", Root(R"({"port": 1, "device": )" + Device(R"("serial": 5)") + "}"),
                kConn0 + ".device.serial: must be a string"},
        BadCase{"product not ASCII", Root(R"({"port": 1, "device": )" + Device(R"("product": "\u00e9")") + "}"),
                kConn0 + ".device.product: must be plain ASCII"},
        BadCase{"string length 256", Root(R"({"port": 1, "device": )" + Device(R"("string_length": 256)") + "}"),
                kConn0 + ".device.string_length: must be 0..255"},
        BadCase{"hardware ID not a string",
                Root(R"({"port": 1, "device": )" + Device(R"("hardware_ids": ["USB\\X", 5])") + "}"),
                kConn0 + ".device.hardware_ids[1]: must be a string"},
        BadCase{"hardware IDs not an array", Root(R"({"port": 1, "device": )" + Device(R"("hardware_ids": "X")") + "}"),
                kConn0 + ".device.hardware_ids: must be an array"},
        BadCase{"location of 2049",
                Root(R"({"port": 1, "device": )" + Device(R"("location": ")" + std::string(2049, 'L') + R"(")") + "}"),
                kConn0 + ".device.location: longer than 2048 characters"},
        BadCase{"generate without ports", Tree("", R"("generate": {})"), "usb.generate.ports: missing"},
        BadCase{"generate without levels", Tree("", R"("generate": {"ports": []})"),
                "usb.generate.ports: needs 1..4 levels"},
        BadCase{"generate five levels", Tree("", R"("generate": {"ports": [1, 1, 1, 1, 1]})"),
                "usb.generate.ports: more than 4 items"},
        BadCase{"generate port count 0", Tree("", R"("generate": {"ports": [2, 0]})"),
                "usb.generate.ports[1]: must be 1..255"},
        BadCase{"generate too big", Tree("", R"("generate": {"ports": [255, 255, 2]})"),
                "usb.generate.ports: more than 100000 hubs and devices"},
        BadCase{"generate on a given controller",
                Tree(R"({"index": 9, "ports": 1})", R"("generate": {"ports": [2]})"),
                "usb.generate.controller: controller 9 is already in usb.controllers"},
        BadCase{"port-only on sata", StationJson(R"({"number": 0, "bus": "sata", "capacity_blocks": 1,
                                                    "port_only": true})"),
                "disks[0].port_only: only for bus nvme"},
        BadCase{"port-only with a volume", StationJson(test::NvmeDiskJson(1, 1, R"("port_only": true, "letters": ["D"])")),
                "disks[0].letters: a port-only drive has no volumes"},
        BadCase{"port-only with an instance ID",
                StationJson(test::NvmeDiskJson(1, 1, R"("port_only": true, "instance_id": "X")")),
                "disks[0].instance_id: a port-only drive has no disk device"},
        BadCase{"port-only not a bool", StationJson(test::NvmeDiskJson(1, 1, R"("port_only": 1)")),
                "disks[0].port_only: must be true or false"},
        BadCase{"empty instance ID", StationJson(test::NvmeDiskJson(1, 1, R"("instance_id": "")")),
                "disks[0].instance_id: must not be empty"},
        BadCase{"instance ID of 2049",
                StationJson(test::NvmeDiskJson(1, 1, R"("instance_id": ")" + std::string(2049, 'I') + R"(")")),
                "disks[0].instance_id: longer than 2048 characters"},
        BadCase{"same instance ID twice",
                StationJson(test::NvmeDiskJson(1, 1, R"("instance_id": "SCSI\\A")") + "," +
                            test::NvmeDiskJson(2, 2, R"("instance_id": "scsi\\a")")),
                "disks[1].instance_id: another disk has it"},
        BadCase{"reported number negative", StationJson(test::NvmeDiskJson(1, 1, R"("reported_number": -1)")),
                "disks[0].reported_number: must be 0..0xFFFFFFFF"},
        BadCase{"order names no disk", StationJson(kSata, R"("interface_order": [9])"),
                "interface_order[0]: no disk 9"},
        BadCase{"order names a port-only drive",
                StationJson(test::NvmeDiskJson(1, 1, R"("port_only": true)"), R"("interface_order": [1])"),
                "interface_order[0]: disk 1 is port-only"},
        BadCase{"order names a disk twice", StationJson(kSata, R"("interface_order": [0, 0])"),
                "interface_order[1]: disk 0 given twice"},
        BadCase{"order not numbers", StationJson(kSata, R"("interface_order": ["C"])"),
                "interface_order[0]: must be an integer or a \"0x\" hex string"}),
    [](const testing::TestParamInfo<BadCase>& param_info) {
      // gtest parameter names may hold only letters, digits and underscores, so every other
      // character becomes '_': "controller index 10" becomes "controller_index_10". The cast to
      // unsigned char keeps std::isalnum defined for negative char values.
      std::string name;
      for (const char* p = param_info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// Limits that take a large document to reach.
TEST(ScenarioUsb, TreesTooDeepOrTooBigAreRefused) {
  // Starts from a device and wraps it 17 times in a one-port hub. On the first pass the inner
  // object is the device, so its key is "device"; after that it is "hub". Below the root port this
  // gives 17 nested hubs, one more than the 16 allowed.
  std::string hub = Device("");
  for (int i = 0; i < 17; ++i) {
    hub = R"({"vendor_id": 1, "product_id": 2, "ports": 1, "connections": [{"port": 1, )" +
          std::string(i == 0 ? R"("device": )" : R"("hub": )") + hub + "}]}";
  }
  const ScenarioLoad deep = ParseScenario(Root(R"({"port": 1, "hub": )" + hub + "}"), "station.json");
  ASSERT_FALSE(deep.scenario);
  // Only the message's tail is checked, since the key path in front of it is as deep as the
  // nesting.
  EXPECT_NE(deep.error.find(": hubs nested deeper than 16"), std::string::npos) << deep.error;

  // 17 hubs of 255 devices: past the 4096 hubs and devices a tree may spell out.
  std::string hubs;
  // 17 hubs on root ports 1..17 of a 20-port root hub, each holding 255 devices: 17 + 17 × 255 =
  // 4352 nodes, which is over 4096. Sixteen such hubs would make 16 × 256 = 4096 and stay within
  // the limit.
  for (int h = 1; h <= 17; ++h) {
    std::string devices;
    for (int p = 1; p <= 255; ++p) {
      devices += std::string(p > 1 ? "," : "") + R"({"port": )" + std::to_string(p) + R"(, "device": )" + Device("") + "}";
    }
    hubs += std::string(h > 1 ? "," : "") + R"({"port": )" + std::to_string(h) +
            R"(, "hub": {"vendor_id": 1, "product_id": 2, "ports": 255, "connections": [)" + devices + "]}}";
  }
  const ScenarioLoad big =
      ParseScenario(Tree(R"({"index": 0, "ports": 20, "connections": [)" + hubs + "]}"), "station.json");
  ASSERT_FALSE(big.scenario);
  // The expected message points users to usb.generate for trees this large.
  EXPECT_NE(big.error.find("more than 4096 hubs and devices (use usb.generate)"), std::string::npos) << big.error;
}

}  // namespace
}  // namespace vk::sim
