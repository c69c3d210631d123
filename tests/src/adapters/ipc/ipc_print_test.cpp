/*
 * Runs get_printers against a CUPS scheduler started for the test, and is skipped where none can
 * be started.
 */
#include "adapters/ipc/ipc_print.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fakes/cups_scheduler.hpp"
#include "tests/src/adapters/ipc/station_core.hpp"

namespace dorvant::ipc {
namespace {

using testing::kAdminPassword;

class PrintCommands : public testing::StationCore {};

TEST_F(PrintCommands, PrintersOfTheSchedulerForALoggedInUser) {
  std::string why;
  auto cups = fakes::CupsScheduler::start(&why);
  if (!cups) GTEST_SKIP() << "no CUPS scheduler here: " << why;
  cups->add_capture_queue("receipts", true);
  cups->add_capture_queue("labels", false);

  // The queues already exist, so this refusal comes from the missing login.
  EXPECT_EQ(outcome("get_printers"), "not_logged_in");
  ASSERT_EQ(login("admin", kAdminPassword), "ok");
  auto reply = call("get_printers");
  ASSERT_EQ(outcome(reply), "ok") << reply.json;
  std::vector<std::string> names;
  // Kept in a variable because the loop below walks through a pointer into it.
  const auto list = data(reply);
  for (const auto& name : *list.as_array()) names.push_back(*name.as_string());
  // Sorted so that the order the scheduler reports does not matter.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"labels", "receipts"}));
}

}  // namespace
}  // namespace dorvant::ipc
