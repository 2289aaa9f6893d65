#pragma once
// The settings file on the port's files, one key per access: every read and
// every write takes the file anew, reading never creates it, and a write
// replaces the whole file atomically, so a crash at any moment leaves the old
// or the new file, never a torn one.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace vk::console {

// A settings file holds a few kilobytes; anything this big is not one and is
// neither read nor replaced.
inline constexpr std::size_t kMaxSettingsFileBytes = 1024 * 1024;

class ProfileFile {
 public:
  ProfileFile(platform::Files& files, std::string path) : files_(files), path_(std::move(path)) {}

  const std::string& Path() const { return path_; }
  bool Exists() const { return files_.Exists(path_); }

  // The stored text (at most 2047 characters) or `fallback`.
  std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback) const;
  // The stored integer, or `fallback` when the key is missing or does not
  // read as an integer. Booleans are integers, nonzero meaning true.
  std::int32_t ReadInt(std::string_view section, std::string_view key, std::int32_t fallback) const;
  bool ReadBool(std::string_view section, std::string_view key, bool fallback) const {
    return ReadInt(section, key, fallback ? 1 : 0) != 0;
  }

  // False when the file could not be written; the old file then stays.
  [[nodiscard]] bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  [[nodiscard]] bool WriteInt(std::string_view section, std::string_view key, std::int32_t value);
  [[nodiscard]] bool WriteBool(std::string_view section, std::string_view key, bool value) {
    return WriteInt(section, key, value ? 1 : 0);
  }
  // True when the key is gone afterwards.
  [[nodiscard]] bool DeleteKey(std::string_view section, std::string_view key);
  // Deletes `oldKey` and writes `key` in one replacement of the file, so a
  // crash leaves both changes or neither (converting an older key).
  [[nodiscard]] bool ReplaceKey(std::string_view section, std::string_view oldKey, std::string_view key,
                                std::int32_t value);

 private:
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;
  struct Change {
    std::string_view key;
    std::optional<std::string_view> value;  // none: delete the key
  };
  bool Store(std::string_view section, std::initializer_list<Change> changes);

  platform::Files& files_;
  std::string path_;
};

}  // namespace vk::console
