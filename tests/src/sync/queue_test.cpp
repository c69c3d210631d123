// The change queue on a migrated database: one pending change per row, pending reads in id
// order with a limit, marking and deleting, and the all-or-nothing enqueue.

#include "sync/queue.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "shared/types/time_parse.hpp"
#include "sync_fixture.hpp"

namespace dorvant::sync {
namespace {

using testing::MigratedDatabase;
using types::Json;

Json object(std::string_view key, Json value) {
  Json v = Json::object();
  v.set(key, std::move(value));
  return v;
}

// The text has to be a valid time, as the parse result is used without a check.
types::ManualClock clock_at(const char* text) { return types::ManualClock(*types::parse_datetime_lenient(text)); }

TEST(SyncQueue, ANewChangeReplacesTheRowsPendingChange) {
  MigratedDatabase t;
  // The quarter second shows how times are stored: .25 is written as .250, with three digits.
  auto clock = clock_at("2026-03-01T08:15:00.25Z");
  ASSERT_TRUE(enqueue_sync_change(t.db(), "marks", "m-1", "upsert", object("name", Json("a")), 1, clock));
  ASSERT_TRUE(enqueue_sync_change(t.db(), "marks", "m-2", "upsert", object("name", Json("other")), 1, clock));
  // Same id, other type. A pending change is identified by type and id together, so this one has
  // to survive the replacement of the marks change.
  ASSERT_TRUE(enqueue_sync_change(t.db(), "units", "m-1", "upsert", object("name", Json("unit")), 1, clock));
  const auto first_id = t.count("SELECT id FROM sync_queue WHERE entity_type = 'marks' AND entity_id = 'm-1'");
  clock.advance(std::chrono::seconds(1));
  // The earlier change of this row is removed and a new one inserted, instead of being updated in
  // place. The row therefore gets a higher id and moves behind m-2 and the units change, and three
  // changes remain, not four.
  ASSERT_TRUE(enqueue_sync_change(t.db(), "marks", "m-1", "upsert", object("name", Json("b")), 2, clock));

  auto pending = get_pending_changes(t.db(), 500);
  ASSERT_TRUE(pending);
  ASSERT_EQ(pending->size(), 3u);
  const auto& last = pending->back();
  EXPECT_EQ(last.entity_type, "marks");
  EXPECT_EQ(last.entity_id, "m-1");
  EXPECT_EQ(last.action, "upsert");
  EXPECT_EQ(last.data, R"({"name":"b"})");
  EXPECT_EQ(last.version, 2);
  EXPECT_GT(last.id, first_id);
  EXPECT_FALSE(last.synced);
  EXPECT_EQ(last.updated_at, "2026-03-01T08:15:01.250+00:00");
  // Since the row is new, created_at is the time of the latest change, not of the first one.
  EXPECT_EQ(last.created_at, last.updated_at);
  EXPECT_EQ(*count_pending_changes(t.db()), 3u);
}

TEST(SyncQueue, SyncedChangesStayAndAreNeverCounted) {
  MigratedDatabase t;
  EXPECT_EQ(*count_pending_changes(t.db()), 0u);
  ASSERT_TRUE(enqueue_sync_change(t.db(), "marks", "m-1", "upsert", Json::object(), 1));
  const auto id = static_cast<std::int32_t>(t.count("SELECT id FROM sync_queue"));
  // An id with no row behind it is passed over and doesn't fail the call, so a row replaced while
  // its push was under way does no harm.
  ASSERT_TRUE(mark_synced(t.db(), std::vector<std::int32_t>{id, 999}));  // 999 no longer exists
  EXPECT_EQ(*count_pending_changes(t.db()), 0u);

  // The earlier change is already synced, and the replacement touches pending ones alone. Both
  // rows stay in the table, but one is counted.
  ASSERT_TRUE(enqueue_sync_change(t.db(), "marks", "m-1", "upsert", Json::object(), 2));
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_queue"), 2);
  EXPECT_EQ(*count_pending_changes(t.db()), 1u);

  // Removes the synced row and keeps the pending one, recognised by its version 2.
  ASSERT_TRUE(delete_synced_changes(t.db()));
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_queue"), 1);
  EXPECT_EQ(t.count("SELECT version FROM sync_queue"), 2);
}

TEST(SyncQueue, PendingReadsTakeTheLowestIdsUpToTheLimit) {
  MigratedDatabase t;
  // One transaction for all 750 inserts spares a commit per change, and shows that the enqueue
  // works inside a transaction its caller has opened.
  t.db().exec("BEGIN");
  for (int i = 0; i < 750; ++i)
    ASSERT_TRUE(enqueue_sync_change(t.db(), "prices", "p-" + std::to_string(i), "upsert", Json::object(), i));
  t.db().exec("COMMIT");
  auto batch = get_pending_changes(t.db(), 500);
  ASSERT_TRUE(batch);
  ASSERT_EQ(batch->size(), 500u);
  // Strictly rising ids mean that the batch is in queue order and holds no row twice.
  for (std::size_t i = 1; i < batch->size(); ++i) EXPECT_LT((*batch)[i - 1].id, (*batch)[i].id);
  EXPECT_EQ(batch->front().entity_id, "p-0");
  EXPECT_EQ(batch->back().entity_id, "p-499");

  std::vector<std::int32_t> ids;
  for (const auto& row : *batch) ids.push_back(row.id);
  // Marking comes before deleting, because the delete takes synced rows and nothing else. Of 750
  // changes 500 go, leaving 250 that start at p-500.
  ASSERT_TRUE(mark_synced(t.db(), ids));
  ASSERT_TRUE(delete_synced_changes(t.db()));
  auto rest = get_pending_changes(t.db(), 500);
  ASSERT_EQ(rest->size(), 250u);
  EXPECT_EQ(rest->front().entity_id, "p-500");
  // An empty id list is a success that marks nothing.
  ASSERT_TRUE(mark_synced(t.db(), std::vector<std::int32_t>{}));
  // A limit of 0 means no rows, not "no limit": 250 changes are still pending here.
  EXPECT_TRUE(get_pending_changes(t.db(), 0)->empty());
}

TEST(SyncQueue, AFailedInsertUndoesTheDedupAndIsAnError) {
  MigratedDatabase t;
  ASSERT_TRUE(enqueue_sync_change(t.db(), "marks", "m-1", "upsert", object("name", Json("kept")), 1));
  // The trigger refuses the insert, which comes after the old pending change has been removed.
  // That is the point where a half-done enqueue would lose the row's change altogether.
  t.db().exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON sync_queue WHEN NEW.entity_id = 'm-1' "
      "BEGIN SELECT RAISE(ABORT, 'queue refused'); END");
  auto failed = enqueue_sync_change(t.db(), "marks", "m-1", "upsert", object("name", Json("lost")), 2);
  ASSERT_FALSE(failed);
  // The failure arrives as a database error that carries SQLite's own message, so the cause isn't
  // lost on the way up.
  EXPECT_EQ(failed.error().kind(), types::AppErrorKind::Database);
  EXPECT_NE(failed.error().text().find("queue refused"), std::string::npos) << failed.error().text();
  auto pending = get_pending_changes(t.db(), 10);
  // The first change is back with its old data, which means the removal was undone together with
  // the refused insert.
  ASSERT_EQ(pending->size(), 1u);
  EXPECT_EQ(pending->front().data, R"({"name":"kept"})");
}

TEST(SyncQueue, ARolledBackCallerLeavesNoTrace) {
  MigratedDatabase t;
  ASSERT_TRUE(enqueue_sync_change(t.db(), "marks", "m-1", "upsert", object("name", Json("first")), 1));
  // SQLite doesn't nest BEGIN, so the enqueue has to fit into this transaction and must not commit
  // it. If it did, the ROLLBACK below would have nothing to undo and "second" would stay.
  t.db().exec("BEGIN IMMEDIATE");
  ASSERT_TRUE(enqueue_sync_change(t.db(), "marks", "m-1", "upsert", object("name", Json("second")), 2));
  ASSERT_TRUE(enqueue_sync_change(t.db(), "marks", "m-9", "upsert", Json::object(), 1));
  t.db().exec("ROLLBACK");
  // The rollback takes away the new m-9 change and also restores the m-1 change that "second" had
  // replaced.
  auto pending = get_pending_changes(t.db(), 10);
  ASSERT_EQ(pending->size(), 1u);
  EXPECT_EQ(pending->front().data, R"({"name":"first"})");
}

// The enqueue of a writer that rolls its whole transaction back on a failure queues exactly what
// the savepointed one does; a refused insert fails it, and the rollback leaves the queue as it was.
TEST(SyncQueue, TheEnqueueInsideARolledBackTransactionQueuesTheSameRows) {
  MigratedDatabase t;
  auto clock = clock_at("2026-03-01T08:15:00.25Z");
  ASSERT_TRUE(enqueue_sync_change(t.db(), "marks", "m-1", "upsert", object("name", Json("first")), 1, clock));
  // This variant relies on the caller's transaction to undo a failure, so it belongs between a
  // BEGIN and a COMMIT or ROLLBACK.
  t.db().exec("BEGIN IMMEDIATE");
  ASSERT_TRUE(
      enqueue_sync_change_in_transaction(t.db(), "marks", "m-1", "upsert", object("name", Json("second")), 2, clock));
  ASSERT_TRUE(enqueue_sync_change_in_transaction(t.db(), "units", "u-1", "upsert", Json::object(), 1, clock));
  t.db().exec("COMMIT");
  auto pending = get_pending_changes(t.db(), 10);
  ASSERT_EQ(pending->size(), 2u);
  // The replaced m-1 change is first because it was queued again before u-1, and the pending read
  // follows the new ids.
  EXPECT_EQ(pending->front().entity_id, "m-1");
  EXPECT_EQ(pending->front().data, R"({"name":"second"})");
  EXPECT_EQ(pending->front().version, 2);
  EXPECT_EQ(pending->front().updated_at, "2026-03-01T08:15:00.250+00:00");
  EXPECT_EQ(pending->back().entity_id, "u-1");

  // Created after the successful part, since it would refuse those m-1 inserts as well.
  t.db().exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON sync_queue WHEN NEW.entity_id = 'm-1' "
      "BEGIN SELECT RAISE(ABORT, 'queue refused'); END");
  t.db().exec("BEGIN IMMEDIATE");
  const auto failed =
      enqueue_sync_change_in_transaction(t.db(), "marks", "m-1", "upsert", object("name", Json("lost")), 3, clock);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().text().find("queue refused"), std::string::npos) << failed.error().text();
  // The caller has to roll back after a failure. The queue is checked after this step and not
  // before it, because a commit here could keep a half-done replacement.
  t.db().exec("ROLLBACK");
  pending = get_pending_changes(t.db(), 10);
  ASSERT_EQ(pending->size(), 2u);
  EXPECT_EQ(pending->front().data, R"({"name":"second"})");
}

// The changes of several rows of one type at once (an order's lines) end as each row's queued in
// turn: every listed row's pending change replaced, in the list's order; a synced change, a
// change of another type under the same id and an unlisted row's change stay.
TEST(SyncQueue, SeveralRowsAtOnceEndAsEachRowInTurn) {
  MigratedDatabase t;
  auto clock = clock_at("2026-03-01T08:15:00.25Z");
  // The setup covers four situations: l-1 has a pending change, l-2 a synced one, payments has a
  // change under the id l-1, and l-9 has one but isn't in the list below.
  ASSERT_TRUE(enqueue_sync_change(t.db(), "order_items", "l-1", "upsert", object("v", Json("old")), 1, clock));
  ASSERT_TRUE(enqueue_sync_change(t.db(), "order_items", "l-2", "upsert", object("v", Json("sent")), 1, clock));
  ASSERT_TRUE(mark_synced(t.db(), std::vector<std::int32_t>{static_cast<std::int32_t>(
                                      t.count("SELECT id FROM sync_queue WHERE entity_id = 'l-2'"))}));
  ASSERT_TRUE(enqueue_sync_change(t.db(), "payments", "l-1", "upsert", object("v", Json("other type")), 1, clock));
  ASSERT_TRUE(enqueue_sync_change(t.db(), "order_items", "l-9", "upsert", object("v", Json("unlisted")), 1, clock));
  // The ids handed out later have to exceed this one, which proves that rows were inserted anew
  // rather than updated.
  const auto last_before = t.count("SELECT MAX(id) FROM sync_queue");

  clock.advance(std::chrono::seconds(1));
  // The list is deliberately not in id order, and l-3 has no earlier change at all. The texts are
  // ready-made JSON and must be stored unchanged.
  const std::vector<SyncRowText> rows{
      {"l-3", R"({"v":"three"})", 4}, {"l-1", R"({"v":"one"})", 2}, {"l-2", R"({"v":"two"})", 3}};
  t.db().exec("BEGIN IMMEDIATE");
  ASSERT_TRUE(enqueue_sync_changes_text_in_transaction(t.db(), "order_items", rows, clock));
  t.db().exec("COMMIT");

  const auto pending = get_pending_changes(t.db(), 10);
  ASSERT_TRUE(pending);
  // Five remain: the payments change and l-9, both untouched, and then the three listed rows. The
  // old l-1 change is gone, and the synced l-2 one isn't pending.
  ASSERT_EQ(pending->size(), 5u);
  EXPECT_EQ((*pending)[0].entity_type, "payments");
  EXPECT_EQ((*pending)[1].entity_id, "l-9");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The offset of 2 skips the two untouched changes in front, so the list's first row, l-3, is
    // expected at index 2.
    const auto& change = (*pending)[i + 2];
    EXPECT_GT(change.id, last_before);
    EXPECT_EQ(change.entity_type, "order_items");
    EXPECT_EQ(change.entity_id, rows[i].entity_id);
    EXPECT_EQ(change.action, "upsert");
    EXPECT_EQ(change.data, rows[i].data);
    EXPECT_EQ(change.version, rows[i].version);
    EXPECT_EQ(change.updated_at, "2026-03-01T08:15:01.250+00:00");
  }
  // The change of l-2 that was already sent is still there beside its new pending one.
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_queue WHERE synced AND entity_id = 'l-2'"), 1);

  // One row takes the same way.
  t.db().exec("BEGIN IMMEDIATE");
  ASSERT_TRUE(enqueue_sync_changes_text_in_transaction(
      t.db(), "order_items", std::vector<SyncRowText>{{"l-1", R"({"v":"again"})", 5}}, clock));
  // An empty list is a success and queues nothing; the change added just before is still the last
  // one below.
  ASSERT_TRUE(enqueue_sync_changes_text_in_transaction(t.db(), "order_items", std::vector<SyncRowText>{}, clock));
  t.db().exec("COMMIT");
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_queue WHERE NOT synced AND entity_id = 'l-1'"), 2);  // and payments'
  EXPECT_EQ(get_pending_changes(t.db(), 10)->back().data, R"({"v":"again"})");

  // An order of more lines than SQLite takes parameters in one statement (999 in a build with
  // the old default, as this connection is limited to here): each row still ends with its one
  // pending change, the new one.
  constexpr int kMany = 1203;
  // The limit holds for this connection alone and lasts for the rest of the test. With 1203 rows
  // against 999 parameters, one parameter per row is already too many for a single statement, so
  // the work has to be split.
  sqlite3_limit(t.db().getHandle(), SQLITE_LIMIT_VARIABLE_NUMBER, 999);
  // The recursion counts from 1 and stops once i reaches 1203, giving one old pending change for
  // each of m-1 to m-1203. Their data '{}' marks them as old for the last check.
  t.db().exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kMany) +
              ") INSERT INTO sync_queue (entity_type, entity_id, action, data, version, synced, created_at, "
              "updated_at) SELECT 'order_items', 'm-' || i, 'upsert', '{}', 1, 0, 'then', 'then' FROM n");
  std::vector<SyncRowText> many;
  // Uses the same ids as the rows just inserted, so that each new change has an old one to
  // replace, on both sides of a split.
  for (int i = 1; i <= kMany; ++i) many.push_back({"m-" + std::to_string(i), R"({"v":"new"})", 2});
  t.db().exec("BEGIN IMMEDIATE");
  ASSERT_TRUE(enqueue_sync_changes_text_in_transaction(t.db(), "order_items", many, clock));
  t.db().exec("COMMIT");
  // Exactly 1203 pending changes means that no old one was left beside its replacement and no new
  // one was dropped.
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_queue WHERE NOT synced AND entity_id LIKE 'm-%'"), kMany);
  // Complements the count: equal numbers could still hide old changes that were kept in place of
  // new ones, and these would show by their '{}'.
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_queue WHERE NOT synced AND entity_id LIKE 'm-%' AND data = '{}'"), 0);
}

}  // namespace
}  // namespace dorvant::sync
