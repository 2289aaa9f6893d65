#pragma once
// Where the operator's MP settings reach "System.ini" (section MP2): the
// whole set at once, and the single keys written when one control changes.
// Each write takes the file for that one key. Writes return false only when
// the file could not be written (the old file then stays); a write the rules
// skip because the file does not exist counts as done.
#include <cstdint>
#include <string>

#include "console/profile_file.h"

namespace vk::console {

// What SaveMpSettings stores: the texts of the edits and the item indexes of
// the two lists.
struct MpSettingsValues {
  std::string ModelName;
  std::string FwRevision;
  std::string PciVID;
  std::string PciDID;
  std::string PciSvid;
  std::string PciSsid;
  std::string NvmeVid;
  std::string NvmeSvid;
  int SerialMode = 0;
  int SerialIndex = 10;
  std::string BegSN;
  std::string EndSN;
  std::string MskSN;
};

// For a setting written as a control changes: when the file does not take it,
// the control keeps the operator's value for this session and the file its
// old one, as the platform's profile calls leave them; nothing is shown. The
// serial plan's save is the one write that is checked (AssignJobSerial).
inline void KeepUnsavedSetting(bool /*written*/) {}

class MpSettingsStore {
 public:
  explicit MpSettingsStore(ProfileFile& file) : file_(file) {}

  // Every key, in a fixed order, creating the file when there is none.
  [[nodiscard]] bool SaveMpSettings(const MpSettingsValues& values);

  // Only when the file exists:
  [[nodiscard]] bool WriteSerialMode(int itemIndex);
  [[nodiscard]] bool WriteSerialIndex(int itemIndex);
  [[nodiscard]] bool WriteEnableBarCode(bool ticked);
  [[nodiscard]] bool WriteEnableDonotPoweroff(bool ticked);
  // MainFormX, then MainFormY, section SYSTEM.
  [[nodiscard]] bool WriteMainFormPosition(std::int32_t left, std::int32_t top);
  // Always, creating the file when there is none:
  [[nodiscard]] bool WriteClearSmart(bool ticked);
  [[nodiscard]] bool WriteUnformat(bool ticked);

 private:
  ProfileFile& file_;
};

}  // namespace vk::console
