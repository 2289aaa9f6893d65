#include "sim/pci_config_space.h"

#include "platform/bytes.h"

namespace vk::sim {

namespace {

using namespace pci_config;

// A capability header: its ID and the pointer to the next one (0 ends the list).
void Capability(ConfigSpace& s, std::size_t at, std::uint8_t id, std::uint8_t next) {
  s[at] = id;
  s[at + 1] = next;
}

// The PCI Express capability of an endpoint, wherever it sits; the fields
// that would lie past the space are left out.
void PciExpress(ConfigSpace& s, std::size_t at, std::uint8_t next, PcieLink link) {
  Capability(s, at, kPciExpressId, next);
  if (at + 4 <= s.size()) bytes::StoreLe16(&s[at + 2], 0x0002);  // version 2, endpoint
  if (at + kLinkCapabilities + 4 <= s.size()) {
    bytes::StoreLe32(&s[at + kLinkCapabilities], LinkStatusWord(link));  // the link runs at its best
  }
  if (at + kLinkStatus + 2 <= s.size()) bytes::StoreLe16(&s[at + kLinkStatus], LinkStatusWord(link));
}

}  // namespace

ConfigSpace MakeConfigSpace(std::uint32_t pciId, std::uint32_t subsystem, PcieLink link, CapabilityList list) {
  ConfigSpace s{};
  bytes::StoreLe32(&s[0x00], pciId);
  bytes::StoreLe16(&s[0x04], 0x0006);  // command: memory space, bus master
  bytes::StoreLe16(&s[0x06], 0x0010);  // status: has a capability list
  s[0x08] = 0x01;                      // revision
  s[0x09] = 0x02;                      // class code: mass storage, non-volatile memory, NVM Express
  s[0x0A] = 0x08;
  s[0x0B] = 0x01;
  bytes::StoreLe32(&s[0x2C], subsystem);
  s[kCapabilitiesPointer] = kPowerManagementAt;
  bytes::StoreLe16(&s[kPowerManagementAt + 2], 0x0003);  // power management version 3
  switch (list) {
    case CapabilityList::Normal:
      Capability(s, kPowerManagementAt, kPowerManagementId, kPciExpressAt);
      PciExpress(s, kPciExpressAt, 0, link);
      break;
    case CapabilityList::Loop:
      Capability(s, kPowerManagementAt, kPowerManagementId, 0x50);
      Capability(s, 0x50, kMsiId, kPowerManagementAt);
      break;
    case CapabilityList::Outside:
      Capability(s, kPowerManagementAt, kPowerManagementId, 0xF0);
      PciExpress(s, 0xF0, 0xFF, link);  // Link Status would be at 0x102
      break;
  }
  return s;
}

}  // namespace vk::sim
