/*
 * Maps the device list's rows to attached drives and fills each row's cells with what the drive
 * reports. MapRowsToTargets reads each attached slot's port code once, then lays the rows out in
 * USB order, in the PCIe tester switch's slot order, or in plain slot order. When no layout is
 * possible, it leaves a note for the status line. UpdateDeviceInfo then reads each mapped drive's
 * flash-ID page, SMART log, link status and identity strings into its row, so it relies on the
 * mapping done first. ResetDeviceInfo clears cells and lets pending UI messages through.
 */
#include "console/device_list.h"

#include <cstdio>

#include "platform/bytes.h"
#include "platform/nvme_command_set.h"
#include "station/slot_driver_records.h"

namespace vk::console {

namespace {

// Size of the buffer BridgeRecords fills before LayOutPcieTester maps switch ports to rows.
constexpr std::size_t kBridgeRecords = 1800;
constexpr std::uint8_t kLogSmart = platform::nvme::kSmartLogId;
constexpr std::uint32_t kLogLength = platform::nvme::kSmartLogSize;
// Byte offset in the SMART log of the power-cycle count, read as a little-endian 32-bit value.
constexpr std::size_t kPowerCycles = 112;

// Output longer than 127 characters is cut; snprintf still ends the buffer with a zero.
std::string Format(const char* format, auto... values) {
  char text[128];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// Only trailing spaces and NULs go: "AB 1  " becomes "AB 1".
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

// A zero-terminated text of at most `width` characters from a copied area.
template <std::size_t N>
std::string AreaText(const std::array<char, N>& area, std::size_t width) {
  // Stops at the first NUL, at `width` or at the array's end, so an area copied without a
  // terminator still yields at most min(width, N) characters.
  std::size_t n = 0;
  while (n < width && n < N && area[n] != '\0') ++n;
  return std::string(area.data(), n);
}

}  // namespace

std::string CapacityText(std::uint64_t blocks) {
  // The block count halved is taken as kilobytes. Gigabytes divide by 1024000: 1000000000 blocks
  // give 500000000 KB and "488GB". 2048000 KB still shows as "2000MB".
  const std::uint64_t kilobytes = blocks / 2;
  if (kilobytes > 2048000) return Format("%lluGB", static_cast<unsigned long long>(kilobytes / 1024000));
  if (kilobytes > 1024) return Format("%lluMB", static_cast<unsigned long long>(kilobytes / 1024));
  return Format("%lluKB", static_cast<unsigned long long>(kilobytes));
}

std::string CapSectorsText(std::uint64_t blocks) {
  // Sixteen hex digits, each 32-bit half padded to eight: 0x1D1C0BEB0 blocks give
  // "00000001D1C0BEB0".
  return Format("%08X%08X", static_cast<unsigned>(blocks >> 32), static_cast<unsigned>(blocks & 0xFFFFFFFF));
}

std::string RunModeText(std::uint8_t mode) {
  switch (mode) {
    case controller::kRunModeRom: return "ROM";
    case controller::kRunModeMpIsp: return "MPISP";
    case controller::kRunModeIsp: return "ISP";
    case controller::kRunModeRdt: return "RDT";
    // An unknown run mode shows an empty cell.
    default: return "";
  }
}

std::string TransferModeText(std::uint8_t link) {
  if (link == 0) return "";
  // The low nibble is the generation and the high nibble the lane count: 0x43 gives "Gen3 x 4".
  // Zero shows nothing.
  return Format("Gen%d x %d", link & 0x0F, link >> 4);
}

std::uint32_t DeviceList::PortCode(controller::DiskDevice& disk) {
  std::uint32_t code = 0;
  const bool boardCode = disk.ReadPortId(code);
  const std::uint32_t upper = code >> 16;
  // The board's port id is kept only when it was read and its upper 16 bits are 0x80A5 to 0x80A7.
  // Otherwise the drive's location code is used.
  if (!boardCode || upper < 0x80A5 || upper > 0x80A7) code = disk.ReadLocationCode();
  return code;
}

void DeviceList::ProcessPendingMessages() {
  if (station_.ui) station_.ui->ProcessPendingMessages();
}

void DeviceList::CreateDeviceInfoList() {
  for (int c = 0; c < kColumns; ++c) widths_[static_cast<std::size_t>(c)] = kListColumns[static_cast<std::size_t>(c)].width;
  for (ListRow& row : rows_) {
    row = ListRow{};
    row.caption = " ";
  }
}

void DeviceList::MapRowsToTargets(int count) {
  // Cleared first, so returning without a device set leaves every row unmapped.
  infos_.fill(DeviceInfo{});
  layoutNote_.clear();
  if (!station_.devices) return;
  // Clamped so the loops below never index past the slot array.
  count = std::clamp(count, 0, controller::DiskDevices::kSlots);
  auto& slots = station_.devices->slots;
  // Port codes are read once per drive; a slot that is not attached has none.
  std::array<std::uint32_t, kRows> codes{};
  const bool usb = UsbMode();
  // USB wins when both could apply; the tester layout needs slot control to be ready.
  const bool tester = !usb && SlotControlReady();
  if (usb || tester) {
    for (int i = 0; i < count; ++i) {
      auto& disk = slots[static_cast<std::size_t>(i)];
      if (disk.IsAttached()) codes[static_cast<std::size_t>(i)] = PortCode(disk);
    }
  }
  const PortCodeOf portCode = [&](int slot) { return codes.at(static_cast<std::size_t>(slot)); };
  const DiskOf disk = [&](int slot) -> controller::DiskDevice* {
    // Slots outside `count` or not attached yield null, so no layout can reach a detached drive.
    if (slot < 0 || slot >= count) return nullptr;
    auto& d = slots[static_cast<std::size_t>(slot)];
    return d.IsAttached() ? &d : nullptr;
  };
  if (usb) {
    LayOutUsb(infos_, count, portCode, disk);
  } else if (tester) {
    LayOutTester(count, portCode, disk);
  } else {
    LayOutPlain(infos_, count, disk);
  }
}

void DeviceList::LayOutTester(int count, const PortCodeOf& portCode, const DiskOf& disk) {
  station::SlotControl& control = *station_.slotControl;
  const std::uint32_t identity = control.BridgeIdentity();
  const int portsPerBoard = control.SlotsPerBoard();
  if (SwitchPortOrder(identity, portsPerBoard).empty()) {
    // The PEX 8732 has no slot order of its own yet: its drives are shown as
    // a plain station shows them. Any other unknown switch gets no rows, and
    // the status line says why the list stays empty.
    if (identity == station::slot::kPex8732) {
      LayOutPlain(infos_, count, disk);
    } else {
      layoutNote_ = Format("No rows: switch %08X with %d slots per board has no slot order", identity, portsPerBoard);
    }
    return;
  }
  // If the records cannot be read, the rows stay unmapped because infos_ was already cleared.
  std::array<std::uint8_t, kBridgeRecords> records{};
  if (!control.Driver().BridgeRecords(records)) {
    layoutNote_ = "No rows: the switch's port map cannot be read";
    return;
  }
  LayOutPcieTester(infos_, count, records, identity, portsPerBoard, portCode, disk);
}

void DeviceList::UpdateDeviceCapacity(int row, const DeviceInfo& entry) {
  // A row without a drive shows zero blocks: "0000000000000000" and "0KB".
  const std::uint64_t blocks = entry.disk ? entry.disk->GetCapacity() : 0;
  ListRow& r = rows_.at(static_cast<std::size_t>(row));
  r.cells[kCapSectors] = CapSectorsText(blocks);
  r.cells[kCapacity] = CapacityText(blocks);
}

void DeviceList::UpdateDeviceInfo(RunResults runResults) {
  const bool clear = runResults == RunResults::kClear;
  const bool usb = UsbMode();
  const bool slotsReady = SlotControlReady();
  for (int i = 0; i < kRows; ++i) {
    ListRow& row = rows_[static_cast<std::size_t>(i)];
    const DeviceInfo& entry = infos_[static_cast<std::size_t>(i)];
    controller::DiskDevice* disk = entry.disk;
    // In USB mode, a drive whose bridge status bit 1 reads clear counts as an empty row.
    const bool filled = disk && disk->IsAttached() && (!usb || !disk->BridgeStatusBit1Clear());
    if (!filled) {
      // Empty rows are wiped only on kClear. The progress cell stays, and the device cell becomes
      // DiskN with N counted from 1.
      if (clear) {
        row.gauge = Gauge{};
        for (int c = 0; c < kSubItems; ++c) {
          if (c != kProgress) row.cells[static_cast<std::size_t>(c)].clear();
        }
        row.cells[kDevNo] = Format("Disk%d", i + 1);
      }
      continue;
    }
    std::array<std::uint8_t, controller::kFlashIdPageSize> page{};
    const bool modeRead = disk->ReadFlashId(page, controller::kFlashIdPageSize, 1).Ok();
    std::array<std::uint8_t, kLogLength> log{};
    const bool logRead = disk->GetLogPage(log, kLogSmart, kLogLength, platform::nvme::kAllNamespaces).Ok();
    // With slot control not ready the link is 0, so the transfer-mode cell is left as it was.
    const std::uint8_t link =
        slotsReady ? station_.slotControl->Driver().LinkStatus(PortCode(*disk)) : std::uint8_t{0};

    row.cells[kDevNo] = Format("Disk%d", i + 1);
    row.cells[kProgress].clear();
    // Without a successful read the page says nothing: the cell stays empty.
    row.cells[kMode] = modeRead ? RunModeText(page[controller::kFlashIdRunMode]) : "";
    UpdateDeviceCapacity(i, entry);
    std::array<char, 32> serial{};
    disk->CopySerialNumber(serial);
    // The serial number shows up to 20 characters with trailing spaces cut. The model (40) and
    // firmware (8) keep their padding.
    row.cells[kSerialNumber] = Trimmed(AreaText(serial, 20));
    if (clear) row.gauge = Gauge{};
    std::array<char, 64> model{};
    disk->CopyModelName(model);
    row.cells[kModelName] = AreaText(model, 40);
    std::array<char, 16> firmware{};
    disk->CopyFirmwareRevision(firmware);
    row.cells[kFwRev] = AreaText(firmware, 8);
    if (clear) row.cells[kStatus].clear();
    // The count is printed as a signed 32-bit number; a failed log read leaves the cell empty.
    row.cells[kPowerOnCount] = logRead ? Format("%d", static_cast<std::int32_t>(bytes::LoadLe32(&log[kPowerCycles]))) : "";
    if (link != 0) row.cells[kTransferMode] = TransferModeText(link);
  }
  // Tester-only columns follow slot control readiness at each update.
  testerVisible_ = slotsReady;
}

void DeviceList::ResetDeviceInfo(bool clearAll) {
  // Without clearAll nothing is cleared; the call only lets pending UI messages through.
  if (clearAll) {
    for (ListRow& row : rows_) {
      row.gauge = Gauge{};
      for (int c = 0; c < kSubItems; ++c) {
        if (c != kDevNo) row.cells[static_cast<std::size_t>(c)].clear();
      }
    }
  }
  ProcessPendingMessages();
}

bool DeviceList::CellUsesDefaultColours(int row, int column) const {
  // Columns after the first two use default colours once the row's capacity cell has text, which
  // UpdateDeviceCapacity sets for every filled row.
  return !rows_.at(static_cast<std::size_t>(row)).cells[kCapacity].empty() && column > 1;
}

}  // namespace vk::console
