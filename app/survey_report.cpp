/*
 * Formats a Survey either as a fixed-width table for the operator or as JSON with one object per
 * drive. For each drive, the table uses the NVMe Identify fields when the controller answered and
 * the INQUIRY strings otherwise. The JSON keeps both sets and adds the scsi and nvme objects only
 * when their data is present.
 */
#include "survey_report.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace vk::app {

namespace {

// snprintf into a 256-byte buffer, so longer results are cut to 255 characters.
std::string Format(const char* format, auto... values) {
  char line[256];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

std::string Capacity(const SurveyedDrive& d) {
  // A drive with no capacity read shows "-".
  if (d.capacityBlocks == 0) return "-";
  // Decimal gigabytes: 1,000,000 blocks of 512 bytes is 0.512e9 bytes, printed as "0.5 GB".
  const double gb = static_cast<double>(d.capacityBlocks) * d.blockLength / 1e9;
  return Format("%.1f GB", gb);
}

}  // namespace

std::string SurveyTable(const Survey& survey) {
  std::string out = Format("%-16s %-5s %-7s %-12s %-10s %-40s %-20s %s\n", "Device", "Bus", "Address", "Volume",
                           "Capacity", "Model", "Serial", "FW");
  for (const SurveyedDrive& d : survey.drives) {
    // Port 255 is the SurveyedDrive default, meaning no SCSI address was read.
    const std::string address = d.port == 255 ? "-" : Format("%d:%d:%d", d.port, d.target, d.lun);
    // Starts as "-" only when there are no letters. For example, letters C and D on the system
    // disk give "C: D: (system)", and a system disk with no letters gives "-(system)".
    std::string volumes(d.letters.empty() ? 1 : 0, '-');
    for (char letter : d.letters) volumes += Format("%c: ", letter);
    if (d.systemDisk) volumes.append("(system)");
    const bool nvme = d.nvmeAnswered;
    std::string model = d.model;
    // Without Identify data, the model column is the INQUIRY vendor and product joined by a space,
    // the serial column is "-", and the FW column is the INQUIRY revision.
    if (!nvme) model.assign(d.vendor).append(" ").append(d.product);
    out += Format("%-16s %-5s %-7s %-12s %-10s %-40s %-20s %s\n", d.shortName.c_str(), BusName(d.busType).c_str(),
                  address.c_str(), volumes.c_str(), Capacity(d).c_str(), model.c_str(),
                  nvme ? d.serial.c_str() : "-", nvme ? d.firmware.c_str() : d.revision.c_str());
  }
  out += Format("%zu drive(s) found.\n", survey.drives.size());
  return out;
}

std::string SurveyJson(const Survey& survey, const std::string& scenarioName) {
  nlohmann::json drives = nlohmann::json::array();
  for (const SurveyedDrive& d : survey.drives) {
    nlohmann::json j = {{"device", d.shortName},
                        {"number", d.number},
                        {"bus", BusName(d.busType)},
                        {"bus_type", d.busType},
                        {"system_disk", d.systemDisk},
                        {"letters", nlohmann::json::array()},
                        {"inquiry", {{"vendor", d.vendor}, {"product", d.product}, {"revision", d.revision}}},
                        {"capacity_blocks", d.capacityBlocks},
                        {"block_length", d.blockLength}};
    // Letters become one-character strings such as "C".
    for (char letter : d.letters) j["letters"].push_back(std::string(1, letter));
    if (d.port != 255) j["scsi"] = {{"port", d.port}, {"target", d.target}, {"lun", d.lun}};
    if (d.nvmeAnswered) {
      j["nvme"] = {{"serial", d.serial},
                   {"model", d.model},
                   {"firmware", d.firmware},
                   {"vendor_id", Format("0x%04X", d.vendorId)},
                   {"subsystem_vendor_id", Format("0x%04X", d.subsystemVendorId)}};
    }
    drives.push_back(std::move(j));
  }
  // scenarioName is written as the station's name.
  nlohmann::json report = {{"station", scenarioName}, {"system_disk", survey.systemDisk}, {"drives", drives}};
  return report.dump(2) + "\n";
}

}  // namespace vk::app
