#pragma once
// The readers of a scenario's parts, each in its own file; private to the
// scenario parser (scenario_json.cpp).
#include <string>

#include "json_reader.h"
#include "sim/scenario.h"

namespace vk::sim::scenario_json {

using json_reader::Json;
using json_reader::Letters;
using json_reader::Need;
using json_reader::Reader;

inline constexpr std::uint64_t kMaxU32 = 0xFFFFFFFFull;
inline constexpr std::uint64_t kMaxU64 = ~0ull;

// The nvme object. Behind a USB bridge the miniport driver's keys are refused.
bool ReadNvme(Reader& r, const Json& v, const std::string& path, bool behindBridge, NvmeInfo& n);
// The bridge object.
bool ReadBridge(Reader& r, const Json& v, const std::string& path, BridgeInfo& b);
// What a bridge of this kind answers to INQUIRY unless the disk's inquiry says otherwise.
InquiryData BridgeInquiry(BridgeKind kind);
// One entry of a disk's faults.
bool ReadFault(Reader& r, const Json& v, const std::string& path, Fault& f);
// The device tree's keys of a disk (port_only, instance_id, reported_number),
// read once its bus and letters are.
bool ReadDiskTreeKeys(Reader& r, const Json& v, const std::string& path, DiskConfig& d);
// The usb object, read after the disks it names.
bool ReadUsb(Reader& r, const Json& v, const std::string& path, const Scenario& s, UsbTree& tree);
bool ReadInterfaceOrder(Reader& r, const Json& v, const std::string& path, std::vector<int>& order);
// What the tree keys of different disks must agree on.
bool CheckTreeKeys(Reader& r, const Scenario& s);
// The pcie_slots object, read after the disks it names; also checks the drives' location words.
bool ReadPcieSlots(Reader& r, const Json& root, Scenario& s);

// The unlock object: the drives' public key.
bool ReadUnlock(Reader& r, const Json& root, Scenario& s);
// The tool object: the device-configuration tool's run time and outcome.
bool ReadTool(Reader& r, const Json& root, Scenario& s);

}  // namespace vk::sim::scenario_json
