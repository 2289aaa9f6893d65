#include "console/profile_file.h"

#include <cstdio>

#include "console/profile_text.h"
#include "platform/errors.h"

namespace vk::console {

std::optional<std::string> ProfileFile::Value(std::string_view section, std::string_view key) const {
  const auto bytes = files_.Read(path_, kMaxSettingsFileBytes);
  if (!bytes) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  return FindProfileValue(text, section, key);
}

std::string ProfileFile::ReadString(std::string_view section, std::string_view key, std::string_view fallback) const {
  auto value = Value(section, key);
  return value ? std::move(*value) : std::string(fallback.substr(0, kMaxProfileValue));
}

std::int32_t ProfileFile::ReadInt(std::string_view section, std::string_view key, std::int32_t fallback) const {
  const auto value = Value(section, key);
  if (!value) return fallback;
  return ParseProfileInt(*value).value_or(fallback);
}

bool ProfileFile::Store(std::string_view section, std::initializer_list<Change> changes) {
  std::string old;
  if (const auto bytes = files_.Read(path_, kMaxSettingsFileBytes)) {
    old.assign(bytes->begin(), bytes->end());
  } else if (files_.Exists(path_)) {
    return false;  // a file we cannot read is never replaced by one key alone
  }
  std::string text = old;
  bool deletesOnly = true;
  for (const Change& change : changes) {
    text = SetProfileValue(text, section, change.key, change.value);
    deletesOnly = deletesOnly && !change.value;
  }
  if (deletesOnly && text == old) return true;  // nothing to delete
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  return files_.ReplaceAtomically(path_, {data, text.size()}) == platform::err::kSuccess;
}

bool ProfileFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  return Store(section, {{key, value}});
}

bool ProfileFile::WriteInt(std::string_view section, std::string_view key, std::int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  return Store(section, {{key, std::string_view(text)}});
}

bool ProfileFile::ReplaceKey(std::string_view section, std::string_view oldKey, std::string_view key,
                             std::int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  return Store(section, {{oldKey, std::nullopt}, {key, std::string_view(text)}});
}

bool ProfileFile::DeleteKey(std::string_view section, std::string_view key) {
  return Store(section, {{key, std::nullopt}});
}

}  // namespace vk::console
