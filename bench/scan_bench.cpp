// Times whole target scans on a simulated station at real time (time scale 1),
// so the figure is what an operator waits beyond the pauses the scan must make.
//   scan_bench [STATION] [RUNS]     (default: usb-bridge, 20 runs)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "controller/disk_device.h"
#include "sim/machine.h"
#include "sim/scenario.h"
#include "station/device_inventory.h"
#include "station/target_scan.h"

int main(int argc, char** argv) {
  const std::string station = argc > 1 ? argv[1] : "usb-bridge";
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  auto load = vk::sim::LoadScenario(station);
  if (!load.scenario) {
    std::fprintf(stderr, "scan_bench: %s\n", load.error.c_str());
    return 2;
  }
  vk::sim::Machine machine(std::move(*load.scenario), {1.0, "."});
  vk::station::DeviceInventory inventory(machine.Port());
  vk::controller::DiskDevices devices;
  vk::station::TargetScan scan(inventory, devices, nullptr);

  std::vector<double> ms;
  int targets = 0;
  std::size_t requests = 0;
  for (int i = 0; i < runs; ++i) {
    machine.ClearRequestLog();
    const auto start = std::chrono::steady_clock::now();
    targets = scan.ScanTargets(vk::station::ScanSettings{});
    requests = machine.RequestLog().size();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (double m : ms) sum += m;
  std::printf("station %s: %d targets, %zu device requests a scan, %d scans: min %.2f ms, median %.2f ms, "
              "mean %.2f ms, max %.2f ms\n",
              station.c_str(), targets, requests, runs, ms.front(), ms[ms.size() / 2], sum / runs, ms.back());
  return 0;
}
