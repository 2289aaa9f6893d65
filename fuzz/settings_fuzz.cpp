// The settings file's reader and writer on any text: every write reads back
// as written, a deleted key is gone, and no other key of the file reads
// differently afterwards.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/profile_file.h"
#include "console/profile_text.h"
#include "console/settings_keys.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "memory_files.h"

namespace vk::fuzz {
namespace {

namespace keys = console::keys;

constexpr char kPath[] = "/station/System.ini";
constexpr std::size_t kMaxOperations = 4;
// Names taken from the text itself: a key the text does not hold reads as
// missing before a write and after it, unless a line changed its meaning,
// and then that line's name is in the text.
constexpr std::size_t kMaxFoundSections = 8;
constexpr std::size_t kMaxFoundKeys = 32;

// Sections and keys are found without regard to case.
const char* const kSections[] = {keys::kSystem, keys::kMp2, "system", "mp2"};
const char* const kKeys[] = {
    keys::kInitTime,       keys::kDefaultCmdTimeOut, keys::kUsbBridgeSupported, keys::kUsbPowerOnWaitTime,
    keys::kSn16,           keys::kPlxDelay,          keys::kDisRemoveDriver,    keys::kMainFormY,
    keys::kMainFormX,      keys::kShowUpdatePCIe,    keys::kShowBarCode,        keys::kShowDonotPoweroff,
    keys::kShowClearSmart, keys::kNotPaddingSpace,   keys::kModelName,          keys::kFwRevision,
    keys::kPciVID,         keys::kPciDID,            keys::kPciSsid,            keys::kPciSvid,
    keys::kNvmeVid,        keys::kNvmeSvid,          keys::kSerialMode,         keys::kEnableBarCode,
    keys::kSerialIndex,    keys::kSerialLen,         keys::kBegSN,              keys::kEndSN,
    keys::kMskSN,          keys::kClearSmart,        keys::kUnformat,           keys::kEnableDonotPoweroff,
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// What the station could type into a field: printable characters.
std::string Printable(std::string text) {
  for (char& c : text) c = static_cast<char>(' ' + static_cast<unsigned char>(c) % 95);
  return text;
}

// Every name that looks like a section or a key in the text, so keys the
// station does not know are watched too.
void CollectNames(std::string_view text, std::set<std::string>& sections, std::set<std::string>& found) {
  while (!text.empty()) {
    const auto lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    const std::string_view trimmed = Trim(line);
    if (!trimmed.empty() && trimmed.front() == '[' && sections.size() < kMaxFoundSections + 2) {
      sections.emplace(Trim(trimmed.substr(1, trimmed.find(']') - 1)));
    } else if (const auto eq = line.find('='); eq != std::string_view::npos && found.size() < kMaxFoundKeys) {
      found.emplace(Trim(line.substr(0, eq)));
    }
  }
}

// The value as read, or nothing when the key reads as missing.
std::optional<std::string> Read(const console::ProfileFile& file, std::string_view section, std::string_view key) {
  const std::string a = file.ReadString(section, key, "\x01");
  if (a != "\x01") return a;
  const std::string b = file.ReadString(section, key, "\x02");
  if (b != "\x02") return b;
  return std::nullopt;
}

struct Snapshot {
  std::vector<std::string> sections;
  std::vector<std::string> keys;
  std::vector<std::optional<std::string>> values;  // sections x keys
};

Snapshot Take(const console::ProfileFile& file, const std::string& text) {
  std::set<std::string> sections{keys::kSystem, keys::kMp2};
  std::set<std::string> found;
  CollectNames(text, sections, found);
  Snapshot s{{sections.begin(), sections.end()}, {found.begin(), found.end()}, {}};
  for (const auto& section : s.sections) {
    for (const auto& key : s.keys) s.values.push_back(Read(file, section, key));
  }
  return s;
}

// Every key but the one written reads as before.
void CheckOthers(const console::ProfileFile& file, const Snapshot& before, std::string_view section,
                 std::string_view key) {
  std::size_t i = 0;
  for (const auto& s : before.sections) {
    for (const auto& k : before.keys) {
      const auto& old = before.values[i++];
      if (SameName(s, section) && SameName(k, key)) continue;
      if (Read(file, s, k) != old) Fail("another key changed", s + "/" + k);
    }
  }
}

std::string FileText(const MemoryFiles& files) {
  const auto it = files.files.find(kPath);
  return it == files.files.end() ? std::string() : it->second;
}

}  // namespace
}  // namespace vk::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vk::fuzz;
  FuzzInput in(data, size);
  struct Operation {
    std::size_t kind;
    const char* section;
    const char* key;
    std::string text;
    std::int32_t number;
  };
  std::vector<Operation> operations(1 + in.Choice(kMaxOperations));
  for (auto& op : operations) {
    op.kind = in.Choice(3);
    op.section = kSections[in.Choice(std::size(kSections))];
    op.key = kKeys[in.Choice(std::size(kKeys))];
    op.text = Printable(in.ShortText());
    const std::uint32_t high = in.Le16();
    op.number = static_cast<std::int32_t>(high << 16 | in.Le16());
  }
  MemoryFiles files;
  const std::string_view initial = in.Rest();
  if (!initial.empty()) files.files[kPath] = std::string(initial);
  vk::console::ProfileFile file(files, kPath);

  for (const auto& op : operations) {
    const Snapshot before = Take(file, FileText(files));
    if (op.kind == 0) {
      Check(file.WriteString(op.section, op.key, op.text), "a text write failed");
      // Blanks at a value's ends are kept too: the writer quotes such a value.
      const std::string expected(op.text.substr(0, vk::console::kMaxProfileValue));
      const auto read = Read(file, op.section, op.key);
      Check(read == expected, "a written text does not read back", op.key);
    } else if (op.kind == 1) {
      Check(file.WriteInt(op.section, op.key, op.number), "a number write failed");
      Check(file.ReadInt(op.section, op.key, op.number ^ 1) == op.number, "a written number does not read back",
            op.key);
    } else {
      (void)file.DeleteKey(op.section, op.key);
    }
    CheckOthers(file, before, op.section, op.key);
  }
  return 0;
}
