#pragma once
// The texts a job shows in its row's "Status" cell.
namespace vk::job::messages {

inline constexpr char kCheckRunMode[] = "Check Run Mode";
inline constexpr char kLsInfoChange[] = "Do LS info change";
inline constexpr char kClearSmart[] = "Clear Smart";
inline constexpr char kUnformat[] = "Unformat";
inline constexpr char kSuccess[] = "Success";

inline constexpr char kReadFlashIdFail[] = "Read Flash ID fail!";
inline constexpr char kNotIspMode[] = "Drive not under ISP mode!";
inline constexpr char kLsChangeFail[] = "LS Change Command Fail!";
inline constexpr char kClearSmartFail[] = "Clear Smart fail";
inline constexpr char kUnformatFail[] = "Unformat fail";
// The production ledger could not record the serial number as written: the
// identity record is not sent.
inline constexpr char kLedgerWriteFail[] = "Ledger write fail!";
// A job cut short by the run's time-out: never "Success", and no read-back.
inline constexpr char kTimeoutAbort[] = "Timeout abort";

}  // namespace vk::job::messages
