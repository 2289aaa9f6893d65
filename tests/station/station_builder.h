#pragma once
// Small simulated stations for the station layer's tests, written as scenario JSON.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "sim/scenario.h"

namespace vk::testing {

// A station from its JSON text; a refused text fails the test.
inline sim::Scenario ParseStation(const std::string& json) {
  auto load = sim::ParseScenario(json, "station.json");
  if (!load.scenario) {
    ADD_FAILURE() << load.error;
    return {};
  }
  return *load.scenario;
}

// A built-in station by name; an unknown one fails the test.
inline sim::Scenario BuiltinStation(const char* name) {
  auto load = sim::LoadScenario(name);
  if (!load.scenario) {
    ADD_FAILURE() << load.error;
    return {};
  }
  return *load.scenario;
}

// An NVMe VK4810 drive on its own SCSI port; `extra` adds disk keys, `nvmeExtra` drive keys.
inline std::string NvmeDisk(int number, int port, const std::string& extra = "", const std::string& nvmeExtra = "") {
  char text[768];
  std::snprintf(text, sizeof text,
                R"({ "number": %d, "bus": "nvme", "scsi": {"port": %d}, "capacity_blocks": 1000000%s,
                     "nvme": {"serial": "VK%010d", "model": "VK4810 512GB", "firmware": "V1023A0",
                              "vendor_id": "0x1D79"%s} })",
                number, port, extra.c_str(), number, nvmeExtra.c_str());
  return text;
}

// A USB disk behind a bridge of the given kind; tunnel bridges carry a VK4810 drive.
inline std::string UsbDisk(int number, const std::string& kind, const std::string& extra = "") {
  char text[768];
  if (kind == "tunnel") {
    std::snprintf(text, sizeof text,
                  R"({ "number": %d, "bus": "usb", "capacity_blocks": 1000000%s,
                       "bridge": {"kind": "tunnel", "port_id": %d, "location_text": "SLOT %02d"},
                       "nvme": {"serial": "VK%010d", "model": "VK4810 512GB", "firmware": "V1023A0",
                                "vendor_id": "0x1D79"} })",
                  number, extra.c_str(), number, number, number);
  } else {
    std::snprintf(text, sizeof text,
                  R"({ "number": %d, "bus": "usb", "capacity_blocks": 1000000%s, "bridge": {"kind": "%s"} })", number,
                  extra.c_str(), kind.c_str());
  }
  return text;
}

inline constexpr char kSystemDisk[] = R"({ "number": 0, "bus": "sata", "letters": ["C"], "scsi": {"port": 0},
    "capacity_blocks": 1000000, "inquiry": {"vendor": "ATA", "product": "SYSTEM SSD", "revision": "1.0"} })";

inline std::string Station(const std::vector<std::string>& disks) {
  std::string json = R"({ "name": "t", "disks": [ )";
  for (std::size_t i = 0; i < disks.size(); ++i) json += (i ? "," : "") + disks[i];
  return json + "] }";
}

}  // namespace vk::testing
