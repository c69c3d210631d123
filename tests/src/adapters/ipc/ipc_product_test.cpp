/*
 * Drives the product and price commands through their JSON calls on a test station. One test holds
 * every command in its table against four session states: nobody logged in, seller, manager and
 * admin. The other follows one product from creation through editing, pricing, paging, deletion
 * and restoring to its permanent removal, where each step relies on the state the earlier ones
 * left. The helpers build the JSON and take the unit and group from a seeded product.
 */
#include "adapters/ipc/ipc_product.hpp"

#include <gtest/gtest.h>

#include "tests/src/adapters/ipc/station_core.hpp"

namespace dorvant::ipc {
namespace {

using testing::kAdminPassword;

class ProductCommands : public testing::StationCore {
 protected:
  // Logs in as admin and leaves that session open. The password is "pw-" and the name, so seller1
  // logs in later with pw-seller1. Names go into the JSON unescaped and must not contain quotes.
  void add_user(const std::string& name, const std::string& role) {
    ASSERT_EQ(login("admin", kAdminPassword), "ok");
    ASSERT_EQ(outcome("create_user", R"({"params":{"full_name":"F","username":")" + name +
                                         R"(","phone_number":"","password":"pw-)" + name + R"(","roles":[")" + role +
                                         R"("]}})"),
              "ok");
  }
  // The unit and group of the seeded electricity product.
  std::pair<std::string, std::string> seeded_unit_and_group() {
    // Needs an admin session, since get_all_products is refused to the other roles.
    const auto products = data("get_all_products");
    for (const auto& p : *products.as_array()) {
      if (text(p, "product_type") == "Electricity") return {text(*p.find("unit"), "id"), text(*p.find("group"), "id")};
    }
    ADD_FAILURE() << "no seeded product";
    return {};
  }
  // `id` is inserted as JSON text: null creates a product, and an id in quotes edits that one.
  // Article "9" also gives the name "Oil 9" and the bar code "bc-9", which keeps products made by
  // one test apart.
  std::string product_params(const std::string& id, const std::string& article) {
    const auto [unit, group] = seeded_unit_and_group();
    return R"({"params":{"id":)" + id + R"(,"name":"Oil )" + article +
           R"(","short_name":"O","product_type":"Product",)"
           R"("unit_id":")" +
           unit + R"(","bar_code":"bc-)" + article + R"(","article":")" + article + R"(","group_id":")" + group +
           R"(","discount_ids":[],"tax_ids":[],"image_paths":[]}})";
  }
  static std::vector<std::string> ids(const types::Json& list) {
    std::vector<std::string> out;
    for (const auto& p : *list.as_array()) out.push_back(text(p, "id"));
    return out;
  }
};

// The ids in the table match no product, so no product is changed between the passes. A role that
// gets product_not_found has passed the guard, because the same call by a lower role stops at
// not_authorized.
TEST_F(ProductCommands, GuardsAsATable) {
  add_user("seller1", "Seller");
  add_user("manager1", "Manager");
  const std::string id = R"({"params":{"id":"no-such"}})";
  const std::string page =
      R"({"params":{"first":0,"rows":5,"page":1,"sort_field":"Name","sort_order":"Asc","filters":{}}})";
  const std::string price = R"({"params":{"product_id":"no-such","start_time":"2026-01-01T00:00:00Z","value":1,)"
                            R"("price_type":"Sale"}})";
  const std::string price_row = R"({"params":{"id":"no-such","product_id":"x","start_time":"2026-01-01T00:00:00Z",)"
                                R"("value":1,"price_type":"Sale","device_id":"d","created_at":"","updated_at":"",)"
                                R"("deleted_at":null,"version":1}})";
  const std::string dates = R"({"params":{"productId":"x","dateFrom":"2026-01-01","dateTo":"2026-02-01"}})";
  struct Case {
    std::string command, args, seller, manager, admin;
  };
  const std::string missing = "db_data_not_found.product_not_found";
  // delete_price answers ok for a row that does not exist, unlike the product commands.
  // get_all_products and delete_product_permanent are open to the admin alone.
  const std::vector<Case> cases{
      {"get_products", "{}", "ok", "ok", "ok"},
      {"get_products_paginated", page, "ok", "ok", "ok"},
      {"get_prices", id, "ok", "ok", "ok"},
      {"get_last_income_prices", "{}", "ok", "ok", "ok"},
      {"get_product_history", dates, "ok", "ok", "ok"},
      {"get_product_movement_report", dates, "ok", "ok", "ok"},
      {"get_product_by_id", id, "not_authorized", missing, missing},
      {"get_all_products", "{}", "not_authorized", "not_authorized", "ok"},
      {"save_price", price, "not_authorized", missing, missing},
      {"delete_price", price_row, "not_authorized", "ok", "ok"},
      {"delete_product", id, "not_authorized", missing, missing},
      {"restore_product", id, "not_authorized", missing, missing},
      {"calc_all_product_balance", "{}", "not_authorized", "ok", "ok"},
      {"delete_product_permanent", id, "not_authorized", "not_authorized", "ok"},
  };
  // add_user left the admin logged in, so the first pass needs a logout. Later logins simply
  // replace the session before them.
  ASSERT_EQ(outcome("logout"), "ok");
  for (const auto& c : cases) EXPECT_EQ(outcome(c.command, c.args), "not_logged_in") << c.command;
  ASSERT_EQ(login("seller1", "pw-seller1"), "ok");
  for (const auto& c : cases) EXPECT_EQ(outcome(c.command, c.args), c.seller) << "seller: " << c.command;
  ASSERT_EQ(login("manager1", "pw-manager1"), "ok");
  for (const auto& c : cases) EXPECT_EQ(outcome(c.command, c.args), c.manager) << "manager: " << c.command;
  ASSERT_EQ(login("admin", kAdminPassword), "ok");
  for (const auto& c : cases) EXPECT_EQ(outcome(c.command, c.args), c.admin) << "admin: " << c.command;
}

TEST_F(ProductCommands, ProductLifeThroughTheCommands) {
  ASSERT_EQ(login("admin", kAdminPassword), "ok");
  // Seeded products are already there, so later counts are measured from these two.
  const auto before = ids(data("get_products")).size();
  const auto all_before = ids(data("get_all_products")).size();

  auto created = data("save_product", product_params("null", "9"));
  const auto id = text(created, "id");
  ASSERT_NE(id, "<none>") << types::write_json(created);
  EXPECT_EQ(created.find("version")->as_i64().value(), 1);
  auto edited = data("save_product", product_params("\"" + id + "\"", "9"));
  EXPECT_EQ(edited.find("version")->as_i64().value(), 2) << "an edit raises the stored version";
  ASSERT_EQ(outcome("save_product", product_params("null", "10")), "ok");
  ASSERT_EQ(outcome("save_product", product_params("null", "100")), "ok");
  // Such a call is refused as a whole (ok is false) and does not come back as an error inside the
  // envelope.
  EXPECT_FALSE(call("save_product", R"({"params":{"name":"x"}})").ok) << "a missing member rejects the call";

  // The price is sent as text here and as a number in the guards test. It comes back as the number
  // 1500.5, and 10:00 at +05:00 comes back as 05:00 UTC.
  auto priced = data("save_price", R"({"params":{"product_id":")" + id +
                                       R"(","start_time":"2026-01-01T10:00:00+05:00","value":"1500.50",)"
                                       R"("price_type":"Sale"}})");
  EXPECT_EQ(text(priced, "start_time"), "2026-01-01T05:00:00Z");
  EXPECT_EQ(types::write_json(*priced.find("value")), "1500.5");
  // Saving the price also shows on the product itself, as its sale price.
  EXPECT_EQ(types::write_json(*data("get_product_by_id", R"({"params":{"id":")" + id + "\"}}").find("sale_price")),
            "1500.5");
  EXPECT_EQ(data("get_prices", R"({"params":{"id":")" + id + "\"}}").as_array()->size(), 1u);

  // With rows 0 the page still holds items, and the page count is 3, the number of "Oil" products.
  // Article 9 comes before 10 and 100, so articles sort by number; as plain text 9 would come
  // last.
  const std::string page = R"({"params":{"first":0,"rows":0,"page":0,"sort_field":"Article","sort_order":"Asc",)"
                           R"("filters":{"search":"Oil"}}})";
  auto paged = data("get_products_paginated", page);
  EXPECT_EQ(paged.find("limit")->as_i64().value(), 0);
  EXPECT_EQ(paged.find("pageCount")->as_i64().value(), 3);
  EXPECT_EQ(text((*paged.find("items")->as_array())[0], "article"), "9");

  EXPECT_EQ(call("delete_product", R"({"params":{"id":")" + id + "\"}}").json, R"({"error":null,"result":{"data":1}})");
  // Three products were added and one is now deleted. The normal list hides it (+2), while the
  // full list still has it (+3).
  EXPECT_EQ(ids(data("get_products")).size(), before + 2);
  EXPECT_EQ(ids(data("get_all_products")).size(), all_before + 3);
  auto restored = data("restore_product", R"({"params":{"id":")" + id + "\"}}");
  EXPECT_TRUE(restored.find("deleted_at")->is_null());
  // Creating gave 1, editing 2, deleting 3 and restoring 4, so saving the price did not raise the
  // product's version.
  EXPECT_EQ(restored.find("version")->as_i64().value(), 4);
  // The command answers with how many products it went through, which matches the full list.
  EXPECT_EQ(data("calc_all_product_balance").as_i64().value(),
            static_cast<std::int64_t>(ids(data("get_all_products")).size()));
  EXPECT_TRUE(data("get_last_income_prices").is_object());
  // Done after the restore, so the product is a live one when it is removed.
  EXPECT_EQ(call("delete_product_permanent", R"({"params":{"id":")" + id + "\"}}").json,
            R"({"error":null,"result":{"data":1}})");
}

}  // namespace
}  // namespace dorvant::ipc
