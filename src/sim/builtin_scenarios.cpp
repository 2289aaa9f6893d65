// The built-in scenarios, usable by name without any file. Each is also
// written out in scenarios/<name>.json, and a test keeps the two the same.
#include <string>

#include "builtin_scenario_table.h"
#include "sim/scenario.h"

namespace vk::sim {

namespace {

struct Builtin {
  // The key that BuiltinScenarioText matches exactly and case-sensitively. Each entry here also
  // repeats it as the "name" field inside its own text.
  const char* name;
  // The whole scenario as JSON in a raw string literal, so inner quotes need no escaping.
  // Backslashes are still JSON escapes, so "C:\\Windows\\system32" parses to a path with single
  // backslashes. Being a literal, it lives for the whole program, which lets BuiltinScenarioText
  // return a view of it with no copy. Only pcie-nvme sets os_major_version, wow64, admin and
  // tick_start; the other four leave those out.
  const char* text;
};

// pcie-nvme puts NVMe disks on SCSI ports 2 to 6, and disk 6 is port_only, which
// DeviceTree::AddDisks skips, so it gets no disk node. mixed covers the inbox driver, "asleep" and
// "lockable": false. usb-bridge hangs disk n on hub port ((n-1) mod 8)+1, with disks 1 to 8 on the
// first hub and 9 to 16 on the second. usb-classes gives disks 2 to 7 only a bridge kind and ends
// with a zero-capacity unoccupied slot. usb-gaps leaves hub ports empty, adds a disk-less keyboard
// and a second controller with no connections, and sets disk 3's instance_id, which IdentityOf
// puts in place of the one it builds.
constexpr Builtin kBuiltins[] = {
    {"pcie-nvme", R"json({
  "name": "pcie-nvme",
  "description": "Four NVMe drives behind the maker's driver, a fifth the system shows only as its SCSI port, a SATA system disk and a USB stick",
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
      "inquiry": {"vendor": "VKSTICK", "product": "USB FLASH", "revision": "1.00", "removable": true} },
    { "number": 6, "bus": "nvme", "port_only": true, "scsi": {"port": 6, "target": 0, "lun": 0},
      "capacity_blocks": 1000215216,
      "nvme": {"driver": "maker", "serial": "VK0000000006", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79"} }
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
    {"usb-bridge", R"json({
  "name": "usb-bridge",
  "description": "Sixteen VK4810 drives behind the station's USB tunnel bridges on two 8-port hubs, and a SATA system disk",
  "system_directory": "C:\\Windows\\system32",
  "disks": [
    { "number": 0, "bus": "sata", "letters": ["C"], "scsi": {"port": 0, "target": 0, "lun": 0},
      "capacity_blocks": 500118192, "serial": "SYS0000000000003",
      "inquiry": {"vendor": "ATA", "product": "SYSTEM SSD", "revision": "1.0"} },
    { "number": 1, "bus": "usb", "capacity_blocks": 1000215216, "serial": "KVNBRG000001",
      "bridge": {"kind": "tunnel", "port_id": 1, "location_text": "BOARD 1 SLOT 01"},
      "nvme": {"serial": "VK0000000101", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79"} },
    { "number": 2, "bus": "usb", "capacity_blocks": 1000215216, "serial": "KVNBRG000002",
      "bridge": {"kind": "tunnel", "port_id": 2, "location_text": "BOARD 1 SLOT 02"},
      "nvme": {"serial": "VK0000000102", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79"} },
    { "number": 3, "bus": "usb", "capacity_blocks": 1000215216, "serial": "KVNBRG000003",
      "bridge": {"kind": "tunnel", "port_id": 3, "location_text": "BOARD 1 SLOT 03"},
      "nvme": {"serial": "VK0000000103", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79"} },
    { "number": 4, "bus": "usb", "capacity_blocks": 1000215216, "serial": "KVNBRG000004",
      "bridge": {"kind": "tunnel", "port_id": 4, "location_text": "BOARD 1 SLOT 04"},
      "nvme": {"serial": "VK0000000104", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79"} },
    { "number": 5, "bus": "usb", "capacity_blocks": 1000215216, "serial": "KVNBRG000005",
      "bridge": {"kind": "tunnel", "port_id": 5, "location_text": "BOARD 1 SLOT 05"},
      "nvme": {"serial": "VK0000000105", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79"} },
    { "number": 6, "bus": "usb", "capacity_blocks": 1000215216, "serial": "KVNBRG000006",
      "bridge": {"kind": "tunnel", "port_id": 6, "location_text": "BOARD 1 SLOT 06"},
      "nvme": {"serial": "VK0000000106", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79"} },
    { "number": 7, "bus": "usb", "capacity_blocks": 1000215216, "serial": "KVNBRG000007",
      "bridge": {"kind": "tunnel", "port_id": 7, "location_text": "BOARD 1 SLOT 07"},
      "nvme": {"serial": "VK0000000107", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79"} },
    { "number": 8, "bus": "usb", "capacity_blocks": 1000215216, "serial": "KVNBRG000008",
      "bridge": {"kind": "tunnel", "port_id": 8, "location_text": "BOARD 1 SLOT 08"},
      "nvme": {"serial": "VK0000000108", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79"} },
    { "number": 9, "bus": "usb", "capacity_blocks": 1000215216, "serial": "KVNBRG000009",
      "bridge": {"kind": "tunnel", "port_id": 9, "location_text": "BOARD 2 SLOT 09"},
      "nvme": {"serial": "VK0000000109", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79"} },
    { "number": 10, "bus": "usb", "capacity_blocks": 1000215216, "serial": "KVNBRG000010",
      "bridge": {"kind": "tunnel", "port_id": 10, "location_text": "BOARD 2 SLOT 10"},
      "nvme": {"serial": "VK0000000110", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79"} },
    { "number": 11, "bus": "usb", "capacity_blocks": 1000215216, "serial": "KVNBRG000011",
      "bridge": {"kind": "tunnel", "port_id": 11, "location_text": "BOARD 2 SLOT 11"},
      "nvme": {"serial": "VK0000000111", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79"} },
    { "number": 12, "bus": "usb", "capacity_blocks": 1000215216, "serial": "KVNBRG000012",
      "bridge": {"kind": "tunnel", "port_id": 12, "location_text": "BOARD 2 SLOT 12"},
      "nvme": {"serial": "VK0000000112", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79"} },
    { "number": 13, "bus": "usb", "capacity_blocks": 1000215216, "serial": "KVNBRG000013",
      "bridge": {"kind": "tunnel", "port_id": 13, "location_text": "BOARD 2 SLOT 13"},
      "nvme": {"serial": "VK0000000113", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79"} },
    { "number": 14, "bus": "usb", "capacity_blocks": 1000215216, "serial": "KVNBRG000014",
      "bridge": {"kind": "tunnel", "port_id": 14, "location_text": "BOARD 2 SLOT 14"},
      "nvme": {"serial": "VK0000000114", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79"} },
    { "number": 15, "bus": "usb", "capacity_blocks": 1000215216, "serial": "KVNBRG000015",
      "bridge": {"kind": "tunnel", "port_id": 15, "location_text": "BOARD 2 SLOT 15"},
      "nvme": {"serial": "VK0000000115", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79"} },
    { "number": 16, "bus": "usb", "capacity_blocks": 1000215216, "serial": "KVNBRG000016",
      "bridge": {"kind": "tunnel", "port_id": 16, "location_text": "BOARD 2 SLOT 16"},
      "nvme": {"serial": "VK0000000116", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79"} }
  ],
  "usb": {
    "controllers": [
      { "index": 0, "ports": 4, "connections": [
        { "port": 1, "hub": { "vendor_id": "0x05E3", "product_id": "0x0610", "ports": 8, "connections": [
              { "port": 1, "device": { "vendor_id": "0x1D79", "product_id": "0x5810", "manufacturer": "KVN", "product": "USB3.0 Bridge", "disk": 1 } },
              { "port": 2, "device": { "vendor_id": "0x1D79", "product_id": "0x5810", "manufacturer": "KVN", "product": "USB3.0 Bridge", "disk": 2 } },
              { "port": 3, "device": { "vendor_id": "0x1D79", "product_id": "0x5810", "manufacturer": "KVN", "product": "USB3.0 Bridge", "disk": 3 } },
              { "port": 4, "device": { "vendor_id": "0x1D79", "product_id": "0x5810", "manufacturer": "KVN", "product": "USB3.0 Bridge", "disk": 4 } },
              { "port": 5, "device": { "vendor_id": "0x1D79", "product_id": "0x5810", "manufacturer": "KVN", "product": "USB3.0 Bridge", "disk": 5 } },
              { "port": 6, "device": { "vendor_id": "0x1D79", "product_id": "0x5810", "manufacturer": "KVN", "product": "USB3.0 Bridge", "disk": 6 } },
              { "port": 7, "device": { "vendor_id": "0x1D79", "product_id": "0x5810", "manufacturer": "KVN", "product": "USB3.0 Bridge", "disk": 7 } },
              { "port": 8, "device": { "vendor_id": "0x1D79", "product_id": "0x5810", "manufacturer": "KVN", "product": "USB3.0 Bridge", "disk": 8 } } ] } },
        { "port": 2, "hub": { "vendor_id": "0x05E3", "product_id": "0x0612", "ports": 8, "connections": [
              { "port": 1, "device": { "vendor_id": "0x1D79", "product_id": "0x5810", "manufacturer": "KVN", "product": "USB3.0 Bridge", "disk": 9 } },
              { "port": 2, "device": { "vendor_id": "0x1D79", "product_id": "0x5810", "manufacturer": "KVN", "product": "USB3.0 Bridge", "disk": 10 } },
              { "port": 3, "device": { "vendor_id": "0x1D79", "product_id": "0x5810", "manufacturer": "KVN", "product": "USB3.0 Bridge", "disk": 11 } },
              { "port": 4, "device": { "vendor_id": "0x1D79", "product_id": "0x5810", "manufacturer": "KVN", "product": "USB3.0 Bridge", "disk": 12 } },
              { "port": 5, "device": { "vendor_id": "0x1D79", "product_id": "0x5810", "manufacturer": "KVN", "product": "USB3.0 Bridge", "disk": 13 } },
              { "port": 6, "device": { "vendor_id": "0x1D79", "product_id": "0x5810", "manufacturer": "KVN", "product": "USB3.0 Bridge", "disk": 14 } },
              { "port": 7, "device": { "vendor_id": "0x1D79", "product_id": "0x5810", "manufacturer": "KVN", "product": "USB3.0 Bridge", "disk": 15 } },
              { "port": 8, "device": { "vendor_id": "0x1D79", "product_id": "0x5810", "manufacturer": "KVN", "product": "USB3.0 Bridge", "disk": 16 } } ] } } ] }
    ]
  }
}
)json"},
    {"usb-classes", R"json({
  "name": "usb-classes",
  "description": "One USB bridge of each INQUIRY class, a bridge that cannot carry the vendor read, a slot without power and an empty slot",
  "system_directory": "C:\\Windows\\system32",
  "disks": [
    { "number": 0, "bus": "sata", "letters": ["C"], "scsi": {"port": 0, "target": 0, "lun": 0},
      "capacity_blocks": 500118192, "serial": "SYS0000000000004",
      "inquiry": {"vendor": "ATA", "product": "SYSTEM SSD", "revision": "1.0"} },
    { "number": 1, "bus": "usb", "capacity_blocks": 1000215216, "serial": "KVNBRG000001",
      "bridge": {"kind": "tunnel", "port_id": 1, "location_text": "CLASSES SLOT 01"},
      "nvme": {"serial": "VK0000000101", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79"} },
    { "number": 2, "bus": "usb", "capacity_blocks": 1000215216, "bridge": {"kind": "tester"} },
    { "number": 3, "bus": "usb", "capacity_blocks": 1000215216, "bridge": {"kind": "power_board"} },
    { "number": 4, "bus": "usb", "capacity_blocks": 1000215216, "bridge": {"kind": "bridge_chip"} },
    { "number": 5, "bus": "usb", "capacity_blocks": 1000215216, "bridge": {"kind": "asmedia"} },
    { "number": 6, "bus": "usb", "capacity_blocks": 1000215216, "bridge": {"kind": "other_maker"} },
    { "number": 7, "bus": "usb", "capacity_blocks": 1000215216, "bridge": {"kind": "plain"} },
    { "number": 8, "bus": "usb", "capacity_blocks": 1000215216, "serial": "KVNBRG000008",
      "bridge": {"kind": "tunnel", "port_id": 8, "location_text": "CLASSES SLOT 08", "vendor_read": false},
      "nvme": {"serial": "VK0000000108", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79"} },
    { "number": 9, "bus": "usb", "capacity_blocks": 1000215216, "serial": "KVNBRG000009",
      "bridge": {"kind": "tunnel", "port_id": 9, "location_text": "CLASSES SLOT 09", "power": false},
      "nvme": {"serial": "VK0000000109", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79"} },
    { "number": 10, "bus": "usb", "capacity_blocks": 0,
      "bridge": {"kind": "tunnel", "port_id": 10, "location_text": "CLASSES SLOT 10", "slot_occupied": false} }
  ]
}
)json"},
    {"usb-gaps", R"json({
  "name": "usb-gaps",
  "description": "Four VK4810 drives behind tunnel bridges with empty ports between them on three kinds of hub, a USB stick and a keyboard; one bridge has no USB serial, so its disk's instance ID has none either",
  "system_directory": "C:\\Windows\\system32",
  "disks": [
    { "number": 0, "bus": "sata", "letters": ["C"], "scsi": {"port": 0, "target": 0, "lun": 0},
      "capacity_blocks": 500118192, "serial": "SYS0000000000005",
      "inquiry": {"vendor": "ATA", "product": "SYSTEM SSD", "revision": "1.0"} },
    { "number": 1, "bus": "usb", "capacity_blocks": 1000215216, "serial": "KVNBRG000201",
      "bridge": {"kind": "tunnel", "port_id": 1, "location_text": "GAPS SLOT 01"},
      "nvme": {"serial": "VK0000000201", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79"} },
    { "number": 2, "bus": "usb", "capacity_blocks": 1000215216, "serial": "KVNBRG000203",
      "bridge": {"kind": "tunnel", "port_id": 3, "location_text": "GAPS SLOT 03"},
      "nvme": {"serial": "VK0000000203", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79"} },
    { "number": 3, "bus": "usb", "capacity_blocks": 1000215216, "serial": "KVNBRG000206",
      "instance_id": "USBSTOR\\DISK&VEN_NVME&PROD_USB3.0_BRIDGE&REV_1.00\\NOSERIAL206",
      "bridge": {"kind": "tunnel", "port_id": 6, "location_text": "GAPS SLOT 06"},
      "nvme": {"serial": "VK0000000206", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79"} },
    { "number": 4, "bus": "usb", "letters": ["E"], "capacity_blocks": 30031872, "serial": "0701USB7B2D4",
      "inquiry": {"vendor": "VKSTICK", "product": "USB FLASH", "revision": "1.00", "removable": true} },
    { "number": 5, "bus": "usb", "capacity_blocks": 1000215216, "serial": "KVNBRG000212",
      "bridge": {"kind": "tunnel", "port_id": 12, "location_text": "GAPS SLOT 12"},
      "nvme": {"serial": "VK0000000212", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79"} }
  ],
  "usb": {
    "controllers": [
      { "index": 0, "ports": 6, "connections": [
        { "port": 1, "hub": { "vendor_id": "0x2109", "product_id": "0x2817", "ports": 4, "connections": [
              { "port": 1, "device": { "vendor_id": "0x1D79", "product_id": "0x5810", "manufacturer": "KVN", "product": "USB3.0 Bridge", "disk": 1 } },
              { "port": 3, "device": { "vendor_id": "0x1D79", "product_id": "0x5810", "manufacturer": "KVN", "product": "USB3.0 Bridge", "disk": 2 } } ] } },
        { "port": 3, "hub": { "vendor_id": "0x174C", "product_id": "0x2074", "ports": 4, "connections": [
              { "port": 2, "device": { "vendor_id": "0x1D79", "product_id": "0x5810", "manufacturer": "KVN", "product": "USB3.0 Bridge", "serial": null, "disk": 3 } },
              { "port": 4, "device": { "vendor_id": "0x1D79", "product_id": "0x1001", "manufacturer": "VK", "product": "USB Flash Stick", "disk": 4 } } ] } },
        { "port": 5, "hub": { "vendor_id": "0x1D79", "product_id": "0x0E02", "ports": 4, "connections": [
              { "port": 4, "device": { "vendor_id": "0x1D79", "product_id": "0x5810", "manufacturer": "KVN", "product": "USB3.0 Bridge", "disk": 5 } } ] } },
        { "port": 6, "device": { "vendor_id": "0x1D79", "product_id": "0x2001", "product": "USB Keyboard" } } ] },
      { "index": 2, "ports": 2 }
    ]
  }
}
)json"},
};

}  // namespace

// Lists every built-in name: this file's entries first, in table order, then the PCIe station
// table's entries in their own order. Each name is copied into an owned string. Duplicates are not
// removed, so a name present in both tables appears twice here, while BuiltinScenarioText only
// ever returns this file's text for it.
std::vector<std::string> BuiltinScenarioNames() {
  // Built fresh on each call and owned by the caller.
  std::vector<std::string> names;
  // Range-for over the plain array visits pcie-nvme, mixed, usb-bridge, usb-classes and usb-gaps
  // in that order.
  for (const auto& b : kBuiltins) names.emplace_back(b.name);
  // PcieStationBuiltins returns a span over the other table; an empty span adds nothing.
  for (const auto& b : PcieStationBuiltins()) names.emplace_back(b.name);
  return names;
}

// Finds a scenario's JSON by name, searching this file's table before the PCIe station table, so
// for a name shared by both, this file's text wins. The view points into a string literal and
// stays valid for the life of the program. An unknown name gives a default-constructed view of
// size zero, which callers can test with empty().
std::string_view BuiltinScenarioText(std::string_view name) {
  // Linear scan in declaration order, so the first matching entry wins.
  for (const auto& b : kBuiltins) {
    // The comparison turns b.name into a string_view and compares characters, not pointers:
    // "usb-gaps" matches, but "USB-GAPS" and "usb-gaps " do not.
    if (name == b.name) return b.text;
  }
  // Reached only when no entry in kBuiltins matched.
  for (const auto& b : PcieStationBuiltins()) {
    // The same exact, case-sensitive comparison as the first loop.
    if (name == b.name) return b.text;
  }
  // Neither table has the name.
  return {};
}

}  // namespace vk::sim
