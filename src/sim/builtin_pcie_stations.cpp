// The built-in PCIe stations: slot drivers with a PEX 8748 and tester boards,
// a PEX 8618 and a PEX 8732. Each is also written out in scenarios/<name>.json.
#include "builtin_scenario_table.h"

namespace vk::sim {

namespace {

// Each entry pairs a scenario name with its JSON text, and the name matches the JSON's own "name"
// field. The raw literal keeps both backslashes of "C:\\Windows\\system32", which a JSON reader
// turns into one. Disks are referred to by their "number": a switch port's "disk" and a board's
// "disk" name them. A board's "switch" is an index into "switches", where 0 is the first. A
// board's port list may name ports that have no drive, as slots 7 and 8 of pcie-8732 do. In every
// entry here, an NVMe disk's SCSI port is its number plus one.
constexpr BuiltinText kPcieStations[] = {
    {"pcie-8748-vb516", R"json({
  "name": "pcie-8748-vb516",
  "description": "A PEX 8748 switch with one VB516 eight-slot tester board: eight VK4810 drives on ports 1-8, and a SATA system disk",
  "system_directory": "C:\\Windows\\system32",
  "disks": [
    { "number": 0, "bus": "sata", "letters": ["C"], "scsi": {"port": 0, "target": 0, "lun": 0},
      "capacity_blocks": 500118192, "serial": "SYS0000000000010",
      "inquiry": {"vendor": "ATA", "product": "SYSTEM SSD", "revision": "1.0"} },
    { "number": 1, "bus": "nvme", "scsi": {"port": 2}, "capacity_blocks": 1000215216,
      "nvme": {"serial": "VK0000000201", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79", "location": [5, 0, 1, 0]} },
    { "number": 2, "bus": "nvme", "scsi": {"port": 3}, "capacity_blocks": 1000215216,
      "nvme": {"serial": "VK0000000202", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79", "location": [6, 0, 1, 0]} },
    { "number": 3, "bus": "nvme", "scsi": {"port": 4}, "capacity_blocks": 1000215216,
      "nvme": {"serial": "VK0000000203", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79", "location": [7, 0, 1, 0]} },
    { "number": 4, "bus": "nvme", "scsi": {"port": 5}, "capacity_blocks": 1000215216,
      "nvme": {"serial": "VK0000000204", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79", "location": [8, 0, 1, 0]} },
    { "number": 5, "bus": "nvme", "scsi": {"port": 6}, "capacity_blocks": 1000215216,
      "nvme": {"serial": "VK0000000205", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79", "location": [9, 0, 1, 0]} },
    { "number": 6, "bus": "nvme", "scsi": {"port": 7}, "capacity_blocks": 1000215216,
      "nvme": {"serial": "VK0000000206", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79", "location": [10, 0, 1, 0]} },
    { "number": 7, "bus": "nvme", "scsi": {"port": 8}, "capacity_blocks": 1000215216,
      "nvme": {"serial": "VK0000000207", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79", "location": [11, 0, 1, 0]} },
    { "number": 8, "bus": "nvme", "scsi": {"port": 9}, "capacity_blocks": 1000215216,
      "nvme": {"serial": "VK0000000208", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79", "location": [12, 0, 1, 0]} },
    { "number": 9, "bus": "usb", "capacity_blocks": 0, "serial": "KVNTST000009", "bridge": {"kind": "tester"} }
  ],
  "pcie_slots": {
    "switches": [
      { "identity": "0x874810B5", "ports": [
        { "port": 1, "disk": 1, "pci_id": "0x4820F1A7", "link": {"speed": 3, "width": 4} },
        { "port": 2, "disk": 2, "pci_id": "0x4820F1A7", "link": {"speed": 3, "width": 4} },
        { "port": 3, "disk": 3, "pci_id": "0x4820F1A7", "link": {"speed": 4, "width": 4} },
        { "port": 4, "disk": 4, "pci_id": "0x4820F1A7", "link": {"speed": 3, "width": 2} },
        { "port": 5, "disk": 5, "pci_id": "0x4820F1A7", "link": {"speed": 2, "width": 4} },
        { "port": 6, "disk": 6, "pci_id": "0x4820F1A7", "link": {"speed": 4, "width": 2} },
        { "port": 7, "disk": 7, "pci_id": "0x4820F1A7", "link": {"speed": 1, "width": 1} },
        { "port": 8, "disk": 8, "pci_id": "0x4820F1A7", "link": {"speed": 3, "width": 8} } ] } ],
    "boards": [
      { "disk": 9, "identity": "VB516", "switch": 0, "ports": [1, 2, 3, 4, 5, 6, 7, 8] } ]
  }
}
)json"},
    {"pcie-8748-vb517", R"json({
  "name": "pcie-8748-vb517",
  "description": "Two VB517 four-slot tester boards, each with its PEX 8748 switch (slots on ports 3, 4, 7, 8): drives in slots 3, 4, 8 of the first and 3, 7 of the second, and a SATA system disk",
  "system_directory": "C:\\Windows\\system32",
  "disks": [
    { "number": 0, "bus": "sata", "letters": ["C"], "scsi": {"port": 0, "target": 0, "lun": 0},
      "capacity_blocks": 500118192, "serial": "SYS0000000000011",
      "inquiry": {"vendor": "ATA", "product": "SYSTEM SSD", "revision": "1.0"} },
    { "number": 1, "bus": "nvme", "scsi": {"port": 2}, "capacity_blocks": 1000215216,
      "nvme": {"serial": "VK0000000301", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79", "location": [19, 0, 2, 0]} },
    { "number": 2, "bus": "nvme", "scsi": {"port": 3}, "capacity_blocks": 1000215216,
      "nvme": {"serial": "VK0000000302", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79", "location": [20, 0, 2, 0]} },
    { "number": 3, "bus": "nvme", "scsi": {"port": 4}, "capacity_blocks": 1000215216,
      "nvme": {"serial": "VK0000000303", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79", "location": [24, 0, 2, 0]} },
    { "number": 4, "bus": "nvme", "scsi": {"port": 5}, "capacity_blocks": 1000215216,
      "nvme": {"serial": "VK0000000304", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79", "location": [35, 0, 3, 0]} },
    { "number": 5, "bus": "nvme", "scsi": {"port": 6}, "capacity_blocks": 1000215216,
      "nvme": {"serial": "VK0000000305", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79", "location": [39, 0, 3, 0]} },
    { "number": 6, "bus": "usb", "capacity_blocks": 0, "serial": "KVNTST000006", "bridge": {"kind": "tester"} },
    { "number": 7, "bus": "usb", "capacity_blocks": 0, "serial": "KVNTST000007", "bridge": {"kind": "tester"} }
  ],
  "pcie_slots": {
    "switches": [
      { "identity": "0x874810B5", "ports": [
        { "port": 3, "disk": 1, "pci_id": "0x4820F1A7", "link": {"speed": 3, "width": 4} },
        { "port": 4, "disk": 2, "pci_id": "0xF1A88086", "link": {"speed": 4, "width": 4} },
        { "port": 8, "disk": 3, "pci_id": "0x4820F1A7", "link": {"speed": 2, "width": 2} } ] },
      { "identity": "0x874810B5", "ports": [
        { "port": 3, "disk": 4, "pci_id": "0xF1A88086", "link": {"speed": 3, "width": 1} },
        { "port": 7, "disk": 5, "pci_id": "0x4820F1A7", "link": {"speed": 1, "width": 4} } ] } ],
    "boards": [
      { "disk": 6, "identity": "VB517", "switch": 0, "ports": [3, 4, 7, 8] },
      { "disk": 7, "identity": "VB517", "switch": 1, "ports": [3, 4, 7, 8] } ]
  }
}
)json"},
    {"pcie-8618", R"json({
  "name": "pcie-8618",
  "description": "A PEX 8618 switch with twelve VK4810 drives on its twelve ports, no tester board, and a SATA system disk",
  "system_directory": "C:\\Windows\\system32",
  "disks": [
    { "number": 0, "bus": "sata", "letters": ["C"], "scsi": {"port": 0, "target": 0, "lun": 0},
      "capacity_blocks": 500118192, "serial": "SYS0000000000012",
      "inquiry": {"vendor": "ATA", "product": "SYSTEM SSD", "revision": "1.0"} },
    { "number": 1, "bus": "nvme", "scsi": {"port": 2}, "capacity_blocks": 1000215216,
      "nvme": {"serial": "VK0000000401", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79", "location": [49, 0, 0, 0]} },
    { "number": 2, "bus": "nvme", "scsi": {"port": 3}, "capacity_blocks": 1000215216,
      "nvme": {"serial": "VK0000000402", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79", "location": [50, 0, 0, 0]} },
    { "number": 3, "bus": "nvme", "scsi": {"port": 4}, "capacity_blocks": 1000215216,
      "nvme": {"serial": "VK0000000403", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79", "location": [51, 0, 0, 0]} },
    { "number": 4, "bus": "nvme", "scsi": {"port": 5}, "capacity_blocks": 1000215216,
      "nvme": {"serial": "VK0000000404", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79", "location": [52, 0, 0, 0]} },
    { "number": 5, "bus": "nvme", "scsi": {"port": 6}, "capacity_blocks": 1000215216,
      "nvme": {"serial": "VK0000000405", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79", "location": [53, 0, 0, 0]} },
    { "number": 6, "bus": "nvme", "scsi": {"port": 7}, "capacity_blocks": 1000215216,
      "nvme": {"serial": "VK0000000406", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79", "location": [54, 0, 0, 0]} },
    { "number": 7, "bus": "nvme", "scsi": {"port": 8}, "capacity_blocks": 1000215216,
      "nvme": {"serial": "VK0000000407", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79", "location": [55, 0, 0, 0]} },
    { "number": 8, "bus": "nvme", "scsi": {"port": 9}, "capacity_blocks": 1000215216,
      "nvme": {"serial": "VK0000000408", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79", "location": [56, 0, 0, 0]} },
    { "number": 9, "bus": "nvme", "scsi": {"port": 10}, "capacity_blocks": 1000215216,
      "nvme": {"serial": "VK0000000409", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79", "location": [57, 0, 0, 0]} },
    { "number": 10, "bus": "nvme", "scsi": {"port": 11}, "capacity_blocks": 1000215216,
      "nvme": {"serial": "VK0000000410", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79", "location": [58, 0, 0, 0]} },
    { "number": 11, "bus": "nvme", "scsi": {"port": 12}, "capacity_blocks": 1000215216,
      "nvme": {"serial": "VK0000000411", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79", "location": [59, 0, 0, 0]} },
    { "number": 12, "bus": "nvme", "scsi": {"port": 13}, "capacity_blocks": 1000215216,
      "nvme": {"serial": "VK0000000412", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79", "location": [60, 0, 0, 0]} }
  ],
  "pcie_slots": {
    "switches": [
      { "identity": "0x861810B5", "ports": [
        { "port": 1, "disk": 1, "pci_id": "0x4820F1A7", "link": {"speed": 3, "width": 4} },
        { "port": 2, "disk": 2, "pci_id": "0x4820F1A7", "link": {"speed": 3, "width": 2} },
        { "port": 3, "disk": 3, "pci_id": "0xF1A88086", "link": {"speed": 2, "width": 4} },
        { "port": 4, "disk": 4, "pci_id": "0x4820F1A7", "link": {"speed": 3, "width": 4} },
        { "port": 5, "disk": 5, "pci_id": "0x4820F1A7", "link": {"speed": 1, "width": 4} },
        { "port": 6, "disk": 6, "pci_id": "0xF1A88086", "link": {"speed": 3, "width": 1} },
        { "port": 7, "disk": 7, "pci_id": "0x4820F1A7", "link": {"speed": 2, "width": 2} },
        { "port": 8, "disk": 8, "pci_id": "0x4820F1A7", "link": {"speed": 3, "width": 4} },
        { "port": 9, "disk": 9, "pci_id": "0xF1A88086", "link": {"speed": 4, "width": 4} },
        { "port": 10, "disk": 10, "pci_id": "0x4820F1A7", "link": {"speed": 2, "width": 1} },
        { "port": 11, "disk": 11, "pci_id": "0x4820F1A7", "link": {"speed": 3, "width": 4} },
        { "port": 12, "disk": 12, "pci_id": "0xF1A88086", "link": {"speed": 1, "width": 2} } ] } ]
  }
}
)json"},
    {"pcie-8732", R"json({
  "name": "pcie-8732",
  "description": "A PEX 8732 switch with one VB516 eight-slot tester board: six VK4810 drives on ports 1-6, slots 7 and 8 empty, and a SATA system disk",
  "system_directory": "C:\\Windows\\system32",
  "disks": [
    { "number": 0, "bus": "sata", "letters": ["C"], "scsi": {"port": 0, "target": 0, "lun": 0},
      "capacity_blocks": 500118192, "serial": "SYS0000000000013",
      "inquiry": {"vendor": "ATA", "product": "SYSTEM SSD", "revision": "1.0"} },
    { "number": 1, "bus": "nvme", "scsi": {"port": 2}, "capacity_blocks": 1000215216,
      "nvme": {"serial": "VK0000000501", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79", "location": [65, 0, 4, 0]} },
    { "number": 2, "bus": "nvme", "scsi": {"port": 3}, "capacity_blocks": 1000215216,
      "nvme": {"serial": "VK0000000502", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79", "location": [66, 0, 4, 0]} },
    { "number": 3, "bus": "nvme", "scsi": {"port": 4}, "capacity_blocks": 1000215216,
      "nvme": {"serial": "VK0000000503", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79", "location": [67, 0, 4, 0]} },
    { "number": 4, "bus": "nvme", "scsi": {"port": 5}, "capacity_blocks": 1000215216,
      "nvme": {"serial": "VK0000000504", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79", "location": [68, 0, 4, 0]} },
    { "number": 5, "bus": "nvme", "scsi": {"port": 6}, "capacity_blocks": 1000215216,
      "nvme": {"serial": "VK0000000505", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79", "location": [69, 0, 4, 0]} },
    { "number": 6, "bus": "nvme", "scsi": {"port": 7}, "capacity_blocks": 1000215216,
      "nvme": {"serial": "VK0000000506", "model": "VK4810 512GB", "firmware": "V1023A0",
               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D79", "location": [70, 0, 4, 0]} },
    { "number": 7, "bus": "usb", "capacity_blocks": 0, "serial": "KVNTST000007", "bridge": {"kind": "tester"} }
  ],
  "pcie_slots": {
    "switches": [
      { "identity": "0x873210B5", "ports": [
        { "port": 1, "disk": 1, "pci_id": "0x4820F1A7", "link": {"speed": 3, "width": 4} },
        { "port": 2, "disk": 2, "pci_id": "0x4820F1A7", "link": {"speed": 4, "width": 4} },
        { "port": 3, "disk": 3, "pci_id": "0x4820F1A7", "link": {"speed": 3, "width": 2} },
        { "port": 4, "disk": 4, "pci_id": "0x4820F1A7", "link": {"speed": 2, "width": 4} },
        { "port": 5, "disk": 5, "pci_id": "0x4820F1A7", "link": {"speed": 3, "width": 4} },
        { "port": 6, "disk": 6, "pci_id": "0x4820F1A7", "link": {"speed": 1, "width": 1} } ] } ],
    "boards": [
      { "disk": 7, "identity": "VB516", "switch": 0, "ports": [1, 2, 3, 4, 5, 6, 7, 8] } ]
  }
}
)json"},
};

}  // namespace

// Returns a view of the whole static table: four entries, in the order listed. The array and its
// literal texts have static storage, so the span stays valid for the whole run, and nothing is
// copied.
std::span<const BuiltinText> PcieStationBuiltins() { return kPcieStations; }

}  // namespace vk::sim
