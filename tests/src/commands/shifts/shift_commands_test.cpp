/*
 * Drives the shift commands through a started core and checks the JSON envelopes they answer with.
 * The first test follows shifts through refusal before login, opening, closing, deletion and a
 * restart; the second checks paging over closed shifts and what a seller may do. Steps within a
 * test build on each other, because the login and the open shift stay in the core between calls.
 * Each test gets its own fixture, and so its own data folder.
 */
#include "commands/shifts/shift_commands.hpp"

#include <gtest/gtest.h>

#include "tests/src/commands/station_core.hpp"

namespace dorvant::commands {
namespace {

using testing::kAdminPassword;

// The data array holds one element, which is what the later size check on data_open counts.
const std::string kSnapshot =
    R"({"params":{"data":[{"number":1,"gas":"A-95","temperature":15.5,"density":0.75,"level_current":1200.0,)"
    R"("volume_current":8000.0,"level_water":0.0,"volume_water":0.0,"level_measure":0.0,"level_water_measure":0.0,)"
    R"("volume_gas_calc":0.0,"volume_gas_measure":0.0,"volume_gas_corr":0.0,"dispensers_data":null}]}})";

class ShiftCommands : public testing::StationCore {};

TEST_F(ShiftCommands, OpenCurrentBlockersCloseAndTheMends) {
  for (const char* command : {"get_current_shift", "get_shift_close_blockers"})
    EXPECT_EQ(outcome(command), "not_logged_in") << command;
  EXPECT_EQ(outcome("open_shift", kSnapshot), "not_logged_in");
  ASSERT_EQ(login("admin", kAdminPassword), "ok");
  EXPECT_TRUE(data("get_current_shift").is_null());

  auto opened = call("open_shift", kSnapshot);
  ASSERT_EQ(outcome(opened), "ok") << opened.json;
  const auto shift = data(opened);
  EXPECT_EQ(text(*shift.find("user_open"), "username"), "admin");
  EXPECT_TRUE(shift.find("d_close")->is_null());
  EXPECT_EQ(shift.find("data_open")->as_array()->size(), 1u);
  // Both sides are written back to JSON text, so every field has to match, not just the id.
  EXPECT_EQ(types::write_json(data("get_current_shift")), types::write_json(shift));
  EXPECT_EQ(call("get_shift_close_blockers").json, R"({"error":null,"result":{"data":[]}})");
  EXPECT_EQ(outcome("open_shift", kSnapshot), "opened_shift_errror");

  auto closed = call("close_shift", R"({"params":{"data":[]}})");
  ASSERT_EQ(outcome(closed), "ok") << closed.json;
  EXPECT_EQ(text(data(closed), "id"), text(shift, "id"));
  // Closing changes the opened record instead of adding another: the id stays and the version is
  // 2.
  EXPECT_EQ(data(closed).find("version")->as_i64(), 2);
  EXPECT_TRUE(data("get_current_shift").is_null());
  EXPECT_EQ(outcome("close_shift", R"({"params":{"data":[]}})"), "db_data_not_found.shift_not_found");

  // The shift's own closing time goes back in as the query, so a shift closed exactly at the asked
  // moment must be found.
  auto at = text(data(closed), "d_close");
  EXPECT_EQ(text(data("get_closed_shift_at", R"({"params":{"at":")" + at + "\"}}"), "id"), text(shift, "id"));

  // Deleting the open shift forgets it.
  const auto reopened = text(data("open_shift", kSnapshot), "id");
  EXPECT_EQ(call("delete_shift", R"({"params":{"id":")" + reopened + "\"}}").json,
            R"({"error":null,"result":{"data":1}})");
  EXPECT_TRUE(data("get_current_shift").is_null());
  const auto last = text(data("open_shift", kSnapshot), "id");

  // The start-up takes the open shift from the table.
  restart();
  EXPECT_EQ(text(data("get_current_shift"), "id"), last);
  EXPECT_EQ(outcome("open_shift", kSnapshot), "opened_shift_errror");
}

TEST_F(ShiftCommands, ListingPagesAndDeletionNeedsAManager) {
  ASSERT_EQ(login("admin", kAdminPassword), "ok");
  // Each round closes its shift, since a second open is refused while one is open.
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(outcome("open_shift", kSnapshot), "ok");
    ASSERT_EQ(outcome("close_shift", R"({"params":{"data":[]}})"), "ok");
  }
  // Ten shifts at 3 rows a page make 4 pages; pages 1 to 3 take 9, leaving 1 item on page 4.
  auto page = data("get_shifts", R"({"params":{"first":0,"rows":3,"page":4,"sort_field":"DOpen",)"
                                 R"("sort_order":"Desc","filters":{}}})");
  EXPECT_EQ(page.find("count")->as_i64(), 10);
  EXPECT_EQ(page.find("pageCount")->as_i64(), 4);
  EXPECT_EQ(page.find("page")->as_i64(), 4);
  EXPECT_EQ(page.find("items")->as_array()->size(), 1u);

  ASSERT_EQ(outcome("create_user", R"({"params":{"full_name":"S","username":"s","phone_number":"",)"
                                   R"("password":"pw","roles":["Seller"]}})"),
            "ok");
  // This login replaces the administrator without a logout.
  ASSERT_EQ(login("s", "pw"), "ok");
  EXPECT_EQ(outcome("delete_shift", R"({"params":{"id":"x"}})"), "not_authorized");
  EXPECT_EQ(outcome("get_shifts", R"({"params":{"first":0,"rows":3,"page":0,"sort_field":"Id","sort_order":"Asc",)"
                                  R"("filters":{}}})"),
            "ok");
}

}  // namespace
}  // namespace dorvant::commands
