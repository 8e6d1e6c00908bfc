/*
 * Checks the dev server's swap rules as pure functions: the trust score over a table of counts,
 * and a swap's status as each side confirms.
 */
#include "../swap_rules.hpp"

#include <gtest/gtest.h>

using namespace lumora::devserver;

TEST(Trust, FromCompletedAndDisputed) {
  // The expected values fit (completed + 1) / (completed + 3 * disputed + 2) as a rounded
  // percentage: 3 and 1 give 4/8 = 50.
  struct Case {
    long completed, disputed;
    int trust;
  } cases[] = {{0, 0, 50}, {1, 0, 67},     {8, 0, 90},  {0, 1, 20},
               {3, 1, 50}, {1000, 0, 100}, {-5, -5, 50}};
  for (const auto& c : cases)
    EXPECT_EQ(trust_score(c.completed, c.disputed), c.trust) << c.completed << "/" << c.disputed;
}

TEST(SwapRules, ConfirmationsCompleteOnlyWhenBothSidesConfirmed) {
  SwapState s{"accepted"};
  auto one = apply_swap_action(s, SwapRole::Target, "confirm");
  ASSERT_TRUE(one.allowed);
  EXPECT_EQ(one.next.status, "accepted");
  // The same side cannot confirm twice.
  EXPECT_FALSE(apply_swap_action(one.next, SwapRole::Target, "confirm").allowed);
  auto both = apply_swap_action(one.next, SwapRole::Requester, "confirm");
  ASSERT_TRUE(both.allowed);
  EXPECT_EQ(both.next.status, "completed");
  EXPECT_EQ(swap_list_of("completed"), "history");
  EXPECT_EQ(swap_list_of("disputed"), "disputes");
  EXPECT_EQ(swap_list_of("pending"), "active");
}
