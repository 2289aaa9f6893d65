#pragma once
// One drive seen as a VK4810 controller: the attach test, the standard and
// vendor-specific NVMe commands, the identity the device list reads, and the
// tester-board requests for drives behind a USB bridge. Every command is one
// NVMe request carried by the drive's handle. The object keeps no lock: during
// a run only the drive's job issues commands, and the power requests the
// user-interface thread may send at the run's time-out wait on the handle's
// lock for the job's request in progress.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "controller/result_codes.h"
#include "device/device_handle.h"
#include "platform/nvme_command_set.h"

namespace vk::controller {

namespace nvme = platform::nvme;

using SubmissionEntry = std::array<std::uint8_t, nvme::sqe::kSize>;

// Firmware run modes at byte 4 of the flash ID page.
inline constexpr std::uint8_t kRunModeRom = nvme::run_mode::kRom, kRunModeMpIsp = nvme::run_mode::kMpIsp,
                              kRunModeIsp = nvme::run_mode::kIsp, kRunModeRdt = nvme::run_mode::kRdt;
inline constexpr std::size_t kFlashIdPageSize = nvme::flash_id::kPageSize;
inline constexpr std::size_t kFlashIdRunMode = nvme::flash_id::kRunMode;
inline constexpr std::size_t kFlashIdModel = nvme::flash_id::kModel;

// Driver register holding the drive's location.
inline constexpr std::uint32_t kLocationRegister = 0xE0001C00;

class DiskDevice {
 public:
  DiskDevice() = default;  // the template state
  DiskDevice(const DiskDevice&) = default;
  DiskDevice& operator=(const DiskDevice&) = default;
  virtual ~DiskDevice() = default;

  // Whether the handle's target is a controller of this family.
  virtual bool Attach(device::DeviceHandle& handle);
  bool IsAttached() const { return attached_; }
  device::DeviceHandle* Handle() const { return handle_; }

  // Generic commands. `buffer` is absent when its data() is null; it must hold
  // `length` bytes.
  int SendNvmeCommand(std::span<std::uint8_t> buffer, std::uint32_t length, const SubmissionEntry& command,
                      bool admin);
  int SendVendorCommand(std::span<std::uint8_t> buffer, std::uint32_t length, const SubmissionEntry& command);

  bool Identify(std::span<std::uint8_t> out, std::uint32_t nsid, bool controller);
  int GetLogPage(std::span<std::uint8_t> out, std::uint8_t logId, std::uint8_t lspByte, std::uint32_t length,
                 std::uint32_t nsid, std::uint32_t offsetLow, std::uint32_t offsetHigh);
  int GetLogPage(std::span<std::uint8_t> out, std::uint8_t logId, std::uint32_t length, std::uint32_t nsid) {
    return GetLogPage(out, logId, 0, length, nsid, 0, 0);
  }
  int ReadRegister(std::span<std::uint8_t> out, std::uint32_t length, std::uint32_t address);

  // Vendor commands.
  int ReadFlashId(std::span<std::uint8_t> out, std::uint32_t length, std::uint8_t variant);
  int GetChallengeData(std::uint32_t sectors, std::span<std::uint8_t> out);
  int SendSignDataForUnlock(std::uint32_t sectors, std::span<const std::uint8_t> data);
  int ChangeLsInfo(std::span<const std::uint8_t> record, std::uint32_t length);
  int ClearSmart();
  int Unformat(std::uint32_t nsid);

  // Accessors.
  void SetTimeout(std::uint32_t seconds);
  std::int32_t GetDeviceNumber() const;
  std::uint64_t GetCapacity() const;
  std::string GetShortName() const;
  void CopySerialNumber(std::span<char> out) const;
  void CopyModelName(std::span<char> out) const;
  void CopyFirmwareRevision(std::span<char> out) const;
  std::uint16_t LastStatusCode() const { return lastStatusCode_; }
  std::uint16_t LastStatusType() const { return lastStatusType_; }
  const std::array<std::uint8_t, nvme::cqe::kSize>& LastCompletion() const { return lastCompletion_; }
  std::uint32_t ReadLocationCode();
  std::uint32_t LocationCode() const { return locationCode_; }

  // Tester-board requests for drives behind a USB bridge.
  bool UsbPowerOn(std::uint32_t waitMs);
  bool UsbPowerOff(bool preStep, std::uint32_t waitMs);
  bool ReadPortId(std::uint32_t& out);
  bool BridgeStatusBit1Clear();

  // The controller family.
  std::uint8_t NoDataOpcode() const { return noDataOpcode_; }
  std::uint8_t WriteOpcode() const { return writeOpcode_; }
  std::uint8_t ReadOpcode() const { return readOpcode_; }

 private:
  // Sends one command: `write` goes to the drive, `read` receives from it.
  int Execute(const std::uint8_t* write, std::uint8_t* read, bool hasBuffer, std::uint32_t length,
              const SubmissionEntry& command, bool admin, bool wholeEntry, bool vendorPath);
  int Vendor(std::uint8_t opcode, std::uint32_t cdw12, std::uint32_t cdw13, const std::uint8_t* write,
             std::uint8_t* read, bool hasBuffer, std::uint32_t length);
  std::uint32_t BridgeLocationCode();

  device::DeviceHandle* handle_ = nullptr;
  bool attached_ = false;
  // Wider than their Identify fields: the bytes behind the copied width stay zero.
  std::array<std::uint8_t, 32> serialNumber_{};
  std::array<std::uint8_t, 64> modelName_{};
  std::array<std::uint8_t, 16> firmwareRevision_{};
  std::uint16_t lastStatusCode_ = 0;
  std::uint16_t lastStatusType_ = 0;
  std::array<std::uint8_t, nvme::cqe::kSize> lastCompletion_{};
  std::uint32_t locationCode_ = 0;
  std::uint8_t noDataOpcode_ = nvme::opcode::kVendorNoData;
  std::uint8_t writeOpcode_ = nvme::opcode::kVendorWrite;
  std::uint8_t readOpcode_ = nvme::opcode::kVendorRead;
  std::array<char, nvme::flash_id::kModelSize> controllerModel_{'V', 'K', '4', '8', '1', '0'};
};

// The station's 16 drives and the template they are reset from before a scan.
struct DiskDevices {
  static constexpr int kSlots = 16;
  DiskDevice templateDevice;
  std::array<DiskDevice, kSlots> slots;
  void ResetFromTemplate() { slots.fill(templateDevice); }
};

}  // namespace vk::controller
