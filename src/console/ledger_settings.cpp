#include "console/ledger_settings.h"

#include "console/settings_keys.h"

namespace vk::console {
namespace {

std::string Trimmed(std::string text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  std::size_t first = 0;
  while (first < text.size() && blank(text[first])) ++first;
  return text.substr(first);
}

}  // namespace

LedgerSettings LoadLedgerSettings(const ProfileFile& file) {
  LedgerSettings s;
  if (!file.Exists()) return s;
  s.url = Trimmed(file.ReadString(keys::kLedger, keys::kLedgerUrl, ""));
  s.sharedPlan = Trimmed(file.ReadString(keys::kLedger, keys::kSharedPlan, ""));
  s.station = Trimmed(file.ReadString(keys::kLedger, keys::kStation, ""));
  return s;
}

std::string LedgerLocation(const std::string& commandLine, const LedgerSettings& settings,
                           const std::string& defaultLocation) {
  if (!commandLine.empty()) return commandLine;
  if (!settings.url.empty()) return settings.url;
  return defaultLocation;
}

std::string RedactedLocation(const std::string& where) {
  // scheme://user:password@host...: the password ends at the last '@' of
  // the authority (a password may itself hold '@').
  const std::size_t scheme = where.find("://");
  if (scheme == std::string::npos) return where;
  const std::size_t authority = scheme + 3;
  std::size_t end = where.find_first_of("/?#", authority);
  if (end == std::string::npos) end = where.size();
  const std::size_t at = where.rfind('@', end);
  if (at == std::string::npos || at < authority) return where;
  const std::size_t colon = where.find(':', authority);
  if (colon == std::string::npos || colon > at) return where;
  return where.substr(0, colon + 1) + "***" + where.substr(at);
}

}  // namespace vk::console
