#pragma once
// What one controller operation came to: how far it got, the NVMe status the
// drive completed it with, and, for an operation of several steps, the
// message naming the step that failed. Callers test Ok(); the result cannot
// be dropped unnoticed.
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>

#include "platform/nvme_command_set.h"

namespace vk::controller {

enum class CommandOutcome : std::uint8_t {
  kSuccess,
  kBadStatus,         // the drive completed it with a status that is not success
  kBufferMismatch,    // the buffer and the length disagree: nothing was sent
  kTransportFailed,   // the request did not reach the drive or came back without a completion
  kAllocationFailed,  // the request record could not be allocated: nothing was sent
  kRefused,           // a step of the station's own, or the drive's answer, said no
};

// Status type recorded as the last one when the transport failed.
inline constexpr std::uint16_t kTransportStatusType = 7;

class [[nodiscard]] CommandResult {
 public:
  CommandResult() = default;  // success
  static CommandResult Completed(platform::nvme::Status status, bool accepted) {
    return CommandResult(accepted ? CommandOutcome::kSuccess : CommandOutcome::kBadStatus, status);
  }
  static CommandResult Failed(CommandOutcome outcome) { return CommandResult(outcome, {}); }
  static CommandResult Transport(bool reached) {
    return reached ? CommandResult() : Failed(CommandOutcome::kTransportFailed);
  }

  bool Ok() const { return outcome_ == CommandOutcome::kSuccess; }
  CommandOutcome Outcome() const { return outcome_; }
  // Whether the drive answered with a completion (its status is then Status()).
  bool Completed() const { return outcome_ == CommandOutcome::kSuccess || outcome_ == CommandOutcome::kBadStatus; }
  platform::nvme::Status Status() const { return status_; }
  const std::string& Message() const { return message_; }

  // The same result naming the step it came from.
  CommandResult WithMessage(std::string message) && {
    message_ = std::move(message);
    return std::move(*this);
  }

  bool operator==(const CommandResult&) const = default;

 private:
  CommandResult(CommandOutcome outcome, platform::nvme::Status status) : outcome_(outcome), status_(status) {}

  CommandOutcome outcome_ = CommandOutcome::kSuccess;
  platform::nvme::Status status_{};
  std::string message_;
};

const char* OutcomeName(CommandOutcome outcome);
// "bad status 0/0x02", "transport failed: GetChallengeData Fail": for test
// failures and debug lines.
std::string Describe(const CommandResult& result);
inline std::ostream& operator<<(std::ostream& out, CommandOutcome outcome) { return out << OutcomeName(outcome); }
inline std::ostream& operator<<(std::ostream& out, const CommandResult& result) { return out << Describe(result); }

}  // namespace vk::controller
