// Moving rows and their references to the id the central server gave them, on a migrated
// database.

#include "sync/remap.hpp"

#include <gtest/gtest.h>

#include "sync/entity_types.hpp"
#include "sync/sync_log.hpp"
#include "sync_fixture.hpp"

namespace dorvant::sync {
namespace {

using testing::MigratedDatabase;
using testing::SyncLogCapture;
namespace rows = dorvant::testing::rows;

// execAndGet throws when the query yields no row, so a missing record fails the test instead of
// comparing as empty text.
std::string remap_text(MigratedDatabase& t, const std::string& sql) { return t.db().execAndGet(sql).getString(); }

// A change record as the queue holds it (bookkeeping, not a row of the station): SQL.
void queue_remap_change(MigratedDatabase& t, std::string_view type, std::string_view id, std::string_view data) {
  // Plain SQL stores data unchecked, which lets a case queue text such as "not json". With synced
  // at 0 the record counts as still waiting to go out.
  SQLite::Statement insert(t.db(),
                           "INSERT INTO sync_queue (entity_type, entity_id, action, data, version, updated_at, synced, "
                           "created_at) VALUES (?, ?, 'upsert', ?, 1, 'u', 0, 'c')");
  // bind copies the text it is given, so these temporary strings may die before exec runs.
  insert.bind(1, std::string(type));
  insert.bind(2, std::string(id));
  insert.bind(3, std::string(data));
  insert.exec();
}

TEST(ServerIdRemap, TableNamesAndTrivialCalls) {
  MigratedDatabase t;
  EXPECT_EQ(synced_table_name("fueling_orders"), "fueling_order");
  EXPECT_EQ(synced_table_name("department_product"), "department_product");
  // The lookup runs from entity type to table only: the table's own name finds nothing, unless the
  // two are spelled alike, as with department_product.
  EXPECT_FALSE(synced_table_name("fueling_order"));
  EXPECT_FALSE(synced_table_name("roles"));
  EXPECT_TRUE(child_references("prices").empty());
  EXPECT_EQ(child_references("products").size(), 7u);

  // Every child reference names a column the schema has.
  for (const auto& type : SYNC_ENTITY_TYPES) {
    for (const auto& child : child_references(type.entity_type)) {
      EXPECT_EQ(t.count("SELECT COUNT(*) FROM pragma_table_info('" + std::string(child.table) + "') WHERE name = '" +
                        std::string(child.column) + "'"),
                1)
          << type.entity_type << " → " << child.table << "." << child.column;
    }
  }

  SyncLogCapture log(kRemapTarget);
  // Equal ids succeed even for a type without a table, while the next call, with differing ids,
  // fails on that same type. Neither may log anything.
  EXPECT_TRUE(apply_remap(t.db(), "roles", "a", "a", false));
  auto unknown = apply_remap(t.db(), "roles", "a", "b", false);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind(), types::AppErrorKind::General);
  EXPECT_EQ(unknown.error().text(), "apply_remap: unknown entity_type 'roles'");
  EXPECT_TRUE(log.lines().empty());
}

TEST(ServerIdRemap, WithoutTheFlagTheTillRowAndItsChangesGiveWay) {
  MigratedDatabase t;
  t.db().exec("DELETE FROM user_to_role; DELETE FROM sync_queue");
  // Both users hold r-1, so re-pointing u-old's links would produce u-new:r-1 twice. The duplicate
  // has to collapse, leaving two links out of three.
  for (const auto& [user, role] : {std::pair{"u-old", "r-1"}, {"u-old", "r-2"}, {"u-new", "r-1"}})
    rows::role_link(user, role).insert(t.db());
  rows::user("u-old", "x").full_name("X").device("d").created("c").updated("u").insert(t.db());
  queue_remap_change(t, "users", "u-old", R"({"id":"u-old"})");
  queue_remap_change(t, "orders", "o-1", R"({"created_by_user_id":"u-old","id":"o-1"})");
  // The space after the comma is the marker: parsing this text and writing it back in the compact
  // form would lose it.
  queue_remap_change(t, "orders", "o-2", R"({"created_by_user_id":"u-other", "id":"o-2"})");
  queue_remap_change(t, "orders", "o-3", "not json");
  SyncLogCapture log(kRemapTarget);
  // The unparseable data of o-3 is skipped with a warning and does not fail the remap.
  ASSERT_TRUE(apply_remap(t.db(), "users", "u-old", "u-new", false));

  EXPECT_EQ(
      remap_text(t, "SELECT group_concat(user_id || ':' || role_id) FROM (SELECT * FROM user_to_role ORDER BY 2)"),
      "u-new:r-1,u-new:r-2");
  // Without the flag the old row is deleted and none is created under the new id, though the links
  // already name u-new.
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM users WHERE id IN ('u-old', 'u-new')"), 0);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_queue WHERE entity_type = 'users'"), 0);
  EXPECT_EQ(remap_text(t, "SELECT data FROM sync_queue WHERE entity_id = 'o-1'"),
            R"({"created_by_user_id":"u-new","id":"o-1"})");
  // Rows that do not name the old id are left byte for byte.
  EXPECT_EQ(remap_text(t, "SELECT data FROM sync_queue WHERE entity_id = 'o-2'"),
            R"({"created_by_user_id":"u-other", "id":"o-2"})");
  // Once per child column of the orders: the creator and the mover.
  EXPECT_EQ(log.starting("warning apply_remap: skip unparseable sync_queue.data queue_id=").size(), 2u);
  EXPECT_EQ(log.starting("info remap applied entity_type=users old_id=u-old new_id=u-new children=5").size(), 1u);
}

TEST(ServerIdRemap, WithTheFlagTheRowLivesOnUnderTheNewId) {
  MigratedDatabase t;
  t.db().exec("DELETE FROM sync_queue");
  rows::nozzle("n-old", "ds").tank("tk").number(1).device("d").created("c").updated("u").insert(t.db());
  queue_remap_change(t, "nozzles", "n-old", R"({"id":"n-old","nozzle_no":1})");
  // Fuelling orders are queued under their entity type, not under their table's name.
  queue_remap_change(t, "fueling_orders", "fo-1", R"({"id":"fo-1","nozzle_id":"n-old"})");
  auto renamed = apply_remap(t.db(), "nozzles", "n-old", "n-new", true);
  ASSERT_TRUE(renamed) << renamed.error().text();
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM nozzles WHERE id = 'n-new'"), 1);
  // The id changes in two places, the record's entity_id and the "id" inside its data; the other
  // fields stay.
  EXPECT_EQ(remap_text(t, "SELECT entity_id || ' ' || data FROM sync_queue WHERE entity_type = 'nozzles'"),
            R"(n-new {"id":"n-new","nozzle_no":1})");
  EXPECT_EQ(remap_text(t, "SELECT data FROM sync_queue WHERE entity_type = 'fueling_orders'"),
            R"({"id":"fo-1","nozzle_id":"n-new"})");

  // A row with the new id already there: the old one goes, its changes are re-addressed.
  rows::nozzle("n-two", "ds").address(2).tank("tk").number(2).device("d").created("c").updated("u").insert(t.db());
  queue_remap_change(t, "nozzles", "n-two", "{}");
  ASSERT_TRUE(apply_remap(t.db(), "nozzles", "n-two", "n-new", true));
  // Number 1 shows which row survived: the one already stored as n-new, not n-two with its number
  // 2.
  EXPECT_EQ(remap_text(t, "SELECT group_concat(id || ':' || nozzle_no) FROM nozzles WHERE id LIKE 'n-%'"), "n-new:1");
  // Two records now share one entity id: the one re-keyed from n-old by the first remap and the
  // one from n-two.
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_queue WHERE entity_type = 'nozzles' AND entity_id = 'n-new'"), 2);
}

TEST(ServerIdRemap, AFailureLeavesEverythingAsItWas) {
  MigratedDatabase t;
  t.db().exec("DELETE FROM sync_queue");
  rows::discount_link("d", "p-old").insert(t.db());
  rows::product("p-old").article("p-old").bar_code("p-old").insert(t.db());
  queue_remap_change(t, "products", "p-old", "{}");
  // RAISE(ABORT) undoes only the failing DELETE, not earlier statements of the same transaction.
  // Links or queue records already changed are restored only if the remap rolls back as a whole.
  t.db().exec("CREATE TRIGGER keep_products BEFORE DELETE ON products BEGIN SELECT RAISE(ABORT, 'kept'); END");
  auto done = apply_remap(t.db(), "products", "p-old", "p-new", false);
  ASSERT_FALSE(done);
  // The text names the step that failed, followed by the database's own message.
  EXPECT_EQ(done.error().text(), "apply_remap: DELETE products old_id row: Execution Error: kept");
  EXPECT_EQ(remap_text(t, "SELECT product_id FROM discount_to_product"), "p-old");
  // Without the flag a successful remap drops the old row's queued changes, so a surviving record
  // shows that this step did not stick either.
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_queue"), 1);
}

}  // namespace
}  // namespace dorvant::sync
