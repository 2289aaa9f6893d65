#include "console/mp_settings_store.h"

#include "console/settings_keys.h"

namespace vk::console {

bool MpSettingsStore::SaveMpSettings(const MpSettingsValues& v) {
  bool ok = true;
  const auto text = [&](const char* key, const std::string& value) { ok = file_.WriteString(keys::kMp2, key, value) && ok; };
  text(keys::kModelName, v.ModelName);
  text(keys::kFwRevision, v.FwRevision);
  text(keys::kPciVID, v.PciVID);
  text(keys::kPciDID, v.PciDID);
  text(keys::kPciSvid, v.PciSvid);
  text(keys::kPciSsid, v.PciSsid);
  text(keys::kNvmeVid, v.NvmeVid);
  text(keys::kNvmeSvid, v.NvmeSvid);
  ok = file_.WriteInt(keys::kMp2, keys::kSerialMode, v.SerialMode) && ok;
  ok = file_.WriteInt(keys::kMp2, keys::kSerialIndex, v.SerialIndex) && ok;
  text(keys::kBegSN, v.BegSN);
  text(keys::kEndSN, v.EndSN);
  text(keys::kMskSN, v.MskSN);
  return ok;
}

bool MpSettingsStore::WriteSerialMode(int itemIndex) {
  return !file_.Exists() || file_.WriteInt(keys::kMp2, keys::kSerialMode, itemIndex);
}

bool MpSettingsStore::WriteSerialIndex(int itemIndex) {
  return !file_.Exists() || file_.WriteInt(keys::kMp2, keys::kSerialIndex, itemIndex);
}

bool MpSettingsStore::WriteEnableBarCode(bool ticked) {
  return !file_.Exists() || file_.WriteBool(keys::kMp2, keys::kEnableBarCode, ticked);
}

bool MpSettingsStore::WriteEnableDonotPoweroff(bool ticked) {
  return !file_.Exists() || file_.WriteBool(keys::kMp2, keys::kEnableDonotPoweroff, ticked);
}

bool MpSettingsStore::WriteMainFormPosition(std::int32_t left, std::int32_t top) {
  if (!file_.Exists()) return true;
  const bool x = file_.WriteInt(keys::kSystem, keys::kMainFormX, left);
  const bool y = file_.WriteInt(keys::kSystem, keys::kMainFormY, top);
  return x && y;
}

bool MpSettingsStore::WriteClearSmart(bool ticked) { return file_.WriteBool(keys::kMp2, keys::kClearSmart, ticked); }

bool MpSettingsStore::WriteUnformat(bool ticked) { return file_.WriteBool(keys::kMp2, keys::kUnformat, ticked); }

}  // namespace vk::console
