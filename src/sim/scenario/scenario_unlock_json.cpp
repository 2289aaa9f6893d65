// The unlock object: the public key the drives check unlock signatures with.
#include "scenario_json_parts.h"

namespace vk::sim::scenario_json {

namespace {

using json_reader::Join;

constexpr std::size_t kMaxPemLength = 16384;  // an 8192-bit key's PEM is under 1.5 KB
constexpr std::size_t kMaxPathLength = 260;
constexpr std::string_view kPemStart = "-----BEGIN";

}  // namespace

bool ReadUnlock(Reader& r, const Json& root, Scenario& s) {
  const auto it = root.find("unlock");
  if (it == root.end()) return true;
  const std::string path = "unlock";
  if (!r.IsObject(*it, path) || !r.OnlyKeys(*it, path, {"publicKey"})) return false;
  const std::string keyPath = Join(path, "publicKey");
  const auto key = it->find("publicKey");
  if (key == it->end()) return r.Fail(keyPath, "missing");
  if (!key->is_string()) return r.Fail(keyPath, "must be a string");
  std::string text = key->get<std::string>();
  if (text.empty()) return r.Fail(keyPath, "must not be empty");

  // PEM text keeps its line breaks; a path is one plain line.
  const bool pem = text.rfind(kPemStart, 0) == 0;
  const std::size_t maxLength = pem ? kMaxPemLength : kMaxPathLength;
  if (text.size() > maxLength) return r.Fail(keyPath, "longer than " + std::to_string(maxLength) + " characters");
  for (unsigned char c : text) {
    const bool lineBreak = c == '\n' || c == '\r';
    if ((c < 0x20 && !(pem && lineBreak)) || c == 0x7F) return r.Fail(keyPath, "holds a control character");
  }
  s.unlock = UnlockKey{std::move(text)};
  return true;
}

}  // namespace vk::sim::scenario_json
