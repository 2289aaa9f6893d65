#pragma once
// Building requests by hand, byte by byte, as a client of the port would, and
// small scenarios for the tests of the simulated machine.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device_io.h"
#include "sim/machine.h"
#include "sim/scenario.h"

namespace vk::sim::test {

using Bytes = std::vector<std::uint8_t>;

// Parses or fails the test.
Scenario MustParse(std::string_view json);
Scenario MustLoad(std::string_view builtinName);
// A machine whose station time runs 1000 times faster than real time.
std::unique_ptr<Machine> FastMachine(Scenario scenario);

// One NVMe drive as scenario text: disk `number` on SCSI port `port`.
std::string NvmeDiskJson(int number, int port, std::string_view extra = "");
// A station of the given disk objects (JSON text, comma separated).
std::string StationJson(std::string_view disks, std::string_view extra = "");

platform::OsHandle OpenOk(platform::DeviceIo& io, std::string_view path);

// A pass-through-direct block with its sense buffer (native layout) and a
// separate data buffer.
class PassThrough {
 public:
  PassThrough(std::initializer_list<std::uint8_t> cdb, std::uint32_t dataLength, bool dataIn = true,
              std::uint32_t timeoutSeconds = 10);
  platform::IoResult Send(platform::DeviceIo& io, platform::OsHandle handle);

  Bytes block;
  Bytes data;

  std::uint8_t Status() const;
  std::uint8_t SenseLength() const;
  std::uint8_t SenseKey() const;
  std::uint8_t Asc() const;
  std::uint8_t Ascq() const;
  std::uint32_t Transferred() const;
};

// An NVMe miniport record of 153 + data bytes.
class MiniportRecord {
 public:
  static MiniportRecord Identify(std::uint8_t cns, std::uint32_t nsid, std::uint32_t dataLength = 4096);
  static MiniportRecord Plain(std::uint8_t opcode, std::uint32_t dataLength, std::uint32_t direction);
  // A "KvnCtrl " driver control request with `dataLength` data bytes both ways.
  static MiniportRecord Control(std::uint32_t controlCode, std::uint32_t dataLength = 0);

  platform::IoResult Send(platform::DeviceIo& io, platform::OsHandle handle);

  std::uint16_t StatusField() const;  // SCT << 8 | SC
  bool PhaseTag() const;
  std::uint32_t ReturnCode() const;
  const std::uint8_t* Data() const;

  Bytes bytes;
};

}  // namespace vk::sim::test
