#pragma once
// What the main window hands to each drive's job when a run starts: the
// identity to write, the serial number, and the optional steps. The run
// copies these into the slot's job record.
#include <cstdint>
#include <string>

namespace vk::console {

struct JobIdentity {
  std::string modelName;   // as entered, may be empty
  std::string fwRevision;  // empty: the drive keeps its FW revision
  // 0 where the ID group is hidden; the run writes only nonzero IDs.
  std::uint16_t pciVid = 0;
  std::uint16_t pciDid = 0;
  std::uint16_t pciSvid = 0;
  std::uint16_t pciSsid = 0;
};

struct JobSerial {
  std::string serial;      // at most 20 characters; empty only when kept
  bool keep = false;       // the job leaves the drive's serial number as it is
  bool planSaved = true;   // false: the next number could not be stored
};

// One byte each, 0 or 1, as the job record holds them. A hidden box never
// asks for its step.
struct JobOptions {
  std::uint8_t clearSmart = 0;
  std::uint8_t unformat = 0;
};

}  // namespace vk::console
