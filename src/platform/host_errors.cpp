/*
 * Maps a POSIX errno to the platform's error codes. Several errno values share one code, and any
 * value not listed becomes kGenFailure.
 */
#include "platform/host_errors.h"

#include <cerrno>

#include "platform/errors.h"

namespace vk::platform {

std::uint32_t PlatformErrorFromErrno(int hostError) {
  switch (hostError) {
    // Zero is not an error, so it maps to success.
    case 0:
      return err::kSuccess;
    case ENOENT:
      return err::kFileNotFound;
    case ENOTDIR:
    // These mean a folder along the path is missing or cannot be resolved.
    case ENAMETOOLONG:
    case ELOOP:
      return err::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    // A folder in a file's place, or a non-empty folder, counts as refused access.
    case ENOTEMPTY:
      return err::kAccessDenied;
    case EBUSY:
    case ETXTBSY:
      return err::kSharingViolation;
    case EEXIST:
      return err::kAlreadyExists;
    case ENOSPC:
    case EDQUOT:
      return err::kDiskFull;
    case ENOMEM:
      return err::kNotEnoughMemory;
    case EINVAL:
      return err::kInvalidParameter;
    case EBADF:
      return err::kInvalidHandle;
    case EIO:
      return err::kIoDevice;
    default:
      return err::kGenFailure;
  }
}

}  // namespace vk::platform
