/*
 * Adds the records and plan subcommands to the command line and runs whichever was parsed. Both
 * share one --ledger option; Run picks that or the station's ledger. RunRecords then queries run
 * records through a RunFilter and prints them as a table, JSON or CSV, while RunPlan defines a
 * shared serial-number plan. Exit codes separate usage errors from failures.
 */
#include "ledger_commands.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "front_end.h"
#include "ledger_access.h"
#include "ledger/ledger.h"
#include "records_report.h"

namespace vk::app {
namespace {

// "2026-12-13" or "2026-12-13T07:40[:00][Z]": what the records' UTC times
// start with, so the ledger compares them as text.
std::string CheckSince(const std::string& text) {
  // Each 'd' must be a digit and every other position must equal the character here; shorter input
  // is checked against the shape's start.
  const std::string shape = "dddd-dd-ddTdd:dd:ddZ";
  // Only the lengths of a date, a date with hours and minutes, one with seconds, and one with the
  // trailing Z pass; any other length skips the loop and fails.
  const bool lengthOk = text.size() == 10 || text.size() == 16 || text.size() == 19 || text.size() == 20;
  bool ok = lengthOk;
  for (std::size_t i = 0; ok && i < text.size(); ++i) {
    ok = shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(text[i])) != 0 : text[i] == shape[i];
  }
  // CLI11 takes an empty string from a validator as success and any other string as the error
  // text.
  return ok ? std::string() : "must be a UTC date or time: YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS][Z]";
}

void AddLedgerOption(CLI::App& command, std::string& ledger) {
  command.add_option("--ledger", ledger,
                     "The ledger: postgresql://... or a file (default: Production.db in the program folder)");
}

}  // namespace

LedgerCommands::LedgerCommands(CLI::App& app) {
  records_ = app.add_subcommand("records", "Show the ledger's run records (one per drive per run)");
  // Unmatched options go on to the parent app, so its options may follow the subcommand.
  records_->fallthrough();
  records_->add_option("--serial", serial_, "Only the drives that carried or were given this serial number");
  records_->add_option("--since", since_, "Only runs started at or after this UTC date or time")
      ->check(CLI::Validator(CheckSince, "DATE", "UtcDate"));
  records_->add_option("--status", status_, "Only failed or successful drives")->check(CLI::IsMember({"fail", "success"}));
  records_->add_option("--station", station_, "Only this station's runs");
  auto* json = records_->add_flag("--json", json_, "Print the records as JSON");
  records_->add_flag("--csv", csv_, "Print the records as CSV (for a spreadsheet)")->excludes(json);
  AddLedgerOption(*records_, ledger_);

  plan_ = app.add_subcommand("plan", "Define a shared serial-number plan in the ledger ([LEDGER] SharedPlan=NAME)");
  plan_->fallthrough();
  plan_->add_option("name", planName_, "The plan's name")->required();
  plan_->add_option("--mask", mask_, "The serial-number mask, '#' for each counting position")->required();
  plan_->add_option("--first", first_, "The first number")->required();
  plan_->add_option("--last", last_, "The last number")->required();
  AddLedgerOption(*plan_, ledger_);
}

bool LedgerCommands::Chosen() const { return records_->parsed() || plan_->parsed(); }

int LedgerCommands::Run(const std::string& stationLedger) const {
  const std::string where = ledger_.empty() ? stationLedger : ledger_;
  // With neither --ledger nor a station ledger there is nothing to open, which counts as a usage
  // error.
  if (where.empty()) return kExitUsage;
  // Reading the station's ledger must not make an empty one where no run
  // has written; a ledger named here is opened (and made) as asked.
  std::error_code error;
  // The error_code form of exists does not throw; an error there reads as no file.
  if (records_->parsed() && ledger_.empty() && !IsServerLedger(where) && !std::filesystem::exists(where, error)) {
    std::fprintf(stderr, "vkstation: no ledger at %s (no run has written one there)\n", where.c_str());
    return kExitFailed;
  }
  return records_->parsed() ? RunRecords(where) : RunPlan(where);
}

int LedgerCommands::RunRecords(const std::string& where) const {
  ledger::OpenedLedger opened = ledger::OpenLedger(where);
  if (!opened.ledger) {
    std::fprintf(stderr, "vkstation: %s\n", opened.result.message.c_str());
    return kExitFailed;
  }
  ledger::RunFilter filter;
  if (!serial_.empty()) filter.serial = serial_;
  if (!since_.empty()) filter.sinceUtc = since_;
  // Filters are set only for the options given; "success" maps to true and "fail", the only other
  // value the check allows, to false.
  if (!status_.empty()) filter.success = status_ == "success";
  if (!station_.empty()) filter.station = station_;
  std::vector<ledger::RunRecord> records;
  const ledger::LedgerResult result = opened.ledger->QueryRuns(filter, &records);
  if (!result.Ok()) {
    std::fprintf(stderr, "vkstation: %s\n", result.message.c_str());
    // A rejected filter is the user's input, so it is a usage error; anything else is a failure.
    return result.status == ledger::LedgerStatus::kBadInput ? kExitUsage : kExitFailed;
  }
  const std::string text = json_ ? RecordsJson(records) : csv_ ? RecordsCsv(records) : RecordsTable(records);
  // The ledger's description heads only the table, so JSON and CSV output stay just the data.
  if (!json_ && !csv_) std::printf("%s\n\n", opened.ledger->Describe().c_str());
  std::fwrite(text.data(), 1, text.size(), stdout);
  return kExitOk;
}

int LedgerCommands::RunPlan(const std::string& where) const {
  ledger::OpenedLedger opened = ledger::OpenLedger(where);
  if (!opened.ledger) {
    std::fprintf(stderr, "vkstation: %s\n", opened.result.message.c_str());
    return kExitFailed;
  }
  const ledger::LedgerResult result = opened.ledger->DefinePlan({planName_, mask_, first_, last_});
  if (!result.Ok()) {
    std::fprintf(stderr, "vkstation: plan %s not defined: %s\n", planName_.c_str(), result.message.c_str());
    // Only an unreachable ledger counts as a failure; any other refusal is taken as bad arguments.
    return result.status == ledger::LedgerStatus::kUnavailable ? kExitFailed : kExitUsage;
  }
  std::printf("Shared plan %s: %s, numbers %llu to %llu, in %s\n", planName_.c_str(), mask_.c_str(),
              static_cast<unsigned long long>(first_), static_cast<unsigned long long>(last_),
              opened.ledger->Describe().c_str());
  return kExitOk;
}

}  // namespace vk::app
