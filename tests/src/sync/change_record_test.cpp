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

marks::ActiveModel mark_named(const std::string& id, const std::string& name) {
  marks::ActiveModel am;
  am.put<marks::Column::id>(id);
  am.put<marks::Column::name>(name);
  return am;
}

TEST(ChangeRecord, ThreeEditsLeaveOnePendingChangeWithTheNewestRow) {
  MigratedDatabase t;
  for (int edit = 1; edit <= 3; ++edit) {
    t.db().exec("BEGIN IMMEDIATE");
    const ChangeStamp stamp{"dev-7", "2026-03-01T08:15:0" + std::to_string(edit) + "+00:00"};
    auto saved = save_and_queue_change(t.db(), "marks", mark_named("m-1", "name " + std::to_string(edit)), stamp);
    ASSERT_TRUE(saved) << saved.error().text();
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
  EXPECT_EQ(change.data,
            R"({"created_at":"2026-03-01T08:15:01+00:00","deleted_at":null,"device_id":"dev-7","id":"m-1",)"
            R"("name":"name 3","updated_at":"2026-03-01T08:15:03+00:00","version":3})");
}

TEST(ChangeRecord, NothingIsQueuedWhenTheWriteIsRolledBack) {
  MigratedDatabase t;
  t.db().exec("BEGIN IMMEDIATE");
  auto saved = save_and_queue_change(t.db(), "marks", mark_named("m-1", "draft"), {"dev", "now"});
  ASSERT_TRUE(saved);
  EXPECT_EQ(*count_pending_changes(t.db()), 1u);
  t.db().exec("ROLLBACK");
  EXPECT_EQ(*count_pending_changes(t.db()), 0u);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM marks WHERE id = 'm-1'"), 0);
}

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
  ASSERT_EQ(pending->size(), 1u);
  EXPECT_EQ(pending->front().entity_type, "fueling_orders");
  EXPECT_EQ(pending->front().data.find("device_id"), std::string::npos);

  auto mismatch = save_and_queue_change(t.db(), "units", mark_named("m-2", "x"), {"dev", "now"});
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().text(), "Entity type units is table units, not marks");
}

}  // namespace
}  // namespace dorvant::sync
