#pragma once
// The USB host-controller and hub requests of the topology walk, and their
// fixed-layout records. Names travel as UTF-16LE; multi-byte values are
// little-endian; the connection record is packed.
#include <cstddef>
#include <cstdint>

namespace vk::platform::usb {

// Request codes.
inline constexpr std::uint32_t kGetHcdDriverKeyName = 0x00220424;  // on a host controller
inline constexpr std::uint32_t kGetRootHubName = 0x00220408;       // on a host controller
inline constexpr std::uint32_t kGetNodeInformation = 0x00220408;   // on a hub
inline constexpr std::uint32_t kGetNodeConnectionInformation = 0x0022040C;
inline constexpr std::uint32_t kGetDescriptorFromNodeConnection = 0x00220410;
inline constexpr std::uint32_t kGetNodeConnectionName = 0x00220414;

// Driver key name and root hub name: ActualLength, then the UTF-16 name.
namespace name_record {
inline constexpr std::size_t kSize = 516;
inline constexpr std::size_t kActualLength = 0;  // uint32: bytes of the whole record the name needs
inline constexpr std::size_t kName = 4;
}  // namespace name_record

// Node information of a hub: NodeType, then the hub descriptor.
namespace node_information {
inline constexpr std::size_t kSize = 76;
inline constexpr std::size_t kNodeType = 0;      // uint32: 0 hub, 1 composite parent
inline constexpr std::size_t kNumberOfPorts = 6; // bNumberOfPorts of the hub descriptor
inline constexpr std::size_t kBusPowered = 75;
}  // namespace node_information

// Node connection information for one port (ConnectionIndex = port, 1-based).
namespace connection_information {
inline constexpr std::size_t kSize = 388;
inline constexpr std::size_t kConnectionIndex = 0;  // uint32, in
inline constexpr std::size_t kDescriptor = 4;       // 18-byte device descriptor
inline constexpr std::size_t kIdVendor = 12;        // uint16
inline constexpr std::size_t kIdProduct = 14;       // uint16
inline constexpr std::size_t kIManufacturer = 18;
inline constexpr std::size_t kIProduct = 19;
inline constexpr std::size_t kISerialNumber = 20;
inline constexpr std::size_t kDeviceIsHub = 24;
inline constexpr std::size_t kDeviceAddress = 25;     // uint16
inline constexpr std::size_t kConnectionStatus = 31;  // uint32
inline constexpr std::uint32_t kDeviceConnected = 1;
}  // namespace connection_information

// Node connection name: the name of the hub on a port.
namespace connection_name {
inline constexpr std::size_t kSize = 520;
inline constexpr std::size_t kConnectionIndex = 0;  // uint32, in
inline constexpr std::size_t kActualLength = 4;     // uint32
inline constexpr std::size_t kName = 8;
}  // namespace connection_name

// Descriptor request: a setup packet, then the descriptor.
namespace descriptor_request {
inline constexpr std::size_t kSize = 2060;
inline constexpr std::size_t kConnectionIndex = 0;  // uint32
inline constexpr std::size_t kRequestType = 4;      // bmRequest: 0x80 device to host
inline constexpr std::size_t kRequest = 5;          // 6: GET_DESCRIPTOR
inline constexpr std::size_t kValue = 6;            // uint16: 0x0300 | string index
inline constexpr std::size_t kIndex = 8;            // uint16: language ID
inline constexpr std::size_t kLength = 10;          // uint16
inline constexpr std::size_t kData = 12;            // the descriptor: bLength, bDescriptorType, then UTF-16
inline constexpr std::uint8_t kGetDescriptor = 6;
inline constexpr std::uint16_t kStringDescriptor = 0x0300;
}  // namespace descriptor_request

}  // namespace vk::platform::usb
