#pragma once
// One storage target: how it was reached (physical drive number, volume
// letter or SCSI port), the open OS handle, its bus and SCSI address, and the
// route its NVMe commands take. Carries SCSI commands through the platform's
// pass-through request and NVMe commands through the NVMe miniport (or, for
// USB bridge drives, through the bridge's buffer tunnel).
//
// A command that finds the handle closed opens it for that command and closes
// it again; a handle the caller opened stays open.
//
// Each request (a SCSI command, an NVMe command or a GPIO request with all of
// its tunnel exchanges) and each open or close holds the handle's own lock, so
// a second thread (the user-interface thread powering a drive off while its
// job still runs) waits for the request in progress instead of interleaving
// with it. The set-up and probe operations belong to the scan, which runs
// while no job does.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "device/kind_flags.h"
#include "device/nvme_request.h"
#include "device/port_location.h"
#include "device/probe_options.h"
#include "device/scsi_request.h"
#include "device/usb_tunnel_blocks.h"
#include "platform/nvme_command_set.h"
#include "platform/platform.h"

namespace vk::device {

inline constexpr std::int32_t kNoScsiPort = 255;
inline constexpr std::uint32_t kDefaultTimeoutSeconds = 0x10000;
inline constexpr std::size_t kNameSize = 50;

// The queue an NVMe command goes to.
enum class NvmeQueue : std::uint8_t { kAdmin, kIo };
// What opening a volume does when the volume cannot be locked: close again,
// or keep the handle for commands that may go on unlocked.
enum class LockFailure : std::uint8_t { kClose, kKeepOpen };

// Driver control request that wakes the maker's NVMe driver.
inline constexpr std::uint32_t kDriverWakeUp = 0xE0001C14;

class DeviceHandle {
 public:
  explicit DeviceHandle(platform::Platform& port);
  DeviceHandle(const DeviceHandle&) = delete;
  DeviceHandle& operator=(const DeviceHandle&) = delete;
  ~DeviceHandle();

  // Opening and closing. OpenPhysicalDrive and OpenVolume set the path and
  // short name and keep the handle they open; OpenScsiPort only returns it.
  platform::OsHandle OpenPhysicalDrive(int driveNumber);
  platform::OsHandle OpenVolume(char letter);
  platform::OsHandle OpenScsiPort(int portNumber);
  [[nodiscard]] bool Open(LockFailure onLockFailure);
  [[nodiscard]] bool OpenPortHandle();
  bool IsOpen() const { return osHandle_ != platform::kInvalidHandle; }
  void Close();
  void Reset();

  // Set-up.
  std::uint32_t SetTimeout(std::uint32_t seconds);
  void SetAddressIfUnset(std::int32_t port, std::int32_t target, std::int32_t lun);
  void SetSystemDisk(bool flag) { systemDisk_ = flag; }
  void SetLocationRecord(const LocationRecord& record) { locationRecord_ = record; }
  void QueryAddressAndBus();
  [[nodiscard]] bool GetVolumeDiskNumber(char letter, std::int32_t& diskNumber);

  // Queries.
  KindFlags GetKindFlags() const { return kindFlags_; }
  std::string GetShortName() const { return shortName_.data(); }
  std::string GetPath() const { return path_.data(); }
  std::int32_t GetDeviceNumber() const { return deviceNumber_; }
  std::uint64_t GetCapacity() const { return capacity_; }
  std::uint32_t GetAddressKey() const;
  std::int32_t GetPort() const { return port_; }
  std::int32_t GetTarget() const { return target_; }
  std::int32_t GetLun() const { return lun_; }
  LocationRecord GetLocationRecord() const { return locationRecord_; }
  std::int32_t GetBusType() const { return busType_; }
  std::int32_t GetBlockFactor() const { return blockFactor_; }
  bool IsSystemDisk() const { return systemDisk_; }
  std::uint32_t GetTimeout() const { return timeoutSeconds_.load(); }
  std::uint32_t GetOsMajorVersion() const { return osMajorVersion_; }
  platform::Platform& Port() const { return port_io_; }

  // Commands.
  void ExecuteSrb(ScsiRequest& request, LockFailure onLockFailure);
  [[nodiscard]] bool Inquiry(std::span<std::uint8_t, 56> out);
  struct InquiryText {
    std::int32_t peripheralType = -1;
    std::int32_t removable = 0;
    std::string vendor, product, revision;
  };
  InquiryText InquiryStrings();
  // Fills the outputs given; a block-length output also sets the block factor.
  [[nodiscard]] bool ReadCapacity16(std::uint64_t* blocks, std::uint32_t* blockLength);
  // `buffer` must hold count x block factor x 512 bytes.
  [[nodiscard]] bool Read10(std::uint32_t lba, std::uint32_t blockCount, std::span<std::uint8_t> buffer);
  // `buffer` must hold sectors x 512 bytes.
  [[nodiscard]] bool ReadBuffer(std::uint8_t mode, std::uint8_t bufferId, std::uint32_t sectors,
                                std::span<std::uint8_t> buffer);
  [[nodiscard]] bool WriteBuffer(std::uint8_t mode, std::uint8_t bufferId, std::uint32_t sectors,
                                 std::span<const std::uint8_t> buffer);
  [[nodiscard]] bool SubmitNvmeCommand(NvmeRequest& request, std::uint32_t dataLength, std::uint32_t metadataLength,
                                       NvmeQueue queue, LockFailure onLockFailure);
  // Identify Controller, or Identify Namespace `namespaceId`.
  [[nodiscard]] bool NvmeIdentify(std::span<std::uint8_t, platform::nvme::kIdentifySize> out, platform::nvme::Cns cns,
                                  std::uint32_t namespaceId = 0);
  [[nodiscard]] bool SendDriverControl(std::uint32_t controlCode);

  // The probes: classify a free handle (kind 0); false leaves it free and closed.
  [[nodiscard]] bool ProbePhysicalDrive(int driveNumber, ProbeOptions options);
  [[nodiscard]] bool ProbeVolume(char letter, ProbeOptions options, std::int32_t& diskNumber);
  [[nodiscard]] bool ProbeScsiPort(int portNumber, ProbeOptions options);

  // Tester-board requests through the USB bridge's tunnel.
  [[nodiscard]] bool GpioSet(std::uint8_t code, std::uint16_t value);
  [[nodiscard]] bool GpioRead(std::uint8_t code, std::span<std::uint8_t, tunnel_block::kBlockSize> out);
  [[nodiscard]] bool GpioReadByte(std::uint8_t code, std::int32_t& value);
  [[nodiscard]] bool GpioReadSector(std::uint8_t code, std::span<std::uint8_t, 512> out);
  void ReadBoardLocationText(std::span<char, tunnel_block::kLocationTextSize> text);

 protected:
  // The probes classify a handle by setting its kind bits.
  void SetKindFlags(KindFlags flags) { kindFlags_ = flags; }

 private:
  platform::OsHandle RawOpen(const char* path);
  void RawClose();
  platform::IoResult Control(std::uint32_t code, const void* in, std::uint32_t inLength, void* out,
                             std::uint32_t outLength);
  bool LockVolume();
  // Whether the NVMe miniport on the handle's SCSI port answers Identify,
  // after waking the maker's driver once when asked.
  bool MiniportAnswers(bool wakeDriver);
  void ClassifyUsb(ProbeOptions options, bool physicalDrive);
  // Forgets what an earlier use of the handle left in it (address, bus, names,
  // capacity, block factor, location), keeping the caller's time-out and
  // system-disk mark, so a probe never inherits a failed probe's SCSI port.
  void StartProbe();
  bool SubmitThroughMiniport(NvmeRequest& request, std::uint32_t dataLength, std::uint32_t metadataLength,
                             NvmeQueue queue);
  // The USB bridge's buffer tunnel; see usb_tunnel.cpp.
  std::array<std::uint8_t, tunnel_block::kBlockSize> TunnelCommandBlock(std::uint8_t byte68) const;
  bool SubmitThroughTunnel(NvmeRequest& request, std::uint32_t dataLength, NvmeQueue queue, LockFailure onLockFailure);
  std::uint8_t RunScsi(std::uint8_t flags, std::uint32_t dataLength, std::uint8_t* data,
                       std::span<const std::uint8_t> cdb, LockFailure onLockFailure);

  using Lock = std::lock_guard<std::recursive_mutex>;

  platform::Platform& port_io_;
  // Held for each request and each open or close; a request's own opening,
  // commands and closing nest inside it.
  mutable std::recursive_mutex requestMutex_;
  std::int32_t port_ = kNoScsiPort;
  std::int32_t target_ = 0;
  std::int32_t lun_ = 0;
  // Read by any thread; the locked-volume bit changes with each open and close.
  std::atomic<KindFlags> kindFlags_ = 0;
  std::int32_t blockFactor_ = 1;
  bool systemDisk_ = false;
  platform::OsHandle osHandle_ = platform::kInvalidHandle;
  LocationRecord locationRecord_{};
  std::array<char, kNameSize> path_{};
  std::array<char, kNameSize> shortName_{};
  std::int32_t deviceNumber_ = 0;
  std::int32_t busType_ = 0;
  std::uint64_t capacity_ = 0;
  std::uint32_t osMajorVersion_ = 0;
  std::atomic<std::uint32_t> timeoutSeconds_ = kDefaultTimeoutSeconds;
};

}  // namespace vk::device
