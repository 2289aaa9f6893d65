// The built-in scenarios, usable by name without any file. Each is also
// written out in scenarios/<name>.json, and a test keeps the two the same.
#include <string>

#include "sim/scenario.h"

namespace vk::sim {

namespace {

struct Builtin {
  const char* name;
  const char* text;
};

constexpr Builtin kBuiltins[] = {
    {"pcie-nvme", R"json({
  "name": "pcie-nvme",
  "description": "Four NVMe drives behind the maker's driver, a SATA system disk and a USB stick",
  "os_major_version": 10,
  "wow64": false,
  "admin": true,
  "system_directory": "C:\\Windows\\system32",
  "tick_start": 0,
  "disks": [
    { "number": 0, "bus": "sata", "letters": ["C"], "scsi": {"port": 0, "target": 0, "lun": 0},
      "capacity_blocks": 500118192, "block_length": 512, "serial": "SYS0000000000001",
      "inquiry": {"vendor": "ATA", "product": "SYSTEM SSD", "revision": "1.0", "peripheral_type": 0, "removable": false} },
    { "number": 1, "bus": "nvme", "scsi": {"port": 2, "target": 0, "lun": 0}, "capacity_blocks": 1000215216,
      "nvme": {"driver": "maker", "serial": "VK0000000001", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79"} },
    { "number": 2, "bus": "nvme", "scsi": {"port": 3, "target": 0, "lun": 0}, "capacity_blocks": 1000215216,
      "nvme": {"driver": "maker", "serial": "VK0000000002", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79"} },
    { "number": 3, "bus": "nvme", "scsi": {"port": 4, "target": 0, "lun": 0}, "capacity_blocks": 1000215216,
      "nvme": {"driver": "maker", "serial": "VK0000000003", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79"} },
    { "number": 4, "bus": "nvme", "scsi": {"port": 5, "target": 0, "lun": 0}, "capacity_blocks": 1000215216,
      "nvme": {"driver": "maker", "serial": "VK0000000004", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79"} },
    { "number": 5, "bus": "usb", "letters": ["E"], "capacity_blocks": 30031872, "serial": "0701USB5A9C3",
      "inquiry": {"vendor": "VKSTICK", "product": "USB FLASH", "revision": "1.00", "removable": true} }
  ]
}
)json"},
    {"mixed", R"json({
  "name": "mixed",
  "description": "An NVMe drive on the inbox driver, a sleeping drive and a drive whose volume is in use",
  "system_directory": "C:\\Windows\\system32",
  "disks": [
    { "number": 0, "bus": "sata", "letters": ["C"], "scsi": {"port": 0, "target": 0, "lun": 0},
      "capacity_blocks": 250069680, "serial": "SYS0000000000002",
      "inquiry": {"vendor": "ATA", "product": "SYSTEM SSD", "revision": "1.0"} },
    { "number": 1, "bus": "nvme", "letters": ["D"], "scsi": {"port": 1}, "capacity_blocks": 1000215216,
      "nvme": {"driver": "inbox", "serial": "VK0000000011", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79"} },
    { "number": 2, "bus": "nvme", "scsi": {"port": 2}, "capacity_blocks": 2000409264,
      "nvme": {"driver": "maker", "serial": "VK0000000012", "model": "VK4810 1TB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "asleep": true} },
    { "number": 3, "bus": "nvme", "letters": ["F"], "lockable": false, "scsi": {"port": 3},
      "capacity_blocks": 1000215216,
      "nvme": {"driver": "maker", "serial": "VK0000000013", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79"} }
  ]
}
)json"},
};

}  // namespace

std::vector<std::string> BuiltinScenarioNames() {
  std::vector<std::string> names;
  for (const auto& b : kBuiltins) names.emplace_back(b.name);
  return names;
}

std::string_view BuiltinScenarioText(std::string_view name) {
  for (const auto& b : kBuiltins) {
    if (name == b.name) return b.text;
  }
  return {};
}

}  // namespace vk::sim
