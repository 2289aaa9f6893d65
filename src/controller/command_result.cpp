/*
 * Turns a command result into text for debug lines and test failures.
 */
#include "controller/command_result.h"

#include <cstdio>

namespace vk::controller {

const char* OutcomeName(CommandOutcome outcome) {
  switch (outcome) {
    case CommandOutcome::kSuccess: return "success";
    case CommandOutcome::kBadStatus: return "bad status";
    case CommandOutcome::kBufferMismatch: return "buffer mismatch";
    case CommandOutcome::kTransportFailed: return "transport failed";
    case CommandOutcome::kAllocationFailed: return "allocation failed";
    case CommandOutcome::kRefused: return "refused";
  }
  // Reached only for a value outside the listed outcomes.
  return "unknown";
}

std::string Describe(const CommandResult& result) {
  std::string text = OutcomeName(result.Outcome());
  if (result.Completed()) {
    char status[16];
    // Only completed commands carry a status, shown as type in decimal and code in hex: type 0,
    // code 2 gives " 0/0x02".
    std::snprintf(status, sizeof status, " %u/0x%02X", unsigned{result.Status().type},
                  unsigned{result.Status().code});
    text += status;
  }
  // A step message, when set, follows a colon.
  if (!result.Message().empty()) text += ": " + result.Message();
  return text;
}

}  // namespace vk::controller
