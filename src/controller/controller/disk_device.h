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

#include "controller/command_result.h"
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

// What a USB power-off does before it switches the slot's power off.
enum class UsbPowerOffStep : std::uint8_t {
  kSlotOnly,      // only the slot power request
  kPrepareFirst,  // the power-prepare request first (its answer does not matter), then the slot power
};

class DiskDevice {
 public:
  DiskDevice() = default;  // the template state
  DiskDevice(const DiskDevice&) = default;
  DiskDevice& operator=(const DiskDevice&) = default;
  virtual ~DiskDevice() = default;

  // Whether the handle's target is a controller of this family.
  [[nodiscard]] virtual bool Attach(device::DeviceHandle& handle);
  bool IsAttached() const { return attached_; }
  device::DeviceHandle* Handle() const { return handle_; }

  // Generic commands. `buffer` is absent when its data() is null; it must hold
  // `length` bytes. Both take the vendor success status (7/0xC0) as success.
  CommandResult SendNvmeCommand(std::span<std::uint8_t> buffer, std::uint32_t length, const SubmissionEntry& command,
                                device::NvmeQueue queue);
  CommandResult SendVendorCommand(std::span<std::uint8_t> buffer, std::uint32_t length, const SubmissionEntry& command);

  // Identify Controller (the identity areas are refreshed) or Identify
  // Namespace `nsid`; `out` holds 4096 bytes and is written only on success.
  CommandResult Identify(std::span<std::uint8_t> out, nvme::Cns cns, std::uint32_t nsid = 0);
  CommandResult GetLogPage(std::span<std::uint8_t> out, std::uint8_t logId, std::uint8_t lspByte, std::uint32_t length,
                           std::uint32_t nsid, std::uint32_t offsetLow, std::uint32_t offsetHigh);
  CommandResult GetLogPage(std::span<std::uint8_t> out, std::uint8_t logId, std::uint32_t length, std::uint32_t nsid) {
    return GetLogPage(out, logId, 0, length, nsid, 0, 0);
  }
  CommandResult ReadRegister(std::span<std::uint8_t> out, std::uint32_t length, std::uint32_t address);

  // Vendor commands.
  CommandResult ReadFlashId(std::span<std::uint8_t> out, std::uint32_t length, std::uint8_t variant);
  CommandResult GetChallengeData(std::uint32_t sectors, std::span<std::uint8_t> out);
  CommandResult SendSignDataForUnlock(std::uint32_t sectors, std::span<const std::uint8_t> data);
  CommandResult ChangeLsInfo(std::span<const std::uint8_t> record, std::uint32_t length);
  CommandResult ClearSmart();
  CommandResult Unformat(std::uint32_t nsid);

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
  std::uint32_t ReadLocationCode();  // the new code, or the previous one when the read fails
  std::uint32_t LocationCode() const { return locationCode_; }

  // Tester-board requests for drives behind a USB bridge. The power requests
  // fail as a transport failure when the bridge does not take them; after a
  // request taken they wait `waitMs` (0: 5000).
  CommandResult UsbPowerOn(std::uint32_t waitMs);
  CommandResult UsbPowerOff(UsbPowerOffStep step, std::uint32_t waitMs);
  [[nodiscard]] bool ReadPortId(std::uint32_t& out);
  [[nodiscard]] bool BridgeStatusBit1Clear();

 private:
  // How a command travels: which queue, whether the whole submission entry
  // or only the dwords a vendor command carries (0, 1 and 10..15), and
  // whether the vendor success status counts as success.
  enum class Entry : std::uint8_t { kWhole, kVendorDwords };
  enum class Accept : std::uint8_t { kSuccessOnly, kVendorSuccessToo };
  struct Route {
    device::NvmeQueue queue;
    Entry entry;
    Accept accept;
  };
  static constexpr Route kStandardRoute{device::NvmeQueue::kAdmin, Entry::kWhole, Accept::kSuccessOnly};
  static constexpr Route kVendorRoute{device::NvmeQueue::kAdmin, Entry::kVendorDwords, Accept::kVendorSuccessToo};

  // Sends one command: `write` (when given) goes to the drive, `read` (when
  // given) receives from it; each holds `length` bytes.
  CommandResult Execute(const std::uint8_t* write, std::uint8_t* read, std::uint32_t length,
                        const SubmissionEntry& command, Route route);
  CommandResult Vendor(std::uint8_t opcode, std::uint32_t cdw12, std::uint32_t cdw13, const std::uint8_t* write,
                       std::uint8_t* read, std::uint32_t length);
  std::uint32_t BridgeLocationCode();

  device::DeviceHandle* handle_ = nullptr;
  bool attached_ = false;
  // Wider than their Identify fields: the bytes behind the copied width stay zero.
  std::array<std::uint8_t, 32> serialNumber_{};
  std::array<std::uint8_t, 64> modelName_{};
  std::array<std::uint8_t, 16> firmwareRevision_{};
  std::uint16_t lastStatusCode_ = 0;
  std::uint16_t lastStatusType_ = 0;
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
