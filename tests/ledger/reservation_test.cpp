// Reservations: a serial number goes to one drive only, except to the drive
// that already carries it; only the run that holds it marks or releases it.
#include <gtest/gtest.h>

#include "store_fixture.h"

namespace vk::ledger::test {
namespace {

using S = LedgerStatus;

class ReservationTest : public StoreTest {};

TEST_P(ReservationTest, ANumberGoesToOneDriveOnly) {
  auto ledger = Open();
  ASSERT_TRUE(ledger);
  EXPECT_EQ(ledger->Reserve(Request("SN0001", "run-a", 1)).status, S::kOk);
  // The same request again (a retry after a lost answer) is the same reservation.
  EXPECT_EQ(ledger->Reserve(Request("SN0001", "run-a", 1)).status, S::kOk);
  // One label scanned for a second drive of the same run, or another station.
  const LedgerResult sameRun = ledger->Reserve(Request("SN0001", "run-a", 2));
  EXPECT_EQ(sameRun.status, S::kAlreadyUsed);
  EXPECT_NE(sameRun.message.find("SN0001"), std::string::npos) << sameRun.message;
  EXPECT_EQ(ledger->Reserve(Request("SN0001", "run-b", 1)).status, S::kAlreadyUsed);

  ASSERT_EQ(ledger->MarkWritten("SN0001", "run-a").status, S::kOk);
  EXPECT_EQ(ledger->Reserve(Request("SN0001", "run-c", 1)).status, S::kAlreadyUsed);
  // Held across a re-open: the file or database keeps it.
  ledger.reset();
  ledger = Open();
  ASSERT_TRUE(ledger);
  EXPECT_EQ(ledger->Reserve(Request("SN0001", "run-d", 5)).status, S::kAlreadyUsed);
}

TEST_P(ReservationTest, TheDriveThatCarriesTheNumberMayTakeItAgain) {
  auto ledger = Open();
  ASSERT_TRUE(ledger);
  ASSERT_EQ(ledger->Reserve(Request("SN0002", "run-a", 1)).status, S::kOk);
  ASSERT_EQ(ledger->MarkWritten("SN0002", "run-a").status, S::kOk);

  // Rerun of that drive with its barcode label: the drive reports SN0002.
  ASSERT_EQ(ledger->Reserve(Request("SN0002", "run-b", 3, "SN0002")).status, S::kOk);
  // Its job ends before the identity is sent: the number stays written (the
  // drive still carries it), so no other drive can take it.
  ASSERT_EQ(ledger->Release("SN0002", "run-b").status, S::kOk);
  EXPECT_EQ(ledger->Reserve(Request("SN0002", "run-c", 1, "OTHER")).status, S::kAlreadyUsed);
  EXPECT_EQ(ledger->Release("SN0002", "run-b").status, S::kAlreadyUsed);
  // Yet the drive itself may come back once more.
  EXPECT_EQ(ledger->Reserve(Request("SN0002", "run-d", 1, "SN0002")).status, S::kOk);
}

TEST_P(ReservationTest, OnlyTheHoldingRunMarksOrReleases) {
  auto ledger = Open();
  ASSERT_TRUE(ledger);
  ASSERT_EQ(ledger->Reserve(Request("SN0003", "run-a", 1)).status, S::kOk);
  EXPECT_EQ(ledger->MarkWritten("SN0003", "run-x").status, S::kAlreadyUsed);
  EXPECT_EQ(ledger->Release("SN0003", "run-x").status, S::kAlreadyUsed);
  EXPECT_EQ(ledger->MarkWritten("NEVER", "run-a").status, S::kBadInput);
  EXPECT_EQ(ledger->Release("NEVER", "run-a").status, S::kBadInput);

  // Released: asked again is fine, and the number is free for any drive.
  ASSERT_EQ(ledger->Release("SN0003", "run-a").status, S::kOk);
  EXPECT_EQ(ledger->Release("SN0003", "run-a").status, S::kOk);
  EXPECT_EQ(ledger->MarkWritten("SN0003", "run-a").status, S::kBadInput);
  ASSERT_EQ(ledger->Reserve(Request("SN0003", "run-b", 7)).status, S::kOk);

  // Written: marking again is fine, releasing is refused.
  ASSERT_EQ(ledger->MarkWritten("SN0003", "run-b").status, S::kOk);
  EXPECT_EQ(ledger->MarkWritten("SN0003", "run-b").status, S::kOk);
  const LedgerResult release = ledger->Release("SN0003", "run-b");
  EXPECT_EQ(release.status, S::kAlreadyUsed);
  EXPECT_NE(release.message.find("written"), std::string::npos) << release.message;
}

TEST_P(ReservationTest, ValuesTheLedgerCannotHoldAreRefused) {
  auto ledger = Open();
  ASSERT_TRUE(ledger);
  const struct {
    const char* name;
    ReservationRequest request;
  } cases[] = {
      {"empty serial", Request("", "run", 1)},
      {"serial of 65 characters", Request(std::string(65, 'S'), "run", 1)},
      {"serial with a line break", Request("SN\n01", "run", 1)},
      {"serial with a NUL", Request(std::string("SN\0" "01", 5), "run", 1)},
      {"serial not UTF-8", Request("SN\xff" "01", "run", 1)},
      {"empty run id", Request("SN9", "", 1)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ledger->Reserve(c.request).status, S::kBadInput) << c.name;
  }
  // A drive's report is untrusted text: odd bytes in it still let the
  // reservation through (it is only compared) and are kept cleaned.
  EXPECT_EQ(ledger->Reserve(Request("SN10", "run", 1, std::string("\xff\0zz", 4))).status, S::kOk);
  EXPECT_EQ(ledger->Reserve(Request(std::string(64, 'S'), "run", 2)).status, S::kOk);
}

INSTANTIATE_TEST_SUITE_P(Stores, ReservationTest, ::testing::Values(Store::kSqlite, Store::kPostgres), StoreName);

}  // namespace
}  // namespace vk::ledger::test
