#pragma once
// The ledger's run records as the records command prints them: a table for
// the operator, CSV for a spreadsheet, JSON for a script.
#include <string>
#include <vector>

#include "ledger/run_record.h"

namespace vk::app {

std::string RecordsTable(const std::vector<ledger::RunRecord>& records);
// A header line, then one line per record. Cells a spreadsheet would take
// as a formula (=, +, -, @ first) are quoted as text.
std::string RecordsCsv(const std::vector<ledger::RunRecord>& records);
// One array of records.
std::string RecordsJson(const std::vector<ledger::RunRecord>& records);

}  // namespace vk::app
