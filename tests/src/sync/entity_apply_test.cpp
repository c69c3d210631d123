// Storing items received from the central server in the local tables, on a migrated database.

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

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
namespace rows = dorvant::testing::rows;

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

TEST(ServerItemApply, UsersKeepTheirPasswordRetireLocalTwinsAndTakeTheirRoles) {
  MigratedDatabase t;
  t.db().exec("DELETE FROM users; DELETE FROM user_to_role; DELETE FROM sync_queue");
  auto seed = samples::sample_users();
  seed.id = "seed-admin";
  seed.username = "admin";
  t.put<entity::users::Entity>(seed);
  seed.id = "old-admin";
  seed.deleted_at = "earlier";
  t.put<entity::users::Entity>(seed);
  // A change record left in the queue (bookkeeping, not a row of the station): SQL.
  t.db().exec(
      "INSERT INTO sync_queue (entity_type, entity_id, action, data, version, updated_at, synced, created_at) "
      "VALUES ('users', 'seed-admin', 'upsert', '{}', 1, 'u', 0, 'c')");
  SyncLogCapture log(kMapperTarget);

  // The server's admin was made before the local one: the local one gives way, here and on the
  // server (its waiting change becomes its deletion); the one deleted long ago is left alone.
  const std::string role = one_text(t, "SELECT name FROM roles ORDER BY name LIMIT 1");
  const std::string server_admin = R"({"id":"srv-admin","username":"admin","full_name":"A",)"
                                   R"("created_at":"2020-01-01T00:00:00Z","updated_at":"u","roles":[")" +
                                   role + R"(","Nobody",3]})";
  ASSERT_TRUE(upsert_entity_from_json(t.db(), "users", item_json(server_admin)));
  EXPECT_EQ(log.starting("warning 👤 User dedup: soft-deleting seed user seed-admin ").size(), 1u);
  EXPECT_EQ(one_text(t, "SELECT deleted_at FROM users WHERE id = 'old-admin'"), "earlier");
  EXPECT_TRUE(one_text(t, "SELECT deleted_at FROM users WHERE id = 'seed-admin'").ends_with("Z"));
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_queue"), 1);
  const auto retired = item_json(one_text(t, "SELECT data FROM sync_queue WHERE entity_id = 'seed-admin'"));
  EXPECT_FALSE(retired.find("deleted_at")->is_null());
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

// Before, each till retired its own user for the other's of the same name: after pairing a
// second till each opened with the other's password and the server kept both live.
TEST(ServerItemApply, OfTheLiveUsersOfOneNameEveryTillKeepsTheSameOne) {
  MigratedDatabase t;
  const std::string admin_role = one_text(t, "SELECT id FROM roles WHERE name = 'Administrator'");
  struct UserNameCase {
    std::string what;
    std::string local_id, local_created, local_updated;
    std::string received_id, received_created, received_updated;
    bool received_is_administrator;
    bool received_stays;
    bool received_deletion_queued;
  };
  const std::vector<UserNameCase> cases = {
      {"made first stays", "u-loc", "2026-01-01 00:00:00", "2026-05-01T00:00:00Z", "u-srv", "2026-02-01T00:00:00Z",
       "2026-02-01T00:00:00Z", true, false, true},
      {"made first stays (received)", "u-loc", "2026-03-01 00:00:00", "2026-03-01T00:00:00Z", "u-srv",
       "2026-02-01T00:00:00Z", "2026-06-01T00:00:00Z", true, true, false},
      {"a known time before none", "u-loc", "CURRENT_TIMESTAMP", "2026-01-01T00:00:00Z", "u-srv",
       "2026-09-01T00:00:00Z", "2026-09-01T00:00:00Z", true, true, false},
      {"seed users: paired first stays", "u-loc", "CURRENT_TIMESTAMP", "2026-04-01T10:00:00+00:00", "u-srv",
       "CURRENT_TIMESTAMP", "2026-04-01T09:00:00+00:00", true, true, false},
      {"nothing else decides: the smaller id", "u-zzz", "CURRENT_TIMESTAMP", "same", "u-aaa", "CURRENT_TIMESTAMP",
       "same", true, true, false},
      {"the smaller id, local", "u-aaa", "CURRENT_TIMESTAMP", "same", "u-zzz", "CURRENT_TIMESTAMP", "same", true, false,
       true},
      {"the last administrator stays", "u-loc", "2026-03-01 00:00:00", "x", "u-srv", "2026-01-01T00:00:00Z", "x", false,
       false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    t.db().exec("DELETE FROM users; DELETE FROM user_to_role; DELETE FROM sync_queue");
    auto local = samples::sample_users();
    local.id = c.local_id;
    local.username = "admin";
    local.created_at = c.local_created;
    local.updated_at = c.local_updated;
    local.version = 3;
    t.put<entity::users::Entity>(local);
    rows::role_link(c.local_id, admin_role).insert(t.db());
    Json received = item_json(R"({"username":"admin","full_name":"Server","password":"h","version":4})");
    received.set("id", Json(c.received_id));
    received.set("created_at", Json(c.received_created));
    received.set("updated_at", Json(c.received_updated));
    received.set("roles", Json::array({Json(c.received_is_administrator ? "Administrator" : "Seller")}));
    ASSERT_TRUE(upsert_entity_from_json(t.db(), "users", received));

    const auto live = one_text(t, "SELECT group_concat(id) FROM users WHERE username = 'admin' AND deleted_at IS NULL");
    EXPECT_EQ(live, c.received_stays ? c.received_id : c.local_id);
    const auto gone = c.received_stays ? c.local_id : c.received_id;
    EXPECT_EQ(t.count("SELECT version FROM users WHERE id = '" + gone + "'"), gone == c.local_id ? 4 : 5);
    // The one that gives way is queued deleted, unless only this till's last administrator stays.
    const bool queued = c.received_stays || c.received_deletion_queued;
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_queue WHERE entity_id = '" + gone +
                      "' AND data LIKE "
                      "'%\"deleted_at\":\"%'"),
              queued ? 1 : 0);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_queue"), queued ? 1 : 0);
  }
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
  rows::discount_group_link("d-1", "g-keep").insert(t.db());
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

// Before, a received product row wrote its `balance` over the till's: the till's own earlier
// push coming back, another till's edit made before it had the latest sales, or the kept product
// of a shared-code merge set the stock to the sender's figure while the lines said otherwise.
TEST(ServerItemApply, AReceivedProductRowLeavesTheBalanceItsLinesCount) {
  MigratedDatabase t;
  struct ReceivedProductCase {
    std::string what;
    std::string local_bar_code;  // of p-local, which has sold 3
    std::string received_id, received_bar_code, received_balance;
    std::string received_sold;  // its lines, already on the till (none: "")
    std::string stays;          // the products left, by id
    std::string balances;       // "<id> <balance>" of each, by id
  };
  const std::vector<ReceivedProductCase> cases = {
      {"the till's own push coming back", "B-local", "p-local", "B-local", "0", "", "p-local", "p-local -3"},
      {"another till's edit made before these sales", "B-local", "p-local", "B-local", "7", "", "p-local",
       "p-local -3"},
      {"a product new to the till, its lines here first", "B-local", "p-new", "B-new", "9", "2", "p-local,p-new",
       "p-local -3,p-new -2"},
      {"a shared code: the received product stays", "B-shared", "p-aaa", "B-shared", "-2", "2", "p-aaa", "p-aaa -5"},
      {"a shared code: the local product stays", "B-shared", "p-zzz", "B-shared", "-2", "2", "p-local", "p-local -5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    t.db().exec("DELETE FROM products; DELETE FROM orders; DELETE FROM order_items; DELETE FROM sync_queue");
    rows::product("p-local").bar_code(c.local_bar_code).article("A-local").balance("-3").insert(t.db());
    rows::order("o-local")
        .moved("2026-03-01T08:20:00Z")
        .line(rows::line("l-local", "o-local", "p-local").count("3"))
        .insert(t.db());
    if (!c.received_sold.empty())
      rows::order("o-received")
          .moved("2026-03-01T08:25:00Z")
          .line(rows::line("l-received", "o-received", c.received_id).count(c.received_sold))
          .insert(t.db());

    auto item = item_json(samples::k_products_json);
    item.set("id", Json(c.received_id));
    item.set("name", Json("Renamed elsewhere"));
    item.set("article", Json(c.received_id == "p-local" ? "A-local" : "A-" + c.received_id));
    item.set("bar_code", Json(c.received_bar_code));
    item.set("balance", Json(c.received_balance));
    item.set("version", Json(9));
    ASSERT_TRUE(apply_server_item(t.db(), "products", c.received_id, item, std::nullopt));

    EXPECT_EQ(one_text(t, "SELECT group_concat(id) FROM (SELECT id FROM products ORDER BY id)"), c.stays);
    EXPECT_EQ(one_text(t,
                       "SELECT group_concat(id || ' ' || printf('%g', balance)) FROM (SELECT id, balance FROM "
                       "products ORDER BY id)"),
              c.balances);
    // The figure is the one the full recompute gives from the lines.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM products p WHERE p.balance <> COALESCE((SELECT SUM(CASE WHEN "
                      "o.order_type IN ('Income', 'Returns') THEN i.count ELSE -i.count END) FROM order_items i JOIN "
                      "orders o ON o.id = i.order_id WHERE i.product_id = p.id AND o.deleted_at IS NULL AND "
                      "i.deleted_at IS NULL), 0)"),
              0);
    if (c.received_id == "p-local") {
      EXPECT_EQ(one_text(t, "SELECT name FROM products WHERE id = 'p-local'"), "Renamed elsewhere");
    }
  }
}

// Before, a received product was stored in a transaction begun deferred: it read the products
// sharing its codes, and its first write asked for the write lock that another connection held
// by then (the till's own write at that moment). SQLite refuses that upgrade at once, without
// the busy wait: the item failed ("database is locked"), and a live change that failed so was
// passed over until the next full sync.
TEST(ServerItemApply, AnItemWaitsForTheTillsOwnWriteInsteadOfFailingForTheLock) {
  MigratedDatabase t;
  auto till = t.open();
  till->exec("BEGIN IMMEDIATE");
  rows::product("p-own").insert(*till);
  // The till's write ends when the item waits for it (the wait is the connection's busy handler).
  struct TillWrite {
    SQLite::Database* db;
    int waits = 0;
  } write{till.get()};
  sqlite3_busy_handler(
      t.db().getHandle(),
      [](void* data, int) {
        auto* w = static_cast<TillWrite*>(data);
        if (w->waits++ == 0) w->db->exec("COMMIT");
        return w->waits <= 3 ? 1 : 0;
      },
      &write);

  auto item = item_json(samples::k_products_json);
  item.set("id", Json("p-received"));
  item.set("bar_code", Json("B-received"));
  item.set("article", Json("A-received"));
  const auto applied = apply_server_item(t.db(), "products", "p-received", item, std::nullopt);
  ASSERT_TRUE(applied) << applied.error().text();
  EXPECT_EQ(write.waits, 1);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM products WHERE id IN ('p-own', 'p-received')"), 2);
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
  rows::department_product("dep", "p-a", "co").balance("1").created("c").updated("u").insert(t.db());
  for (const char* product : {"p-a", "p-keep"}) rows::discount_link("d", product).insert(t.db());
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

// Before, a received product whose article or bar code a local product held under another id
// failed on the UNIQUE index and was skipped for good: two tills paired with one server each
// lacked the other's default products.
TEST(ServerItemApply, ProductsSharingACodeFoldIntoOneThatEveryTillKeeps) {
  MigratedDatabase t;
  struct SharedCodeCase {
    std::string what;
    bool local_deleted;
    std::string received_id;
    std::string shared;  // "article" or "bar_code"
    std::string received_deleted_at, received_merged_into;
    std::string stays;                       // the product left
    std::vector<std::string> queued_merges;  // "<id> into <kept>", in queue order
  };
  const std::vector<SharedCodeCase> cases = {
      {"the smaller id stays: the received one", false, "p-aaa", "article", "", "", "p-aaa", {"p-local into p-aaa"}},
      {"the smaller id stays: the local one", false, "p-zzz", "bar_code", "", "", "p-local", {"p-zzz into p-local"}},
      {"a live one before a deleted one", true, "p-zzz", "article", "", "", "p-zzz", {"p-local into p-zzz"}},
      {"the received one deleted already", false, "p-aaa", "article", "2026-03-05T00:00:00Z", "", "p-local", {}},
      {"the merge coming back", false, "p-zzz", "article", "2026-03-05T00:00:00Z", "p-local", "p-local", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    t.db().exec("DELETE FROM products; DELETE FROM prices; DELETE FROM sync_queue");
    auto local = samples::sample_products();
    local.id = "p-local";
    local.article = "A-shared";
    local.bar_code = "B-shared";
    if (c.local_deleted) local.deleted_at = "2026-03-04T00:00:00Z";
    t.put<entity::products::Entity>(local);
    auto price = samples::sample_prices();
    price.product_id = "p-local";
    t.put<entity::prices::Entity>(price);
    SyncLogCapture log(kMapperTarget);

    auto item = item_json(samples::k_products_json);
    item.set("id", Json(c.received_id));
    item.set("article", Json(c.shared == "article" ? "A-shared" : "A-own"));
    item.set("bar_code", Json(c.shared == "bar_code" ? "B-shared" : "B-own"));
    if (!c.received_deleted_at.empty()) item.set("deleted_at", Json(c.received_deleted_at));
    item.set("merged_into_id", Json(c.received_merged_into));
    ASSERT_TRUE(apply_server_item(t.db(), "products", c.received_id, item, std::nullopt));

    EXPECT_EQ(one_text(t, "SELECT group_concat(id) FROM products"), c.stays);
    EXPECT_EQ(one_text(t, "SELECT product_id FROM prices WHERE id = 'pr-1'"), c.stays);
    std::vector<std::string> merges;
    SQLite::Statement queued(t.db(),
                             "SELECT entity_id, data FROM sync_queue WHERE entity_type = 'products' ORDER BY id");
    while (queued.executeStep()) {
      const auto data = item_json(queued.getColumn(1).getString());
      EXPECT_FALSE(data.find("deleted_at")->is_null());
      merges.push_back(queued.getColumn(0).getString() + " into " + *data.find("merged_into_id")->as_string());
    }
    EXPECT_EQ(merges, c.queued_merges);
    // The price moved onto the kept product goes out again when the till's own product went.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_queue WHERE entity_type = 'prices'"), c.stays == "p-local" ? 0 : 1);
    EXPECT_EQ(log.starting("info 🔀 ").size(), 1u);
  }
}

// Before, the server's row that answered a rejected deletion was given way again when applied:
// its deletion (or merge) was queued once more, the server rejected it again, and the till
// pushed the same change without end. Now the rejection settles it; the rows it makes give way
// on their own are still queued.
TEST(ServerItemApply, TheServersAnswerToARejectedChangeQueuesNoChangeOfThatRow) {
  MigratedDatabase t;
  const std::string admin_role = one_text(t, "SELECT id FROM roles WHERE name = 'Administrator'");
  struct RejectionAnswerCase {
    std::string what;
    std::string entity_type;
    std::string received_id;  // the rejected row; the local one is "*-local"
    ReceivedRow received;
    std::vector<std::string> queued;  // entity ids in sync_queue, in order
  };
  const std::vector<RejectionAnswerCase> cases = {
      {"a user sent: queued deleted", "users", "u-zzz", ReceivedRow::Sent, {"u-zzz"}},
      {"a user answering a rejection: not queued", "users", "u-zzz", ReceivedRow::AnswersRejectedChange, {}},
      {"a user answering a rejection retires the local one",
       "users",
       "u-aaa",
       ReceivedRow::AnswersRejectedChange,
       {"u-local"}},
      {"a product sent: its merge queued", "products", "p-zzz", ReceivedRow::Sent, {"p-zzz"}},
      {"a product answering a rejection: not queued", "products", "p-zzz", ReceivedRow::AnswersRejectedChange, {}},
      {"a product answering a rejection folds the local one",
       "products",
       "p-aaa",
       ReceivedRow::AnswersRejectedChange,
       {"p-local"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    t.db().exec(
        "DELETE FROM users; DELETE FROM user_to_role; DELETE FROM products; DELETE FROM prices; "
        "DELETE FROM sync_queue");
    Json received;
    if (c.entity_type == "users") {
      auto local = samples::sample_users();
      local.id = "u-local";
      local.username = "admin";
      local.created_at = "CURRENT_TIMESTAMP";
      local.updated_at = "same";
      t.put<entity::users::Entity>(local);
      rows::role_link("u-local", admin_role).insert(t.db());
      received = item_json(
          R"({"username":"admin","full_name":"Server","password":"h","version":4,"created_at":"CURRENT_TIMESTAMP",)"
          R"("updated_at":"same","roles":["Administrator"]})");
    } else {
      auto local = samples::sample_products();
      local.id = "p-local";
      local.article = "A-shared";
      local.bar_code = "B-local";
      t.put<entity::products::Entity>(local);
      received = item_json(samples::k_products_json);
      received.set("article", Json("A-shared"));
      received.set("bar_code", Json("B-received"));
      received.set("merged_into_id", Json(""));
    }
    received.set("id", Json(c.received_id));
    ASSERT_TRUE(apply_server_item(t.db(), c.entity_type, c.received_id, received, std::nullopt, c.received));
    std::vector<std::string> queued;
    SQLite::Statement rows_queued(t.db(), "SELECT entity_id FROM sync_queue ORDER BY id");
    while (rows_queued.executeStep()) queued.push_back(rows_queued.getColumn(0).getString());
    EXPECT_EQ(queued, c.queued);
    // Either way one row of the name or code stays live, the same on every till.
    const auto table = c.entity_type;
    const auto key = c.entity_type == "users" ? "username = 'admin'" : "article = 'A-shared'";
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM " + table + " WHERE " + key + " AND deleted_at IS NULL"), 1);
  }
}

}  // namespace
}  // namespace dorvant::sync
