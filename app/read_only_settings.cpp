/*
 * Builds a main form over the read-only files and folder and runs LoadSettings, so settings load
 * as at start-up while writes are refused.
 */
#include "read_only_settings.h"

namespace vk::app {

std::unique_ptr<console::MainForm> LoadSettingsReadOnly(ReadOnlyFiles& files, const std::string& folder,
                                                        platform::DebugOutput* debug) {
  console::MainFormPorts formPorts;
  formPorts.files = &files;
  formPorts.programFolder = folder;
  formPorts.debug = debug;
  auto form = std::make_unique<console::MainForm>(std::move(formPorts));
  form->LoadSettings();
  return form;
}

}  // namespace vk::app
