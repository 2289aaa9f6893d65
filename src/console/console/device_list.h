#pragma once
// The device list, LV_DeviceArray2, as a model that knows no widget toolkit:
// 16 rows of 12 sub-items with a progress gauge over each row's Progress
// cell, the DeviceInfo entries tying rows to drives, and the operations that
// lay the targets out over the rows, fill, refresh and clear them. A window
// or the command line shows what it holds.
#include <array>
#include <cstdint>
#include <string>

#include "console/device_info.h"
#include "console/row_layout.h"
#include "controller/disk_device.h"
#include "platform/ui_loop.h"
#include "station/slot_control.h"
#include "station/target_scan.h"

namespace vk::console {

// Sub-items (the cell index of a row; column = sub-item + 1).
enum SubItem : int {
  kDevNo = 0,
  kProgress = 1,
  kStatus = 2,
  kMode = 3,
  kSerialNumber = 4,
  kCapacity = 5,
  kCapSectors = 6,
  kPartition = 7,
  kModelName = 8,
  kFwRev = 9,
  kPowerOnCount = 10,
  kTransferMode = 11,
  kSubItems = 12,
};

struct ListColumn {
  const char* caption;
  int width;
};
inline constexpr int kColumns = 13;
// Captions and widths of the window layout (column 0 is the item caption).
inline constexpr std::array<ListColumn, kColumns> kListColumns{{{"", 1},
                                                                 {"Dev No", 53},
                                                                 {"Progress", 65},
                                                                 {"Status", 200},
                                                                 {"Mode", 43},
                                                                 {"Serial Number", 170},
                                                                 {"Capacity", 75},
                                                                 {"CapSectors", 90},
                                                                 {"Partition", 60},
                                                                 {"Model Name", 225},
                                                                 {"FW Rev.", 90},
                                                                 {"PowerOn Count", 105},
                                                                 {"Transfer Mode", 105}}};

enum class GaugeColour { Black, Blue, Red };

struct Gauge {
  int position = 0;  // 0..100
  GaugeColour colour = GaugeColour::Black;
};
// A gauge's width in its row's Progress cell; its height is the row's less two.
inline constexpr int kGaugeWidth = 63;

struct ListRow {
  std::string caption;  // " "
  std::array<std::string, kSubItems> cells;
  Gauge gauge;
};

// What the list reads of the station around it.
struct DeviceListStation {
  controller::DiskDevices* devices = nullptr;
  const station::TargetScan* scan = nullptr;     // whose last scan's mode lays the rows out; none: PCIe
  station::SlotControl* slotControl = nullptr;   // none on a station without one
  platform::UiLoop* ui = nullptr;                // for processing pending messages
};

// What filling the rows does with the last run's results: keep them, or reset
// every gauge and empty the status cell (a row without a drive: all its cells
// but the progress cell, the device number written again).
enum class RunResults : std::uint8_t { kKeep, kClear };

class DeviceList {
 public:
  explicit DeviceList(DeviceListStation station) : station_(station) {}

  void CreateDeviceInfoList();
  // Lays the first `count` targets out over the rows by the station's set-up.
  // A tester whose switch has no known slot order gets no rows, and
  // LayoutNote() then says why.
  void MapRowsToTargets(int count);
  // Why the last MapRowsToTargets laid out no rows on a tester; empty otherwise.
  const std::string& LayoutNote() const { return layoutNote_; }
  // Fills every row that holds a drive from it.
  void UpdateDeviceInfo(RunResults runResults);
  void UpdateDeviceCapacity(int row, const DeviceInfo& entry);
  void ResetDeviceInfo(bool clearAll);
  // The drawing rule: whether a cell keeps the list's default colours (else
  // the window's background and text colours are used).
  bool CellUsesDefaultColours(int row, int column) const;
  // PL_Tester is shown exactly when the slot control is ready.
  bool TesterPictureVisible() const { return testerVisible_; }

  int ColumnWidth(int column) const { return widths_.at(static_cast<std::size_t>(column)); }
  void SetColumnWidth(int column, int width) { widths_.at(static_cast<std::size_t>(column)) = width; }
  const ListRow& Row(int row) const { return rows_.at(static_cast<std::size_t>(row)); }
  ListRow& Row(int row) { return rows_.at(static_cast<std::size_t>(row)); }
  const DeviceInfo& Info(int row) const { return infos_.at(static_cast<std::size_t>(row)); }
  DeviceInfo& Info(int row) { return infos_.at(static_cast<std::size_t>(row)); }

  // The drive's port code: the bridge's port identity, else its location code.
  static std::uint32_t PortCode(controller::DiskDevice& disk);

 private:
  bool SlotControlReady() const { return station_.slotControl && station_.slotControl->IsReady(); }
  bool UsbMode() const { return station_.scan && station_.scan->UsbMode(); }
  void ProcessPendingMessages();
  void LayOutTester(int count, const PortCodeOf& portCode, const DiskOf& disk);

  DeviceListStation station_;
  std::array<ListRow, kRows> rows_{};
  Rows infos_{};
  std::array<int, kColumns> widths_{};
  bool testerVisible_ = false;
  std::string layoutNote_;
};

// Capacity texts: "%dGB", "%dMB" or "%dKB" of 512-byte blocks, and the
// sixteen hexadecimal digits of the block count.
std::string CapacityText(std::uint64_t blocks);
std::string CapSectorsText(std::uint64_t blocks);
// "ROM", "MPISP", "ISP", "RDT" or empty.
std::string RunModeText(std::uint8_t mode);
// "Gen%d x %d" of a PCI Express link status byte; empty for 0.
std::string TransferModeText(std::uint8_t link);

}  // namespace vk::console
