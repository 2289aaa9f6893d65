/*
 * Makes a per-disk callback that appends one line per identity write to a shared log file, holding
 * the process ID, the disk number and the record's serial.
 */
#include "sim/identity_log.h"

#include <fcntl.h>
#include <unistd.h>

#include "sim/ls_info_record.h"

namespace vk::sim {

NvmeFirmware::IdentityWritten IdentityLogWriter(std::string path, int disk) {
  return [path = std::move(path), disk](const ls_info::Record& record) {
    std::string serial(record.begin() + ls_info::kSerial, record.begin() + ls_info::kSerial + 20);
    while (!serial.empty() && (serial.back() == ' ' || serial.back() == '\0')) serial.pop_back();
    const std::string line = std::to_string(getpid()) + " " + std::to_string(disk) + " " + serial + "\n";
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // One write of a short line: lines of several processes never interleave.
    if (write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size())) fsync(fd);
    close(fd);
  };
}

}  // namespace vk::sim
