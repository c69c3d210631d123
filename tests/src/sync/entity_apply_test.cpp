// Storing items received from the central server in the local tables, on a migrated database.

#include <gtest/gtest.h>

#include "entity/json/row_samples.hpp"
#include "sync/discount_links.hpp"
#include "sync/entity_mapper.hpp"
#include "sync/sync_log.hpp"
#include "sync_fixture.hpp"

namespace dorvant::sync {
namespace {

using testing::MigratedDatabase;
using testing::SyncLogCapture;
using types::Json;
namespace samples = entity::json::testing;

Json item_json(std::string_view text) {
  auto parsed = types::parse_json(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : Json();
}

std::string one_text(MigratedDatabase& t, const std::string& sql) { return t.db().execAndGet(sql).getString(); }

constexpr std::string_view kApplyMark =
    R"({"id":"m-1","name":"Fanta","device_id":"srv","created_at":"c","updated_at":"u2","deleted_at":null,"version":2})";

TEST(ServerItemApply, InsertsThenReplacesWhateverTheVersion) {
  MigratedDatabase t;
  SyncLogCapture log(kMapperTarget);
  ASSERT_TRUE(upsert_entity_from_json(t.db(), "marks", item_json(kApplyMark)));
  EXPECT_EQ(log.starting("debug Inserted entity::marks m-1").size(), 1u);

  // An older version still wins: the server is the reference.
  auto older = item_json(kApplyMark);
  older.set("name", Json("Sprite"));
  older.set("version", Json(1));
  ASSERT_TRUE(upsert_entity_from_json(t.db(), "marks", older));
  EXPECT_EQ(log.starting("debug Updated entity::marks m-1").size(), 1u);
  EXPECT_EQ(one_text(t, "SELECT name || '/' || version FROM marks WHERE id = 'm-1'"), "Sprite/1");

  // A soft-deleted row comes back to life; a missing optional column is stored empty.
  t.put<entity::groups::Entity>(samples::sample_groups());
  t.db().exec("UPDATE groups SET deleted_at = 'gone' WHERE id = 'g-1'");
  ASSERT_TRUE(upsert_entity_from_json(
      t.db(), "groups", item_json(R"({"id":"g-1","group_type":"Product","name":"N","updated_at":"u","version":4})")));
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM groups WHERE id = 'g-1' AND deleted_at IS NULL AND parent_id IS NULL "
                    "AND created_at = 'u' AND device_id = ''"),
            1);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_queue"), 0);
}

TEST(ServerItemApply, RefusesWhatItCannotRead) {
  MigratedDatabase t;
  SyncLogCapture log(kMapperTarget);
  struct RefusedItem {
    std::string_view entity_type;
    std::string_view item;
    std::string error;
    std::string log_line;
  };
  const std::vector<RefusedItem> cases = {
      {"Users", "{}", "Unknown entity type: Users", "warning Unknown entity type for upsert: Users"},
      {"roles", R"({"id":"r"})", "Unknown entity type: roles", "warning Unknown entity type for upsert: roles"},
      {"marks", R"("text")", "Failed to deserialize entity::marks: ", "error ❌ DESER FAIL entity::marks: "},
      {"fueling_orders", R"({"id":"fo"})",
       "Failed to deserialize entity::fueling_order: ", "error ❌ DESER FAIL entity::fueling_order: "},
      {"units", R"({"id":"un","name":"n","updated_at":null,"version":1})",
       "Failed to deserialize entity::units: ", "error ❌ DESER FAIL entity::units: "},
  };
  for (const auto& c : cases) {
    auto done = upsert_entity_from_json(t.db(), c.entity_type, item_json(c.item));
    ASSERT_FALSE(done) << c.entity_type;
    EXPECT_EQ(done.error().kind(), types::AppErrorKind::Database);
    EXPECT_TRUE(done.error().text().starts_with(c.error)) << done.error().text();
    EXPECT_FALSE(log.starting(c.log_line).empty()) << c.log_line;
  }
  EXPECT_FALSE(log.starting("error ❌ DESER FAIL entity::marks: ").front().find("| keys: None") == std::string::npos);
  EXPECT_FALSE(log.starting("error ❌ DESER FAIL entity::fueling_order: ").front().find(R"(| keys: Some(["id"]))") ==
               std::string::npos);
}

TEST(ServerItemApply, LocallyKeptFieldsSurviveWhenTheServerLeavesThemOut) {
  MigratedDatabase t;
  auto card = samples::sample_cards();
  card.deleted_at = std::nullopt;
  t.put<entity::cards::Entity>(card);
  auto item = item_json(samples::k_cards_json);
  for (const char* key : {"hw_id", "balance", "reserved", "deleted_at"})
    std::erase_if(*item.as_object(), [&](auto& m) { return m.key == key; });
  item.set("contract_car_id", Json());  // present as null: the server's null wins
  item.set("name", Json("renamed"));
  ASSERT_TRUE(upsert_entity_from_json(t.db(), "cards", item));
  EXPECT_EQ(one_text(t,
                     "SELECT hw_id || '|' || balance || '|' || name || '|' || IFNULL(contract_car_id, 'null') "
                     "FROM cards WHERE id = 'card-1'"),
            "04A1B2|1500.5|renamed|null");

  const auto kept = locally_kept_fields("discounts");
  EXPECT_EQ(std::vector<std::string_view>(kept.begin(), kept.end()),
            (std::vector<std::string_view>{"order_types", "only_above_bound"}));
  EXPECT_TRUE(locally_kept_fields("department_product").empty());
  const Json local = item_json(R"({"hw_id":"L","balance":"5"})");
  EXPECT_EQ(types::to_json_text(
                fill_missing_from_local(item_json(R"({"balance":null})"), locally_kept_fields("cards"), &local)),
            R"({"balance":null,"hw_id":"L"})");
  EXPECT_EQ(types::to_json_text(fill_missing_from_local(Json(3), locally_kept_fields("cards"), &local)), "3");
}

TEST(ServerItemApply, UsersKeepTheirPasswordRetireSeedTwinsAndTakeTheirRoles) {
  MigratedDatabase t;
  t.db().exec("DELETE FROM users; DELETE FROM user_to_role; DELETE FROM sync_queue");
  auto seed = samples::sample_users();
  seed.id = "seed-admin";
  seed.username = "admin";
  t.put<entity::users::Entity>(seed);
  seed.id = "old-admin";
  seed.deleted_at = "earlier";
  t.put<entity::users::Entity>(seed);
  t.db().exec(
      "INSERT INTO sync_queue (entity_type, entity_id, action, data, version, updated_at, synced, created_at) "
      "VALUES ('users', 'seed-admin', 'upsert', '{}', 1, 'u', 0, 'c')");
  SyncLogCapture log(kMapperTarget);

  const std::string role = one_text(t, "SELECT name FROM roles ORDER BY name LIMIT 1");
  const std::string server_admin = R"({"id":"srv-admin","username":"admin","full_name":"A","created_at":"c",)"
                                   R"("updated_at":"u","roles":[")" +
                                   role + R"(","Nobody",3]})";
  ASSERT_TRUE(upsert_entity_from_json(t.db(), "users", item_json(server_admin)));
  EXPECT_EQ(log.starting("warning 👤 User dedup: soft-deleting seed user ").size(), 2u);
  EXPECT_EQ(one_text(t, "SELECT deleted_at FROM users WHERE id = 'old-admin'"), "earlier");
  EXPECT_TRUE(one_text(t, "SELECT deleted_at FROM users WHERE id = 'seed-admin'").ends_with("Z"));
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_queue"), 0);
  EXPECT_EQ(one_text(t, "SELECT password || '|' || version || '|' || phone_number FROM users WHERE id = 'srv-admin'"),
            "|1|");
  EXPECT_EQ(one_text(t,
                     "SELECT group_concat(r.name) FROM user_to_role l JOIN roles r ON r.id = l.role_id "
                     "WHERE l.user_id = 'srv-admin'"),
            role);
  EXPECT_EQ(log.starting("debug Synced 2 roles for user srv-admin").size(), 1u);

  // A later item without password, version and roles keeps the stored ones.
  t.db().exec("UPDATE users SET password = 'hash', version = 7 WHERE id = 'srv-admin'");
  ASSERT_TRUE(upsert_entity_from_json(
      t.db(), "users",
      item_json(R"({"id":"srv-admin","username":"admin","full_name":"B","created_at":"c","updated_at":"u"})")));
  EXPECT_EQ(one_text(t, "SELECT password || '|' || version || '|' || full_name FROM users WHERE id = 'srv-admin'"),
            "hash|7|B");
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM user_to_role WHERE user_id = 'srv-admin'"), 1);
}

// Before, the user row was written and stayed when its role links then failed.
TEST(ServerItemApply, AUserWhoseRoleLinksFailLeavesNeitherRowNorLinks) {
  MigratedDatabase t;
  t.db().exec("DELETE FROM users; DELETE FROM user_to_role");
  const std::string role = one_text(t, "SELECT name FROM roles ORDER BY name LIMIT 1");
  const std::string other = one_text(t, "SELECT name FROM roles ORDER BY name DESC LIMIT 1");
  const auto user_item = [&](const std::string& name, const std::string& role_name) {
    return item_json(R"({"id":"u-roles","username":"cashier","full_name":")" + name +
                     R"(","created_at":"c","updated_at":"u","roles":[")" + role_name + R"("]})");
  };
  t.db().exec("CREATE TRIGGER refuse_links BEFORE INSERT ON user_to_role BEGIN SELECT RAISE(ABORT, 'no link'); END");
  EXPECT_FALSE(upsert_entity_from_json(t.db(), "users", user_item("First", role)));
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM users"), 0);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM user_to_role"), 0);

  // A stored user keeps its row and its links when the update's links fail.
  t.db().exec("DROP TRIGGER refuse_links");
  ASSERT_TRUE(upsert_entity_from_json(t.db(), "users", user_item("First", role)));
  t.db().exec("CREATE TRIGGER refuse_links BEFORE INSERT ON user_to_role BEGIN SELECT RAISE(ABORT, 'no link'); END");
  EXPECT_FALSE(apply_server_item(t.db(), "users", "u-roles", user_item("Second", other), std::nullopt));
  EXPECT_EQ(one_text(t, "SELECT full_name FROM users WHERE id = 'u-roles'"), "First");
  EXPECT_EQ(one_text(t,
                     "SELECT group_concat(r.name) FROM user_to_role l JOIN roles r ON r.id = l.role_id "
                     "WHERE l.user_id = 'u-roles'"),
            role);
  // Inside a caller's transaction the failed item rolls back alone.
  t.db().exec("BEGIN");
  ASSERT_TRUE(upsert_entity_from_json(t.db(), "marks", item_json(kApplyMark)));
  EXPECT_FALSE(upsert_entity_from_json(t.db(), "users", user_item("Third", other)));
  t.db().exec("COMMIT");
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM marks WHERE id = 'm-1'"), 1);
  EXPECT_EQ(one_text(t, "SELECT full_name FROM users WHERE id = 'u-roles'"), "First");
}

TEST(ServerItemApply, AFailedInsertIsLoggedWithoutAnyPassword) {
  MigratedDatabase t;
  t.db().exec("CREATE TRIGGER refuse_users BEFORE INSERT ON users BEGIN SELECT RAISE(ABORT, 'refused'); END");
  t.db().exec("CREATE TRIGGER refuse_clients BEFORE INSERT ON clients BEGIN SELECT RAISE(ABORT, 'refused'); END");
  SyncLogCapture log(kMapperTarget);
  auto user = item_json(samples::k_users_json);
  user.set("id", Json("u-new"));
  EXPECT_FALSE(upsert_entity_from_json(t.db(), "users", user));
  auto client = item_json(samples::k_clients_json);
  client.set("password", Json("secret-hash"));
  EXPECT_FALSE(upsert_entity_from_json(t.db(), "clients", client));
  const auto failures = log.starting("error ❌ INSERT FAIL entity::");
  ASSERT_EQ(failures.size(), 2u);
  for (const auto& line : failures) {
    EXPECT_NE(line.find("refused | data: {"), std::string::npos) << line;
    EXPECT_EQ(line.find("password"), std::string::npos) << line;
    EXPECT_EQ(line.find("argon2"), std::string::npos) << line;
  }
}

TEST(ServerItemApply, DiscountsTakeTheirLinksAfterTheRow) {
  MigratedDatabase t;
  t.db().exec("INSERT INTO discount_to_group (discount_id, group_id) VALUES ('d-1', 'g-keep')");
  auto item = item_json(samples::k_discounts_json);
  item.set("order_types", item_json(R"(["Sale"])"));
  item.set("product_ids", item_json(R"(["p-2", 1, "p-1", "p-2"])"));
  ASSERT_TRUE(upsert_entity_from_json(t.db(), "discounts", item));
  EXPECT_EQ(one_text(t, "SELECT order_types FROM discounts WHERE id = 'd-1'"), R"(["Sale"])");
  EXPECT_EQ(one_text(t, "SELECT group_concat(product_id) FROM discount_to_product WHERE discount_id = 'd-1'"),
            "p-1,p-2");
  EXPECT_EQ(one_text(t, "SELECT group_concat(group_id) FROM discount_to_group WHERE discount_id = 'd-1'"), "g-keep");

  // Without order types the stored ones are kept; an empty list removes the links.
  item = item_json(samples::k_discounts_json);
  std::erase_if(*item.as_object(), [](auto& m) { return m.key == "order_types"; });
  item.set("group_ids", Json::array());
  ASSERT_TRUE(upsert_entity_from_json(t.db(), "discounts", item));
  EXPECT_EQ(one_text(t, "SELECT order_types FROM discounts WHERE id = 'd-1'"), R"(["Sale"])");
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM discount_to_group"), 0);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM discount_to_product"), 2);

  auto taken = take_discount_links(item_json(R"({"product_ids":null,"group_ids":["g"],"order_types":["A","B"]})"));
  EXPECT_FALSE(taken.links.product_ids);
  EXPECT_EQ(taken.links.group_ids, std::vector<std::string>{"g"});
  EXPECT_EQ(types::to_json_text(taken.data), R"({"order_types":"[\"A\",\"B\"]"})");
}

TEST(ServerItemApply, DepartmentStockMovesTheProductBalanceOnlyWhenWritten) {
  MigratedDatabase t;
  t.put<entity::products::Entity>(samples::sample_products());
  const auto stock = [&](std::string_view text) {
    return apply_server_item(t.db(), "department_product", "", item_json(text), "gone");
  };
  ASSERT_TRUE(stock(R"({"department_id":"dep","product_id":"p-1","balance":"40.5","created_at":"c","version":3})"));
  EXPECT_EQ(one_text(t, "SELECT balance FROM products WHERE id = 'p-1'"), "40.5");
  // An older row is not written, and the product keeps the balance of the stored one.
  ASSERT_TRUE(stock(R"({"department_id":"dep","product_id":"p-1","balance":"1","version":2})"));
  EXPECT_EQ(one_text(t, "SELECT balance FROM products WHERE id = 'p-1'"), "40.5");
  EXPECT_EQ(one_text(t, "SELECT balance || '|' || created_at FROM department_product"), "40.5|c");
  ASSERT_TRUE(stock(R"({"department_id":"dep","product_id":"p-1","version":3,"deleted_at":null})"));
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM products WHERE id = 'p-1' AND balance = 0"), 1);

  for (const auto& [text, error] : std::vector<std::pair<std::string_view, std::string>>{
           {R"({"product_id":"p"})", "department_product: missing department_id"},
           {R"({"department_id":"d","product_id":5})", "department_product: missing product_id"}}) {
    auto done = stock(text);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().text(), error);
  }
}

TEST(ServerItemApply, DeletionsSoftDeleteTheTablesThatAllowIt) {
  MigratedDatabase t;
  t.put<entity::contract_cars::Entity>(samples::sample_contract_cars());
  struct DeletionCase {
    std::string_view entity_type;
    bool accepted;
  };
  for (const auto& c : std::vector<DeletionCase>{{"contract_cars", true},
                                                 {"contract_products", true},
                                                 {"marks", true},
                                                 {"fueling_orders", false},
                                                 {"payments", false},
                                                 {"roles", false}}) {
    auto done = apply_server_item(t.db(), c.entity_type, "absent-or-not", Json::object(), std::string("t"));
    EXPECT_EQ(done.has_value(), c.accepted) << c.entity_type;
    if (!c.accepted) {
      EXPECT_EQ(done.error().text(), "Unknown entity type for soft-delete: " + std::string(c.entity_type));
    }
  }
  const std::string car_id = samples::sample_contract_cars().id;
  ASSERT_TRUE(apply_server_item(t.db(), "contract_cars", car_id, Json::object(), std::string("2026-04-01T00:00:00Z")));
  EXPECT_EQ(one_text(t, "SELECT deleted_at FROM contract_cars WHERE id = '" + car_id + "'"), "2026-04-01T00:00:00Z");
}

TEST(ServerItemApply, ReceivedOrdersAndLinesMoveTheBalancesTheirLinesCount) {
  MigratedDatabase t;
  t.put<entity::products::Entity>(samples::sample_products());
  t.db().exec("UPDATE products SET balance = 0");
  const auto balance = [&] { return one_text(t, "SELECT balance FROM products WHERE id = 'p-1'"); };
  const auto order = [&](std::string_view type, std::optional<std::string> deleted_at = std::nullopt) {
    auto item = item_json(samples::k_orders_json);  // moved
    item.set("order_type", Json(type));
    return apply_server_item(t.db(), "orders", "o-1", item, deleted_at);
  };
  const auto line = [&](std::string_view count, std::string_view product = "p-1") {
    auto item = item_json(samples::k_order_items_json);
    item.set("count", Json(count));
    item.set("product_id", Json(product));
    return apply_server_item(t.db(), "order_items", "oi-1", item, std::nullopt);
  };
  // The figures are those the full recompute gives from the lines (a moved sale subtracts, a
  // return adds, a line whose order is missing or deleted counts nothing).
  ASSERT_TRUE(line("1.50"));
  EXPECT_EQ(balance(), "0.0") << "a line before its order";
  ASSERT_TRUE(order("Sale"));
  EXPECT_EQ(balance(), "-1.5");
  ASSERT_TRUE(line("2.25"));
  EXPECT_EQ(balance(), "-2.25");
  ASSERT_TRUE(order("Returns"));
  EXPECT_EQ(balance(), "2.25");
  ASSERT_TRUE(order("Returns", std::string("2026-04-01T00:00:00Z")));
  EXPECT_EQ(balance(), "0.0");

  // A merged product's counted lines count for the kept product from then on.
  auto other = item_json(samples::k_products_json);
  for (const char* key : {"id", "article", "bar_code"}) other.set(key, Json("p-2"));
  other.set("balance", Json("0"));
  ASSERT_TRUE(apply_server_item(t.db(), "products", "p-2", other, std::nullopt));
  ASSERT_TRUE(order("Sale"));  // live again
  ASSERT_TRUE(line("4", "p-2"));
  EXPECT_EQ(one_text(t, "SELECT balance FROM products WHERE id = 'p-2'"), "-4.0");
  other.set("merged_into_id", Json("p-1"));
  ASSERT_TRUE(apply_server_item(t.db(), "products", "p-2", other, std::nullopt));
  EXPECT_EQ(balance(), "-4.0");
}

TEST(ServerItemApply, MergedProductsFoldIntoTheKeptOneWhenItArrives) {
  MigratedDatabase t;
  const auto product_item = [&](std::string_view id, std::string_view merged_into) {
    auto item = item_json(samples::k_products_json);
    item.set("id", Json(id));
    item.set("merged_into_id", Json(merged_into));
    item.set("article", Json(id));
    item.set("bar_code", Json(id));
    return item;
  };
  t.db().exec(
      "INSERT INTO department_product (department_id, product_id, company_id, balance, created_at, updated_at, "
      "version) VALUES ('dep', 'p-a', 'co', 1, 'c', 'u', 1)");
  t.db().exec("INSERT INTO discount_to_product (discount_id, product_id) VALUES ('d', 'p-a'), ('d', 'p-keep')");
  SyncLogCapture log(kMapperTarget);
  // The kept product has not arrived: p-a waits with its link, and so does p-b (merged into p-a).
  ASSERT_TRUE(apply_server_item(t.db(), "products", "p-b", product_item("p-b", "p-a"), std::nullopt));
  ASSERT_TRUE(apply_server_item(t.db(), "products", "p-a", product_item("p-a", "p-keep"), std::nullopt));
  EXPECT_FALSE(log.starting("debug product merge deferred: kept product not pulled yet source=p-b target=p-a").empty());
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM products WHERE merged_into_id = 'p-keep'"), 2);

  ASSERT_TRUE(apply_server_item(t.db(), "products", "p-keep", product_item("p-keep", ""), std::nullopt));
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM products WHERE id IN ('p-a', 'p-b')"), 0);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM department_product"), 0);
  EXPECT_EQ(one_text(t, "SELECT group_concat(product_id) FROM discount_to_product"), "p-keep");

  // A merged product removed on the server: soft-deleted, linked, then merged at once.
  ASSERT_TRUE(apply_server_item(t.db(), "products", "p-c", product_item("p-c", ""), std::nullopt));
  ASSERT_TRUE(apply_server_item(t.db(), "products", "p-c", product_item("p-c", "p-keep"), std::string("t")));
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM products WHERE id = 'p-c'"), 0);
}

}  // namespace
}  // namespace dorvant::sync
