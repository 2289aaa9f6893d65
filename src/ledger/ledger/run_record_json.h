#pragma once
// A run record as JSON: the steps column, the spool's lines and the records
// command's --json output. Reading takes untrusted text: every field is
// checked and bounded, and a bad one refuses the whole record.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ledger/run_record.h"

namespace vk::ledger {

// Longest text a record's field may hold, and most steps it may list.
inline constexpr std::size_t kMaxFieldChars = 4096;
inline constexpr std::size_t kMaxSteps = 256;

nlohmann::json StepsToJson(const std::vector<StepOutcome>& steps);
std::optional<std::vector<StepOutcome>> StepsFromJson(const nlohmann::json& json);

nlohmann::json RunRecordToJson(const RunRecord& record);
std::optional<RunRecord> RunRecordFromJson(const nlohmann::json& json);

// Empty when the record can be kept; else which field is out of bounds.
std::string CheckRunRecord(const RunRecord& record);

}  // namespace vk::ledger
