// Shared plans: defined once, drawn in order, never redefined.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "store_fixture.h"

namespace vk::ledger::test {
namespace {

using S = LedgerStatus;

class PlanTest : public StoreTest {};

TEST_P(PlanTest, DrawsInOrderUntilUsedUp) {
  auto ledger = Open();
  ASSERT_TRUE(ledger);
  PlanDraw draw;
  // Drawing from a plan that was never defined gives kUnknownPlan.
  EXPECT_EQ(ledger->DrawFromPlan("LINE1", &draw).status, S::kUnknownPlan);
  // The plan runs from 998 to 1000 inclusive, so it yields exactly three draws before it is used
  // up.
  ASSERT_EQ(ledger->DefinePlan({"LINE1", "KVN24###", 998, 1000}).status, S::kOk);
  for (std::uint64_t expected : {998u, 999u, 1000u}) {
    ASSERT_EQ(ledger->DrawFromPlan("LINE1", &draw).status, S::kOk);
    // Numbers come out in ascending order from the first value, each returned with the plan's
    // mask.
    EXPECT_EQ(draw.number, expected);
    EXPECT_EQ(draw.mask, "KVN24###");
  }
  EXPECT_EQ(ledger->DrawFromPlan("LINE1", &draw).status, S::kPlanUsedUp);
  // A redefinition could hand the drawn numbers out again.
  EXPECT_EQ(ledger->DefinePlan({"LINE1", "KVN24###", 0, 5}).status, S::kAlreadyUsed);
  // The refused redefinition leaves the plan as it was: still used up.
  EXPECT_EQ(ledger->DrawFromPlan("LINE1", &draw).status, S::kPlanUsedUp);
  // The plan's place survives a re-open.
  ASSERT_EQ(ledger->DefinePlan({"LINE2", "A######", 0, 9}).status, S::kOk);
  ASSERT_EQ(ledger->DrawFromPlan("LINE2", &draw).status, S::kOk);
  // Open() runs while the old ledger is still alive; the old one is destroyed by the assignment.
  ledger = Open();
  ASSERT_TRUE(ledger);
  ASSERT_EQ(ledger->DrawFromPlan("LINE2", &draw).status, S::kOk);
  // 0 was drawn before the reopen, so the next draw gives 1.
  EXPECT_EQ(draw.number, 1u);
}

TEST_P(PlanTest, RefusesPlansItCannotKeep) {
  auto ledger = Open();
  ASSERT_TRUE(ledger);
  const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
  const struct {
    const char* name;
    PlanDefinition plan;
  } cases[] = {
      {"no name", {"", "A###", 0, 9}},
      {"no counting position", {"P", "ABCD", 0, 9}},
      {"first after last", {"P", "A###", 10, 9}},
      {"last past what the '#'s hold", {"P", "A#", 0, 16}},
      {"last beyond a signed 64-bit next", {"P", "A####################", 0, huge}},
      {"mask with a control character", {"P", "A\t##", 0, 9}},
  };
  // Every case must be refused with kBadInput; the case name is printed if one is not.
  for (const auto& c : cases) EXPECT_EQ(ledger->DefinePlan(c.plan).status, S::kBadInput) << c.name;
  PlanDraw draw;
  // None of the refused cases may leave a plan named "P" behind.
  EXPECT_EQ(ledger->DrawFromPlan("P", &draw).status, S::kUnknownPlan);
}

INSTANTIATE_TEST_SUITE_P(Stores, PlanTest, ::testing::Values(Store::kSqlite, Store::kPostgres), StoreName);

}  // namespace
}  // namespace vk::ledger::test
