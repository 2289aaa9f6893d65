/*
 * Renders the settings a loaded main window holds, either as an aligned text table or as indented
 * JSON. Both take the same SettingsReport and read the same values: the station numbers come from
 * the form's StationSettings, the Show* flags from whether form controls are visible, and the MP
 * values from the form's edit boxes, combo indexes and check boxes. Of the settings values, only
 * NotPaddingSpace comes from the report itself. Both functions dereference report.form, so it must
 * point at a form whose settings are loaded.
 */
#include "settings_report.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace vk::app {
namespace {

// Builds one indented table row: the key left-aligned in 20 columns, then the value, then two
// spaces and the note only when the note is non-empty. For example, Line("PlxDelay", "5", "ms")
// gives two spaces, "PlxDelay" padded to 20, a space, "5  ms" and a newline.
std::string Line(const char* key, const std::string& value, const char* note = "") {
  char line[512];
  // snprintf cuts a row that would run past 511 characters.
  std::snprintf(line, sizeof line, "  %-20s %s%s%s\n", key, value.c_str(), *note ? "  " : "", note);
  return line;
}

// Bools also pass through here and print as 0 or 1.
std::string Number(long long value) { return std::to_string(value); }

// Note for the table saying whether the check box is on screen, since a ticked option may be
// hidden.
const char* Offered(const console::CheckBoxControl& box) { return box.visible ? "(shown)" : "(hidden)"; }

}  // namespace

std::string SettingsTable(const SettingsReport& report) {
  const console::MainForm& f = *report.form;
  const console::StationSettings& s = f.Settings();
  // When report.exists is false, the header says the values are defaults.
  std::string out = "Settings file: " + report.path + (report.exists ? "\n" : " (not there: defaults)\n");
  out += "Window: " + f.Caption + ", version menu " + f.MI_Version + "\n";
  out += "\nStation (SYSTEM)\n";
  out += Line("InitTime", Number(s.InitTime), "s");
  out += Line("DefaultCmdTimeOut", Number(s.DefaultCmdTimeOut), "s");
  out += Line("UsbBridgeSupported", Number(s.UsbBridgeSupported));
  out += Line("UsbPowerOnWaitTime", Number(s.UsbPowerOnWaitTime), "s");
  out += Line("SN16", Number(s.SN16));
  out += Line("PlxDelay", Number(s.PlxDelay), "ms");
  out += Line("DisRemoveDriver", Number(s.DisRemoveDriver));
  out += Line("MainFormX", Number(s.MainFormX));
  out += Line("MainFormY", Number(s.MainFormY));
  out += Line("NotPaddingSpace", Number(report.notPaddingSpace));
  // The Show* entries are read back from the controls' visibility, not from StationSettings.
  out += Line("ShowUpdatePCIe", Number(f.PL_Pcie.visible));
  out += Line("ShowBarCode", Number(f.CB_BarCode.visible));
  out += Line("ShowDonotPoweroff", Number(f.CB_DonotPoweroff.visible));
  out += Line("ShowClearSmart", Number(f.CB_ClearSmart.visible));
  out += "\nMP settings (MP2)\n";
  out += Line("ModelName", f.EDT_ModelName2.text);
  out += Line("FwRevision", f.EDT_FwRev2.text);
  out += Line("PciVID", f.EDT_PciVID2.text);
  out += Line("PciDID", f.EDT_PciDID2.text);
  out += Line("PciSvid", f.EDT_PciSVID2.text);
  out += Line("PciSsid", f.EDT_PciSSID2.text);
  out += Line("NvmeVid", f.EDT_NvmeVID2.text);
  out += Line("NvmeSvid", f.EDT_NvmeSVID2.text);
  const int mode = f.CMB_SerialMode2.itemIndex;
  // The note is the combo's text for the chosen index. at() throws std::out_of_range when the
  // index is not inside items, including -1, which the cast turns into a huge size.
  out += Line("SerialMode", Number(mode), f.CMB_SerialMode2.items.at(static_cast<std::size_t>(mode)).c_str());
  // The value is the combo index; the note is the length the form derives from it through
  // SerialLength.
  out += Line("SerialIndex", Number(f.CMB_SerialLen2.itemIndex), ("length " + Number(f.SerialLength())).c_str());
  out += Line("BegSN", f.EDT_SerialBeg2.text);
  out += Line("EndSN", f.EDT_SerialEnd2.text);
  out += Line("MskSN", f.EDT_SerialMask2.text);
  // Each option row pairs the tick state with whether the box is shown.
  out += Line("EnableBarCode", Number(f.CB_BarCode.checked), Offered(f.CB_BarCode));
  out += Line("ClearSmart", Number(f.CB_ClearSmart.checked), Offered(f.CB_ClearSmart));
  out += Line("Unformat", Number(f.CB_Unformat.checked), Offered(f.CB_Unformat));
  out += Line("EnableDonotPoweroff", Number(f.CB_DonotPoweroff.checked), Offered(f.CB_DonotPoweroff));
  return out;
}

std::string SettingsJson(const SettingsReport& report) {
  const console::MainForm& f = *report.form;
  const console::StationSettings& s = f.Settings();
  using nlohmann::json;
  // Each check box becomes an object holding its tick and its visibility, where the table gives
  // these as value and note.
  const auto option = [](const console::CheckBoxControl& box) {
    return json{{"ticked", box.checked}, {"shown", box.visible}};
  };
  json out;
  out["file"] = report.path;
  out["exists"] = report.exists;
  out["caption"] = f.Caption;
  out["version"] = f.MI_Version;
  out["station"] = {{"InitTime", s.InitTime},
                    {"DefaultCmdTimeOut", s.DefaultCmdTimeOut},
                    {"UsbBridgeSupported", s.UsbBridgeSupported},
                    {"UsbPowerOnWaitTime", s.UsbPowerOnWaitTime},
                    {"SN16", s.SN16},
                    {"PlxDelay", s.PlxDelay},
                    {"DisRemoveDriver", s.DisRemoveDriver},
                    {"MainFormX", s.MainFormX},
                    {"MainFormY", s.MainFormY},
                    {"NotPaddingSpace", report.notPaddingSpace},
                    {"ShowUpdatePCIe", f.PL_Pcie.visible},
                    {"ShowBarCode", f.CB_BarCode.visible},
                    {"ShowDonotPoweroff", f.CB_DonotPoweroff.visible},
                    {"ShowClearSmart", f.CB_ClearSmart.visible}};
  // Unlike the table, SerialMode here is only the index, and SerialLength is a key of its own.
  out["mp"] = {{"ModelName", f.EDT_ModelName2.text},
               {"FwRevision", f.EDT_FwRev2.text},
               {"PciVID", f.EDT_PciVID2.text},
               {"PciDID", f.EDT_PciDID2.text},
               {"PciSvid", f.EDT_PciSVID2.text},
               {"PciSsid", f.EDT_PciSSID2.text},
               {"NvmeVid", f.EDT_NvmeVID2.text},
               {"NvmeSvid", f.EDT_NvmeSVID2.text},
               {"SerialMode", f.CMB_SerialMode2.itemIndex},
               {"SerialIndex", f.CMB_SerialLen2.itemIndex},
               {"SerialLength", f.SerialLength()},
               {"BegSN", f.EDT_SerialBeg2.text},
               {"EndSN", f.EDT_SerialEnd2.text},
               {"MskSN", f.EDT_SerialMask2.text},
               {"EnableBarCode", option(f.CB_BarCode)},
               {"ClearSmart", option(f.CB_ClearSmart)},
               {"Unformat", option(f.CB_Unformat)},
               {"EnableDonotPoweroff", option(f.CB_DonotPoweroff)}};
  // Texts from the file may hold any bytes: replaced, never refused.
  return out.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace vk::app
