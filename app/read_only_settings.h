#pragma once
// Start-up's reading of the settings, without the writes start-up makes.
#include <memory>
#include <string>

#include "console/main_form.h"
#include "platform/debug_output.h"
#include "read_only_files.h"

namespace vk::app {

// The main window's settings side after LoadSettings, over files it cannot change.
std::unique_ptr<console::MainForm> LoadSettingsReadOnly(ReadOnlyFiles& files, const std::string& folder,
                                                        platform::DebugOutput* debug);

}  // namespace vk::app
