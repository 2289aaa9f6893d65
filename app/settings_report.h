#pragma once
// The settings the station runs with, as the main window loaded them from
// "System.ini" (or the defaults): a table for the operator, or JSON.
#include <string>

#include "console/main_form.h"

namespace vk::app {

struct SettingsReport {
  std::string path;  // the settings file
  bool exists = false;
  bool notPaddingSpace = false;
  const console::MainForm* form = nullptr;  // after LoadSettings
};

std::string SettingsTable(const SettingsReport& report);
std::string SettingsJson(const SettingsReport& report);

}  // namespace vk::app
