// The pull page, push batch and acknowledgement steps of a sync session, on a migrated database.

#include "sync/session_steps.hpp"

#include <gtest/gtest.h>

#include "entity/json/row_samples.hpp"
#include "sync/change_record.hpp"
#include "sync/cursor.hpp"
#include "sync/queue.hpp"
#include "sync/sync_log.hpp"
#include "sync_fixture.hpp"

namespace dorvant::sync {
namespace {

using testing::MigratedDatabase;
using testing::SyncLogCapture;
using types::Json;
namespace samples = entity::json::testing;

SyncDataItem mark_item(std::string id, std::string updated_at, bool valid = true) {
  Json data = *types::parse_json(samples::k_marks_json);
  data.set("id", Json(id));
  if (!valid) data.set("name", Json(5));
  return SyncDataItem{std::move(id), std::move(data), 1, std::move(updated_at), std::nullopt, std::nullopt};
}

TEST(SyncPullPage, PositionFollowsTheLastAppliedItem) {
  MigratedDatabase t;
  struct PageCase {
    std::vector<bool> valid;
    std::string since;
    std::uint64_t applied;
  };
  const std::vector<PageCase> cases = {
      {{true, true, true}, "t3", 3},
      {{true, true, false}, "t2", 2},
      {{false, true, true}, "t3", 2},
      {{false, false, false}, "before", 0},
      {{}, "before", 0},
  };
  for (const auto& c : cases) {
    SyncDataPayload page{"other type: not looked at", {}, "cur", false};
    for (std::size_t i = 0; i < c.valid.size(); ++i)
      page.items.push_back(mark_item("pm-" + std::to_string(i), "t" + std::to_string(i + 1), c.valid[i]));
    const auto out = apply_pull_page(t.db(), "marks", page, std::string("before"));
    EXPECT_EQ(out.applied, c.applied);
    EXPECT_EQ(out.failed, c.valid.size() - c.applied);
    EXPECT_EQ(out.since, c.since);
  }
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM marks WHERE id LIKE 'pm-%'"), 3);
}

void queue_mark(MigratedDatabase& t, const std::string& id, std::string_view data = {}) {
  ASSERT_TRUE(
      enqueue_sync_change_text(t.db(), "marks", id, "upsert", data.empty() ? "{\"id\":\"" + id + "\"}" : data, 1));
}

TEST(SyncPushBatch, BatchesTakeTheOldestAndLeaveUndecodableDataOut) {
  MigratedDatabase t;
  t.db().exec("DELETE FROM sync_queue");
  EXPECT_FALSE(*take_push_batch(t.db(), kPushBatchLimit));
  for (int i = 0; i < 7; ++i) queue_mark(t, "m" + std::to_string(i));
  queue_mark(t, "bad", "{nope");
  auto batch = take_push_batch(t.db(), 5);
  ASSERT_TRUE(batch && *batch);
  EXPECT_EQ((*batch)->ids.size(), 5u);
  EXPECT_EQ((*batch)->push.changes.front().entity_id, "m0");
  EXPECT_EQ((*batch)->push.changeset_id.size(), 36u);
  auto rest = take_push_batch(t.db(), kPushBatchLimit);
  ASSERT_TRUE(rest && *rest);
  EXPECT_EQ((*rest)->ids.size(), 8u);
  EXPECT_EQ((*rest)->push.changes.size(), 7u);
  EXPECT_NE((*rest)->push.changeset_id, (*batch)->push.changeset_id);
}

TEST(SyncPushAck, VerdictsDecideWhatIsDelivered) {
  MigratedDatabase t;
  t.db().exec("DELETE FROM sync_queue");
  t.put<entity::marks::Entity>(samples::sample_marks());  // m-1
  for (const char* id : {"acc", "rej", "err", "remap-ok", "remap-noid", "remap-bad", "unmentioned"}) queue_mark(t, id);
  auto batch = take_push_batch(t.db(), kPushBatchLimit);
  ASSERT_TRUE(batch && *batch);
  Json server_row = *types::parse_json(samples::k_marks_json);
  server_row.set("name", Json("server name"));
  const auto result = [](std::string id, PushStatus status) {
    return PushResult{"marks", std::move(id), status, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  };
  PushAckPayload ack{(*batch)->push.changeset_id, {}};
  ack.results.push_back(result("acc", PushStatus::Accepted));
  ack.results.push_back(result("rej", PushStatus::Rejected));
  ack.results.back().server_data = server_row;  // the server's own copy of m-1
  ack.results.back().entity_id = "m-1";
  ack.results.push_back(result("err", PushStatus::Error));
  ack.results.push_back(result("remap-ok", PushStatus::Remapped));
  ack.results.back().remapped_to_id = "remap-new";
  ack.results.push_back(result("remap-noid", PushStatus::Remapped));
  ack.results.push_back(result("remap-bad", PushStatus::Remapped));
  ack.results.back().entity_type = "roles";  // no table: the remap fails
  ack.results.back().remapped_to_id = "x";

  std::vector<std::pair<std::string, std::string>> events;
  const SyncEvents record = [&](std::string_view name, Json payload) {
    events.emplace_back(std::string(name), types::to_json_text(payload));
  };
  const auto out = settle_push_ack(t.db(), **batch, ack, record);
  EXPECT_EQ(out.accepted, 2u);
  EXPECT_EQ(out.rejected, 1u);
  const auto id_of = [&](std::string_view entity) {
    return static_cast<std::int32_t>(
        t.count("SELECT id FROM sync_queue WHERE entity_id = '" + std::string(entity) + "'"));
  };
  // The remap of "remap-ok" re-keyed its record away: the queue no longer holds it.
  EXPECT_EQ(out.kept, (std::vector<std::int32_t>{id_of("err"), id_of("remap-noid")}));
  EXPECT_EQ(out.to_mark.size(), 5u);
  EXPECT_EQ(t.db().execAndGet("SELECT name FROM marks WHERE id = 'm-1'").getString(), "server name");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "sync:conflict");
  EXPECT_EQ(
      events[0].second,
      R"({"entity_id":"m-1","entity_type":"marks","message":"Конфликт синхронизации: marks — изменение отклонено сервером","resolution":null})");
}

}  // namespace
}  // namespace dorvant::sync
