// The pull page, push batch and acknowledgement steps of a sync session, on a migrated database.

#include "sync/session_steps.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <optional>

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
  // A page none of whose items applies is passed over: asking for it again brings it back.
  const std::vector<PageCase> cases = {
      {{true, true, true}, "t3", 3},
      {{true, true, false}, "t2", 2},
      {{false, true, true}, "t3", 2},
      {{false, false, false}, "t3", 0},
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

// Before, a full sync pulled the till's own earlier pushes back and wrote them over what the till
// had changed since without a change of the row (a card's balance, an open sale's total, a
// comment): the till gave back what it spent or was paid.
TEST(SyncPullPage, TheTillsOwnPushComingBackLeavesTheRowTheTillHolds) {
  MigratedDatabase t;
  t.db().exec("DELETE FROM sync_queue");
  auto mark = samples::sample_marks();
  mark.id = "own-1";
  mark.name = "changed since the push";
  t.put<entity::marks::Entity>(mark);
  const auto from = [](SyncDataItem item, std::string origin) {
    item.origin_device_id = std::move(origin);
    return item;
  };
  SyncDataPayload page{"marks",
                       {from(mark_item("own-1", "t1"), "this-till"), from(mark_item("own-2", "t2"), "this-till"),
                        from(mark_item("theirs-1", "t3"), "other-till")},
                       "c",
                       false};
  const auto out = apply_pull_page(t.db(), "marks", page, std::nullopt, {}, nullptr, "this-till");
  EXPECT_EQ(out.kept_local, 1u);
  EXPECT_EQ(out.applied, 2u);  // an own row the till no longer holds, and another till's
  EXPECT_EQ(out.since, "t3");
  EXPECT_EQ(t.db().execAndGet("SELECT name FROM marks WHERE id = 'own-1'").getString(), "changed since the push");
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM marks WHERE id IN ('own-2', 'theirs-1')"), 2);
  // Without the till's own id every item is another's.
  const auto any = apply_pull_page(t.db(), "marks", page, std::nullopt);
  EXPECT_EQ(any.applied, 3u);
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

// Before, the server's copy that answers a rejected change was written and told to nobody: the
// integration events a pulled row raises never followed it. Now they follow the row, before the
// conflict; a rejection without a copy, or whose copy cannot be written, raises none.
TEST(SyncPushAck, TheServersCopyOfARejectedChangeRaisesItsIntegrationEventsBeforeTheConflict) {
  MigratedDatabase t;
  t.db().exec("DELETE FROM sync_queue");
  for (const char* id : {"copy", "no-copy", "bad-copy"}) queue_mark(t, id);
  auto batch = take_push_batch(t.db(), kPushBatchLimit);
  ASSERT_TRUE(batch && *batch);
  PushAckPayload ack{(*batch)->push.changeset_id, {}};
  for (const char* id : {"copy", "no-copy", "bad-copy"})
    ack.results.push_back({"marks", id, PushStatus::Rejected, std::nullopt, "server_wins", std::nullopt, std::nullopt});
  Json copy = *types::parse_json(samples::k_marks_json);
  copy.set("id", Json("copy"));
  copy.set("name", Json("server name"));
  ack.results[0].server_data = copy;
  copy.set("id", Json("bad-copy"));
  copy.set("name", Json(5));  // no mark: the copy cannot be written
  ack.results[2].server_data = copy;

  std::vector<std::string> timeline;
  const SyncEvents events = [&](std::string_view name, Json payload) {
    timeline.push_back(std::string(name) + " " + *payload.find("entity_id")->as_string());
  };
  const ItemApplied applied = [&](std::string_view type, std::string_view id) {
    timeline.push_back("applied " + std::string(type) + " " + std::string(id));
  };
  const auto out = settle_push_ack(t.db(), **batch, ack, events, applied);
  EXPECT_EQ(out.rejected, 3u);
  EXPECT_EQ(out.to_mark.size(), 3u);
  EXPECT_EQ(timeline, (std::vector<std::string>{"applied marks copy", "sync:conflict copy", "sync:conflict no-copy",
                                                "sync:conflict bad-copy"}));
  EXPECT_EQ(t.db().execAndGet("SELECT name FROM marks WHERE id = 'copy'").getString(), "server name");
}

// The session's socket, scripted: each message sent is recorded and answered by `answer`, which
// sees the text sent and what was sent before; an answer of none is the read timeout.
class ScriptedSyncChannel final : public SyncChannel {
 public:
  using Answer = std::function<std::vector<std::string>(const std::string& sent, std::size_t index)>;
  explicit ScriptedSyncChannel(Answer answer) : answer_(std::move(answer)) {}

  types::Result<void> send_text(const std::string& text) override {
    sent_.push_back(text);
    for (auto& reply : answer_(text, sent_.size() - 1)) replies_.push_back(std::move(reply));
    return {};
  }
  types::Result<ServerMessage> read_message() override {
    if (replies_.empty()) return std::unexpected(types::AppError::General("Read timeout (30s)"));
    auto text = std::move(replies_.front());
    replies_.pop_front();
    auto message = parse_server_message(text);
    if (!message) return std::unexpected(types::AppError::General("Parse error: " + message.error().message));
    return std::move(*message);
  }
  // The texts sent whose type is `type`.
  std::vector<std::string> sent(std::string_view type) const {
    std::vector<std::string> out;
    for (const auto& text : sent_)
      if (text.find(R"("type":")" + std::string(type) + "\"") != std::string::npos) out.push_back(text);
    return out;
  }

 private:
  Answer answer_;
  std::vector<std::string> sent_;
  std::deque<std::string> replies_;
};

std::string sync_data_text(const std::vector<SyncDataItem>& items, bool has_more, const std::string& cursor) {
  Json list = Json::array();
  for (const auto& item : items) {
    Json i = Json::object();
    i.set("id", Json(item.id));
    i.set("data", item.data);
    i.set("version", Json(item.version));
    i.set("updated_at", Json(item.updated_at));
    list.push_back(std::move(i));
  }
  Json p = Json::object();
  p.set("entity_type", Json("marks"));
  p.set("items", std::move(list));
  p.set("cursor", Json(cursor));
  p.set("has_more", Json(has_more));
  Json m = Json::object();
  m.set("type", Json("SYNC_DATA"));
  m.set("payload", std::move(p));
  return types::to_json_text(m);
}

std::vector<SyncDataItem> broken_marks(int from, int to) {
  std::vector<SyncDataItem> out;
  for (int i = from; i <= to; ++i) {
    char position[8];
    std::snprintf(position, sizeof position, "p%03d", i);
    out.push_back(mark_item("broken-" + std::to_string(i), position, false));
  }
  return out;
}

// Before, a full page of items that failed to apply was asked for again and again (the position
// stayed where it was), and every failure was logged each time.
TEST(SyncPull, APageNoneOfWhoseItemsApplyIsPassedOverAndEachFailureIsLoggedOnce) {
  MigratedDatabase t;
  SyncLogCapture log(kEngineTarget);
  ScriptedSyncChannel channel([](const std::string& sent, std::size_t) -> std::vector<std::string> {
    if (sent.find("SYNC_REQUEST") == std::string::npos) return {};
    if (sent.find(R"("since")") == std::string::npos) return {sync_data_text(broken_marks(1, 100), true, "c100")};
    return {sync_data_text(broken_marks(101, 120), false, "c120")};
  });
  PullRetries retries;
  SyncSession session{t.db(), channel, {}, {}, {}, {}, {}};
  session.retries = &retries;
  auto pulled = pull_entity_type(session, "marks");
  ASSERT_TRUE(pulled) << pulled.error().text();
  EXPECT_EQ(*pulled, 0u);
  const auto requests = channel.sent("SYNC_REQUEST");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[1].find(R"("since":"p100")"), std::string::npos) << requests[1];
  EXPECT_EQ(channel.sent("SYNC_ACK").size(), 2u);
  EXPECT_EQ(t.db().execAndGet("SELECT last_synced_at FROM sync_status WHERE entity_type = 'marks'").getString(),
            "p120");
  EXPECT_EQ(retries.size(), 120u);
  EXPECT_EQ(log.starting("error ❌ Failed to apply sync item marks broken-").size(), 120u);

  // The same items again (a pull from the start): kept already, not logged again.
  t.db().exec("DELETE FROM sync_status");
  ASSERT_TRUE(pull_entity_type(session, "marks"));
  EXPECT_EQ(log.starting("error ❌ Failed to apply sync item marks broken-").size(), 120u);
  EXPECT_EQ(retries.size(), 120u);
}

// Before, a server that sent the same page again was asked for it for ever.
TEST(SyncPull, AServerThatRepeatsAPageIsNotAskedForTheSamePositionAgain) {
  MigratedDatabase t;
  std::size_t answered = 0;
  ScriptedSyncChannel channel([&](const std::string& sent, std::size_t) -> std::vector<std::string> {
    if (sent.find("SYNC_REQUEST") == std::string::npos || ++answered > 50) return {};
    return {sync_data_text({mark_item("rep-1", "t1"), mark_item("rep-2", "t2"), mark_item("rep-3", "t3")}, true, "c3")};
  });
  SyncSession session{t.db(), channel, {}, {}, {}, {}, {}};
  auto pulled = pull_entity_type(session, "marks");
  ASSERT_TRUE(pulled) << pulled.error().text();
  const auto requests = channel.sent("SYNC_REQUEST");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[1].find(R"("since":"t3")"), std::string::npos) << requests[1];
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM marks WHERE id LIKE 'rep-%'"), 3);
}

TEST(SyncPullRetries, AKeptItemIsAppliedOnALaterTry) {
  MigratedDatabase t;
  t.put<entity::clients::Entity>(samples::sample_clients());  // cl-1, login "romashka"
  Json server_client = *types::parse_json(samples::k_clients_json);
  server_client.set("id", Json("cl-server"));
  SyncDataPayload page{"clients", {{"cl-server", server_client, 1, "t1", std::nullopt, std::nullopt}}, "c1", false};
  PullRetries retries;
  std::vector<std::string> told;
  const ItemApplied applied = [&](std::string_view type, std::string_view id) {
    told.push_back(std::string(type) + " " + std::string(id));
  };
  // The login is taken locally: the item waits.
  const auto out = apply_pull_page(t.db(), "clients", page, std::nullopt, applied, &retries);
  EXPECT_EQ(out.failed, 1u);
  EXPECT_EQ(retries.size(), 1u);
  EXPECT_EQ(retries.retry(t.db(), applied), 0u);
  EXPECT_EQ(retries.size(), 1u);
  // Once the clash is gone, the next try applies it.
  t.db().exec("UPDATE clients SET login = 'other' WHERE id = 'cl-1'");
  EXPECT_EQ(retries.retry(t.db(), applied), 1u);
  EXPECT_EQ(retries.size(), 0u);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM clients WHERE id = 'cl-server'"), 1);
  EXPECT_EQ(told, std::vector<std::string>{"clients cl-server"});
}

// Before, an item that could not be stored waited in memory only while the pull's position moved
// past it: after a restart (clean or killed) neither a reconnect nor a full sync brought it back.
TEST(SyncPullRetries, AKeptItemOutlivesTheRunThatKeptItAndIsStoredOnceItCanBe) {
  MigratedDatabase t;
  t.put<entity::clients::Entity>(samples::sample_clients());  // cl-1, login "romashka"
  Json server_client = *types::parse_json(samples::k_clients_json);
  server_client.set("id", Json("cl-server"));
  SyncDataPayload page{
      "clients", {{"cl-server", server_client, 4, "t1", std::nullopt, std::string("device-elsewhere")}}, "c1", false};
  {
    PullRetries first_run;
    const auto out = apply_pull_page(t.db(), "clients", page, std::nullopt, {}, &first_run);
    EXPECT_EQ(out.failed, 1u);
    EXPECT_EQ(out.since, "t1") << "the position moves past it";
  }
  EXPECT_EQ(t.db()
                .execAndGet("SELECT entity_type || ' ' || entity_id || ' ' || version || ' ' || updated_at || ' ' || "
                            "origin_device_id FROM sync_pull_retries")
                .getString(),
            "clients cl-server 4 t1 device-elsewhere");

  // The next run: still refused while the clash stands, stored once it is gone.
  PullRetries next_run;
  EXPECT_EQ(next_run.retry(t.db(), {}), 0u);
  EXPECT_EQ(next_run.size(), 1u);
  t.db().exec("UPDATE clients SET login = 'other' WHERE id = 'cl-1'");
  PullRetries after_a_kill;
  EXPECT_EQ(after_a_kill.retry(t.db(), {}), 1u);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM clients WHERE id = 'cl-server'"), 1);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_pull_retries"), 0);

  // A kept row that a later pull stores is forgotten in the store too (cl-server holds the login
  // now).
  server_client.set("id", Json("cl-two"));
  SyncDataPayload second{"clients", {{"cl-two", server_client, 1, "t2", std::nullopt, std::nullopt}}, "c2", false};
  {
    PullRetries run;
    EXPECT_EQ(apply_pull_page(t.db(), "clients", second, std::nullopt, {}, &run).failed, 1u);
  }
  t.db().exec("UPDATE clients SET login = 'third' WHERE id = 'cl-server'");
  PullRetries run;
  EXPECT_EQ(apply_pull_page(t.db(), "clients", second, std::nullopt, {}, &run).applied, 1u);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_pull_retries"), 0);
}

std::string change_text(const std::string& id, const std::string& name) {
  Json data = *types::parse_json(samples::k_marks_json);
  data.set("id", Json(id));
  data.set("name", Json(name));
  Json p = Json::object();
  p.set("entity_type", Json("marks"));
  p.set("entity_id", Json(id));
  p.set("action", Json("upsert"));
  p.set("data", std::move(data));
  p.set("version", Json(5));
  p.set("updated_at", Json("2026-12-17T09:00:00Z"));
  p.set("origin_device_id", Json("device-elsewhere"));
  Json m = Json::object();
  m.set("type", Json("CHANGE"));
  m.set("payload", std::move(p));
  return types::to_json_text(m);
}

ChangePayload change_of(const std::string& id, const std::string& name) {
  return *parse_server_message(change_text(id, name))->get<ChangePayload>();
}

// Every change of the PUSH answered with `status`; a rejection as the server's conflict policy
// gives it, with `server_row` (when given) as the server's copy.
std::string push_ack(const std::string& push_text, const char* status, const Json* server_row = nullptr) {
  const auto push = *types::parse_json(push_text);
  const auto& payload = *push.find("payload");
  Json results = Json::array();
  for (const auto& change : *payload.find("changes")->as_array()) {
    Json r = Json::object();
    r.set("entity_type", *change.find("entity_type"));
    r.set("entity_id", *change.find("entity_id"));
    r.set("status", Json(status));
    if (std::string_view(status) == "rejected") r.set("resolution", Json("server_wins"));
    if (server_row) {
      Json row = *server_row;  // the server's copy of that row
      row.set("id", *change.find("entity_id"));
      r.set("server_data", std::move(row));
    }
    results.push_back(std::move(r));
  }
  Json p = Json::object();
  p.set("changeset_id", *payload.find("changeset_id"));
  p.set("results", std::move(results));
  Json m = Json::object();
  m.set("type", Json("PUSH_ACK"));
  m.set("payload", std::move(p));
  return types::to_json_text(m);
}

std::string accepted_ack(const std::string& push_text) { return push_ack(push_text, "accepted"); }

// Before, a live change overwrote a row whose own change was queued or on its way, although the
// server kept the till's change (it came later): the till's value never came back.
TEST(SyncLiveChange, AServerRowNeverReplacesARowWhoseOwnChangeWaitsOrIsOnItsWay) {
  MigratedDatabase t;
  t.db().exec("DELETE FROM sync_queue");
  for (const char* id : {"mine-1", "mine-2", "mine-3", "free-1"}) {
    auto mark = samples::sample_marks();
    mark.id = id;
    mark.name = "local";
    t.put<entity::marks::Entity>(mark);
  }
  const auto name_of = [&](const std::string& id) {
    return t.db().execAndGet("SELECT name FROM marks WHERE id = '" + id + "'").getString();
  };
  ScriptedSyncChannel channel([](const std::string& sent, std::size_t) -> std::vector<std::string> {
    if (sent.find(R"("type":"PUSH")") == std::string::npos) return {};
    // The other till's change of mine-2 reached the server just before this push.
    return {change_text("mine-2", "theirs"), accepted_ack(sent)};
  });
  SyncSession session{t.db(), channel, {}, "this-till", {}, {}, {}};

  // Queued, not sent: the CHANGE is acknowledged and not applied; a free row takes its change.
  ASSERT_TRUE(queue_row_change(t.db(), "marks", "mine-1", 1));
  ASSERT_TRUE(handle_change(session, change_of("mine-1", "theirs")));
  ASSERT_TRUE(handle_change(session, change_of("free-1", "theirs")));
  EXPECT_EQ(name_of("mine-1"), "local");
  EXPECT_EQ(name_of("free-1"), "theirs");
  EXPECT_EQ(channel.sent("CHANGE_ACK").size(), 2u);

  // In flight: the CHANGE that arrives before the acknowledgement is older on the server.
  t.db().exec("DELETE FROM sync_queue");
  ASSERT_TRUE(queue_row_change(t.db(), "marks", "mine-2", 1));
  ASSERT_TRUE(push_pending_changes(session));
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_queue"), 0);
  ASSERT_EQ(session.inbox.size(), 1u);
  const auto kept = *session.inbox.front().get<ChangePayload>();
  session.inbox.clear();
  ASSERT_TRUE(handle_change(session, kept));
  EXPECT_EQ(name_of("mine-2"), "local");
  // A change after the acknowledgement is newer: it applies.
  ASSERT_TRUE(handle_change(session, change_of("mine-2", "later")));
  EXPECT_EQ(name_of("mine-2"), "later");

  // A pulled item of a row whose change waits is passed over like an applied one.
  ASSERT_TRUE(queue_row_change(t.db(), "marks", "mine-3", 1));
  SyncDataPayload page{"marks", {mark_item("mine-3", "t1"), mark_item("pulled-1", "t2")}, "c", false};
  const auto out = apply_pull_page(t.db(), "marks", page, std::nullopt);
  EXPECT_EQ(out.applied, 1u);
  EXPECT_EQ(out.kept_local, 1u);
  EXPECT_EQ(out.since, "t2");
  EXPECT_EQ(name_of("mine-3"), "local");
}

// Before, a change that arrived while the till's own change of the row was on its way was
// dropped whatever the server then said of the till's change; one the server refused without its
// own row left the till with the refused value.
TEST(SyncLiveChange, AChangeBehindTheTillsOwnWaitsForTheVerdictsOnIt) {
  struct VerdictCase {
    std::string what;
    std::vector<std::string> verdicts;  // one per push of the till's change
    bool with_row;                      // a rejection carries the server's row
    std::string ends_with;
  };
  const std::vector<VerdictCase> cases = {
      {"taken", {"accepted"}, false, "local"},
      {"refused with the server's row", {"rejected"}, true, "server copy"},
      {"refused without a row", {"rejected"}, false, "theirs"},
      {"an error, then refused without a row", {"error", "rejected"}, false, "theirs"},
      {"an error, then taken", {"error", "accepted"}, false, "local"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MigratedDatabase t;
    t.db().exec("DELETE FROM sync_queue");
    auto mark = samples::sample_marks();
    mark.id = "row";
    mark.name = "local";
    t.put<entity::marks::Entity>(mark);
    Json server_row = *types::parse_json(samples::k_marks_json);
    server_row.set("id", Json("row"));
    server_row.set("name", Json("server copy"));
    std::size_t pushes = 0;
    ScriptedSyncChannel channel([&](const std::string& sent, std::size_t) -> std::vector<std::string> {
      if (sent.find(R"("type":"PUSH")") == std::string::npos) return {};
      const auto& verdict = c.verdicts.at(pushes);
      auto ack = push_ack(sent, verdict.c_str(), c.with_row ? &server_row : nullptr);
      // The other till's change reached the server just before the first push.
      if (pushes++ == 0) return {change_text("row", "theirs"), ack};
      return {ack};
    });
    SyncSession session{t.db(), channel, {}, "this-till", {}, {}, {}};
    ASSERT_TRUE(queue_row_change(t.db(), "marks", "row", 1));
    for (std::size_t push = 0; push < c.verdicts.size(); ++push) {
      ASSERT_TRUE(push_pending_changes(session));
      while (!session.inbox.empty()) {
        const auto held = *session.inbox.front().get<ChangePayload>();
        session.inbox.pop_front();
        ASSERT_TRUE(handle_change(session, held));
      }
      if (push + 1 < c.verdicts.size()) {
        EXPECT_EQ(t.db().execAndGet("SELECT name FROM marks WHERE id = 'row'").getString(), "local");
      }
    }
    EXPECT_EQ(t.db().execAndGet("SELECT name FROM marks WHERE id = 'row'").getString(), c.ends_with);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_queue"), 0);
    EXPECT_TRUE(session.behind_own.empty());
    EXPECT_EQ(channel.sent("CHANGE_ACK").size(), 1u);
  }
}

// Before, a child pushed in the same batch as its parent kept the parent's old id on the server:
// the till re-pointed its own row but queued nothing.
TEST(SyncPushAck, ARemapQueuesTheChildrenThatWentOutWithTheOldId) {
  MigratedDatabase t;
  t.db().exec("DELETE FROM sync_queue");
  t.put<entity::units::Entity>(samples::sample_units());  // un-1
  auto product = samples::sample_products();              // p-1, unit un-1
  t.put<entity::products::Entity>(product);
  ASSERT_TRUE(queue_row_change(t.db(), "units", "un-1", 1));
  ASSERT_TRUE(queue_row_change(t.db(), "products", "p-1", product.version));
  auto batch = take_push_batch(t.db(), kPushBatchLimit);
  ASSERT_TRUE(batch && *batch);
  PushAckPayload ack{(*batch)->push.changeset_id, {}};
  ack.results.push_back({"units", "un-1", PushStatus::Remapped, std::nullopt, std::nullopt, std::nullopt, "un-server"});
  ack.results.push_back(
      {"products", "p-1", PushStatus::Accepted, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  const auto out = settle_push_ack(t.db(), **batch, ack, {});
  ASSERT_TRUE(mark_synced(t.db(), out.to_mark));
  ASSERT_TRUE(delete_synced_changes(t.db()));
  EXPECT_EQ(t.db().execAndGet("SELECT unit_id FROM products WHERE id = 'p-1'").getString(), "un-server");
  // The product goes out again, with the new unit and a raised version.
  ASSERT_EQ(t.count("SELECT COUNT(*) FROM sync_queue WHERE synced = 0"), 1);
  const auto queued = *types::parse_json(
      t.db()
          .execAndGet("SELECT data FROM sync_queue WHERE entity_type = 'products' AND entity_id = 'p-1'")
          .getString());
  EXPECT_EQ(*queued.find("unit_id")->as_string(), "un-server");
  EXPECT_EQ(*queued.find("version")->as_i64(), product.version + 1);
}

// Before, the server's copy that answers a rejected change replaced the till's newer edit of the
// row, made while the rejected change was on its way: the newer edit still went out and the server
// took it, but the till kept showing the server's old copy (its own change coming back is not
// sent to it), so the till and the server disagreed for good.
TEST(SyncPushAck, ANewerEditQueuedWhileTheRejectedChangeWasOnItsWayStaysAndGoesNext) {
  MigratedDatabase t;
  t.db().exec("DELETE FROM sync_queue");
  auto mark = samples::sample_marks();
  mark.id = "edited";
  mark.name = "first edit";
  t.put<entity::marks::Entity>(mark);
  Json server_row = *types::parse_json(samples::k_marks_json);
  server_row.set("id", Json("edited"));
  server_row.set("name", Json("server's"));
  std::vector<std::string> pushes;
  ScriptedSyncChannel channel([&](const std::string& sent, std::size_t) -> std::vector<std::string> {
    if (sent.find(R"("type":"PUSH")") == std::string::npos) return {};
    pushes.push_back(sent);
    if (pushes.size() > 1) return {accepted_ack(sent)};
    // The operator edits the row again while the first change is on its way.
    t.db().exec("UPDATE marks SET name = 'newer edit' WHERE id = 'edited'");
    EXPECT_TRUE(queue_row_change(t.db(), "marks", "edited", 2));
    return {push_ack(sent, "rejected", &server_row)};
  });
  std::vector<std::string> applied_rows;
  SyncSession session{t.db(), channel, {}, "this-till", {}, {}, {}};
  session.applied = [&](std::string_view, std::string_view id) { applied_rows.emplace_back(id); };
  ASSERT_TRUE(queue_row_change(t.db(), "marks", "edited", 1));

  const auto pushed = push_pending_changes(session);
  ASSERT_TRUE(pushed) << pushed.error().text();
  EXPECT_EQ(*pushed, (std::pair<std::uint64_t, std::uint64_t>{1, 1}));
  ASSERT_EQ(pushes.size(), 2u);
  EXPECT_NE(pushes[1].find("newer edit"), std::string::npos) << pushes[1];
  EXPECT_EQ(t.db().execAndGet("SELECT name FROM marks WHERE id = 'edited'").getString(), "newer edit");
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_queue"), 0);
  EXPECT_TRUE(applied_rows.empty()) << "the server's copy was not written";

  // Without a newer edit the rejection's copy is written, as before.
  ASSERT_TRUE(queue_row_change(t.db(), "marks", "edited", 3));
  auto batch = take_push_batch(t.db(), kPushBatchLimit);
  ASSERT_TRUE(batch && *batch);
  PushAckPayload ack{(*batch)->push.changeset_id, {}};
  ack.results.push_back(
      {"marks", "edited", PushStatus::Rejected, std::nullopt, "server_wins", server_row, std::nullopt});
  (void)settle_push_ack(t.db(), **batch, ack, {}, session.applied);
  EXPECT_EQ(t.db().execAndGet("SELECT name FROM marks WHERE id = 'edited'").getString(), "server's");
  EXPECT_EQ(applied_rows, std::vector<std::string>{"edited"});
}

// The operator at work beside the sync: each time the sync's connection begins a write
// transaction, the till first saves its edit of the next planned row on a connection of its own
// (the new name and the row's queued change in one transaction), as a save landing just then.
// An empty entry plans no edit at that transaction.
class TillEditsAtEachSyncWrite {
 public:
  TillEditsAtEachSyncWrite(MigratedDatabase& t, std::vector<std::string> plan)
      : sync_(t.db().getHandle()), till_(t.open()), plan_(std::move(plan)) {
    sqlite3_trace_v2(sync_, SQLITE_TRACE_STMT, &on_statement, this);
  }
  ~TillEditsAtEachSyncWrite() { sqlite3_trace_v2(sync_, 0, nullptr, nullptr); }
  TillEditsAtEachSyncWrite(const TillEditsAtEachSyncWrite&) = delete;
  TillEditsAtEachSyncWrite& operator=(const TillEditsAtEachSyncWrite&) = delete;

  static std::string name_for(const std::string& id) { return "till edit of " + id; }
  std::size_t done() const { return next_; }

 private:
  static int on_statement(unsigned, void* self, void* statement, void*) {
    auto& me = *static_cast<TillEditsAtEachSyncWrite*>(self);
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (sql == nullptr || !std::string_view(sql).starts_with("BEGIN") || me.next_ >= me.plan_.size()) return 0;
    const auto id = me.plan_[me.next_++];
    if (!id.empty()) me.edit(id);
    return 0;
  }
  void edit(const std::string& id) {
    till_->exec("BEGIN IMMEDIATE");
    till_->exec("UPDATE marks SET name = '" + name_for(id) + "', version = version + 1 WHERE id = '" + id + "'");
    const auto version = till_->execAndGet("SELECT version FROM marks WHERE id = '" + id + "'").getInt64();
    EXPECT_TRUE(queue_row_change(*till_, "marks", id, version));
    till_->exec("COMMIT");
  }

  sqlite3* sync_;
  std::unique_ptr<SQLite::Database> till_;
  std::vector<std::string> plan_;
  std::size_t next_ = 0;
};

void put_marks(MigratedDatabase& t, const std::vector<std::string>& ids) {
  for (const auto& id : ids) {
    auto mark = samples::sample_marks();
    mark.id = id;
    mark.name = "first edit";
    t.put<entity::marks::Entity>(mark);
  }
}

std::string mark_name(MigratedDatabase& t, const std::string& id) {
  return t.db().execAndGet("SELECT name FROM marks WHERE id = '" + id + "'").getString();
}

// Before, the check for a newer change of the row ran before the write of the server's copy that
// answers a rejected change, each in a transaction of its own: a till edit saved in between was
// overwritten by the server's older copy, while the edit still went out and the server took it,
// so the till went on showing the server's old copy. Now the check and the write are one
// transaction: an edit saved then stays, and goes out next.
TEST(SyncPushAck, TillEditsSavedWhileRejectionsAreStoredStayAndGoNext) {
  MigratedDatabase t;
  t.db().exec("DELETE FROM sync_queue");
  const std::vector<std::string> rows{"rj-0", "rj-1", "rj-2", "rj-3", "rj-4", "rj-5"};
  put_marks(t, rows);
  for (const auto& id : rows) ASSERT_TRUE(queue_row_change(t.db(), "marks", id, 1));
  Json server_row = *types::parse_json(samples::k_marks_json);
  server_row.set("name", Json("server's"));
  // A till edit at the storing of every other rejection's copy.
  const std::vector<std::string> plan{"rj-0", "", "rj-2", "", "rj-4", ""};
  std::vector<std::string> pushes;
  std::optional<TillEditsAtEachSyncWrite> till;
  ScriptedSyncChannel channel([&](const std::string& sent, std::size_t) -> std::vector<std::string> {
    if (sent.find(R"("type":"PUSH")") == std::string::npos) return {};
    pushes.push_back(sent);
    if (pushes.size() > 1) return {accepted_ack(sent)};
    till.emplace(t, plan);
    return {push_ack(sent, "rejected", &server_row)};
  });
  std::vector<std::string> applied_rows;
  SyncSession session{t.db(), channel, {}, "this-till", {}, {}, {}};
  session.applied = [&](std::string_view, std::string_view id) { applied_rows.emplace_back(id); };
  const auto pushed = push_pending_changes(session);
  ASSERT_TRUE(pushed) << pushed.error().text();
  till.reset();
  ASSERT_EQ(pushes.size(), 2u) << "the till's edits go out in a second push";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i]);
    const bool edited = !plan[i].empty();
    EXPECT_EQ(mark_name(t, rows[i]), edited ? TillEditsAtEachSyncWrite::name_for(rows[i]) : "server's");
    EXPECT_EQ(pushes[1].find(TillEditsAtEachSyncWrite::name_for(rows[i])) != std::string::npos, edited) << pushes[1];
  }
  EXPECT_EQ(applied_rows, (std::vector<std::string>{"rj-1", "rj-3", "rj-5"}));
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_queue"), 0);
}

// The same window for a live change, applied at once or kept behind the till's own change until
// the server refused that one without its row: a till edit saved as it is stored stays.
TEST(SyncLiveChange, ATillEditSavedWhileALiveChangeIsStoredStays) {
  MigratedDatabase t;
  t.db().exec("DELETE FROM sync_queue");
  put_marks(t, {"live-edited", "live-free"});
  SyncLogCapture log(kEngineTarget);
  ScriptedSyncChannel channel([](const std::string&, std::size_t) -> std::vector<std::string> { return {}; });
  SyncSession session{t.db(), channel, {}, "this-till", {}, {}, {}};
  {
    TillEditsAtEachSyncWrite till(t, {"live-edited", ""});
    ASSERT_TRUE(handle_change(session, change_of("live-edited", "theirs")));
    ASSERT_TRUE(handle_change(session, change_of("live-free", "theirs")));
    EXPECT_EQ(till.done(), 2u);
  }
  EXPECT_EQ(mark_name(t, "live-edited"), TillEditsAtEachSyncWrite::name_for("live-edited"));
  EXPECT_EQ(mark_name(t, "live-free"), "theirs");
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_queue WHERE synced = 0 AND entity_id = 'live-edited'"), 1);
  EXPECT_EQ(log.starting("info CHANGE marks live-edited not applied").size(), 1u);
  EXPECT_EQ(channel.sent("CHANGE_ACK").size(), 2u);
}

}  // namespace
}  // namespace dorvant::sync
