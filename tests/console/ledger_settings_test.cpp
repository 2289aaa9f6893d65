// The ledger's place as the operator and the debug output see it, and a
// shared plan's number in its mask.
#include <gtest/gtest.h>

#include "console/ledger_settings.h"
#include "console/serial_counter.h"

namespace vk::console {
namespace {

TEST(LedgerLocationText, NeverShowsAPassword) {
  const struct {
    const char* where;
    const char* shown;
  } cases[] = {
      {"postgresql://mp:s3cret@db.line/ledger", "postgresql://mp:***@db.line/ledger"},
      {"postgresql://mp:p@ss@db.line/ledger?sslmode=require", "postgresql://mp:***@db.line/ledger?sslmode=require"},
      {"postgresql://mp@db.line/ledger", "postgresql://mp@db.line/ledger"},
      {"postgresql://db.line/ledger?user=a@b", "postgresql://db.line/ledger?user=a@b"},
      {"/srv/station/Production.db", "/srv/station/Production.db"},
  };
  for (const auto& c : cases) EXPECT_EQ(RedactedLocation(c.where), c.shown) << c.where;
}

TEST(SharedPlanNumber, FillsTheCountingPositionsOrRefuses) {
  const struct {
    const char* mask;
    std::uint64_t number;
    bool hex;
    std::optional<std::string> serial;
  } cases[] = {
      {"SP24####", 7, false, "SP240007"},
      {"A#B##", 123, false, "A1B23"},
      {"SN####", 0xBEEF, true, "SNBEEF"},
      {"SN###", 1000, false, std::nullopt},  // would repeat 000
      {"SNXX", 1, false, std::nullopt},      // nothing to count
      {"", 1, false, std::nullopt},
      {"SN\x01##", 1, false, std::nullopt},
      {"#####################", 1, false, std::nullopt},  // longer than a serial number
  };
  for (const auto& c : cases) EXPECT_EQ(SerialOfNumber(c.mask, c.number, c.hex), c.serial) << c.mask;
}

}  // namespace
}  // namespace vk::console
