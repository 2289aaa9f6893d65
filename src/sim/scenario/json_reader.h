#pragma once
// Reading a scenario's JSON strictly: every value is checked for its type and
// range, every object for unknown keys, and the first problem becomes one
// error line naming the key path ("disks[1].nvme.serial"). Private to the
// simulated machine: JSON stays out of its public headers.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vk::sim::json_reader {

using Json = nlohmann::json;

std::string Join(const std::string& path, std::string_view key);
std::string Index(const std::string& path, std::size_t i);

// Whether a key must be there, and what a text may hold.
enum class Need : std::uint8_t { kOptional, kRequired };
enum class Letters : std::uint8_t { kAny, kAscii };

class Reader {
 public:
  explicit Reader(std::string_view source) : source_(source) {}

  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }
  // Keeps the first problem; always returns false.
  bool Fail(const std::string& path, const std::string& what);

  bool IsObject(const Json& value, const std::string& path);
  bool IsArray(const Json& value, const std::string& path, std::size_t maxItems);
  bool OnlyKeys(const Json& object, const std::string& path, std::initializer_list<std::string_view> keys);

  // Each reads object[key] into `out` when present; an absent key leaves `out`
  // empty, or fails when `required`.
  bool UInt(const Json& object, const std::string& path, std::string_view key, std::uint64_t min, std::uint64_t max,
            std::optional<std::uint64_t>& out, Need need = Need::kOptional);
  bool Bool(const Json& object, const std::string& path, std::string_view key, std::optional<bool>& out);
  bool Text(const Json& object, const std::string& path, std::string_view key, std::size_t maxLength,
            std::optional<std::string>& out, Need need = Need::kOptional, Letters letters = Letters::kAny);

  // An unsigned integer or a "0x" hex string, within [min, max].
  bool UIntValue(const Json& value, const std::string& path, std::uint64_t min, std::uint64_t max,
                 std::uint64_t& out);

 private:
  std::string source_;
  std::string error_;
};

}  // namespace vk::sim::json_reader
