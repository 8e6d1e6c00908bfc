/*
 * Drives the registry through add, find, when_gone and remove with a bare record, as the template
 * needs only a label and an id. Each test builds its own registry, so ids start at 1 again.
 */
#include "shell/host/window_registry.hpp"

#include <gtest/gtest.h>

namespace lumora::host {
namespace {

struct Win {
  std::string label;
  ViewId id = 0;
};

std::unique_ptr<Win> window(const char* label) {
  auto w = std::make_unique<Win>();
  w->label = label;
  return w;
}

TEST(WindowRegistry, OneWindowPerLabelAndIdsAreNeverReused) {
  WindowRegistry<Win> windows;
  auto main = windows.add(window("main"));
  ASSERT_TRUE(main.ok());
  auto again = windows.add(window("main"));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "a window with the label \"main\" already exists");
  EXPECT_FALSE(windows.add(window("")).ok());

  auto kick = windows.add(window("kick-oauth"));
  ASSERT_TRUE(kick.ok());
  // Labels come in map order, not in the order of opening.
  EXPECT_EQ(windows.labels(), (std::vector<std::string>{"kick-oauth", "main"}));
  EXPECT_EQ(windows.find((*kick)->id), *kick);
  EXPECT_EQ(windows.find("main"), *main);

  ViewId first_kick = (*kick)->id;
  // The returned Gone is a temporary, so the window dies with this statement; its id had to be
  // copied before.
  EXPECT_TRUE(windows.remove(*kick).win);
  auto reopened = windows.add(window("kick-oauth"));
  ASSERT_TRUE(reopened.ok());
  // main took 1 and kick-oauth 2; refused adds use up no id, so this one gets 3.
  EXPECT_NE((*reopened)->id, first_kick);
  EXPECT_EQ(windows.find(first_kick), nullptr);
}

TEST(WindowRegistry, WaitersRunOnlyForTheWindowTheyWaitedFor) {
  WindowRegistry<Win> windows;
  Win* first = *windows.add(window("kick-oauth"));
  int runs = 0;
  EXPECT_TRUE(windows.when_gone("kick-oauth", [&] { ++runs; }));
  EXPECT_TRUE(windows.when_gone("kick-oauth", [&] { ++runs; }));
  EXPECT_FALSE(windows.when_gone("nobody", [&] { ++runs; }));

  // gone owns the window from here on, which keeps first readable below.
  auto gone = windows.remove(first);
  ASSERT_TRUE(gone.win);
  EXPECT_EQ(gone.waiting.size(), 2u);
  for (auto& done : gone.waiting) done();
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(windows.empty());

  // A second report of the same window (destroy after close) finds nothing to hand over.
  Win stale{"kick-oauth", first->id};
  EXPECT_FALSE(windows.remove(&stale).win);
  Win* second = *windows.add(window("kick-oauth"));
  // The label matches again, but holds compares addresses, so the second window stays.
  EXPECT_FALSE(windows.remove(&stale).win);
  EXPECT_TRUE(windows.holds(second));
}

}  // namespace
}  // namespace lumora::host
