// The station's readers of device replies (INQUIRY, READ CAPACITY, Identify,
// the SMART log page, the flash ID page, the USB tunnel's status and GPIO
// blocks, the USB hub requests and string descriptors) on replies the fuzzer
// spoils: a scan and a device-list refresh on a small simulated station never
// read outside a buffer, what the list shows stays within its fields, and a
// command the driver never completed is not taken for a success.
#include <array>
#include <cstdint>
#include <string>

#include "console/device_list.h"
#include "controller/disk_device.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "fuzzed_device_io.h"
#include "sim/machine.h"
#include "sim/scenario.h"
#include "station/device_inventory.h"
#include "station/target_scan.h"

namespace vk::fuzz {
namespace {

// Two tunnel drives behind a known hub and one straight on the root hub, a
// USB stick, a drive on the maker's NVMe driver with a volume, one on the
// system's own driver, and the system disk.
constexpr char kStation[] = R"({
  "name": "replies", "seed": 7,
  "disks": [
    { "number": 0, "bus": "sata", "letters": ["C"], "scsi": {"port": 0}, "capacity_blocks": 500118192,
      "inquiry": {"vendor": "ATA", "product": "SYSTEM SSD", "revision": "1.0"} },
    { "number": 1, "bus": "usb", "capacity_blocks": 1000215216, "serial": "KVNBRG000001",
      "bridge": {"kind": "tunnel", "port_id": 1, "location_text": "BOARD 1 SLOT 01"},
      "nvme": {"serial": "VK0000000101", "model": "VK4810 512GB", "firmware": "V1023A0", "vendor_id": "0x1D79"} },
    { "number": 2, "bus": "usb", "capacity_blocks": 1000215216, "serial": "KVNBRG000002",
      "bridge": {"kind": "tunnel", "port_id": 2, "location_text": "BOARD 1 SLOT 02"},
      "nvme": {"serial": "VK0000000102", "model": "VK4810 512GB", "firmware": "V1023A0", "vendor_id": "0x1D79"} },
    { "number": 3, "bus": "usb", "capacity_blocks": 1000215216, "serial": "KVNBRG000003",
      "bridge": {"kind": "tunnel", "port_id": 3, "location_text": "BOARD 1 SLOT 03"},
      "nvme": {"serial": "VK0000000103", "model": "VK4810 512GB", "firmware": "V1023A0", "vendor_id": "0x1D79"} },
    { "number": 4, "bus": "usb", "letters": ["E"], "capacity_blocks": 30031872, "serial": "0701USB7B2D4",
      "inquiry": {"vendor": "VKSTICK", "product": "USB FLASH", "revision": "1.00", "removable": true} },
    { "number": 5, "bus": "nvme", "letters": ["D"], "scsi": {"port": 1}, "capacity_blocks": 1000215216,
      "nvme": {"driver": "maker", "serial": "VK0000000011", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79"} },
    { "number": 6, "bus": "nvme", "scsi": {"port": 2}, "capacity_blocks": 2000409264,
      "nvme": {"driver": "inbox", "serial": "VK0000000012", "model": "VK4810 1TB", "firmware": "V1023A0",
               "vendor_id": "0x1D79"} }
  ],
  "usb": { "controllers": [
    { "index": 0, "ports": 4, "connections": [
      { "port": 1, "hub": { "vendor_id": "0x2109", "product_id": "0x2817", "ports": 4, "connections": [
        { "port": 1, "device": { "vendor_id": "0x1D79", "product_id": "0x5810", "manufacturer": "KVN",
                                 "product": "USB3.0 Bridge", "disk": 1 } },
        { "port": 2, "device": { "vendor_id": "0x1D79", "product_id": "0x5810", "manufacturer": "KVN",
                                 "product": "USB3.0 Bridge", "disk": 2 } } ] } },
      { "port": 2, "device": { "vendor_id": "0x1D79", "product_id": "0x5810", "manufacturer": "KVN",
                               "product": "USB3.0 Bridge", "disk": 3 } },
      { "port": 3, "device": { "vendor_id": "0x1D79", "product_id": "0x1001", "manufacturer": "VK",
                               "product": "USB Flash Stick", "disk": 4 } } ] } ] }
})";

const sim::Scenario& Station() {
  static const sim::Scenario scenario = [] {
    auto load = sim::ParseScenario(kStation, "replies.json");
    if (!load.scenario) Fail("the harness's station does not load", load.error);
    return *load.scenario;
  }();
  return scenario;
}

}  // namespace
}  // namespace vk::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vk;
  using namespace vk::fuzz;
  FuzzInput in(data, size);
  const bool usbBridgeSupported = !in.Bit();

  sim::Machine machine(Station(), {0.0001, "."});
  platform::Platform& real = machine.Port();
  FuzzedDeviceIo devices(real.devices, in);
  platform::Platform port{.clock = real.clock, .devices = devices, .setup = real.setup, .system = real.system,
                          .services = real.services, .processes = real.processes, .libraries = real.libraries,
                          .files = real.files, .debug = real.debug, .sync = real.sync};
  station::DeviceInventory inventory(port);
  controller::DiskDevices disks;
  station::TargetScan scan(inventory, disks, nullptr);
  const int found = scan.ScanTargets({.usbBridgeSupported = usbBridgeSupported, .defaultCmdTimeOut = 5});
  Check(found >= 0 && found <= controller::DiskDevices::kSlots, "a scan found more targets than slots");

  console::DeviceList list({.devices = &disks, .scan = &scan, .slotControl = nullptr, .ui = nullptr});
  list.CreateDeviceInfoList();
  list.MapRowsToTargets(found);
  list.UpdateDeviceInfo(console::RunResults::kClear);
  for (int row = 0; row < console::kRows; ++row) {
    const auto& cells = list.Row(row).cells;
    Check(cells[console::kSerialNumber].size() <= 20, "a serial number cell over 20 characters");
    Check(cells[console::kModelName].size() <= 40, "a model name cell over 40 characters");
    Check(cells[console::kFwRev].size() <= 8, "a firmware cell over 8 characters");
  }

  // Commands on the drives found: a completion the driver never wrote is
  // never taken for a successful command.
  for (int slot = 0; slot < found; ++slot) {
    controller::DiskDevice& disk = disks.slots[static_cast<std::size_t>(slot)];
    std::array<std::uint8_t, 4096> identify{};
    const bool identified = disk.Identify(identify, platform::nvme::Cns::kController).Ok();
    Check(!(identified && devices.LastCompletionUnwritten()), "an unwritten completion read as a successful Identify");
    std::array<std::uint8_t, 512> log{};
    const bool logRead = disk.GetLogPage(log, 2, 512, 0xFFFFFFFF).Ok();
    Check(!(logRead && devices.LastCompletionUnwritten()), "an unwritten completion read as a successful log read");
  }
  return 0;
}
