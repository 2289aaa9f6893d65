#pragma once
// The whole main window on a simulated station, on a fast clock: start-up,
// the initial scan, and helpers that press "Start MP" and serve the loop
// until the run has ended.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/profile_text.h"
#include "job/ls_info_record.h"
#include "memory_ledger.h"
#include "platform/platform.h"
#include "console/station_console.h"
#include "platform/portable_ui_loop.h"
#include "sim/machine.h"
#include "sim/scenario.h"
#include "unlock_keys.h"

namespace vk::console::testing {

// The serial number the last LS info record a slot's drive took carries,
// without its padding; empty when the drive took none.
inline std::string WrittenSerial(sim::Machine& machine, int slot) {
  const auto record = machine.LastLsInfoRecord(slot);
  if (!record) return {};
  namespace ls = job::ls_info;
  std::string serial(record->begin() + ls::kSerial, record->begin() + ls::kSerial + ls::kSerialSize);
  while (!serial.empty() && serial.back() == ' ') serial.pop_back();
  return serial;
}

inline constexpr char kFolder[] = "C:\\Station\\";
inline constexpr char kIni[] = "C:\\Station\\System.ini";
// A serial plan the run tests count from: KVN240000001 on.
inline constexpr char kPlanIni[] =
    "[SYSTEM]\r\nInitTime=3600\r\n[MP2]\r\nModelName=KVN TEST\r\nSerialIndex=8\r\nBegSN=KVN240000001\r\n"
    "EndSN=KVN249999999\r\nMskSN=KVN24#######\r\n";
// Station time runs 200 times faster than real time.
inline constexpr double kFast = 0.005;
// A safety net for the waits, in station time: far beyond any run here.
inline constexpr std::uint32_t kSafetyMs = 1'800'000;

class Messages final : public MessageBoxPort {
 public:
  std::int32_t Show(MessageOwner, const std::string&, const std::string& text) override {
    shown.push_back(text);
    return kMsgBoxOk;
  }
  std::vector<std::string> shown;
};

class RunControlTest : public ::testing::Test {
 protected:
  // Starts the window on `station` with this System.ini (none when empty)
  // and serves the loop until the initial scan has run.
  // `libraries` stands in for the machine's loader when given.
  void Start(sim::Scenario station, const std::string& ini, platform::Libraries* libraries = nullptr,
             double scale = kFast) {
    machine_ = std::make_unique<sim::Machine>(std::move(station), sim::MachineOptions{scale, programFolder_, kFolder});
    if (!ini.empty()) Put(kIni, ini);
    if (machineSetup_) machineSetup_();
    platform::Platform& m = machine_->Port();
    port_ = std::make_unique<platform::Platform>(platform::Platform{clock_ ? *clock_ : m.clock, m.devices, m.setup, m.system, m.services,
                                                                    m.processes, libraries ? *libraries : m.libraries,
                                                                    m.files, m.debug, sync_ ? *sync_ : m.sync});
    ui_ = std::make_unique<platform::PortableUiLoop>(machine_->Port().clock);
    StationConsolePorts ports;
    ports.programFolder = kFolder;
    ports.messages = &messages_;
    ports.showBarCode = [this] {
      if (showBarCode_) showBarCode_(station_->BarCode());
    };
    ports.closeWindow = [this] { closed_ = true; };
    ports.rowChanged = [this](int row) {
      statuses_[static_cast<std::size_t>(row)].push_back(List().Row(row).cells[kStatus]);
      if (rowChanged_) rowChanged_(row);
    };
    ports.statusChanged = [this] {
      if (statusChanged_) statusChanged_();
    };
    if (ledger_) {
      ports.ledger.commandLine = ledgerCommandLine_;
      ports.ledger.defaultLocation = "/station/Production.db";
      ports.ledger.host = "line-host";
      ports.ledger.programVersion = "V-test";
      ports.ledger.open = [this](const std::string& where) -> ledger::OpenedLedger {
        openedAt_.push_back(where);
        if (!ledgerOpens_) return {nullptr, {ledger::LedgerStatus::kUnavailable, "server down"}};
        return {std::make_unique<SharedLedgerHandle>(*ledger_), {}};
      };
    }
    portsUsed_ = ports;
    station_ = std::make_unique<StationConsole>(*port_, *ui_, ports);
    station_->Create();
    ServeUntil([this] { return !Form().TM_MpInitial.Enabled() || Form().TM_AppFail.Enabled(); });
  }

  void Put(const std::string& path, const std::string& text) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    machine_->Port().files.Write(path, bytes);
  }

  // The signing library the build makes, with a key pair made for the tests.
  void UseRealSigner();

  bool ServeUntil(const std::function<bool()>& done) { return ui_->RunUntil(done, kSafetyMs); }

  // The operator puts a new batch of drives in: the window closes, a
  // machine with fresh drives comes, and the window starts again with
  // `ini` (the ledger stays).
  void NextBatch(sim::Scenario station, const std::string& ini) {
    station_.reset();
    ui_.reset();
    port_.reset();
    machine_.reset();
    Start(std::move(station), ini);
  }

  // The window is closed and started again on the same machine (the same
  // drives, powered on again) with `ini` as System.ini.
  void RestartWindow(const std::string& ini) {
    station_.reset();
    Put(kIni, ini);
    StationConsolePorts ports = portsUsed_;
    station_ = std::make_unique<StationConsole>(*port_, *ui_, ports);
    station_->Create();
    ServeUntil([this] { return !Form().TM_MpInitial.Enabled() || Form().TM_AppFail.Enabled(); });
    Run().BTN_PowerONClick();
  }

  // The whole System.ini as stored.
  std::string StoredIni() {
    const auto bytes = machine_->Port().files.Read(kIni);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  }

  // Presses "Scan Device" and serves the loop until the scan has run.
  void ScanDevice() {
    Run().BTN_RescanClick();
    ASSERT_TRUE(ServeUntil([this] { return !Form().TM_MpInitial.Enabled(); })) << "the scan never ran";
  }

  // Presses "Start MP" and serves the loop until the run has ended.
  void RunMp() {
    Run().BTN_StartClick();
    ASSERT_TRUE(ServeUntil([this] { return !Run().RunActive(); })) << "the run never ended";
  }

  std::optional<std::string> Stored(const char* section, const char* key) {
    const auto bytes = machine_->Port().files.Read(kIni);
    if (!bytes) return std::nullopt;
    return FindProfileValue(std::string(bytes->begin(), bytes->end()), section, key);
  }

  MainForm& Form() { return station_->Form(); }
  RunControl& Run() { return station_->Run(); }
  DeviceList& List() { return station_->List(); }
  sim::Machine& Machine() { return *machine_; }
  const std::string& Status(int row) { return List().Row(row).cells[kStatus]; }

  std::unique_ptr<sim::Machine> machine_;
  std::unique_ptr<platform::Platform> port_;
  std::unique_ptr<platform::PortableUiLoop> ui_;
  Messages messages_;
  std::function<void(TFM_BarCode&)> showBarCode_;
  std::function<void()> statusChanged_;
  std::function<void(int row)> rowChanged_;
  // Before the window starts: files and keys of the station.
  std::function<void()> machineSetup_;
  // The window's clock instead of the machine's, when set.
  platform::Clock* clock_ = nullptr;
  // The window's mutexes and threads instead of the machine's, when set.
  platform::Synchronization* sync_ = nullptr;
  // Where the machine's loader finds "CommonDLL\RsaSigner.dll".
  std::string programFolder_ = ".";
  std::array<std::vector<std::string>, kRows> statuses_{};
  bool closed_ = false;
  // The production ledger every open reaches, when set before Start; opens
  // fail while `ledgerOpens_` is false. `openedAt_`: each location opened.
  ledger::Ledger* ledger_ = nullptr;
  bool ledgerOpens_ = true;
  std::string ledgerCommandLine_;
  std::vector<std::string> openedAt_;
  StationConsolePorts portsUsed_;
  std::unique_ptr<StationConsole> station_;  // last: goes first
};

inline void RunControlTest::UseRealSigner() {
  programFolder_ = VK_SIGNER_FOLDER;
  machineSetup_ = [this] {
    Put("C:\\Station\\CommonDLL\\private.pem", test_keys::StationKeys().privatePem);
    ASSERT_TRUE(Machine().SetUnlockPublicKey(test_keys::StationKeys().publicPem));
  };
}

}  // namespace vk::console::testing
