/*
 * Runs the unit, mark, tax, group, photo and category report commands against a station core and
 * checks who may call them and what they answer. The first test saves one row of four kinds as the
 * admin, builds a table of calls from their ids and hands it to the fixture to be tried per role.
 * The second stays in the admin's session and checks reply texts, error codes and refused
 * arguments. Rows made early are used again later, so the order of the calls matters.
 */
#include "commands/catalogue/catalogue_commands.hpp"

#include <gtest/gtest.h>

#include "tests/src/commands/station_core.hpp"

namespace dorvant::commands {
namespace {

using testing::kAdminPassword;

class CatalogueCommands : public testing::StationCore {
 protected:
  // Creates a user with these roles as the admin and logs the admin back in.
  void add_user(const std::string& name, const std::string& roles) {
    ASSERT_EQ(login("admin", kAdminPassword), "ok");
    ASSERT_EQ(
        outcome("create_user", R"({"params":{"full_name":"F","username":")" + name +
                                   R"(","phone_number":"","password":"pw-)" + name + R"(","roles":)" + roles + "}}"),
        "ok");
  }
  // Saves one record and gives back its id. A refused save is reported with EXPECT, since ASSERT
  // needs a function that returns void, so the caller goes on after the failure.
  std::string saved_id(const std::string& command, const std::string& params) {
    auto reply = call(command, R"({"params":)" + params + "}");
    EXPECT_EQ(outcome(reply), "ok") << command << ": " << reply.json;
    return text(data(reply), "id");
  }
};

TEST_F(CatalogueCommands, GuardsAsATable) {
  add_user("seller1", R"(["Seller","Operator"])");
  add_user("manager1", R"(["Manager"])");
  const auto unit = saved_id("save_unit", R"({"name":"Литр","short_name":"л"})");
  const auto mark = saved_id("save_mark", R"({"name":"Эко"})");
  const auto tax = saved_id("save_tax", R"({"name":"НДС","short_name":"НДС","rate":12,"is_inclusive":true,)"
                                        R"("d_begin":"2025-03-01T00:00:00+05:00","order_type":"Sale"})");
  const auto group = saved_id("save_group", R"({"group_type":"Product","name":"Масла","discount_ids":[]})");
  auto id = [](const std::string& v) { return R"({"params":{"id":")" + v + "\"}}"; };
  struct Case {
    std::string command, args;
    // The rows below fill these by position: the admin's outcome comes first, then the manager's,
    // then the seller's.
    std::string admin, manager, seller;
  };
  // Per table: the reads, then save, restore, soft deletion and permanent deletion, so each
  // role's run finds the row it needs (the admin's run comes last and removes it).
  std::vector<Case> cases;
  // The tax was first stored with the rate 12 as a number; this save sends 12.5 as text and the
  // start time in a second format, so both input forms must be read.
  for (const auto& [single, plural, row, save] :
       std::vector<std::tuple<std::string, std::string, std::string, std::string>>{
           {"unit", "units", unit, R"({"id":")" + unit + R"(","name":"Литр","short_name":"л"})"},
           {"mark", "marks", mark, R"({"id":")" + mark + R"(","name":"Эко"})"},
           {"tax", "taxes", tax,
            R"({"id":")" + tax +
                R"(","name":"НДС","short_name":"НДС","rate":"12.5","is_inclusive":false,)"
                R"("d_begin":"2025-03-01 00:00:00Z","order_type":"Income"})"},
           {"group", "groups", group,
            R"({"id":")" + group + R"(","group_type":"Client","name":"К","discount_ids":[]})"}}) {
    cases.push_back({"get_" + plural, "{}", "ok", "ok", "ok"});
    cases.push_back({"get_all_" + plural, "{}", "ok", "not_authorized", "not_authorized"});
    cases.push_back({"save_" + single, R"({"params":)" + save + "}", "ok", "ok", "not_authorized"});
    cases.push_back({"restore_" + single, id(row), "ok", "ok", "not_authorized"});
    cases.push_back({"delete_" + single, id(row), "ok", "ok", "not_authorized"});
    cases.push_back({"delete_" + single + "_permanent", id(row), "ok", "not_authorized", "not_authorized"});
  }
  cases.push_back({"get_category_report", R"({"params":{"dateFrom":"2026","dateTo":"2027"}})", "ok", "ok", "ok"});
  cases.push_back({"get_photos", "{}", "ok", "ok", "ok"});
  // No photo was saved under this id, yet the permitted roles are answered ok: the row tests the
  // guard alone.
  cases.push_back({"delete_photo", id("none"), "ok", "ok", "not_authorized"});
  expect_outcomes_by_role(cases);
}

TEST_F(CatalogueCommands, RepliesInTheirEnvelopes) {
  ASSERT_EQ(login("admin", kAdminPassword), "ok");
  auto tax = data("save_tax", R"({"params":{"id":null,"name":"НДС","short_name":"НДС","rate":"12.5",)"
                              R"("is_inclusive":true,"d_begin":"2025-03-01T00:00:00+05:00","order_type":"Sale"}})");
  // Midnight at +05:00 is 19:00 UTC on the day before, hence the change of month.
  EXPECT_EQ(text(tax, "d_begin"), "2025-02-28T19:00:00Z");
  EXPECT_EQ(text(tax, "rate"), "12.5");
  const auto id = text(tax, "id");
  // The soft deletion answers how many rows it changed. Repeated on the row it has already
  // deleted, it is an error and not a count of 0.
  EXPECT_EQ(call("delete_tax", R"({"params":{"id":")" + id + "\"}}").json, R"({"error":null,"result":{"data":1}})");
  EXPECT_EQ(outcome("delete_tax", R"({"params":{"id":")" + id + "\"}}"), "db_data_not_found.tax_not_found");
  // A null id inserts, as above; an id given as a string asks for an update, and an update that
  // changes no row is an error, not a new unit.
  EXPECT_EQ(outcome("save_unit", R"({"params":{"id":"","name":"a","short_name":"b"}})"),
            "database_error.None of the records are updated");
  EXPECT_EQ(outcome("save_unit", R"({"params":[null,"Метр","м"]})"), "ok") << "the array form";
  EXPECT_FALSE(call("save_unit", R"({"params":[null,"Метр"]})").ok) << "a short array is refused";
  EXPECT_FALSE(call("save_group", R"({"params":{"group_type":"product","name":"x","discount_ids":[]}})").ok)
      << "a group type is spelled exactly";
  // Permanent deletion of an unknown id answers a count of 0, where soft deletion answers not
  // found.
  EXPECT_EQ(call("delete_mark_permanent", R"({"params":{"id":"none"}})").json, R"({"error":null,"result":{"data":0}})");

  auto photo = data("save_photo", R"({"params":{"d_created":"2026-05-01T10:00:00Z","camera_id":"c","order_id":"o"}})");
  EXPECT_EQ(text(photo, "id").size(), 36u) << "a new photo gets its id";
  auto photos = data("get_photos");
  ASSERT_TRUE(photos.as_array());
  EXPECT_EQ(photos.as_array()->size(), 1u);
}

}  // namespace
}  // namespace dorvant::commands
