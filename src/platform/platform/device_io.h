#pragma once
// Opening devices by path and sending them device requests: the storage,
// SCSI, volume and USB requests of the station all travel through this port.
#include <cstdint>
#include <string_view>

namespace vk::platform {

using OsHandle = std::int64_t;
inline constexpr OsHandle kInvalidHandle = -1;

// Access, sharing and disposition values of an open.
inline constexpr std::uint32_t kGenericRead = 0x80000000u;
inline constexpr std::uint32_t kGenericWrite = 0x40000000u;
inline constexpr std::uint32_t kShareRead = 0x1;
inline constexpr std::uint32_t kShareWrite = 0x2;
inline constexpr std::uint32_t kOpenExisting = 3;

struct OpenResult {
  OsHandle handle = kInvalidHandle;
  std::uint32_t error = 0;  // last error when handle is invalid
};

struct IoResult {
  bool ok = false;
  std::uint32_t error = 0;          // last error when !ok
  std::uint32_t bytesReturned = 0;  // output bytes written
};

class DeviceIo {
 public:
  virtual ~DeviceIo() = default;
  virtual OpenResult Open(std::string_view path, std::uint32_t access, std::uint32_t share,
                          std::uint32_t disposition) = 0;
  // One device request. Input and output may be the same buffer, as the
  // pass-through requests use them.
  virtual IoResult Control(OsHandle handle, std::uint32_t code, const void* in, std::uint32_t inLength,
                           void* out, std::uint32_t outLength) = 0;
  virtual bool Close(OsHandle handle) = 0;
  // A request that failed with error 997 is still pending: its completion
  // record reads kStillPending until it ends, then 0 or the error it ended with.
  virtual std::uint32_t PendingStatus(OsHandle) { return 0; }
};

inline constexpr std::uint32_t kStillPending = 259;

}  // namespace vk::platform
