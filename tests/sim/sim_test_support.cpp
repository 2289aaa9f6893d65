/*
 * Helpers for the simulator tests: scenario parsing and loading that report failures through
 * gtest, a machine with a fast clock, JSON text builders for NVMe disks and stations, and two
 * request builders that work byte by byte. PassThrough fills a native-layout pass-through-direct
 * block whose data pointer refers to its own separate data vector. It sends that block as both the
 * input and the output buffer, then reads status, sense and transferred length back from the same
 * bytes. MiniportRecord keeps header and data in one vector, sends it as both buffers of the
 * miniport control call, and decodes the completion status, return code and data from the reply
 * written over it.
 */
#include "sim_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "platform/bytes.h"
#include "platform/control_codes.h"
#include "platform/nvme_miniport_record.h"
#include "platform/scsi_pass_through.h"

namespace vk::sim::test {

namespace sptd = platform::sptd;
namespace rec = platform::nvme_record;

// On a parse failure this records a non-fatal failure carrying the parser's error, then returns a
// default Scenario so the test can go on.
Scenario MustParse(std::string_view json) {
  ScenarioLoad load = ParseScenario(json, "test.json");
  EXPECT_TRUE(load.scenario) << load.error;
  return load.scenario.value_or(Scenario{});
}

// Follows the same pattern as MustParse, for a built-in scenario looked up by name.
Scenario MustLoad(std::string_view builtinName) {
  ScenarioLoad load = LoadScenario(builtinName);
  EXPECT_TRUE(load.scenario) << load.error;
  return load.scenario.value_or(Scenario{});
}

// The machine takes the moved-in scenario together with the options 0.001 and ".".
std::unique_ptr<Machine> FastMachine(Scenario scenario) {
  return std::make_unique<Machine>(std::move(scenario), MachineOptions{0.001, "."});
}

// The format closes the nvme object but leaves the disk object open, so extra fields can follow a
// comma before the final brace. For number 7, port 2 and no extra, the serial is "SN0007" and the
// text ends with "0x1D79"}}.
std::string NvmeDiskJson(int number, int port, std::string_view extra) {
  char text[320];
  std::snprintf(text, sizeof text,
                R"({"number": %d, "bus": "nvme", "scsi": {"port": %d}, "capacity_blocks": 2048,
                    "nvme": {"serial": "SN%04d", "model": "VK4810 512GB", "firmware": "V1023A0",
                             "vendor_id": "0x1D79"})",
                number, port, number);
  // An empty extra adds no comma, which keeps the text valid JSON.
  return std::string(text) + (extra.empty() ? "" : ", ") + std::string(extra) + "}";
}

// The name comes first, then the extra fields, and the disks array last. Extra must therefore be
// bare key-value text with no leading comma: an extra of "pcie_slots": {...} gives {"name":
// "test", "pcie_slots": {...}, "disks": [...]}.
std::string StationJson(std::string_view disks, std::string_view extra) {
  return std::string(R"({"name": "test")") + (extra.empty() ? "" : ", ") + std::string(extra) +
         R"(, "disks": [)" + std::string(disks) + "]}";
}

// Opens an existing device for read and write, with read and write sharing. On failure it records
// a non-fatal failure naming the path and the error, and still returns kInvalidHandle to the
// caller.
platform::OsHandle OpenOk(platform::DeviceIo& io, std::string_view path) {
  const auto opened = io.Open(path, platform::kGenericRead | platform::kGenericWrite,
                              platform::kShareRead | platform::kShareWrite, platform::kOpenExisting);
  EXPECT_NE(opened.handle, platform::kInvalidHandle) << path << " error " << opened.error;
  return opened.handle;
}

// Both buffers start zeroed. The block is sized to the native layout's total, which covers the
// header, the CDB area and the sense buffer at senseOffset.
PassThrough::PassThrough(std::initializer_list<std::uint8_t> cdb, std::uint32_t dataLength, bool dataIn,
                         std::uint32_t timeoutSeconds)
    : block(sptd::kNative.total, 0), data(dataLength, 0) {
  const auto& layout = sptd::kNative;
  // The structure's own length field gets layout.length, which is not the same as the block's
  // total size.
  bytes::StoreLe16(&block[sptd::kLengthField], layout.length);
  // The CDB length comes from the initializer list, so a 12-byte list gives a 12-byte CDB; the
  // tester board tests depend on this.
  block[sptd::kCdbLength] = static_cast<std::uint8_t>(cdb.size());
  // The sense length is announced as kSenseSize before the call, and SenseLength reads the same
  // byte back after Send.
  block[sptd::kSenseInfoLength] = sptd::kSenseSize;
  block[sptd::kDataIn] = dataIn ? sptd::kDirectionIn : sptd::kDirectionOut;
  bytes::StoreLe32(&block[sptd::kDataTransferLength], dataLength);
  bytes::StoreLe32(&block[sptd::kTimeOutValue], timeoutSeconds);
  // A zero data length stores a null pointer instead of the address of the empty vector. Otherwise
  // the block holds the address of data's storage, so data must keep its size until Send returns.
  bytes::StorePointer(&block[layout.dataBuffer], dataLength ? data.data() : nullptr);
  bytes::StoreLe32(&block[layout.senseInfoOffsetField], layout.senseOffset);
  std::size_t i = 0;
  // Copies the CDB bytes in order, starting at the layout's CDB offset.
  for (std::uint8_t b : cdb) block[layout.cdb + i++] = b;
}

// The whole block is both the input and the output of the direct pass-through call, so status,
// sense and transferred length land in the bytes the request was built in. The data itself moves
// through the pointer stored at construction.
platform::IoResult PassThrough::Send(platform::DeviceIo& io, platform::OsHandle handle) {
  const auto size = static_cast<std::uint32_t>(block.size());
  return io.Control(handle, platform::ioctl::kScsiPassThroughDirect, block.data(), size, block.data(), size);
}

std::uint8_t PassThrough::Status() const { return block[sptd::kScsiStatus]; }
std::uint8_t PassThrough::SenseLength() const { return block[sptd::kSenseInfoLength]; }
// Sense is read in the fixed format at offsets from senseOffset: the key is the low nibble of byte
// 2, the ASC is byte 12 and the ASCQ is byte 13.
std::uint8_t PassThrough::SenseKey() const { return block[sptd::kNative.senseOffset + 2] & 0x0F; }
std::uint8_t PassThrough::Asc() const { return block[sptd::kNative.senseOffset + 12]; }
std::uint8_t PassThrough::Ascq() const { return block[sptd::kNative.senseOffset + 13]; }
// The call overwrites the transfer length field, so after Send it holds the count actually moved,
// for example 512 for a full identity page.
std::uint32_t PassThrough::Transferred() const { return bytes::LoadLe32(&block[sptd::kDataTransferLength]); }

// The record is kRecordBase header bytes followed by dataLength data bytes, all zero to start.
MiniportRecord MiniportRecord::Plain(std::uint8_t opcode, std::uint32_t dataLength, std::uint32_t direction) {
  MiniportRecord r;
  r.bytes.assign(rec::kRecordBase + dataLength, 0);
  std::uint8_t* p = r.bytes.data();
  bytes::StoreLe32(p + rec::kHeaderLength, rec::kHeaderLengthValue);
  std::memcpy(p + rec::kSignature, rec::kPlainSignature, 8);
  // Uses a fixed 30-second timeout.
  bytes::StoreLe32(p + rec::kTimeout, 30);
  bytes::StoreLe32(p + rec::kControlCode, rec::kPlainCommandCode);
  // This length field carries the data length plus kLengthBias, while kDataBufferLen below carries
  // the bare data length.
  bytes::StoreLe32(p + rec::kLength, dataLength + rec::kLengthBias);
  p[rec::kOpcode] = opcode;
  bytes::StoreLe16(p + rec::kOpcode + 2, 0x1234);  // command id
  bytes::StoreLe32(p + rec::kDirection, direction);
  bytes::StoreLe32(p + rec::kQueueId, 0);
  bytes::StoreLe32(p + rec::kDataBufferLen, dataLength);
  // The return buffer length is the whole record, header included.
  bytes::StoreLe32(p + rec::kReturnBufferLen, static_cast<std::uint32_t>(r.bytes.size()));
  return r;
}

// Uses opcode 0x06 with data moving from the device. cns goes in command dword 10 and nsid in the
// namespace field, so Identify(1, 0) asks for CNS 1 of namespace 0 into a 4096-byte data area.
MiniportRecord MiniportRecord::Identify(std::uint8_t cns, std::uint32_t nsid, std::uint32_t dataLength) {
  MiniportRecord r = Plain(0x06, dataLength, rec::kDirectionFromDevice);
  bytes::StoreLe32(&r.bytes[rec::kNamespaceId], nsid);
  bytes::StoreLe32(&r.bytes[rec::kCdw10], cns);
  return r;
}

// Starts from a plain record with opcode 0, then overwrites the signature and the control code.
// The direction is both ways when there is data, and none when there is not.
MiniportRecord MiniportRecord::Control(std::uint32_t controlCode, std::uint32_t dataLength) {
  MiniportRecord r = Plain(0, dataLength, dataLength ? rec::kDirectionBoth : rec::kDirectionNone);
  std::memcpy(&r.bytes[rec::kSignature], rec::kControlSignature, 8);
  bytes::StoreLe32(&r.bytes[rec::kControlCode], controlCode);
  return r;
}

// The record is sent as both buffers, so the reply replaces the request in place.
platform::IoResult MiniportRecord::Send(platform::DeviceIo& io, platform::OsHandle handle) {
  const auto size = static_cast<std::uint32_t>(bytes.size());
  return io.Control(handle, platform::ioctl::kScsiMiniport, bytes.data(), size, bytes.data(), size);
}

// Bit 0 of the 16-bit completion status is the phase tag, so shifting right by one leaves the
// status field; PhaseTag reads that bit alone. For 0x0003 the field is 1 and the phase tag is set.
std::uint16_t MiniportRecord::StatusField() const {
  return static_cast<std::uint16_t>(bytes::LoadLe16(&bytes[rec::kStatus]) >> 1);
}
bool MiniportRecord::PhaseTag() const { return bytes::LoadLe16(&bytes[rec::kStatus]) & 1; }
std::uint32_t MiniportRecord::ReturnCode() const { return bytes::LoadLe32(&bytes[rec::kReturnCode]); }
// Points into bytes, so the pointer is valid only while bytes is neither resized nor destroyed.
const std::uint8_t* MiniportRecord::Data() const { return &bytes[rec::kData]; }

}  // namespace vk::sim::test
