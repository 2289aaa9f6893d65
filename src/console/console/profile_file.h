#pragma once
// The settings file on the port's files, one key per access: every read and
// every write takes the file anew, reading never creates it, and a write
// replaces the whole file atomically, so a crash at any moment leaves the old
// or the new file, never a torn one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace vk::console {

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
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  bool WriteInt(std::string_view section, std::string_view key, std::int32_t value);
  bool WriteBool(std::string_view section, std::string_view key, bool value) {
    return WriteInt(section, key, value ? 1 : 0);
  }
  // True when the key is gone afterwards.
  bool DeleteKey(std::string_view section, std::string_view key);

 private:
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;
  bool Store(std::string_view section, std::string_view key, std::optional<std::string_view> value);

  platform::Files& files_;
  std::string path_;
};

}  // namespace vk::console
