// The settings reader against the platform's own profile calls: every key the
// station reads, in every file of settings_corpus/ (odd line endings, quotes,
// UTF-16, headers, blanks, NUL bytes...), must read as the platform read it.
// peer_readings.txt holds the platform's readings (record_peer.py made it),
// windows_differs.txt those where Windows is known to read otherwise, and
// peer_after_writes.txt the readings after the writes of a save.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/profile_text.h"

namespace vk::console {
namespace {

const std::string kCorpus = VK_SETTINGS_CORPUS;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

struct PeerReading {
  std::string file;
  std::string section;
  std::string key;
  std::optional<std::string> text;
};

std::string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
      out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::vector<PeerReading> LoadTable(const std::string& name) {
  std::vector<PeerReading> readings;
  std::istringstream in(ReadAll(kCorpus + "/" + name));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.front() == '#') continue;
    std::vector<std::string> fields;
    std::istringstream row(line);
    for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
    if (fields.size() == 3) fields.emplace_back();  // an empty text
    if (fields.size() != 4) continue;
    PeerReading r{fields[0], fields[1], fields[2], std::nullopt};
    if (fields[3] != "<missing>") r.text = Unescape(fields[3]);
    readings.push_back(std::move(r));
  }
  return readings;
}

// The peer's readings, with Windows' own where it is known to read otherwise.
std::vector<PeerReading> LoadReadings() {
  auto readings = LoadTable("peer_readings.txt");
  for (const auto& windows : LoadTable("windows_differs.txt")) {
    for (auto& r : readings) {
      if (r.file == windows.file && r.section == windows.section && r.key == windows.key) r.text = windows.text;
    }
  }
  return readings;
}

// The platform hands UTF-8 and UTF-16 text to 8-bit callers in its code
// page; the station keeps UTF-8. Characters below 0x100 must agree, others
// are whatever one byte the code page chose.
bool SameInCodePage(const std::string& utf8, const std::string& codePage) {
  std::size_t at = 0;
  for (const char expected : codePage) {
    if (at >= utf8.size()) return false;
    const auto lead = static_cast<unsigned char>(utf8[at]);
    unsigned cp = lead;
    std::size_t length = 1;
    if (lead >= 0xF0) {
      length = 4, cp = lead & 0x07u;
    } else if (lead >= 0xE0) {
      length = 3, cp = lead & 0x0Fu;
    } else if (lead >= 0xC0) {
      length = 2, cp = lead & 0x1Fu;
    }
    for (std::size_t i = 1; i < length && at + i < utf8.size(); ++i) {
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[at + i]) & 0x3Fu);
    }
    at += length;
    if (cp < 0x100 && cp != static_cast<unsigned char>(expected)) return false;
  }
  return at == utf8.size();
}

bool Unicode(const std::string& bytes) {
  return bytes.rfind("\xEF\xBB\xBF", 0) == 0 || bytes.rfind("\xFF\xFE", 0) == 0 || bytes.rfind("\xFE\xFF", 0) == 0;
}

TEST(SettingsPeer, EveryKeyOfTheCorpusReadsAsThePlatformReadsIt) {
  const auto readings = LoadReadings();
  ASSERT_FALSE(readings.empty()) << "no readings in " << kCorpus;
  std::map<std::string, std::string> files;
  for (const auto& r : readings) {
    auto [it, added] = files.try_emplace(r.file);
    if (added) {
      it->second = ReadAll(kCorpus + "/" + r.file);
      ASSERT_TRUE(r.file == "42-empty-file.ini" || !it->second.empty()) << r.file;
    }
    const auto got = FindProfileValue(it->second, r.section, r.key);
    const bool same = got == r.text || (got && r.text && Unicode(it->second) && SameInCodePage(*got, *r.text));
    EXPECT_TRUE(same) << r.file << " [" << r.section << "] " << r.key << ": station "
                      << (got ? "\"" + *got + "\"" : "missing") << ", platform "
                      << (r.text ? "\"" + *r.text + "\"" : "missing");
  }
}

// The writes of a start-up and a save, in order (nothing: delete), as
// record_peer.py --after-writes made them through the platform's calls.
struct Write {
  const char* section;
  const char* key;
  std::optional<std::string> value;
};
const Write kSaveWrites[] = {
    {"MP2", "SerialLen", std::nullopt}, {"MP2", "SerialIndex", "8"},       {"MP2", "ModelName", "KVN NEW"},
    {"MP2", "FwRevision", "FW99"},      {"MP2", "PciVID", "ABCD"},         {"MP2", "PciDID", "0042"},
    {"MP2", "PciSvid", "F1A7"},         {"MP2", "PciSsid", "4810"},        {"MP2", "NvmeVid", "F1A7"},
    {"MP2", "NvmeSvid", "F1A7"},        {"MP2", "SerialMode", "0"},        {"MP2", "BegSN", "KV0000000124"},
    {"MP2", "EndSN", "KV0000009999"},   {"MP2", "MskSN", "KV##########"}, {"SYSTEM", "MainFormX", "12"},
    {"SYSTEM", "MainFormY", "-3"},      {"MP2", "ClearSmart", "1"},
};

// After the same writes, every key of every file reads as it does after the
// platform's own writes. (Files where Windows reads the headers otherwise
// than the peer are left out: there the peer writes into another section.)
TEST(SettingsPeer, AfterTheSameWritesEveryKeyReadsAsAfterThePlatformsWrites) {
  const auto readings = LoadTable("peer_after_writes.txt");
  ASSERT_FALSE(readings.empty());
  std::set<std::string> windowsFiles;
  for (const auto& r : LoadTable("windows_differs.txt")) windowsFiles.insert(r.file);
  std::map<std::string, std::string> files;
  for (const auto& r : readings) {
    if (windowsFiles.count(r.file)) continue;
    auto [it, added] = files.try_emplace(r.file);
    if (added) {
      it->second = ReadAll(kCorpus + "/" + r.file);
      for (const auto& w : kSaveWrites) it->second = SetProfileValue(it->second, w.section, w.key, w.value);
    }
    const auto got = FindProfileValue(it->second, r.section, r.key);
    const bool same = got == r.text || (got && r.text && Unicode(it->second) && SameInCodePage(*got, *r.text));
    EXPECT_TRUE(same) << r.file << " [" << r.section << "] " << r.key << ": station "
                      << (got ? "\"" + *got + "\"" : "missing") << ", platform "
                      << (r.text ? "\"" + *r.text + "\"" : "missing");
  }
}

// Whatever a file holds, writing one key changes how that key reads and
// nothing else: no other line is joined, split or re-read differently.
TEST(SettingsPeer, ASaveInAnyCorpusFileChangesOnlyItsKey) {
  const auto readings = LoadReadings();
  std::vector<std::pair<std::string, std::string>> keys;
  std::vector<std::string> files;
  for (const auto& r : readings) {
    if (files.empty() || files.back() != r.file) files.push_back(r.file);
    if (files.size() == 1) keys.emplace_back(r.section, r.key);
  }
  ASSERT_FALSE(keys.empty());
  const auto readAll = [&](const std::string& text) {
    std::vector<std::optional<std::string>> values;
    for (const auto& [section, key] : keys) values.push_back(FindProfileValue(text, section, key));
    return values;
  };
  const std::optional<std::string> writes[] = {"KV0000000124", " KVN X1 ", "\"Q\"", "\xC3\xA9t\xC3\xA9", std::nullopt};
  for (const auto& file : files) {
    const std::string before = ReadAll(kCorpus + "/" + file);
    const auto old = readAll(before);
    for (std::size_t k = 0; k < keys.size(); ++k) {
      for (const auto& value : writes) {
        const std::string after = SetProfileValue(before, keys[k].first, keys[k].second, value);
        auto now = readAll(after);
        if (value) {
          EXPECT_EQ(now[k], value) << file << " " << keys[k].second;
        }
        now[k] = old[k];
        EXPECT_TRUE(now == old) << file << ": writing " << keys[k].second << " changed another key";
      }
    }
  }
}

}  // namespace
}  // namespace vk::console
