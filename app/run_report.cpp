/*
 * Turns the console's device list into command-line output during and after an MP run.
 * ProgressLines keeps the last line printed for each row, so repeated calls to Changed while the
 * run goes yield a row only when its status, progress or failure mark changes; Forget clears that
 * memory. After the run, the table, the JSON lines and AllSucceeded each read the rows straight
 * from the list.
 */
#include "run_report.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace vk::app {
namespace {

// Strips trailing spaces and NULs only, e.g. "ABC  " gives "ABC"; leading spaces stay.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

const char* ColourName(console::GaugeColour colour) {
  switch (colour) {
    case console::GaugeColour::Blue: return "blue";
    case console::GaugeColour::Red: return "red";
    // Any colour other than blue or red is reported as black.
    default: return "black";
  }
}

bool Shown(const console::ListRow& row) {
  // A row is listed when it has a status or a capacity, so a row with a capacity but no status
  // still appears.
  return !row.cells[console::kStatus].empty() || !row.cells[console::kCapacity].empty();
}

}  // namespace

std::string ProgressLines::Changed(const console::DeviceList& list, int row) {
  // Out-of-range rows yield nothing instead of indexing past shown_.
  if (row < 0 || row >= console::kRows) return {};
  const console::ListRow& r = list.Row(row);
  const std::string& status = r.cells[console::kStatus];
  // A scan clears and refills rows: only a new status or gauge is news.
  if (status.empty()) return {};
  char line[160];
  std::snprintf(line, sizeof line, "%-6s %3d%%  %s%s", r.cells[console::kDevNo].c_str(), r.gauge.position,
                status.c_str(), r.gauge.colour == console::GaugeColour::Red ? "  (failed)" : "");
  // The compared line includes the failure mark, so a gauge turning red with the same status and
  // position still prints.
  std::string& last = shown_[static_cast<std::size_t>(row)];
  // An identical line is suppressed, so reading a row at 30% twice prints it once.
  if (last == line) return {};
  last = line;
  return last + "\n";
}

std::string RunResultTable(const console::DeviceList& list) {
  char line[256];
  std::snprintf(line, sizeof line, "%-7s %-28s %-21s %-41s %s\n", "Dev No", "Status", "Serial Number", "Model Name",
                "FW Rev.");
  std::string out = line;
  for (int row = 0; row < console::kRows; ++row) {
    const console::ListRow& r = list.Row(row);
    if (!Shown(r)) continue;
    std::string status = r.cells[console::kStatus];
    if (r.gauge.colour == console::GaugeColour::Red) status += " (FAIL)";
    std::snprintf(line, sizeof line, "%-7s %-28s %-21s %-41s %s", r.cells[console::kDevNo].c_str(), status.c_str(),
                  Trimmed(r.cells[console::kSerialNumber]).c_str(), Trimmed(r.cells[console::kModelName]).c_str(),
                  Trimmed(r.cells[console::kFwRev]).c_str());
    // Trimming the whole line drops the padding left by empty trailing columns.
    out += Trimmed(line) + "\n";
  }
  return out;
}

std::string RunResultJson(const console::DeviceList& list) {
  std::string out;
  // Unlike the table, every row is written, empty ones included.
  for (int row = 0; row < console::kRows; ++row) {
    const console::ListRow& r = list.Row(row);
    const nlohmann::json j = {{"row", row + 1},
                              {"dev_no", r.cells[console::kDevNo]},
                              {"status", r.cells[console::kStatus]},
                              {"progress", r.gauge.position},
                              {"colour", ColourName(r.gauge.colour)},
                              {"serial_number", Trimmed(r.cells[console::kSerialNumber])},
                              {"model_name", Trimmed(r.cells[console::kModelName])},
                              {"fw_rev", Trimmed(r.cells[console::kFwRev])},
                              {"mode", r.cells[console::kMode]},
                              {"capacity", r.cells[console::kCapacity]}};
    out += j.dump() + "\n";
  }
  return out;
}

bool AllSucceeded(const console::DeviceList& list) {
  bool any = false;
  for (int row = 0; row < console::kRows; ++row) {
    const std::string& status = list.Row(row).cells[console::kStatus];
    if (status.empty()) continue;
    any = true;
    // A red gauge fails a row even when its status reads "Success".
    if (status != "Success" || list.Row(row).gauge.colour == console::GaugeColour::Red) return false;
  }
  // When no row shows a status the result is false, so a run where nothing ran does not count as
  // success.
  return any;
}

}  // namespace vk::app
