/*
 * Parses the parameter string of a device configuration tool run and applies it to the fabric. An
 * exact "rescan -sync" enumerates, and chgproperty with a quoted eight-hex-digit id restarts the
 * matching switches. An exact remove of the NVM Express device detaches it from its driver, unless
 * the settings make removal fail. Anything else parses as Unknown, and Run then returns false.
 */
#include "sim/dev_cfg_tool.h"

#include <cctype>
#include <optional>

namespace vk::sim {

namespace {

constexpr std::string_view kRescan = "rescan -sync";
constexpr std::string_view kChangeProperty = "chgproperty \"";
constexpr std::string_view kRemove = "remove \"NVM Express\"";

// Accepts hex digits in either case. Any other character gives nullopt. For example, "1A2b" gives
// 0x1A2B.
std::optional<std::uint32_t> Hex4(std::string_view text) {
  std::uint32_t value = 0;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (!std::isxdigit(u)) return std::nullopt;
    value = value << 4 | static_cast<std::uint32_t>(std::isdigit(u) ? u - '0' : std::toupper(u) - 'A' + 10);
  }
  return value;
}

}  // namespace

ToolCommand ParseToolCommand(std::string_view parameters) {
  if (parameters == kRescan) return {ToolCommand::Kind::Rescan, 0};
  if (parameters == kRemove) return {ToolCommand::Kind::Remove, 0};
  // chgproperty "VVVVDDDD": vendor first, as the device's hardware ID names it.
  const bool quoted = parameters.size() == kChangeProperty.size() + 9 && parameters.back() == '"';
  if (quoted && parameters.substr(0, kChangeProperty.size()) == kChangeProperty) {
    const auto vendor = Hex4(parameters.substr(kChangeProperty.size(), 4));
    const auto device = Hex4(parameters.substr(kChangeProperty.size() + 4, 4));
    // The device id goes in the high half and the vendor id in the low half. For example,
    // "1234ABCD" gives 0xABCD1234.
    if (vendor && device) return {ToolCommand::Kind::ChangeProperty, *device << 16 | *vendor};
  }
  return {};
}

bool DevCfgTool::Run(std::string_view parameters) {
  const ToolCommand command = ParseToolCommand(parameters);
  switch (command.kind) {
    case ToolCommand::Kind::Rescan:
      fabric_.Enumerate();
      return true;
    case ToolCommand::Kind::ChangeProperty:
      return fabric_.RestartSwitches(command.identity);
    case ToolCommand::Kind::Remove:
      // A configured failure refuses removal and leaves the fabric untouched.
      if (settings_.removeFails) return false;
      fabric_.RemoveFromDriver();
      return true;
    case ToolCommand::Kind::Unknown:
      break;
  }
  return false;
}

}  // namespace vk::sim
