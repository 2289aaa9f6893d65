/*
 * Formats ledger run records three ways: a fixed-width table with a trailing count, a CSV with one
 * column per record field, and a JSON array built by the ledger's per-record converter. Small
 * helpers shape single cells: they render hex PCI ids, choose the serial shown, join the steps
 * into one text, mask control characters and make CSV cells spreadsheet-safe.
 */
#include "records_report.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "ledger/run_record_json.h"

namespace vk::app {
namespace {

// Keeps only the low 16 bits and pads to four uppercase digits: 0x1B4B gives "1B4B", 0x12345 gives
// "2345".
std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
  return text;
}

// A kept serial shows the serial read before the run, followed by " (kept)"; otherwise the serial
// written.
std::string SerialOf(const ledger::RunRecord& r) { return r.serialKept ? r.before.serial + " (kept)" : r.serialWritten; }

std::string StepsText(const ledger::RunRecord& r) {
  std::string text;
  for (const auto& step : r.steps) {
    if (!text.empty()) text += "; ";
    // Each step reads like "NAME ok 120 ms". A failed step with a message adds it in brackets, and
    // steps are joined with "; ".
    text += step.step + (step.ok ? " ok " : " FAILED ") + std::to_string(step.durationMs) + " ms";
    if (!step.ok && !step.message.empty()) text += " (" + step.message + ")";
  }
  return text;
}

// Control characters from a drive's report would break the table's lines.
std::string Printable(const std::string& text) {
  std::string out;
  // Bytes below 0x20 and DEL become '?'; bytes from 0x80 up pass through unchanged.
  for (const char c : text) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
  return out;
}

std::string CsvCell(const std::string& text) {
  std::string cell = text;
  // A leading formula character, tab or carriage return gets an apostrophe in front, so "-5"
  // becomes "'-5".
  if (!cell.empty() && (cell[0] == '=' || cell[0] == '+' || cell[0] == '-' || cell[0] == '@' || cell[0] == '\t' ||
                        cell[0] == '\r')) {
    cell.insert(cell.begin(), '\'');
  }
  // Only cells with a comma, quote or line break are quoted, with inner quotes doubled: a"b
  // becomes "a""b".
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (const char c : cell) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

}  // namespace

std::string RecordsTable(const std::vector<ledger::RunRecord>& records) {
  std::string out;
  char line[512];
  // The drive's row as the device list names it ("Disk1" is row 0).
  std::snprintf(line, sizeof line, "%-20s %-12s %-7s %-22s %-18s %-8s %s\n", "Started (UTC)", "Station", "Dev No",
                "Serial Number", "Model Name", "FW Rev.", "Status");
  out += line;
  for (const auto& r : records) {
    const std::string devNo = "Disk" + std::to_string(r.row + 1);
    // Model and firmware fall back to the values read before the run when nothing was written. A
    // failed record gets "  FAIL" after its status.
    std::snprintf(line, sizeof line, "%-20s %-12s %-7s %-22s %-18s %-8s %s%s\n", Printable(r.startedUtc).c_str(),
                  Printable(r.stationName).c_str(), devNo.c_str(), Printable(SerialOf(r)).c_str(),
                  Printable(r.modelWritten.empty() ? r.before.model : r.modelWritten).c_str(),
                  Printable(r.fwWritten.empty() ? r.before.fwRevision : r.fwWritten).c_str(),
                  Printable(r.statusText).c_str(), r.success ? "" : "  FAIL");
    out += line;
  }
  out += std::to_string(records.size()) + " record(s)\n";
  return out;
}

std::string RecordsCsv(const std::vector<ledger::RunRecord>& records) {
  // Lines end in CRLF, and the header names the 32 cells below in the same order.
  std::string out =
      "started_utc,ended_utc,station,host,program_version,run_id,row,location,serial_before,model_before,fw_before,"
      "capacity,mode,power_on_count,model_written,serial_written,serial_kept,fw_written,pci_vid,pci_did,pci_svid,"
      "pci_ssid,clear_smart,unformat,dont_power_off,status_text,status_colour,success,readback_serial,"
      "readback_model,readback_fw,steps\r\n";
  for (const auto& r : records) {
    // A negative power-on count leaves its cell empty. Booleans are written as 1 or 0, and the
    // read-back cells are empty when the record has no read-back.
    const std::vector<std::string> cells = {
        r.startedUtc, r.endedUtc, r.stationName, r.host, r.programVersion, r.runId, std::to_string(r.row),
        r.location, r.before.serial, r.before.model, r.before.fwRevision, r.capacity, r.mode,
        r.powerOnCount < 0 ? std::string() : std::to_string(r.powerOnCount), r.modelWritten, r.serialWritten,
        r.serialKept ? "1" : "0", r.fwWritten, Hex4(r.pciVendorId), Hex4(r.pciDeviceId),
        Hex4(r.pciSubsystemVendorId), Hex4(r.pciSubsystemId), r.clearSmart ? "1" : "0", r.unformat ? "1" : "0",
        r.dontPowerOff ? "1" : "0", r.statusText, r.statusColour, r.success ? "1" : "0",
        r.readBack ? r.readBack->serial : "", r.readBack ? r.readBack->model : "",
        r.readBack ? r.readBack->fwRevision : "", StepsText(r)};
    // Every record cell goes through CsvCell, and commas go between cells only.
    for (std::size_t i = 0; i < cells.size(); ++i) out += (i ? "," : "") + CsvCell(cells[i]);
    out += "\r\n";
  }
  return out;
}

std::string RecordsJson(const std::vector<ledger::RunRecord>& records) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& r : records) list.push_back(ledger::RunRecordToJson(r));
  // Indent 2 with the replace handler: invalid UTF-8 in a field is replaced instead of making dump
  // throw.
  return list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace vk::app
