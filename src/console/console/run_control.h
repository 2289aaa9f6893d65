#pragma once
// The main window's side of the production run: the initial scan and the
// buttons it sets, "Start MP" (one job thread per attached drive and the
// run's count-down), the 100 ms run poll with the elapsed time, the end of a
// run, the power buttons, the responsive wait, and the close rules. All of
// it runs on the user-interface thread; the jobs report back through the
// row updates below, which run there too.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "console/device_list.h"
#include "console/ledger_access.h"
#include "console/ledger_settings.h"
#include "console/main_form.h"
#include "console/message_box_port.h"
#include "console/run_ledger.h"
#include "controller/signing_library.h"
#include "job/initial_disk_thread.h"
#include "job/job_settings.h"
#include "job/job_view.h"
#include "job/running_mask.h"
#include "job/time_out_thread.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/ui_loop.h"
#include "station/slot_control.h"
#include "station/target_scan.h"

namespace vk::console {

inline constexpr char kScanningText[] = "Scan target disk ......";
inline constexpr char kNoDeviceSelected[] = "NO Device selected";
inline constexpr char kBarCodeCanceled[] = "BarCode SN input canceled !!";
inline constexpr char kTimeOutCaption[] = "Initial ";
inline constexpr char kWaitPowerOn[] = "Wait device Power On";
// A drive the run cannot give a serial number to, or whose serial the plan
// could not store before the job would have used it: it is not run.
inline constexpr char kNoSerialNumber[] = "No serial number!";
inline constexpr char kSerialPlanSaveFail[] = "SN plan save fail!";
// The host could not make a job's thread, or the run's count-down thread.
inline constexpr char kJobThreadFail[] = "Create job thread fail!";
inline constexpr char kTimeOutThreadFail[] = "Create TimeOut thread fail!";
// The production ledger holds the row's serial number for another drive: it
// is not handed out twice, and the drive is not run.
inline constexpr char kSerialAlreadyUsed[] = "SN already used!";
// The ledger cannot be reached: no number is handed out, no job starts.
inline constexpr char kLedgerUnavailable[] = "Ledger unavailable!";
inline constexpr char kLedgerRefused[] = "Ledger refused SN!";
inline constexpr char kSharedPlanUsedUp[] = "Shared SN plan used up!";
inline constexpr char kSharedPlanUnknown[] = "Shared SN plan not found!";
inline constexpr char kSharedPlanBadMask[] = "Shared SN plan mask invalid!";

inline constexpr std::uint32_t kTimeOutStartPauseMs = 500;
// How long Start MP waits, beyond its pause, for the count-down to begin
// before it gives the run up: wall-clock time, since a thread's start is the
// host's affair, whatever speed station time runs at.
inline constexpr std::chrono::milliseconds kTimeOutBeginLimit{10000};
inline constexpr std::uint32_t kUsbPowerOnPauseMs = 250;
inline constexpr std::uint32_t kUsbPowerOffPauseMs = 100;

// A drive as the station reaches it: its device path and location record.
// The same drive keeps both across a scan; another drive differs in one.
struct DriveKey {
  std::string path;
  device::LocationRecord location{};
  bool operator==(const DriveKey&) const = default;
};
std::optional<DriveKey> KeyOfDrive(const controller::DiskDevice* disk);

// What the run control may be given beyond the parts it needs.
struct RunControlPorts {
  // The barcode dialog and how the window shows it modally.
  const TFM_BarCode* barCode = nullptr;
  std::function<void()> showBarCode;
  controller::SigningLibrary* signing = nullptr;  // none: an unlock fails at signing
  platform::ThreadStarter* threads = nullptr;      // none: the host's threads
  std::function<void()> closeWindow;               // the start-up failure timer closes the window
  // The PCIe power sequences (the console's PowerSequences); none: a PCIe
  // station's power is left as it is.
  std::function<void()> powerOnPcie;
  std::function<void()> powerOffPcie;
  // Told after each change of a row's status, gauge or identity.
  std::function<void(int row)> rowChanged;
  // Told when a label or the elapsed time changes.
  std::function<void()> statusChanged;
  // The production ledger; none: the station keeps none.
  const LedgerAccess* ledger = nullptr;
  platform::DebugOutput* debug = nullptr;
};

class RunControl final : public job::JobView {
 public:
  // Binds the window's timers to their handlers. The scan's mode (USB bridge
  // or PCIe) is the one the device list reads too.
  RunControl(platform::UiLoop& ui, platform::Clock& clock, MainForm& form, DeviceList& list,
             station::TargetScan& scan, station::SlotControl& slots, MessageBoxPort& messages,
             RunControlPorts ports);
  RunControl(const RunControl&) = delete;
  RunControl& operator=(const RunControl&) = delete;
  // Any run still going is torn down.
  ~RunControl() override;

  // The slot's job record at window creation; the form calls it per row.
  void BindSlot(int slot);
  // The window creation's signing set-up.
  bool LoadSigningLibrary(std::string& failureText);

  void TM_MpInitialTimer();
  void BTN_StartClick();
  void TM_WaitInitializeCardFinishTimer();
  void TM_AppFailTimer();
  void BTN_PowerONClick();
  void BTN_PowerOFFClick();
  void BTN_RescanClick();
  void BTN_PowerOnUsbClick();
  void BTN_PowerOffUsbClick();
  // Opens the ledger System.ini or the command line names (again, if that
  // changed or the last attempt failed) and shows it in LB_Ledger. False,
  // with the reason in the debug output (and a message box when
  // `tellOperator`), when it cannot be opened.
  bool OpenLedger(bool tellOperator);
  ledger::Ledger* Ledger() const { return ledger_.get(); }
  const std::string& LastRunId() const { return runLedger_.RunId(); }

  // A wait that keeps the window alive, counting down whole seconds on the
  // status line; returns once less than a second remains.
  void mpDelay(std::uint32_t milliseconds);
  // The power sequences' pause between polls: mpDelay, which returns at once
  // below one second, so a shorter pause (the polls' 950 ms) is served as a
  // plain responsive wait; otherwise the polls would spend their whole
  // budget before a drive could appear.
  void PollPause(std::uint32_t milliseconds);
  // The status line LB_Status1.
  void SetStatus(std::string text);
  // True when the window may close.
  bool FormCloseQuery();
  void FormClose();

  // Row updates from the jobs (user-interface thread).
  void ShowProgress(int row, int percent, const std::string& message, job::ProgressColour colour) override;
  void ShowIdentity(int row, const std::string& modelName, const std::string& serialNumber,
                    const std::string& fwRevision) override;

  // From the moment the jobs are set up until the end of the run has
  // rescanned or powered the drives off.
  bool RunActive() const { return inRun_ || form_.TM_WaitInitializeCardFinish.Enabled(); }
  int AttachedCount() const { return attached_; }
  bool UsbMode() const { return scan_.UsbMode(); }
  bool Closing() const { return closing_; }
  const job::JobSettings& Job(int row) const { return jobs_.at(static_cast<std::size_t>(row)); }
  std::uint32_t RunningMask() const { return mask_.Snapshot(); }

 private:
  void SetLabel3(const std::string& text);
  void ShowElapsed();
  [[nodiscard]] bool FillJob(int row, const JobIdentity& identity, const JobOptions& options, bool notPaddingSpace,
                             const LedgerSettings& ledgerSettings);
  // The row's serial number: the shared plan's next, or the station's own.
  std::optional<JobSerial> SerialForRow(int row, const LedgerSettings& ledgerSettings, std::string& failure);
  ledger::RunRecord RecordForRow(int row, const job::JobSettings& job, const LedgerSettings& ledgerSettings) const;
  // The row is not run: its row shows why, its record says so.
  void RefuseRow(int row, const std::string& text);
  // The ledger went away while the jobs were set up: none of them starts.
  void AbandonStart();
  void Debug(const std::string& line);
  void RowFailed(int row, const std::string& message);
  void WaitFor(const std::function<bool()>& done);
  void EndRun(std::uint32_t maskCopy, bool timedOut);
  void TearDownThread(int row);
  void KeepRunResults(const std::function<void()>& rescan);
  // The run could not start its count-down: the jobs are stopped and the run ends.
  void GiveUpRun();
  void Changed(int row);

  platform::UiLoop& ui_;
  platform::Clock& clock_;
  MainForm& form_;
  DeviceList& list_;
  station::TargetScan& scan_;
  station::SlotControl& slots_;
  MessageBoxPort& messages_;
  RunControlPorts ports_;

  std::array<job::JobSettings, kRows> jobs_{};
  std::array<std::unique_ptr<job::InitialDiskThread>, kRows> threads_{};
  std::unique_ptr<job::TimeOutThread> timeOut_;
  job::RunningMask mask_;
  std::uint32_t ranRows_ = 0;  // rows that had a job in the last run
  // Each row's drive as the run found it, so its result follows the drive
  // when the end-of-run scan lays the rows out anew.
  std::array<std::optional<DriveKey>, kRows> ranDrives_{};
  std::uint32_t startTick_ = 0;
  int attached_ = 0;
  bool closing_ = false;
  bool inRun_ = false;
  // From the moment the jobs are set up until they are torn down: no scan
  // may reset or re-probe the drives they use.
  bool jobsUp_ = false;

  std::unique_ptr<ledger::Ledger> ledger_;
  std::string ledgerWhere_;
  RunLedger runLedger_;
  bool ledgerDown_ = false;  // a call at Start found the ledger unreachable
};

// The station time that lasts `real` on the wall clock (never the endless wait).
std::uint32_t StationMilliseconds(const platform::Clock& clock, std::chrono::milliseconds real);

// "Time: %d:%02d:%02d" of whole seconds.
std::string ElapsedTimeText(std::uint32_t seconds);

}  // namespace vk::console
