/*
 * Gives the section and key names of the station's settings file as character arrays, so every
 * reader and writer of the file spells them the same way. Keys are grouped under the section whose
 * comment heads them: SYSTEM holds the station's own settings, MP2 the drive identity and
 * serial-number keys, and LEDGER the production ledger's keys.
 */
#pragma once
// Sections and keys of "System.ini".
namespace vk::console::keys {

inline constexpr char kSettingsFileName[] = "System.ini";
inline constexpr char kSystem[] = "SYSTEM";
inline constexpr char kMp2[] = "MP2";
// Section names as they stand between brackets in the file; the keys below are looked up within
// them.
inline constexpr char kLedger[] = "LEDGER";

// SYSTEM
inline constexpr char kInitTime[] = "InitTime";
// Each SYSTEM key has a StationSettings field of the same spelling; LoadStationSettings reads them
// all, then RaiseDelays and BoundStationSettings adjust the delays and InitTime.
inline constexpr char kDefaultCmdTimeOut[] = "DefaultCmdTimeOut";
inline constexpr char kUsbBridgeSupported[] = "UsbBridgeSupported";
inline constexpr char kUsbPowerOnWaitTime[] = "UsbPowerOnWaitTime";
inline constexpr char kSn16[] = "SN16";
inline constexpr char kPlxDelay[] = "PlxDelay";
inline constexpr char kDisRemoveDriver[] = "DisRemoveDriver";
// The window position is the only SYSTEM setting the station changes after start-up.
inline constexpr char kMainFormY[] = "MainFormY";
inline constexpr char kMainFormX[] = "MainFormX";
inline constexpr char kShowUpdatePCIe[] = "ShowUpdatePCIe";
inline constexpr char kShowBarCode[] = "ShowBarCode";
inline constexpr char kShowDonotPoweroff[] = "ShowDonotPoweroff";
inline constexpr char kShowClearSmart[] = "ShowClearSmart";
// Read for every run's job set-up by LoadNotPaddingSpace, not with the other SYSTEM keys.
inline constexpr char kNotPaddingSpace[] = "NotPaddingSpace";

// MP2
inline constexpr char kModelName[] = "ModelName";
inline constexpr char kFwRevision[] = "FwRevision";
inline constexpr char kPciVID[] = "PciVID";
inline constexpr char kPciDID[] = "PciDID";
inline constexpr char kPciSsid[] = "PciSsid";
inline constexpr char kPciSvid[] = "PciSvid";
inline constexpr char kNvmeVid[] = "NvmeVid";
inline constexpr char kNvmeSvid[] = "NvmeSvid";
inline constexpr char kSerialMode[] = "SerialMode";
inline constexpr char kEnableBarCode[] = "EnableBarCode";
inline constexpr char kSerialIndex[] = "SerialIndex";
inline constexpr char kSerialLen[] = "SerialLen";
inline constexpr char kBegSN[] = "BegSN";
inline constexpr char kEndSN[] = "EndSN";
inline constexpr char kMskSN[] = "MskSN";
inline constexpr char kClearSmart[] = "ClearSmart";
inline constexpr char kUnformat[] = "Unformat";
inline constexpr char kEnableDonotPoweroff[] = "EnableDonotPoweroff";

// LEDGER
inline constexpr char kLedgerUrl[] = "Url";
inline constexpr char kSharedPlan[] = "SharedPlan";
inline constexpr char kStation[] = "Station";

}  // namespace vk::console::keys
