// The housekeeping of a full sync on a migrated database: the first full upload, the nozzle
// repair and the two repair-list drains.

#include "sync/engine_drains.hpp"

#include <gtest/gtest.h>

#include "sync/entity_mapper.hpp"
#include "sync/queue.hpp"
#include "sync_fixture.hpp"

namespace dorvant::sync {
namespace {

using testing::MigratedDatabase;
using types::Json;
namespace rows = dorvant::testing::rows;

// 120 of 100 is reported as 100, while 5 of 0 stays 5 because a total of zero sets no limit. A
// missing type is written as null and not left out.
TEST(SyncProgress, DoneIsCappedByANonZeroTotal) {
  struct ProgressCase {
    std::uint64_t done, total;
    std::optional<std::string_view> type;
    std::string json;
  };
  const std::vector<ProgressCase> cases = {
      {120, 100, std::nullopt, R"({"done":100,"entity_type":null,"phase":"scan","total":100})"},
      {5, 0, std::nullopt, R"({"done":5,"entity_type":null,"phase":"scan","total":0})"},
      {3, 9, "users", R"({"done":3,"entity_type":"users","phase":"scan","total":9})"},
  };
  for (const auto& c : cases) EXPECT_EQ(types::to_json_text(progress_payload("scan", c.done, c.total, c.type)), c.json);
}

TEST(SyncFullUpload, QueuesEveryRowWithDeletedRowsFirst) {
  MigratedDatabase t;
  t.db().exec("DELETE FROM sync_queue");
  // The unit with the highest id is the one deleted. In plain id order it would be queued last
  // among the units, so finding it first shows that deletion decides the order.
  t.db().exec("UPDATE units SET deleted_at = '2026-01-01T00:00:00+00:00' WHERE id = (SELECT max(id) FROM units)");
  const std::string deleted_unit = t.db().execAndGet("SELECT max(id) FROM units").getString();
  std::vector<Json> progress;
  auto queued = enqueue_all_local_data(t.db(), [&](const Json& p) { progress.push_back(p); });
  ASSERT_TRUE(queued) << queued.error().text();
  // The returned number must match the separate count of local rows, and the next check compares
  // it with the entries really waiting in the queue.
  EXPECT_EQ(*queued, *count_local_rows(t.db()));
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_queue WHERE synced = 0"), static_cast<std::int64_t>(*queued));
  EXPECT_EQ(
      t.db().execAndGet("SELECT entity_id FROM sync_queue WHERE entity_type = 'units' ORDER BY id LIMIT 1").getString(),
      deleted_unit);
  ASSERT_GE(progress.size(), 2u);
  // Progress starts with a report at 0 and ends with one at the full count. The last one names no
  // entity type, since it speaks for the whole upload.
  EXPECT_EQ(*progress.front().find("done")->as_u64(), 0u);
  EXPECT_EQ(*progress.back().find("done")->as_u64(), *queued);
  EXPECT_TRUE(progress.back().find("entity_type")->is_null());

  // Again: each row stays queued once.
  ASSERT_TRUE(enqueue_all_local_data(t.db(), {}));
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_queue WHERE synced = 0"), static_cast<std::int64_t>(*queued));
}

// Before, the upload read each table whole, every row's JSON held at once (a peak of 320 MB for
// 100 000 rows); now it goes a page at a time, the deleted rows of a type still first.
TEST(SyncFullUpload, ATableLargerThanAPageIsQueuedPageByPage) {
  MigratedDatabase t;
  t.db().exec("DELETE FROM sync_queue; DELETE FROM marks");
  // Many rows, generated in SQL.
  t.db().exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1234) INSERT INTO marks (id, name, "
      "device_id, created_at, updated_at, deleted_at, version) SELECT printf('mk-%04d', i), 'Mark', 'till', 'c', 'u', "
      "CASE WHEN i % 7 = 0 THEN 'gone' END, 1 FROM n");
  // Every seventh of the 1234 marks is deleted: 176 deleted rows, which leaves 1058 live ones.
  const auto deleted = t.count("SELECT COUNT(*) FROM marks WHERE deleted_at IS NOT NULL");

  // Pages walk every row once, in id order, the deleted ones apart from the live ones.
  std::size_t live_seen = 0;
  // The id of the last row read, from which the next page continues; empty means start at the
  // beginning. The ids are padded with zeros, so their text order is also their number order.
  std::optional<std::string> after;
  // An empty page ends the walk, not a short one. With full pages the 1058 live rows come as 500,
  // 500 and 58, and the fourth read finds nothing.
  for (;;) {
    auto page = read_upload_page(t.db(), "marks", UploadRows::Live, after, 500);
    ASSERT_TRUE(page) << page.error().text();
    if (page->empty()) break;
    EXPECT_LE(page->size(), 500u);
    if (after) {
      // Strictly greater: an equal id would mean that the last row of a page is read again at the
      // start of the next.
      EXPECT_GT(page->front().entity_id, *after);
    }
    for (const auto& row : *page) EXPECT_TRUE(row.data.find("deleted_at")->is_null());
    live_seen += page->size();
    after = page->back().entity_id;
  }
  // Together with the order check this shows that no live row is lost at a page boundary.
  EXPECT_EQ(static_cast<std::int64_t>(live_seen), 1234 - deleted);
  EXPECT_TRUE(read_upload_page(t.db(), "department_product", UploadRows::Live, std::nullopt, 500)->empty());

  ASSERT_TRUE(enqueue_all_local_data(t.db(), {}));
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_queue WHERE entity_type = 'marks'"), 1234);
  // The total and the distinct count are both 1234, so no mark is missing and none is queued
  // twice.
  EXPECT_EQ(t.count("SELECT COUNT(DISTINCT entity_id) FROM sync_queue WHERE entity_type = 'marks'"), 1234);
  // Every deleted mark is queued before the first live one.
  EXPECT_EQ(t.count("SELECT max(q.id) FROM sync_queue q JOIN marks m ON m.id = q.entity_id WHERE m.deleted_at IS NOT "
                    "NULL") < t.count("SELECT min(q.id) FROM sync_queue q JOIN marks m ON m.id = q.entity_id WHERE "
                                      "m.deleted_at IS NULL"),
            true);
}

TEST(SyncRepairs, NozzlesOfDeletedDispensersAreSoftDeleted) {
  MigratedDatabase t;
  t.db().exec("DELETE FROM sync_queue");
  // Without orphans the repair succeeds and returns an empty list.
  EXPECT_TRUE(repair_orphan_nozzles(t.db())->empty());
  // Takes any row builder by value, fills in the device and times the test does not care about,
  // and hands it back so that the call can be chained further.
  const auto stamped = [](auto row) {
    row.device("d").created("c").updated("u");
    return row;
  };
  stamped(rows::dispenser("ds-gone").name("Gone").type("Gilbarco")).deleted("x").insert(t.db());
  stamped(rows::dispenser("ds-live").name("Live").type("Gilbarco").base_address(2)).insert(t.db());
  // The only row to repair: live itself, but on a deleted dispenser. Its version 4 makes the step
  // to 5 visible below.
  stamped(rows::nozzle("nz-orphan", "ds-gone").number(1)).version(4).insert(t.db());
  stamped(rows::nozzle("nz-kept", "ds-live").address(2).number(1)).insert(t.db());
  // Also on the deleted dispenser but already deleted, so it must be neither reported nor queued
  // again.
  stamped(rows::nozzle("nz-already", "ds-gone").address(3).number(2)).deleted("x").insert(t.db());
  auto repaired = repair_orphan_nozzles(t.db());
  ASSERT_TRUE(repaired) << repaired.error().text();
  EXPECT_EQ(*repaired, std::vector<std::string>{"nz-orphan"});
  EXPECT_EQ(t.count("SELECT version FROM nozzles WHERE id = 'nz-orphan' AND deleted_at IS NOT NULL"), 5);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM nozzles WHERE id = 'nz-kept' AND deleted_at IS NULL"), 1);
  // The queue carries the raised version 5, the same as the stored row.
  EXPECT_EQ(t.count("SELECT version FROM sync_queue WHERE entity_type = 'nozzles' AND entity_id = 'nz-orphan'"), 5);
  // One entry in all, so the kept nozzle, the one deleted earlier and the dispensers were left
  // out.
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_queue"), 1);
}

TEST(SyncRepairs, RepairListsAreDrainedIntoTheQueue) {
  MigratedDatabase t;
  t.db().exec("DELETE FROM sync_queue; DELETE FROM _pending_row_push; DELETE FROM _pending_discount_link_push");
  EXPECT_EQ(*drain_pending_rows(t.db()), 0u);
  const std::string mark = t.db().execAndGet("SELECT id FROM marks LIMIT 1").getString();
  // The version before the drain, read from the row because the mark comes from the migrated data
  // and not from this test.
  const auto version = t.count("SELECT version FROM marks WHERE id = '" + mark + "'");
  // The pending lists are bookkeeping, not rows of the station: SQL.
  t.db().exec("INSERT INTO _pending_row_push (entity_type, entity_id) VALUES ('marks', '" + mark +
              "'), ('marks', 'no-such-mark'), ('no_such_type', 'x')");
  auto drained = drain_pending_rows(t.db());
  ASSERT_TRUE(drained) << drained.error().text();
  // Of the three entries only the existing mark counts. The unknown id and the unknown type do not
  // make the drain fail.
  EXPECT_EQ(*drained, 1u);
  // The entries that could not be queued are removed as well, so they are not tried again at the
  // next drain.
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM _pending_row_push"), 0);
  // The drain raises the version of the row by one and queues it with that new version, instead of
  // sending the row as it stood.
  EXPECT_EQ(t.count("SELECT version FROM marks WHERE id = '" + mark + "'"), version + 1);
  EXPECT_EQ(t.count("SELECT version FROM sync_queue WHERE entity_id = '" + mark + "'"), version + 1);

  t.db().exec("INSERT INTO _pending_discount_link_push (discount_id) VALUES ('no-such-discount')");
  auto links = drain_pending_discount_links(t.db());
  ASSERT_TRUE(links) << links.error().text();
  // Unlike the row drain, this one counts an entry whose discount does not exist, and it clears
  // that entry too.
  EXPECT_EQ(*links, 1u);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM _pending_discount_link_push"), 0);
}

}  // namespace
}  // namespace dorvant::sync
