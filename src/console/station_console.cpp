/*
 * Builds the station's parts and wires them together: the device inventory and scan, the slots,
 * device list, bar-code reader, signing and power control, then the main form and run control. The
 * form and run control reach the other parts through port structs of callbacks that capture this.
 * Those callbacks, like PowerUi's, use form_ and run_ only when called, after the constructor has
 * set both. Destruction ends the run before the slots are torn down.
 */
#include "console/station_console.h"

#include "platform/discard.h"

namespace vk::console {
namespace {

// A message box that shows nothing, for a front end that gave none.
class SilentMessages final : public MessageBoxPort {
 public:
  // Always answers OK, so a caller waiting on the answer goes on as if acknowledged.
  std::int32_t Show(MessageOwner, const std::string&, const std::string&) override { return kMsgBoxOk; }
};

SilentMessages& Silent() {
  // One function-static instance serves every console built without a message port.
  static SilentMessages silent;
  return silent;
}

}  // namespace

StationConsole::StationConsole(platform::Platform& platform, platform::UiLoop& ui, StationConsolePorts ports)
    : platform_(platform),
      ui_(ui),
      ports_(std::move(ports)),
      messages_(ports_.messages ? *ports_.messages : Silent()),
      inventory_(platform),
      scan_(inventory_, devices_,
            [this](std::string_view caption, std::string_view text) {
              messages_.Show(MessageOwner::MainWindow, std::string(caption), std::string(text));
            }),
      slots_(platform),
      list_({&devices_, &scan_, &slots_, &ui}),
      barCode_(list_, messages_,
               [this] { return ports_.mainWindow ? ports_.mainWindow() : DialogRect{}; }),
      signing_(platform.libraries, platform.files, ports_.programFolder),
      power_(platform, slots_, PowerUi()) {
  MainFormPorts formPorts;
  formPorts.files = &platform.files;
  formPorts.programFolder = ports_.programFolder;
  formPorts.sync = &platform.sync;
  formPorts.debug = &platform.debug;
  formPorts.list = &list_;
  formPorts.barCode = &barCode_;
  // This checks run_ because the form is built before run_ is assigned.
  formPorts.bindSlot = [this](int slot) {
    if (run_) run_->BindSlot(slot);
  };
  formPorts.loadSigningLibrary = [this](std::string& failure) { return run_->LoadSigningLibrary(failure); };
  formPorts.showMessage = [this](std::string_view caption, std::string_view text) {
    messages_.Show(MessageOwner::MainWindow, std::string(caption), std::string(text));
  };
  formPorts.ui = &ui;
  form_ = std::make_unique<MainForm>(std::move(formPorts));

  RunControlPorts runPorts;
  runPorts.barCode = &barCode_;
  runPorts.showBarCode = ports_.showBarCode;
  runPorts.signing = &signing_;
  runPorts.threads = &platform.sync.Threads();
  runPorts.closeWindow = ports_.closeWindow;
  runPorts.powerOnPcie = [this] { power_.PowerOnPcie(); };
  runPorts.powerOffPcie = [this] {
    // Settings are read at each call, so values changed in the form apply to the next power-off; a
    // nonzero DisRemoveDriver becomes true.
    const StationSettings& settings = form_->Settings();
    power_.PowerOffPcie(settings.PlxDelay, settings.DisRemoveDriver != 0);
  };
  runPorts.rowChanged = ports_.rowChanged;
  runPorts.statusChanged = ports_.statusChanged;
  runPorts.ledger = &ports_.ledger;
  runPorts.debug = &platform.debug;
  run_ = std::make_unique<RunControl>(ui, platform.clock, *form_, list_, scan_, slots_, messages_, std::move(runPorts));
}

StationConsole::~StationConsole() {
  run_.reset();  // ends any run before the drives and the list go
  // The slots are torn down only if they were set up.
  if (slots_.IsReady()) slots_.TearDown();
}

void StationConsole::Create() {
  form_->FormCreate();
  // Opened now so the status line names the ledger; a failure is shown there
  // and told to the operator at "Start MP", which tries again.
  if (!form_->TM_AppFail.Enabled()) platform::Discard(run_->OpenLedger(false), "shown in the status line");
}

// This is called in the initializer list before form_ and run_ exist; its callbacks dereference
// them only when power control calls them.
station::StationUi StationConsole::PowerUi() {
  station::StationUi ui;
  ui.processPendingMessages = [this] { ui_.ProcessPendingMessages(); };
  ui.setStatus = [this](const std::string& text) { run_->SetStatus(text); };
  ui.delay = [this](std::uint32_t milliseconds) { run_->PollPause(milliseconds); };
  ui.showMessage = [this](const std::string& text) { ShowMessageBox(messages_, MessageOwner::MainWindow, text); };
  ui.scanTargets = [this] {
    const StationSettings& settings = form_->Settings();
    // Each scan takes the bridge flag and command time-out from the current settings.
    return scan_.ScanTargets({settings.UsbBridgeSupported != 0, settings.DefaultCmdTimeOut});
  };
  return ui;
}

}  // namespace vk::console
