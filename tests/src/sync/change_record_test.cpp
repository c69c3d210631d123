// A command's change of a synchronised row, stamped, saved and queued in its own transaction.

#include "sync/change_record.hpp"

#include <gtest/gtest.h>

#include "entity/json/row_samples.hpp"
#include "sync/queue.hpp"
#include "sync_fixture.hpp"

namespace dorvant::sync {
namespace {

using testing::MigratedDatabase;
namespace marks = entity::marks;

// Sets only the id and the name. Device, times and version are left to save_and_queue_change, so
// the values the tests read back come from the stamp and the rule.
marks::ActiveModel mark_named(const std::string& id, const std::string& name) {
  marks::ActiveModel am;
  am.put<marks::Column::id>(id);
  am.put<marks::Column::name>(name);
  return am;
}

// Each edit commits in a transaction of its own, so the single pending change comes from the queue
// merging them and not from one shared commit.
TEST(ChangeRecord, ThreeEditsLeaveOnePendingChangeWithTheNewestRow) {
  MigratedDatabase t;
  for (int edit = 1; edit <= 3; ++edit) {
    t.db().exec("BEGIN IMMEDIATE");
    // The edit number becomes the last digit of the seconds, so edit 2 is stamped 08:15:02. This
    // form holds for one-digit numbers only.
    const ChangeStamp stamp{"dev-7", "2026-03-01T08:15:0" + std::to_string(edit) + "+00:00"};
    auto saved = save_and_queue_change(t.db(), "marks", mark_named("m-1", "name " + std::to_string(edit)), stamp);
    ASSERT_TRUE(saved) << saved.error().text();
    // The first save creates the row at version 1 and each later one adds 1, so the version equals
    // the edit number.
    EXPECT_EQ(saved->version, edit);
    t.db().exec("COMMIT");
  }
  auto pending = get_pending_changes(t.db(), 10);
  ASSERT_TRUE(pending);
  ASSERT_EQ(pending->size(), 1u);
  const auto& change = pending->front();
  EXPECT_EQ(change.entity_type, "marks");
  EXPECT_EQ(change.entity_id, "m-1");
  EXPECT_EQ(change.version, 3);
  // The whole text is compared, including the alphabetical key order. created_at keeps the :01 of
  // the first edit while updated_at and the name come from the third. A new column in marks would
  // change this text.
  EXPECT_EQ(change.data,
            R"({"created_at":"2026-03-01T08:15:01+00:00","deleted_at":null,"device_id":"dev-7","id":"m-1",)"
            R"("name":"name 3","updated_at":"2026-03-01T08:15:03+00:00","version":3})");
}

// Each rule applied to a stored row of version 3, stamped 08:00.
TEST(ChangeRecord, TheRuleDecidesTheRowVersionTheStampAndTheQueuedVersion) {
  struct Case {
    std::string rule_name;
    ChangeRule rule;
    std::int64_t row_version;
    std::string updated_at;
    // Kept apart from row_version because the two differ for a soft deletion: the row goes from 3
    // to 4 while the queue entry carries 0.
    std::int64_t queued_version;
  };
  const std::string before = "2026-03-01T08:00:00+00:00", now = "2026-03-01T09:00:00+00:00";
  const std::vector<Case> cases{
      {"save", kSave, 4, now, 4},
      {"soft deletion", kSoftDeletion, 4, now, 0},
      {"restoration", kRestoration, 4, now, 4},
      {"keep the version", kKeepVersion, 3, now, 3},
      {"keep the version and the time", kKeepVersionAndTime, 3, before, 3},
  };
  for (const auto& c : cases) {
    // A new database for each case, so that every rule starts from the same row at version 3 and
    // from an empty queue.
    MigratedDatabase t;
    dorvant::testing::rows::mark("m-1").name("old").device("dev-1").stamped(before).version(3).insert(t.db());
    auto saved = save_and_queue_change(t.db(), "marks", mark_named("m-1", "new"), {"dev-2", now}, c.rule);
    ASSERT_TRUE(saved) << c.rule_name << ": " << saved.error().text();
    EXPECT_EQ(saved->version, c.row_version) << c.rule_name;
    EXPECT_EQ(saved->updated_at, c.updated_at) << c.rule_name;
    // The creation time stays under every rule, and the device is replaced under every rule, even
    // the one that keeps both version and time.
    EXPECT_EQ(saved->created_at, before) << c.rule_name;
    EXPECT_EQ(saved->device_id, "dev-2") << c.rule_name;
    auto pending = get_pending_changes(t.db(), 10);
    ASSERT_EQ(pending->size(), 1u) << c.rule_name;
    EXPECT_EQ(pending->front().version, c.queued_version) << c.rule_name;
    // The JSON carries the version of the row, not that of the queue entry. For the soft deletion
    // the entry says 0 and its data says 4.
    EXPECT_NE(pending->front().data.find(R"("version":)" + std::to_string(c.row_version)), std::string::npos)
        << c.rule_name << ": the data is the row as stored";
  }
  // A new row starts at version 1 and is stamped now, whatever the rule.
  MigratedDatabase t;
  auto created = save_and_queue_change(t.db(), "marks", mark_named("m-2", "x"), {"dev", now}, kKeepVersionAndTime);
  ASSERT_TRUE(created);
  EXPECT_EQ(created->version, 1);
  EXPECT_EQ(created->updated_at, now);
}

// What the follow-up writes is in the change record; its failure leaves nothing queued.
TEST(ChangeRecord, TheFollowUpRunsBeforeTheRowIsSerialised) {
  // The follow-up renames the row with plain SQL on the same connection after it was saved as
  // "first". Finding "renamed" in the queued data shows that the row is read again after the
  // follow-up has run.
  MigratedDatabase t;
  t.db().exec("BEGIN IMMEDIATE");
  auto saved = save_and_queue_change(t.db(), "marks", mark_named("m-1", "first"), {"dev", "now"}, kSave,
                                     [&](const entity::marks::Model&) -> types::Result<void> {
                                       t.db().exec("UPDATE marks SET name = 'renamed' WHERE id = 'm-1'");
                                       return {};
                                     });
  ASSERT_TRUE(saved);
  t.db().exec("COMMIT");
  EXPECT_NE(get_pending_changes(t.db(), 10)->front().data.find(R"("name":"renamed")"), std::string::npos);

  auto failed = save_and_queue_change(t.db(), "marks", mark_named("m-3", "x"), {"dev", "now"}, kSave,
                                      [](const entity::marks::Model&) -> types::Result<void> {
                                        return std::unexpected(types::AppError::Database("link failed"));
                                      });
  ASSERT_FALSE(failed);
  // The follow-up's own error reaches the caller unchanged.
  EXPECT_EQ(failed.error().text(), "link failed");
  // The one entry left is that of m-1 from the first call; m-3 added none.
  EXPECT_EQ(*count_pending_changes(t.db()), 1u);
}

// The queue entry and the row share the caller's transaction, so neither can outlive the other
// when it is undone.
TEST(ChangeRecord, NothingIsQueuedWhenTheWriteIsRolledBack) {
  MigratedDatabase t;
  t.db().exec("BEGIN IMMEDIATE");
  auto saved = save_and_queue_change(t.db(), "marks", mark_named("m-1", "draft"), {"dev", "now"});
  ASSERT_TRUE(saved);
  // Counting 1 before the rollback proves that the entry had been written, so the 0 afterwards is
  // the work of the rollback.
  EXPECT_EQ(*count_pending_changes(t.db()), 1u);
  t.db().exec("ROLLBACK");
  EXPECT_EQ(*count_pending_changes(t.db()), 0u);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM marks WHERE id = 'm-1'"), 0);
}

// The entity type is the plural "fueling_orders", although the entity's own name is singular. The
// singular is refused as unknown.
TEST(ChangeRecord, EntityTypeAndTableAreNotConfused) {
  MigratedDatabase t;
  entity::fueling_order::ActiveModel pour =
      entity::fueling_order::ActiveModel::from_model(entity::json::testing::sample_fueling_order());
  auto wrong = save_and_queue_change(t.db(), "fueling_order", pour, {"dev", "now"});
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().text(), "Unknown entity type: fueling_order");
  auto right = save_and_queue_change(t.db(), "fueling_orders", pour, {"dev", "now"});
  ASSERT_TRUE(right) << right.error().text();
  auto pending = get_pending_changes(t.db(), 10);
  // Exactly one entry also shows that the refused call before it queued nothing.
  ASSERT_EQ(pending->size(), 1u);
  EXPECT_EQ(pending->front().entity_type, "fueling_orders");
  // A fueling order has no device_id in its JSON, even though the stamp names a device.
  EXPECT_EQ(pending->front().data.find("device_id"), std::string::npos);

  // Here the type is a known one but the model belongs to another table, so a mark cannot be
  // queued as a unit.
  auto mismatch = save_and_queue_change(t.db(), "units", mark_named("m-2", "x"), {"dev", "now"});
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().text(), "Entity type units is table units, not marks");
}

}  // namespace
}  // namespace dorvant::sync
