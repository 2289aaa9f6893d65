#pragma once
// Built-in scenario texts kept outside builtin_scenarios.cpp, each table in a
// file of its own; private to the scenario loader.
#include <span>

namespace vk::sim {

struct BuiltinText {
  const char* name;
  const char* text;
};

// The PCIe stations (builtin_pcie_stations.cpp).
std::span<const BuiltinText> PcieStationBuiltins();

}  // namespace vk::sim
