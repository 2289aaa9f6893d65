#pragma once
// The command line's ledger commands, beside the operator actions:
//   records  the run records, filtered (--serial, --since, --status, --station), as a
//            table, --csv or --json
//   plan     define a shared serial-number plan: plan NAME --mask M --first N --last N
// Both take --ledger URL; without it, the ledger the station's runs write to
// (the top-level --ledger, else System.ini's [LEDGER] Url, else Production.db).
#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace vk::app {

class LedgerCommands {
 public:
  explicit LedgerCommands(CLI::App& app);
  // True when the command line named one of them.
  bool Chosen() const;
  // Runs it on the ledger its own --ledger names, else on `stationLedger`
  // (where the station's runs write: ConfiguredLedgerLocation); the
  // program's exit code.
  int Run(const std::string& stationLedger) const;

 private:
  int RunRecords(const std::string& where) const;
  int RunPlan(const std::string& where) const;

  CLI::App* records_ = nullptr;
  CLI::App* plan_ = nullptr;
  std::string ledger_;
  std::string serial_, since_, status_, station_;
  bool json_ = false, csv_ = false;
  std::string planName_, mask_;
  std::uint64_t first_ = 0, last_ = 0;
};

}  // namespace vk::app
