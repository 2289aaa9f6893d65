#pragma once
// A fixture that runs a test against the same drive through both routes: disk
// 1 on SCSI port 2 behind the maker's miniport driver, and disk 2 behind a USB
// tunnel bridge.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "drive_client.h"
#include "sim_test_support.h"

namespace vk::sim::test {

enum class RouteKind { Miniport, Tunnel };

inline std::string RouteName(const testing::TestParamInfo<RouteKind>& info) {
  return info.param == RouteKind::Miniport ? "Miniport" : "Tunnel";
}

// The station: `nvmeExtra` is added to both drives' nvme objects.
inline std::string TwoRoutesStation(std::string_view nvmeExtra = "", std::string_view stationExtra = "") {
  const std::string nvme = R"("serial": "SN-ROUTES", "model": "VK4810 512GB", "firmware": "V1023A0",
                               "vendor_id": "0x1D79", "subsystem_vendor_id": "0x1D7A")" +
                           std::string(nvmeExtra.empty() ? "" : ", ") + std::string(nvmeExtra);
  return StationJson(R"({"number": 1, "bus": "nvme", "scsi": {"port": 2}, "capacity_blocks": 2048, "nvme": {)" + nvme +
                         R"(}}, {"number": 2, "bus": "usb", "capacity_blocks": 2048,
                            "bridge": {"kind": "tunnel", "port_id": 7, "location_text": "SLOT 02"}, "nvme": {)" +
                         nvme + "}}",
                     stationExtra);
}

class OnBothRoutes : public testing::TestWithParam<RouteKind> {
 protected:
  void Start(std::string_view nvmeExtra = "", std::string_view stationExtra = "") {
    machine_ = FastMachine(MustParse(TwoRoutesStation(nvmeExtra, stationExtra)));
    auto& io = machine_->Port().devices;
    route_ = GetParam() == RouteKind::Miniport ? MiniportRoute(io, 2) : TunnelRoute(io, 2);
  }
  int Disk() const { return GetParam() == RouteKind::Miniport ? 1 : 2; }
  NvmeAnswer Send(const NvmeCommand& command) { return route_->Send(command); }
  // Sends and expects a completion; gives its status.
  std::uint16_t Status(const NvmeCommand& command) {
    const NvmeAnswer a = Send(command);
    EXPECT_TRUE(a.completed) << "error " << a.error;
    return a.status;
  }

  std::unique_ptr<Machine> machine_;
  std::unique_ptr<DriveRoute> route_;
};

}  // namespace vk::sim::test
