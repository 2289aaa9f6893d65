#pragma once
// The machine's device-setup lists. For now the disk interface class only:
// one member per present disk. Parents, USB nodes and the other enumerators
// come with the device tree.
#include "platform/device_setup.h"
#include "sim/device_identity.h"
#include "sim/device_namespace.h"

namespace vk::sim {

class SimDeviceSetup final : public platform::DeviceSetup {
 public:
  SimDeviceSetup(const Scenario& scenario, DeviceNamespace& devices);

  std::optional<std::vector<platform::DeviceListMember>> PresentInterfaces(std::string_view classGuid) override;
  std::optional<std::vector<platform::DeviceListMember>> PresentDevices(std::string_view enumerator) override;
  std::optional<std::string> InstanceId(platform::DevNode node) override;
  std::optional<std::string> Property(platform::DevNode node, platform::DeviceProperty property) override;
  std::optional<std::vector<std::string>> HardwareIdList(platform::DevNode node) override;
  std::optional<std::uint32_t> Address(platform::DevNode node) override;
  std::optional<platform::DevNode> Parent(platform::DevNode node) override;

 private:
  struct Node {
    int diskNumber;
    DiskIdentity identity;
  };
  // Disk nodes are numbered from 1 in scenario order; nullptr when absent or gone.
  const Node* Find(platform::DevNode node) const;

  DeviceNamespace& devices_;
  std::vector<Node> nodes_;
};

}  // namespace vk::sim
