/*
 * Renders a target scan and the device list for the operator or for a script. Rows reads the
 * report's first targets slots from the controller's devices into plain text fields. ScanTable
 * lays these out as fixed-width columns and ScanJson as objects, and both add the device list when
 * the report carries one. DeviceListTable prints only the columns the window shows, under the
 * list's captions.
 */
#include "scan_report.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace vk::app {

namespace {

// Formats into a 256-byte buffer, so longer output is cut at 255 characters.
std::string Format(const char* format, auto... values) {
  char line[256];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

// The identity areas hold space-padded text; shown trimmed.
std::string Trimmed(const char* text) {
  std::string s(text);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

struct Row {
  int slot;
  std::string device, kind, model, serial, firmware;
  std::uint64_t capacity;
};

std::vector<Row> Rows(const ScanReport& report) {
  std::vector<Row> rows;
  // Without a devices pointer no rows are made, whatever targets says.
  for (int i = 0; i < report.targets && report.devices; ++i) {
    const controller::DiskDevice& disk = report.devices->slots[static_cast<std::size_t>(i)];
    const device::DeviceHandle* handle = disk.Handle();
    // Each buffer is one byte longer than the span handed to the copy and starts zero-filled, so
    // the text stays NUL-terminated for Trimmed.
    std::array<char, 65> model{};
    std::array<char, 33> serial{};
    std::array<char, 17> firmware{};
    disk.CopyModelName(std::span<char>(model.data(), 64));
    disk.CopySerialNumber(std::span<char>(serial.data(), 32));
    disk.CopyFirmwareRevision(std::span<char>(firmware.data(), 16));
    // A missing handle gives no kind flags, so its row reads "NVMe miniport". The USB tunnel flag
    // selects "USB bridge" instead, and " (port only)" is added for a target reached only through
    // its SCSI port.
    const device::KindFlags kind = handle ? handle->GetKindFlags() : 0;
    std::string kindText = (kind & device::KIND_USB_TUNNEL) ? "USB bridge" : "NVMe miniport";
    if (kind & device::KIND_SCSI_PORT_ONLY) kindText += " (port only)";
    // Slots are numbered from one.
    rows.push_back({i + 1, disk.GetShortName(), kindText, Trimmed(model.data()), Trimmed(serial.data()),
                    Trimmed(firmware.data()), disk.GetCapacity()});
  }
  return rows;
}

std::string Capacity(std::uint64_t blocks) {
  // Capacities are shown in 512-byte units as the drives report them through the handle.
  return blocks ? Format("%llu", static_cast<unsigned long long>(blocks)) : "-";
}

}  // namespace

// The columns the window shows (CapSectors and Partition are hidden).
constexpr int kShownSubItems[] = {console::kDevNo,        console::kStatus,    console::kMode,
                                  console::kSerialNumber, console::kCapacity,  console::kModelName,
                                  console::kFwRev,        console::kPowerOnCount, console::kTransferMode};
// Widths pair with kShownSubItems by position, so both arrays must keep the same length and order.
constexpr int kShownWidths[] = {7, 24, 6, 21, 9, 41, 9, 14, 13};

std::string DeviceListTable(const console::DeviceList& list) {
  std::string out;
  for (std::size_t i = 0; i < std::size(kShownSubItems); ++i) {
    // The caption for sub-item n is kListColumns[n + 1]; ScanJson uses the same offset.
    out += Format("%-*s", kShownWidths[i], console::kListColumns[static_cast<std::size_t>(kShownSubItems[i] + 1)].caption);
  }
  out += "\n";
  // All kRows rows are printed, with empty ones as blank lines after trimming.
  for (int row = 0; row < console::kRows; ++row) {
    std::string line;
    for (std::size_t i = 0; i < std::size(kShownSubItems); ++i) {
      line += Format("%-*s", kShownWidths[i], Trimmed(list.Row(row).cells[static_cast<std::size_t>(kShownSubItems[i])].c_str()).c_str());
    }
    out += Trimmed(line.c_str()) + "\n";
  }
  return out;
}

std::string ScanTable(const ScanReport& report) {
  // usbMode picks the pass name: true gives "USB bridge", false gives "PCIe".
  std::string out = Format("Scan: %s pass, %d target(s)\n\n", report.usbMode ? "USB bridge" : "PCIe", report.targets);
  out += Format("%-4s %-16s %-26s %-12s %-40s %-20s %s\n", "Slot", "Device", "Kind", "Blocks", "Model", "Serial",
                "FW");
  for (const Row& r : Rows(report)) {
    out += Format("%-4d %-16s %-26s %-12s %-40s %-20s %s\n", r.slot, r.device.c_str(), r.kind.c_str(),
                  Capacity(r.capacity).c_str(), r.model.c_str(), r.serial.c_str(), r.firmware.c_str());
  }
  if (report.list) {
    out += "\nDevice list";
    out += report.testerPicture ? " (tester board shown)\n" : "\n";
    out += DeviceListTable(*report.list);
  }
  return out;
}

std::string ScanJson(const ScanReport& report) {
  nlohmann::json targets = nlohmann::json::array();
  for (const Row& r : Rows(report)) {
    targets.push_back({{"slot", r.slot},
                       {"device", r.device},
                       {"kind", r.kind},
                       {"capacity_blocks", r.capacity},
                       {"model", r.model},
                       {"serial", r.serial},
                       {"firmware", r.firmware}});
  }
  nlohmann::json rows = nlohmann::json::array();
  // With no list the device_list array stays empty.
  for (int row = 0; report.list && row < console::kRows; ++row) {
    const console::ListRow& r = report.list->Row(row);
    nlohmann::json cells = nlohmann::json::object();
    for (int c = 0; c < console::kSubItems; ++c) {
      cells[console::kListColumns[static_cast<std::size_t>(c + 1)].caption] = r.cells[static_cast<std::size_t>(c)];
    }
    rows.push_back({{"row", row + 1},
                    {"cells", cells},
                    {"gauge", {{"position", r.gauge.position}, {"colour", static_cast<int>(r.gauge.colour)}}}});
  }
  nlohmann::json j = {{"station", report.station},
                      {"device_list", rows},
                      {"tester_picture", report.testerPicture},
                      {"usb_mode", report.usbMode},
                      {"messages", report.messages},
                      {"targets", targets}};
  // The whole report is one indented object, unlike the run report's one object per line.
  return j.dump(2) + "\n";
}

}  // namespace vk::app
