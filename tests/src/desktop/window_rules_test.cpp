/*
 * Checks two rules as plain functions on strings, with no window opened: which windows close after
 * another is destroyed, and how a later start is logged.
 */
#include "desktop/window_rules.hpp"

#include <gtest/gtest.h>

namespace dorvant::desktop {
namespace {

TEST(WindowRules, ClosingMainClosesOnlyDispenserMonitors) {
  // The name must begin with dispenser-monitor in this letter case, but needs no number after it;
  // the matches keep their order.
  const std::vector<std::string> open = {"dispenser-monitor-1", "dispenser-monitor-2", "dispenser-monitor",
                                         "Dispenser-monitor-1", "monitor-dispenser-1", "settings"};
  const std::vector<std::string> expected = {"dispenser-monitor-1", "dispenser-monitor-2", "dispenser-monitor"};
  EXPECT_EQ(windows_to_close_after_destroy("main", open), expected);
  EXPECT_TRUE(windows_to_close_after_destroy("dispenser-monitor-1", open).empty());
  EXPECT_TRUE(windows_to_close_after_destroy("Main", open).empty());
  EXPECT_TRUE(windows_to_close_after_destroy("main ", open).empty());
}

TEST(WindowRules, SecondStartLogLineQuotesArguments) {
  // No arguments still print as an empty pair of brackets.
  EXPECT_EQ(second_instance_log_line({}, "/home/op"), "Single instance detected: Dorvant, [], /home/op");
  EXPECT_EQ(second_instance_log_line({"/usr/bin/dorvant", "a \"b\"", "c\\d"}, "/tmp"),
            "Single instance detected: Dorvant, [\"/usr/bin/dorvant\", \"a \\\"b\\\"\", \"c\\\\d\"], /tmp");
}

}  // namespace
}  // namespace dorvant::desktop
