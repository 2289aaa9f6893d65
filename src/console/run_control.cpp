#include "console/run_control.h"

#include <cstdio>
#include <vector>

#include "console/initial_scan.h"
#include "console/serial_counter.h"
#include "console/signing_loader.h"
#include "console/station_settings.h"
#include "job/ls_info_record.h"
#include "platform/discard.h"

namespace vk::console {
namespace {

bool Bit(std::uint32_t mask, int row) { return (mask >> row) & 1u; }

// The name a run's records carry: System.ini's [LEDGER] Station, else the host's.
std::string StationName(const LedgerSettings& settings, const LedgerAccess* access) {
  if (!settings.station.empty()) return settings.station;
  return access ? access->host : std::string();
}

}  // namespace

std::optional<DriveKey> KeyOfDrive(const controller::DiskDevice* disk) {
  if (!disk || !disk->IsAttached() || !disk->Handle()) return std::nullopt;
  return DriveKey{disk->Handle()->GetPath(), disk->Handle()->GetLocationRecord()};
}

std::uint32_t StationMilliseconds(const platform::Clock& clock, std::chrono::milliseconds real) {
  // The clock tells how long station time lasts; a long span keeps the ratio exact.
  constexpr std::uint32_t kSpan = 1'000'000;
  const auto spanLasts = std::chrono::duration_cast<std::chrono::nanoseconds>(clock.RealDuration(kSpan)).count();
  if (spanLasts <= 0) return platform::kWaitForever - 1;
  const long double station =
      static_cast<long double>(std::chrono::nanoseconds(real).count()) * kSpan / static_cast<long double>(spanLasts);
  if (station >= platform::kWaitForever - 1) return platform::kWaitForever - 1;
  return station < 1 ? 1 : static_cast<std::uint32_t>(station);
}

std::string ElapsedTimeText(std::uint32_t seconds) {
  char text[48];
  std::snprintf(text, sizeof text, "Time: %u:%02u:%02u", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
  return text;
}

RunControl::RunControl(platform::UiLoop& ui, platform::Clock& clock, MainForm& form, DeviceList& list,
                       station::TargetScan& scan, station::SlotControl& slots, MessageBoxPort& messages,
                       RunControlPorts ports)
    : ui_(ui),
      clock_(clock),
      form_(form),
      list_(list),
      scan_(scan),
      slots_(slots),
      messages_(messages),
      ports_(std::move(ports)),
      mask_(form_.ThreadMap()),
      runLedger_(ports_.ledger && ports_.ledger->utcNow ? ports_.ledger->utcNow
                                                         : std::function<std::string()>(UtcNowText)) {
  form_.TM_MpInitial.Bind(ui_, [this] { TM_MpInitialTimer(); });
  form_.TM_AppFail.Bind(ui_, [this] { TM_AppFailTimer(); });
  form_.TM_WaitInitializeCardFinish.Bind(ui_, [this] { TM_WaitInitializeCardFinishTimer(); });
  for (int row = 0; row < kRows; ++row) BindSlot(row);
}

RunControl::~RunControl() {
  form_.TM_WaitInitializeCardFinish.SetEnabled(false);
  for (auto& thread : threads_) {
    if (thread) thread->RequestAbort();
  }
  for (int row = 0; row < kRows; ++row) TearDownThread(row);
  for (const std::string& line : runLedger_.Finish()) Debug(line);
  if (timeOut_) {
    timeOut_->Terminate();
    WaitFor([this] { return timeOut_->Finished() || !timeOut_->Started(); });
    timeOut_.reset();
  }
}

void RunControl::Debug(const std::string& line) {
  if (ports_.debug) ports_.debug->Write(line + "\n");
}

bool RunControl::OpenLedger(bool tellOperator) {
  if (!ports_.ledger || !ports_.ledger->open) return true;
  const LedgerAccess& access = *ports_.ledger;
  const std::string where =
      LedgerLocation(access.commandLine, LoadLedgerSettings(form_.File()), access.defaultLocation);
  if (ledger_ && where == ledgerWhere_) return true;
  ledger_.reset();
  ledgerWhere_.clear();
  ledger::OpenedLedger opened = access.open(where);
  if (!opened.result.Ok() || !opened.ledger) {
    const std::string text = "Production ledger " + RedactedLocation(where) + " cannot be opened: " +
                             opened.result.message + "\nNo serial number is handed out until it can.";
    form_.LB_Ledger.caption = "Ledger: " + RedactedLocation(where) + " (unavailable)";
    if (ports_.statusChanged) ports_.statusChanged();
    Debug(text);
    if (tellOperator) ShowMessageBox(messages_, MessageOwner::MainWindow, text);
    return false;
  }
  ledger_ = std::move(opened.ledger);
  ledgerWhere_ = where;
  form_.LB_Ledger.caption = "Ledger: " + ledger_->Describe();
  if (ports_.statusChanged) ports_.statusChanged();
  Debug("Production ledger: " + ledger_->Describe());
  return true;
}

void RunControl::BindSlot(int slot) {
  if (slot < 0 || slot >= kRows) return;
  TearDownThread(slot);
  job::JobSettings& job = jobs_[static_cast<std::size_t>(slot)];
  job = job::JobSettings{};
  job.rowDisk = &list_.Info(slot).disk;
  job.rowIndex = slot;
}

bool RunControl::LoadSigningLibrary(std::string& failureText) {
  if (!ports_.signing) {
    failureText = kSigningLibraryMissing;
    return false;
  }
  if (ports_.signing->LoadSigningLibrary()) return true;
  failureText = ports_.signing->LastSigningError();
  return false;
}

void RunControl::SetStatus(std::string text) {
  form_.LB_Status1.caption = std::move(text);
  if (ports_.statusChanged) ports_.statusChanged();
}

void RunControl::SetLabel3(const std::string& text) {
  form_.LB_Status3.caption = text;
  if (ports_.statusChanged) ports_.statusChanged();
}

void RunControl::Changed(int row) {
  if (ports_.rowChanged) ports_.rowChanged(row);
}

void RunControl::TM_MpInitialTimer() {
  form_.TM_MpInitial.SetEnabled(false);
  // A scan resets and re-probes the drives the jobs are using.
  if (jobsUp_) return;
  form_.PL_BaseForm.enabled = false;
  SetStatus(kScanningText);
  ui_.ProcessPendingMessages();

  const StationSettings& settings = form_.Settings();
  const station::ScanSettings scan{settings.UsbBridgeSupported != 0, settings.DefaultCmdTimeOut};
  const ScanOutcome outcome =
      RunInitialScan(scan_, slots_, list_, scan, form_.TM_MpInitial.Tag() != 0);
  attached_ = outcome.targets;
  ui_.ProcessPendingMessages();

  const bool found = attached_ > 0;
  form_.BTN_Start.enabled = found;
  form_.BTN_PowerOFF.enabled = scan_.UsbMode() ? found : true;

  form_.TM_MpInitial.SetTag(0);
  SetStatus(outcome.layoutNote);
  form_.PL_BaseForm.enabled = true;
  for (int row = 0; row < kRows; ++row) Changed(row);
}

void RunControl::RowFailed(int row, const std::string& message) {
  ShowProgress(row, job::kPercentDone, message, job::ProgressColour::Red);
}

void RunControl::RefuseRow(int row, const std::string& text) {
  RowFailed(row, text);
  runLedger_.NotRun(row, text);
}

std::optional<JobSerial> RunControl::SerialForRow(int row, const LedgerSettings& ledgerSettings,
                                                  std::string& failure) {
  if (ledgerSettings.sharedPlan.empty() || !form_.SerialsFromPlan()) {
    // The plan's next number is stored before the job that uses it can run,
    // so no serial number is ever given to two drives, even across a crash.
    const std::optional<JobSerial> serial = form_.AssignJobSerial(row);
    if (!serial) failure = kNoSerialNumber;
    else if (!serial->planSaved) failure = kSerialPlanSaveFail;
    return serial && serial->planSaved ? serial : std::nullopt;
  }
  // A shared plan lives only in the ledger: without one there is no number.
  if (!ledger_) {
    failure = kLedgerUnavailable;
    return std::nullopt;
  }
  ledger::PlanDraw draw;
  const ledger::LedgerResult drawn = ledger_->DrawFromPlan(ledgerSettings.sharedPlan, &draw);
  if (!drawn.Ok()) {
    Debug("Shared SN plan " + ledgerSettings.sharedPlan + ": " + drawn.message);
    switch (drawn.status) {
      case ledger::LedgerStatus::kPlanUsedUp: failure = kSharedPlanUsedUp; break;
      case ledger::LedgerStatus::kUnknownPlan: failure = kSharedPlanUnknown; break;
      case ledger::LedgerStatus::kUnavailable:
        ledgerDown_ = true;
        failure = kLedgerUnavailable;
        break;
      default: failure = kLedgerRefused; break;
    }
    return std::nullopt;
  }
  const std::optional<std::string> serial = SerialOfNumber(draw.mask, draw.number, form_.SerialsHex());
  if (!serial) {
    Debug("Shared SN plan " + ledgerSettings.sharedPlan + ": number " + std::to_string(draw.number) +
          " does not fit mask \"" + draw.mask + "\"");
    failure = kSharedPlanBadMask;
    return std::nullopt;
  }
  return JobSerial{*serial, false, true};
}

ledger::RunRecord RunControl::RecordForRow(int row, const job::JobSettings& job,
                                           const LedgerSettings& ledgerSettings) const {
  ledger::RunRecord record;
  const LedgerAccess* access = ports_.ledger;
  record.host = access ? access->host : std::string();
  record.stationName = StationName(ledgerSettings, access);
  record.programVersion = access ? access->programVersion : std::string();
  const ListRow& entry = list_.Row(row);
  record.location = entry.cells[kDevNo];
  record.before = {entry.cells[kSerialNumber], entry.cells[kModelName], entry.cells[kFwRev]};
  record.capacity = entry.cells[kCapacity];
  record.mode = entry.cells[kMode];
  const std::string& powerOn = entry.cells[kPowerOnCount];
  if (!powerOn.empty() && powerOn.size() < 19 && powerOn.find_first_not_of("0123456789") == std::string::npos) {
    record.powerOnCount = std::stoll(powerOn);
  }
  record.modelWritten = job.modelName;
  record.fwWritten = job.fwRevision;
  record.pciVendorId = job.pciVendorId;
  record.pciDeviceId = job.pciDeviceId;
  record.pciSubsystemVendorId = job.pciSubsystemVendorId;
  record.pciSubsystemId = job.pciSubsystemId;
  record.clearSmart = job.clearSmart;
  record.unformat = job.unformat;
  record.dontPowerOff = form_.DonotPoweroff();
  return record;
}

bool RunControl::FillJob(int row, const JobIdentity& identity, const JobOptions& options, bool notPaddingSpace,
                         const LedgerSettings& ledgerSettings) {
  job::JobSettings& job = jobs_[static_cast<std::size_t>(row)];
  job.modelName = identity.modelName;
  job.fwRevision = identity.fwRevision;
  job.pciVendorId = identity.pciVid;
  job.pciDeviceId = identity.pciDid;
  job.pciSubsystemVendorId = identity.pciSvid;
  job.pciSubsystemId = identity.pciSsid;
  job.clearSmart = options.clearSmart != 0;
  job.unformat = options.unformat != 0;

  runLedger_.Open(row, RecordForRow(row, job, ledgerSettings));
  std::string failure;
  const std::optional<JobSerial> serial = SerialForRow(row, ledgerSettings, failure);
  if (!serial) {
    RefuseRow(row, failure);
    return false;
  }
  job.serialNumber = serial->serial;
  job.keepSerialNumber = serial->keep;
  if (!serial->keep) {
    // The ledger is the last guard: a number it holds for another drive is
    // never handed out again, whatever the plan or the label says. The drive
    // that already carries it may take it again (a rerun).
    const std::string& reported = list_.Row(row).cells[kSerialNumber];
    const ledger::LedgerResult reserved = runLedger_.Reserve(row, serial->serial, reported);
    if (!reserved.Ok()) {
      Debug("Row " + std::to_string(row + 1) + ": SN " + serial->serial + " refused by the ledger: " +
            reserved.message);
      if (reserved.status == ledger::LedgerStatus::kUnavailable) ledgerDown_ = true;
      RefuseRow(row, reserved.status == ledger::LedgerStatus::kAlreadyUsed   ? kSerialAlreadyUsed
                     : reserved.status == ledger::LedgerStatus::kUnavailable ? kLedgerUnavailable
                                                                             : kLedgerRefused);
      return false;
    }
  }
  {
    ledger::RunRecord& draft = runLedger_.Draft(row);
    draft.serialWritten = serial->keep ? std::string() : serial->serial;
    draft.serialKept = serial->keep;
  }

  job::LsInfoFields fields;
  fields.modelName = job.modelName;
  fields.serialNumber = job.serialNumber;
  fields.fwRevision = job.fwRevision;
  fields.pciVendorId = job.pciVendorId;
  fields.pciDeviceId = job.pciDeviceId;
  fields.pciSubsystemVendorId = job.pciSubsystemVendorId;
  fields.pciSubsystemId = job.pciSubsystemId;
  fields.keepSerialNumber = job.keepSerialNumber;

  auto& thread = threads_[static_cast<std::size_t>(row)];
  TearDownThread(row);  // a thread left from an earlier run
  thread = std::make_unique<job::InitialDiskThread>(
      job::JobContext{ui_, clock_, mask_, *this, ports_.signing, ports_.threads, &runLedger_});
  thread->SetJob(&job);
  thread->SetLsInfoRecord(job::BuildLsInfoRecord(fields, notPaddingSpace));
  mask_.Set(row);
  return true;
}

void RunControl::BTN_StartClick() {
  // The start and the end serve the loop while they pause: a click then, or
  // while the run goes, starts nothing.
  if (RunActive()) return;
  list_.ResetDeviceInfo(true);
  list_.UpdateDeviceInfo(RunResults::kClear);
  for (int row = 0; row < kRows; ++row) Changed(row);
  if (attached_ == 0) {
    ShowMessageBox(messages_, MessageOwner::MainWindow, kNoDeviceSelected);
    return;
  }
  // No serial number is handed out without the ledger: the operator is told
  // and nothing starts, never a silent run on the local plan alone.
  if (!OpenLedger(true)) return;
  const LedgerSettings ledgerSettings = LoadLedgerSettings(form_.File());
  const bool sharedPlan = !ledgerSettings.sharedPlan.empty() && form_.SerialsFromPlan();
  // A plan that cannot give every drive a number of the mask's shape starts
  // nothing: the operator is told why. A shared plan's mask is the ledger's.
  if (const std::optional<std::string> refusal = sharedPlan ? std::nullopt : form_.SerialPlanRefusal()) {
    ShowMessageBox(messages_, MessageOwner::MainWindow, *refusal);
    return;
  }
  if (form_.CB_BarCode.visible && form_.CB_BarCode.checked) {
    if (ports_.showBarCode) ports_.showBarCode();
    if (!ports_.barCode || !ports_.barCode->Completed()) {
      ShowMessageBox(messages_, MessageOwner::MainWindow, kBarCodeCanceled);
      return;
    }
  }
  form_.PL_BaseForm.enabled = false;
  inRun_ = true;
  jobsUp_ = true;
  // A scan still pending ("Scan Device" just before) would run in the middle
  // of the jobs.
  form_.TM_MpInitial.SetEnabled(false);
  list_.UpdateDeviceInfo(RunResults::kClear);
  ui_.ProcessPendingMessages();

  mask_.UseMutex(form_.ThreadMap());
  const JobIdentity identity = form_.JobIdentityForRun();
  const JobOptions options = form_.JobOptionsForRun();
  const bool notPaddingSpace = LoadNotPaddingSpace(form_.File());
  ranRows_ = 0;
  ranDrives_.fill(std::nullopt);
  ledgerDown_ = false;
  runLedger_.Begin(ledger_.get(), NewRunId(StationName(ledgerSettings, ports_.ledger), runLedger_.Now()));
  for (int row = 0; row < kRows; ++row) {
    controller::DiskDevice* disk = list_.Info(row).disk;
    if (!disk || !disk->IsAttached()) continue;
    ranRows_ |= 1u << row;
    ranDrives_[static_cast<std::size_t>(row)] = KeyOfDrive(disk);
    // A row that gets no job shows why; its bit stays clear, so nothing
    // starts there. A ledger lost meanwhile stops them all.
    if (!FillJob(row, identity, options, notPaddingSpace, ledgerSettings) && ledgerDown_) break;
  }
  if (ledgerDown_) {
    AbandonStart();
    return;
  }

  timeOut_ = std::make_unique<job::TimeOutThread>(
      ui_, clock_, [this](const std::string& text) { SetLabel3(text); }, ports_.threads);
  timeOut_->Configure(kTimeOutCaption, static_cast<std::int32_t>(form_.Settings().InitTime));

  const std::uint32_t started = mask_.Snapshot();
  for (int row = 0; row < kRows; ++row) {
    auto& thread = threads_[static_cast<std::size_t>(row)];
    if (!thread) continue;
    if (Bit(started, row)) {
      // A job that never runs would never clear its bit.
      if (!thread->Resume()) {
        mask_.Clear(row);
        RefuseRow(row, kJobThreadFail);
      }
    } else {
      TearDownThread(row);
    }
  }
  startTick_ = clock_.TickCount();

  const bool countStarted = timeOut_->Resume();
  // The count-down reads as timed out until it has begun; the jobs' row
  // updates are served meanwhile. On a busy machine the pause alone may not
  // see it begin, and the first poll would end the run as timed out; a count
  // that cannot begin must not hold the window either.
  ui_.RunUntil([] { return false; }, kTimeOutStartPauseMs);
  if (!countStarted ||
      !ui_.RunUntil([this] { return timeOut_->Begun() || timeOut_->Finished(); },
                    StationMilliseconds(clock_, kTimeOutBeginLimit)) ||
      !timeOut_->Begun()) {
    GiveUpRun();
    return;
  }

  form_.BTN_Rescan.enabled = false;
  form_.BTN_Start.enabled = false;
  form_.BTN_PowerOFF.enabled = false;
  form_.TM_WaitInitializeCardFinish.SetEnabled(true);
}

void RunControl::AbandonStart() {
  for (int row = 0; row < kRows; ++row) {
    if (!threads_[static_cast<std::size_t>(row)]) continue;
    mask_.Clear(row);
    TearDownThread(row);  // never resumed: nothing to wait for
    RefuseRow(row, kLedgerUnavailable);
  }
  for (const std::string& line : runLedger_.Finish()) Debug(line);
  // The next Start opens the ledger anew.
  ledger_.reset();
  ledgerWhere_.clear();
  const std::string text = "Production ledger unavailable: no serial number was handed out and no job started.";
  Debug(text);
  ShowMessageBox(messages_, MessageOwner::MainWindow, text);
  jobsUp_ = false;
  inRun_ = false;
  form_.PL_BaseForm.enabled = true;
  for (int row = 0; row < kRows; ++row) Changed(row);
}

void RunControl::GiveUpRun() {
  // Without its count-down a run has no time-out: a drive that hangs would
  // hold the station. The operator is told, the jobs stop at their next step
  // and the run ends as any other does.
  ShowMessageBox(messages_, MessageOwner::MainWindow, kTimeOutThreadFail);
  for (auto& thread : threads_) {
    if (thread) thread->RequestAbort();
  }
  form_.BTN_Rescan.enabled = false;
  form_.BTN_Start.enabled = false;
  form_.BTN_PowerOFF.enabled = false;
  EndRun(mask_.Snapshot(), false);
}

void RunControl::ShowElapsed() {
  // Ticks, not two times of day: a run across midnight counts on.
  form_.EDT_SpendTime.text = ElapsedTimeText(platform::TicksSince(startTick_, clock_.TickCount()) / 1000);
  if (ports_.statusChanged) ports_.statusChanged();
}

void RunControl::TM_WaitInitializeCardFinishTimer() {
  form_.TM_WaitInitializeCardFinish.SetEnabled(false);
  const std::uint32_t running = mask_.Snapshot();
  const bool timedOut = timeOut_ && timeOut_->IsTimedOut();
  ShowElapsed();
  if (running != 0 && !timedOut) {
    form_.TM_WaitInitializeCardFinish.SetEnabled(true);
    return;
  }
  EndRun(running, timedOut);
}

void RunControl::WaitFor(const std::function<bool()>& done) { ui_.RunUntil(done, platform::kWaitForever); }

void RunControl::TearDownThread(int row) {
  auto& thread = threads_.at(static_cast<std::size_t>(row));
  if (!thread) return;
  thread->Terminate();
  // A job waits for its own row updates: serve them until it has ended.
  if (thread->Started()) WaitFor([&thread] { return thread->Finished(); });
  thread.reset();
}

void RunControl::EndRun(std::uint32_t maskCopy, bool timedOut) {
  if (timedOut) {
    BTN_PowerOFFClick();
    for (int row = 0; row < kRows; ++row) {
      auto& thread = threads_[static_cast<std::size_t>(row)];
      if (thread && Bit(maskCopy, row)) thread->RequestAbort();
    }
  }
  for (int row = 0; row < kRows; ++row) TearDownThread(row);
  for (const std::string& line : runLedger_.Finish()) Debug(line);
  if (timeOut_) {
    timeOut_->Stop();
    timeOut_->Terminate();
    WaitFor([this] { return timeOut_->Finished() || !timeOut_->Started(); });
    timeOut_.reset();
  }
  jobsUp_ = false;
  list_.UpdateDeviceInfo(RunResults::kKeep);
  for (int row = 0; row < kRows; ++row) Changed(row);

  if (form_.DonotPoweroff()) {
    form_.BTN_PowerOFF.enabled = true;
    form_.BTN_Start.enabled = true;
    form_.BTN_Rescan.enabled = true;
    form_.PL_BaseForm.enabled = true;
    form_.TM_MpInitial.SetTag(1);
    KeepRunResults([this] { TM_MpInitialTimer(); });
  } else {
    BTN_PowerOFFClick();
  }
  // The run is over once the drives are rescanned or powered off.
  inRun_ = false;
}

// The scan after a run would clear every row's status and gauge; the drives
// that ran a job keep what their job reported, so the operator still sees
// which drive failed and why. The scan may lay the drives out over other rows
// (a drive that went away moves the others up): each result goes with the
// drive that earned it, and a row whose drive is not found again shows none.
void RunControl::KeepRunResults(const std::function<void()>& rescan) {
  struct Kept {
    DriveKey drive;
    std::string status;
    Gauge gauge;
    bool ambiguous = false;  // two drives looked alike: neither result can be placed
    bool placed = false;
  };
  std::vector<Kept> kept;
  for (int row = 0; row < kRows; ++row) {
    const auto& drive = ranDrives_[static_cast<std::size_t>(row)];
    if (!Bit(ranRows_, row) || !drive) continue;
    bool seen = false;
    for (Kept& other : kept) {
      if (other.drive == *drive) seen = other.ambiguous = true;
    }
    kept.push_back({*drive, list_.Row(row).cells[kStatus], list_.Row(row).gauge, seen});
  }
  rescan();
  for (int row = 0; row < kRows; ++row) {
    const std::optional<DriveKey> drive = KeyOfDrive(list_.Info(row).disk);
    if (!drive) continue;
    for (Kept& result : kept) {
      if (result.drive != *drive || result.ambiguous || result.placed) continue;
      result.placed = true;
      list_.Row(row).cells[kStatus] = result.status;
      list_.Row(row).gauge = result.gauge;
      Changed(row);
      break;
    }
  }
}

void RunControl::TM_AppFailTimer() {
  form_.TM_AppFail.SetEnabled(false);
  if (ports_.closeWindow) ports_.closeWindow();
}

void RunControl::mpDelay(std::uint32_t milliseconds) {
  std::uint32_t now = clock_.TickCount();
  const std::uint32_t deadline = now + milliseconds;
  for (;; now = clock_.TickCount()) {
    // Signed distance on the wrapping counter: a moment past the deadline ends the wait too.
    const auto remaining = static_cast<std::int32_t>(deadline - now);
    if (remaining < 1000) return;
    char text[64];
    std::snprintf(text, sizeof text, "Wait device Power On: %d", remaining / 1000);
    SetStatus(text);
    ui_.ProcessPendingMessages();
    ui_.RunUntil([] { return false; }, 100);
  }
}

void RunControl::PollPause(std::uint32_t milliseconds) {
  if (milliseconds >= 1000) {
    mpDelay(milliseconds);
  } else {
    ui_.RunUntil([] { return false; }, milliseconds);
  }
}

void RunControl::BTN_PowerONClick() {
  form_.PL_BaseForm.enabled = false;
  form_.BTN_PowerON.enabled = false;
  SetStatus(kWaitPowerOn);
  ui_.ProcessPendingMessages();
  list_.ResetDeviceInfo(true);
  if (scan_.UsbMode()) {
    BTN_PowerOnUsbClick();
  } else if (ports_.powerOnPcie) {
    ports_.powerOnPcie();
  }
  form_.BTN_PowerOFF.enabled = true;
  form_.BTN_Start.enabled = true;
  form_.BTN_Rescan.enabled = true;
  form_.PL_BaseForm.enabled = true;
  form_.TM_MpInitial.SetTag(1);
  TM_MpInitialTimer();
}

void RunControl::BTN_PowerOFFClick() {
  form_.PL_BaseForm.enabled = false;
  form_.BTN_PowerOFF.enabled = false;
  form_.BTN_Start.enabled = false;
  form_.BTN_Rescan.enabled = false;
  ui_.ProcessPendingMessages();
  if (scan_.UsbMode()) {
    BTN_PowerOffUsbClick();
  } else if (ports_.powerOffPcie) {
    ports_.powerOffPcie();
  }
  form_.BTN_PowerON.enabled = true;
  list_.ResetDeviceInfo(false);
  form_.PL_BaseForm.enabled = true;
}

void RunControl::BTN_RescanClick() {
  list_.ResetDeviceInfo(true);
  for (int row = 0; row < kRows; ++row) Changed(row);
  form_.TM_MpInitial.SetTag(1);
  form_.TM_MpInitial.SetEnabled(true);
}

// The power buttons act on every drive: a bridge that does not take the
// request leaves its drive as it was, and the scan that follows shows it.
constexpr char kNextScanShowsIt[] = "the next scan shows the drive as it is";

void RunControl::BTN_PowerOnUsbClick() {
  for (int row = 0; row < kRows; ++row) {
    controller::DiskDevice* disk = list_.Info(row).disk;
    if (disk && disk->IsAttached()) platform::Discard(disk->UsbPowerOn(kUsbPowerOnPauseMs), kNextScanShowsIt);
  }
  mpDelay(UsbPowerOnWaitMs(form_.Settings()));
}

void RunControl::BTN_PowerOffUsbClick() {
  // At a run's time-out jobs may still be using their drives. Each stops after
  // its request in progress (the power request waits for that one on the
  // drive's handle), so no job goes on to a drive that is already off.
  for (auto& thread : threads_) {
    if (thread) thread->RequestAbort();
  }
  for (int row = 0; row < kRows; ++row) {
    controller::DiskDevice* disk = list_.Info(row).disk;
    if (disk && disk->IsAttached()) {
      platform::Discard(disk->UsbPowerOff(controller::UsbPowerOffStep::kPrepareFirst, kUsbPowerOffPauseMs),
                        kNextScanShowsIt);
    }
  }
}

bool RunControl::FormCloseQuery() {
  bool canClose = !closing_ && !RunActive();
  if (canClose && (slots_.IsReady() || scan_.UsbMode())) {
    const bool powerBusy = !form_.BTN_PowerON.enabled && !form_.BTN_PowerOFF.enabled && attached_ > 0;
    canClose = !powerBusy;
  }
  ui_.ProcessPendingMessages();
  return canClose;
}

void RunControl::FormClose() {
  closing_ = true;
  if (form_.BTN_PowerON.enabled) BTN_PowerONClick();
  if (slots_.IsReady()) slots_.TearDown();
  if (ports_.signing) ports_.signing->Release();
  mask_.UseMutex(nullptr);
  form_.CloseThreadMap();
}

void RunControl::ShowProgress(int row, int percent, const std::string& message, job::ProgressColour colour) {
  if (row < 0 || row >= kRows) return;
  ListRow& entry = list_.Row(row);
  entry.cells[kStatus] = message;
  entry.gauge.position = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
  entry.gauge.colour = colour == job::ProgressColour::Red ? GaugeColour::Red : GaugeColour::Blue;
  Changed(row);
}

void RunControl::ShowIdentity(int row, const std::string& modelName, const std::string& serialNumber,
                              const std::string& fwRevision) {
  if (row < 0 || row >= kRows) return;
  ListRow& entry = list_.Row(row);
  entry.cells[kModelName] = modelName;
  entry.cells[kSerialNumber] = serialNumber;
  entry.cells[kFwRev] = fwRevision;
  Changed(row);
}

}  // namespace vk::console
