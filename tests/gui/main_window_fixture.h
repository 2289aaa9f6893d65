#pragma once
// The main window on a simulated station, offscreen and on a fast clock:
// start-up from a System.ini in the station's files, the initial scan, and
// the widgets found by their object names.
#include "console/profile_text.h"
#include "console/station_console.h"
#include "main_window.h"
#include "platform/named_mutex.h"
#include "qt_ui_loop.h"
#include "sim/machine.h"
#include "sim/scenario.h"
#include "unlock_keys.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <optional>
#include <string>

namespace vk::gui::testing {

inline constexpr char kFolder[] = "C:\\Station\\";
inline constexpr char kIni[] = "C:\\Station\\System.ini";
inline constexpr double kFast = 0.005;  // station time 200 times faster
inline constexpr std::uint32_t kSafetyMs = 1'800'000;  // station time

class MainWindowTest : public ::testing::Test {
 protected:
  // Starts the window with this System.ini (none when empty) and serves the
  // loop until the initial scan has run. `signer`: the signing library the
  // build makes, with a key pair for the tests (needed when Clear SMART is
  // offered).
  void Start(const std::string& ini, bool signer = false, const std::string& station = "usb-bridge") {
    auto load = sim::LoadScenario(station);
    ASSERT_TRUE(load.scenario) << load.error;
    machine_ = std::make_unique<sim::Machine>(std::move(*load.scenario),
                                              sim::MachineOptions{kFast, signer ? VK_SIGNER_FOLDER : ".", kFolder});
    if (!ini.empty()) Put(kIni, ini);
    if (signer) {
      Put("C:\\Station\\CommonDLL\\private.pem", test_keys::StationKeys().privatePem);
      ASSERT_TRUE(machine_->SetUnlockPublicKey(test_keys::StationKeys().publicPem));
    }
    window_ = std::make_unique<MainWindow>(machine_->Port(), kFolder);
    window_->Create();
    window_->show();
    ASSERT_TRUE(ServeUntil([this] { return !Station().Form().TM_MpInitial.Enabled(); }));
    window_->Refresh();
  }

  void Put(const std::string& path, const std::string& text) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    machine_->Port().files.Write(path, bytes);
  }

  std::optional<std::string> Stored(const char* section, const char* key) {
    const auto bytes = machine_->Port().files.Read(kIni);
    if (!bytes) return std::nullopt;
    return console::FindProfileValue(std::string(bytes->begin(), bytes->end()), section, key);
  }

  bool ServeUntil(const std::function<bool()>& done) { return window_->Ui().RunUntil(done, kSafetyMs); }

  template <typename Widget>
  Widget* Find(const char* name) {
    auto* widget = window_->findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  bool Shown(const char* name) {
    QWidget* widget = Find<QWidget>(name);
    return widget && widget->isVisibleTo(window_.get());
  }

  console::StationConsole& Station() { return window_->Station(); }

  void TearDown() override {
    if (window_ && window_->isVisible() && !Station().Run().RunActive()) window_->close();
    window_.reset();
    machine_.reset();
  }

  std::unique_ptr<sim::Machine> machine_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace vk::gui::testing
