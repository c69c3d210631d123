// Sync cursors and the full-upload marker on a migrated database.

#include "sync/cursor.hpp"

#include <gtest/gtest.h>

#include "shared/types/time_parse.hpp"
#include "sync_fixture.hpp"

namespace dorvant::sync {
namespace {

using testing::MigratedDatabase;

TEST(SyncCursor, SaveInsertsThenOverwritesOneRowPerType) {
  MigratedDatabase t;
  // Emptied first so that the row counts below cover only what the test writes.
  t.db().exec("DELETE FROM sync_status");
  types::ManualClock clock(*types::parse_datetime_lenient("2026-03-01T08:15:00Z"));
  // The outer result tells whether the lookup worked, the inner optional whether there is a row.
  EXPECT_FALSE(*find_cursor(t.db(), "products"));
  ASSERT_TRUE(save_cursor(t.db(), "products", "2026-03-01T08:00:00Z", "c1", clock));
  clock.advance(std::chrono::milliseconds(250));
  // Empty values overwrite the stored time and cursor; they do not mean "leave as it is".
  ASSERT_TRUE(save_cursor(t.db(), "products", std::nullopt, std::nullopt, clock));
  auto row = find_cursor(t.db(), "products");
  ASSERT_TRUE(row && *row);
  EXPECT_EQ((*row)->last_synced_at, std::nullopt);
  EXPECT_EQ((*row)->last_cursor, std::nullopt);
  // The start time plus the 250 ms advance. The fraction appears only when it is not zero, as the
  // marker's time in the next test shows.
  EXPECT_EQ((*row)->updated_at, "2026-03-01T08:15:00.250+00:00");
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_status"), 1);
}

TEST(SyncCursor, FullPushMarkerSurvivesAResetButNotForgetting) {
  MigratedDatabase t;
  t.db().exec("DELETE FROM sync_status");
  types::ManualClock clock(*types::parse_datetime_lenient("2026-03-01T08:15:00Z"));
  EXPECT_FALSE(*is_full_push_done(t.db()));
  ASSERT_TRUE(clear_full_push_done(t.db()));  // nothing to clear is fine
  ASSERT_TRUE(mark_full_push_done(t.db(), clock));
  EXPECT_TRUE(*is_full_push_done(t.db()));
  clock.advance(std::chrono::hours(1));
  ASSERT_TRUE(mark_full_push_done(t.db(), clock));  // the first marker keeps its time
  // The second call ran at 09:15, yet 08:15 is still stored.
  EXPECT_EQ((*find_cursor(t.db(), kFullPushDoneKey))->last_synced_at, "2026-03-01T08:15:00+00:00");

  ASSERT_TRUE(save_cursor(t.db(), "units", "2026-03-01T08:00:00Z", "c9", clock));
  ASSERT_TRUE(reset_all_cursors(t.db(), clock));
  EXPECT_TRUE(*is_full_push_done(t.db()));
  // The marker's row is counted here too, so the reset has emptied its time while it still reads
  // as done. Being done therefore rests on the row being there, not on its time.
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_status WHERE last_synced_at IS NOT NULL OR last_cursor IS NOT NULL"), 0);

  ASSERT_TRUE(save_cursor(t.db(), "units", "x", "y", clock));
  ASSERT_TRUE(forget_sync_progress(t.db(), clock));
  EXPECT_FALSE(*is_full_push_done(t.db()));
  // Only the row of units is left: forgetting removes the marker's row but merely empties the
  // cursors.
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_status"), 1);
  EXPECT_EQ((*find_cursor(t.db(), "units"))->last_cursor, std::nullopt);
}

}  // namespace
}  // namespace dorvant::sync
