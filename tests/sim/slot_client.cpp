/*
 * Drives the slot control driver the way a station would. It writes a fixed driver image to the
 * Windows folder, creates and starts a demand-start kernel service from it, opens the driver's
 * device and exchanges raw request bytes through DeviceIo::Control. SlotClient ties these steps
 * together for one machine, and its helpers prefill replies with 0xEE so that bytes the driver
 * leaves unwritten stay visible. The free functions decode replies by fixed offsets, and
 * WalkLinkStatus follows a configuration space's capability list. RegisterLocationWord bypasses
 * the slot driver and reads a drive's location through a miniport control record on its SCSI port.
 */
#include "slot_client.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string_view>

#include "platform/bytes.h"
#include "platform/services.h"
#include "sim/nvme_drive.h"

namespace vk::sim::test {

namespace sd = slot_driver;

// Disk 0 carries the letter C, which the driver file path kDriverFile needs.
std::string SystemDiskJson() {
  return R"({"number": 0, "bus": "sata", "letters": ["C"], "scsi": {"port": 0}, "capacity_blocks": 4096})";
}

// A non-empty location is added inside the nvme object, after a comma and a "location" key. It is
// printed with %.*s because a string_view need not be null-terminated. PcieDriveJson(1, 1, "[5,
// 170, 1, 187]") ends with "0x1D79", "location": [5, 170, 1, 187]}}.
std::string PcieDriveJson(int number, int scsiPort, std::string_view location) {
  char text[400];
  std::snprintf(text, sizeof text,
                R"({"number": %d, "bus": "nvme", "scsi": {"port": %d}, "capacity_blocks": 2048,
                    "nvme": {"serial": "SN%04d", "model": "VK4810 512GB", "firmware": "V1023A0",
                             "vendor_id": "0x1D79"%s%.*s}})",
                number, scsiPort, number, location.empty() ? "" : ", \"location\": ",
                static_cast<int>(location.size()), location.data());
  return text;
}

// The image is 4096 bytes of 0x5A filler with the readable header copied over its start; the
// service tests alter or cut this header.
Bytes DriverImage() {
  const std::string_view header = "MZ PciProbe slot control driver, 64-bit";
  Bytes image(4096, 0x5A);
  std::copy(header.begin(), header.end(), image.begin());
  return image;
}

// Each step runs only if the one before it returned 0, and the first nonzero error is returned. A
// result of 0 means the service was started.
std::uint32_t InstallDriver(platform::Platform& port) {
  if (const std::uint32_t e = port.files.Write(kDriverFile, DriverImage())) return e;
  if (const std::uint32_t e = port.services.Create(sd::kServiceName, sd::kServiceName, platform::kServiceKernelDriver,
                                                   platform::kStartDemand, kDriverFile)) {
    return e;
  }
  return port.services.Start(sd::kServiceName);
}

// Starts at the pointer in byte 0x34 and follows each next pointer at at + 1. The walk ends on a
// pointer below 0x40 (this includes the 0 that ends a list), on a pointer whose next byte lies
// outside the space, or after 48 steps, so a looping list gives 0. At ID 0x10 it returns byte 18
// of that capability, or 0 when that byte lies past the space: a capability at 0xF0 would need
// 0x102.
std::uint8_t WalkLinkStatus(const Bytes& space) {
  // A space shorter than kConfigSpaceSize gives 0 without any read.
  if (space.size() < sd::kConfigSpaceSize) return 0;
  std::size_t at = space[0x34];
  for (int steps = 0; at >= 0x40 && at + 1 < space.size() && steps < 48; ++steps) {
    if (space[at] == 0x10) return at + 18 < space.size() ? space[at + 18] : 0;
    at = space[at + 1];
  }
  return 0;
}

// The driver is installed before the device is opened, because the device exists only while the
// service runs. io refers to the machine's device port.
SlotClient::SlotClient(Machine& m) : machine(m), io(m.Port().devices) {
  EXPECT_EQ(InstallDriver(m.Port()), 0u);
  handle = OpenOk(io, sd::kDevicePath);
}

// Closes only a handle that was actually opened, since a failed open leaves kInvalidHandle.
SlotClient::~SlotClient() {
  if (handle != platform::kInvalidHandle) io.Close(handle);
}

// An empty buffer is passed as a null pointer with length 0.
platform::IoResult SlotClient::Ask(std::uint32_t code, Bytes& out, const Bytes& in) {
  return io.Control(handle, code, in.empty() ? nullptr : in.data(), static_cast<std::uint32_t>(in.size()),
                    out.empty() ? nullptr : out.data(), static_cast<std::uint32_t>(out.size()));
}

// Any failed call returns nullopt. On success the reply must also be exactly 4 bytes long, and any
// byte the driver did not write shows up as 0xEE in the value.
std::optional<std::uint32_t> SlotClient::Word(std::uint32_t code) {
  Bytes out(4, 0xEE);
  const auto r = Ask(code, out);
  if (!r.ok) return std::nullopt;
  EXPECT_EQ(r.bytesReturned, 4u);
  return At(out, 0);
}

// A failed request is recorded, but the 0xEE-filled buffer is still returned.
Bytes SlotClient::Table() {
  Bytes out(sd::kTableSize, 0xEE);
  const auto r = Ask(sd::kGetTable, out);
  EXPECT_TRUE(r.ok) << r.error;
  return out;
}

Bytes SlotClient::Records() {
  Bytes out(sd::kBridgeRecordsSize, 0xEE);
  const auto r = Ask(sd::kQueryPci, out);
  EXPECT_TRUE(r.ok) << r.error;
  return out;
}

// The location word goes little-endian into a 4-byte input. A failed request gives nullopt, so an
// unknown location can be told apart from an empty space.
std::optional<Bytes> SlotClient::Config(std::uint32_t location) {
  Bytes in(4), out(sd::kConfigSpaceSize, 0xEE);
  bytes::StoreLe32(in.data(), location);
  if (!Ask(sd::kReadConfig, out, in).ok) return std::nullopt;
  return out;
}

// Sends enable or disable with no buffers and reports only whether the call succeeded.
bool SlotClient::Links(bool on) {
  Bytes none;
  return Ask(on ? sd::kEnableBridge : sd::kDisableBridge, none).ok;
}

// An offset whose four bytes would pass the end records a failure and yields 0 instead of reading
// out of range.
std::uint32_t At(const Bytes& b, std::size_t offset) {
  if (offset + 4 > b.size()) {
    ADD_FAILURE() << "word at " << offset << " past the reply's " << b.size() << " bytes";
    return 0;
  }
  return bytes::LoadLe32(&b[offset]);
}

std::uint32_t Entry(const Bytes& table, int i, std::size_t field) {
  return At(table, static_cast<std::size_t>(i) * sd::ssd_entry::kSize + field);
}

std::uint32_t Record(const Bytes& records, int s, std::size_t offset) {
  return At(records, static_cast<std::size_t>(s) * sd::bridge_record::kSize + offset);
}

// Ports are 1-based: port p's entry lies at kPortEntries + (p - 1) * kEntrySize within record s.
// The device entries below form a parallel array starting at kDeviceEntries.
std::uint32_t PortEntry(const Bytes& records, int s, int port, std::size_t field) {
  namespace br = sd::bridge_record;
  return Record(records, s, br::kPortEntries + static_cast<std::size_t>(port - 1) * br::kEntrySize + field);
}

std::uint32_t DeviceEntry(const Bytes& records, int s, int port, std::size_t field) {
  namespace br = sd::bridge_record;
  return Record(records, s, br::kDeviceEntries + static_cast<std::size_t>(port - 1) * br::kEntrySize + field);
}

// Opens the port by number, so port 3 gives \\.\Scsi3:, then sends a 4-byte control record with
// kLocationControlCode.
std::optional<std::uint32_t> RegisterLocationWord(Machine& machine, int scsiPort) {
  auto& io = machine.Port().devices;
  const auto port = io.Open("\\\\.\\Scsi" + std::to_string(scsiPort) + ":", platform::kGenericRead,
                            platform::kShareRead, platform::kOpenExisting);
  if (port.handle == platform::kInvalidHandle) return std::nullopt;
  MiniportRecord r = MiniportRecord::Control(kLocationControlCode, 4);
  // Success needs both a successful call and a return code of 0. The handle is closed before the
  // result is acted on.
  const bool ok = r.Send(io, port.handle).ok && r.ReturnCode() == 0;
  io.Close(port.handle);
  if (!ok) return std::nullopt;
  // Keeps only data bytes 0 and 2, so bytes [5, 0xAA, 1, 0xBB] give 0x0105.
  return r.Data()[0] | (std::uint32_t{r.Data()[2]} << 8);
}

}  // namespace vk::sim::test
