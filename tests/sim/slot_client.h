#pragma once
// A client of the slot control driver as the station is one: it writes the
// driver's image to the Windows folder, installs and starts the service, and
// sends the driver's requests as bytes through the device port.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "sim/machine.h"
#include "sim/slot_driver_codes.h"
#include "sim_test_support.h"

namespace vk::sim::test {

inline constexpr char kDriverFile[] = "C:\\Windows\\PciProbe.sys";

// Disk 0, the SATA system disk with C: (where the driver's file goes) on SCSI port 0.
std::string SystemDiskJson();
// An NVMe drive, disk `number` on SCSI port `scsiPort`; `location` (JSON)
// replaces the default location [number, 0, 0, 0].
std::string PcieDriveJson(int number, int scsiPort, std::string_view location = "");

// An image as the station carries it: the header, then a filler.
Bytes DriverImage();
// Writes the image and creates and starts the service; 0 or the first error.
std::uint32_t InstallDriver(platform::Platform& port);
// The Link Status byte as a client walks the capability list from 0x34
// (bounded by the space and by 48 steps); 0 when it finds none.
std::uint8_t WalkLinkStatus(const Bytes& space);

class SlotClient {
 public:
  // Installs the driver and opens its device; the test fails if either fails.
  explicit SlotClient(Machine& machine);
  ~SlotClient();
  SlotClient(const SlotClient&) = delete;
  SlotClient& operator=(const SlotClient&) = delete;

  platform::IoResult Ask(std::uint32_t code, Bytes& out, const Bytes& in = {});
  // A request with a 4-byte reply; nullopt when it fails.
  std::optional<std::uint32_t> Word(std::uint32_t code);
  Bytes Table();    // GET_TABLE, 1024 bytes
  Bytes Records();  // QUERY_PCI, 1800 bytes
  std::optional<Bytes> Config(std::uint32_t location);  // READ_CONFIG, 256 bytes
  bool Links(bool on);

  Machine& machine;
  platform::DeviceIo& io;
  platform::OsHandle handle = platform::kInvalidHandle;
};

// A little-endian word of a reply.
std::uint32_t At(const Bytes& bytes, std::size_t offset);
// SSD table entry i's word at `field`.
std::uint32_t Entry(const Bytes& table, int i, std::size_t field);
// Bridge record `s`: the word at `offset`, and port p's (1-based) port and device entry words.
std::uint32_t Record(const Bytes& records, int s, std::size_t offset);
std::uint32_t PortEntry(const Bytes& records, int s, int port, std::size_t field);
std::uint32_t DeviceEntry(const Bytes& records, int s, int port, std::size_t field);

// The location bytes of a drive as its maker driver's register read gives
// them through its SCSI port, kept as the station keeps them: byte 0 | byte 2 << 8.
std::optional<std::uint32_t> RegisterLocationWord(Machine& machine, int scsiPort);

}  // namespace vk::sim::test
