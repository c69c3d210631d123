// The sender's pass against the fake receiver on loopback: what reaches the receiver, and what
// each outbox row says afterwards (sent, rejected with its reason, backed off, paused).

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "database/statement_exec.hpp"
#include "database/statement_value.hpp"
#include "fakes/integration_receiver.hpp"
#include "repositories/integration/document_snapshot_repository.hpp"
#include "repositories/integration/integration_settings_repository.hpp"
#include "repositories/integration/outbox_repository.hpp"
#include "shared/types/time_format.hpp"
#include "shared/types/time_parse.hpp"
#include "support/migrated_store.hpp"
#include "usecases/integration/document_checksum.hpp"
#include "usecases/integration/integration_usecases.hpp"
#include "usecases/integration/next_batch_reader.hpp"
#include "usecases/integration/order_document.hpp"
#include "usecases/integration/sender.hpp"
#include "usecases/integration/verdict_writer.hpp"

namespace dorvant::usecases {
namespace {

namespace repo = repositories;

database::KeystoreKey sender_test_key() {
  database::KeystoreKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 5 + 3);
  return key;
}

class IntegrationSenderTest : public ::testing::Test {
 protected:
  void SetUp() override { point_at(receiver); }

  // The integration switched on against this receiver's account.
  void point_at(const fakes::IntegrationReceiver& target) {
    IntegrationSettingsInput input;
    input.enabled = true;
    input.base_url = target.base_url();
    input.username = "acc";
    input.password = "pw";
    input.doc_types = {"sale"};
    ASSERT_TRUE(save_settings_row(store(), input, clock.now_utc()));
  }

  const database::DataStore& store() { return station.store(); }

  // Queues `count` price events; their document ids are "price-1", "price-2", ...
  void queue_prices(int count) {
    for (int i = 1; i <= count; ++i) {
      types::Json payload = types::Json::object();
      payload.set("price", types::Json("p" + std::to_string(i)));
      ASSERT_TRUE(repo::enqueue_integration_event(store(), "price-" + std::to_string(i),
                                                  repo::IntegrationEventType::PriceChanged, payload, clock.now_utc()));
    }
  }

  PassOutcome pass() {
    auto outcome = run_outbox_pass(store(), env, clock.now_utc());
    EXPECT_TRUE(outcome) << (outcome ? "" : types::fmt_app_error(outcome.error()));
    return outcome ? *outcome : PassOutcome{};
  }

  std::vector<std::string> statuses() { return station.column("SELECT status FROM integration_outbox ORDER BY id"); }

  std::vector<std::string> received_documents() {
    std::vector<std::string> out;
    for (const auto& event : receiver.events()) {
      const auto* price = event.data.find("price");
      out.push_back(price != nullptr && price->as_string() ? *price->as_string() : "?");
    }
    return out;
  }

  ::dorvant::testing::MigratedStore station{sender_test_key()};
  fakes::IntegrationReceiver receiver;
  types::ManualClock clock{*types::parse_rfc3339("2025-03-01T10:00:00Z")};
  SenderEnv env{clock, std::chrono::seconds(30), nullptr};
};

// A price event's payload.
types::Json price_payload(const char* value) {
  types::Json payload = types::Json::object();
  payload.set("price", types::Json(value));
  return payload;
}

TEST_F(IntegrationSenderTest, DeliversQueuedEventsOnceAndRecordsEachVerdict) {
  queue_prices(3);
  receiver.reject_next_events(1, "нет такой цены");
  const auto first = pass();
  EXPECT_EQ(first.kind, PassOutcome::Kind::Delivered);
  EXPECT_EQ(first.sent, 2u);
  EXPECT_EQ(first.rejected, 1u);
  EXPECT_EQ(statuses(), (std::vector<std::string>{"rejected", "sent", "sent"}));
  EXPECT_EQ(station.text("SELECT last_error FROM integration_outbox WHERE id = 1"), "нет такой цены");
  // Each row keeps the receiver's answer to its own event.
  EXPECT_EQ(station.text(
                "SELECT COUNT(*) FROM integration_outbox WHERE json_extract(response_body, '$.event_id') = "
                "event_id AND lower(json_extract(response_body, '$.status')) = CASE status WHEN 'sent' THEN 'accepted' "
                "ELSE status END"),
            "3");
  EXPECT_EQ(receiver.count("login"), 1u);
  // The token is kept sealed, never in the clear.
  const auto stored_token = station.text("SELECT access_token_enc FROM integration_settings");
  EXPECT_EQ(stored_token.find("tok-"), std::string::npos) << stored_token;
  ASSERT_TRUE(repo::load_integration_settings(store())->access_token);

  // Nothing is due: the next pass sends nothing again.
  EXPECT_EQ(pass().kind, PassOutcome::Kind::Idle);
  EXPECT_EQ(receiver.events().size(), 3u);

  // The rejected row is retried and goes through; the others are not sent twice.
  ASSERT_TRUE(retry_outbox_row_and_resume(store(), 1, clock.now_utc()));
  EXPECT_EQ(pass().sent, 1u);
  EXPECT_EQ(statuses(), (std::vector<std::string>{"sent", "sent", "sent"}));
  EXPECT_EQ(received_documents(), (std::vector<std::string>{"p1", "p2", "p3", "p1"}));
  EXPECT_EQ(receiver.count("login"), 1u);
}

// A payload goes out as it is stored when it reads as one JSON value, whatever its spacing or its
// members' order; one that does not read (cut short, followed by more text or by a second value)
// is its own row's error, and the batch goes on without it. An event whose time is inside its
// payload takes it from there.
TEST_F(IntegrationSenderTest, StoredPayloadsGoOutAsTheyReadAndAnUnreadableOneIsItsRowsError) {
  const struct StoredCase {
    const char* payload;
    bool sent;
  } cases[] = {
      {R"({"price":"p1"})", true},
      {" {\n \"price\" : \"p2\" ,\t\"a\":[1, 2.50, null, {\"z\":true}] } ", true},
      {R"({"z":1,"price":"\u0070\"3"})", true},
      {R"("just text")", true},
      {R"({"price":)", false},
      {R"({"price":"p"} x)", false},
      {R"({"price":"p"},{"price":"q"})", false},
      {R"({"price":"p"}]})", false},
      {"", false},
  };
  queue_prices(static_cast<int>(std::size(cases)));
  for (std::size_t i = 0; i < std::size(cases); ++i)
    station.exec("UPDATE integration_outbox SET payload = '" + std::string(cases[i].payload) +
                 "' WHERE id = " + std::to_string(i + 1));
  types::Json shift = types::Json::object();
  types::Json opened = types::Json::object();
  opened.set("opened_at", types::Json("2025-03-01T08:00:00+05:00"));
  shift.set("shift", std::move(opened));
  ASSERT_TRUE(repo::enqueue_integration_event(store(), "shift-1", repo::IntegrationEventType::ShiftOpened, shift,
                                              clock.now_utc()));

  // The time the general build gives a payload event queued now.
  const auto first = repo::find_outbox_row(store(), 1).value().value();
  const auto built = build_event_envelope(store(), first, env).value().value();

  const auto outcome = pass();
  EXPECT_EQ(outcome.kind, PassOutcome::Kind::Delivered);
  const auto received = receiver.events();
  std::vector<std::string> want_status;
  std::size_t next = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    want_status.emplace_back(c.sent ? "sent" : "error");
    if (!c.sent) continue;
    ASSERT_LT(next, received.size());
    EXPECT_EQ(received[next].data, types::parse_json(c.payload).value());
    EXPECT_EQ(received[next].occurred_at, built.occurred_at);
    ++next;
  }
  want_status.emplace_back("sent");
  EXPECT_EQ(statuses(), want_status);
  ASSERT_EQ(received.size(), next + 1);
  EXPECT_EQ(received.back().type, "shift.opened");
  EXPECT_EQ(received.back().occurred_at, "2025-03-01T08:00:00+05:00");
  EXPECT_EQ(received.back().data, shift);
  EXPECT_EQ(station.column("SELECT DISTINCT last_error FROM integration_outbox WHERE status = 'error'"),
            (std::vector<std::string>{"снимок документа не найден"}));
}

// The answers to a batch are written together: a write that fails half-way through them (as a
// core killed before the commit) leaves every row of the batch pending under its event id, and
// the next pass sends them again, where the receiver knows them as duplicates.
TEST_F(IntegrationSenderTest, AnswersToABatchAreWrittenWholeOrNotAtAll) {
  queue_prices(3);
  station.exec(
      "CREATE TRIGGER fail_third_answer BEFORE UPDATE OF response_body ON integration_outbox "
      "WHEN NEW.id = 3 BEGIN SELECT RAISE(ABORT, 'disk gone'); END");
  const auto ids_before = station.column("SELECT event_id FROM integration_outbox ORDER BY id");
  auto failed = run_outbox_pass(store(), env, clock.now_utc());
  ASSERT_FALSE(failed) << "the write of the answers failed";
  ASSERT_EQ(receiver.events().size(), 3u);
  EXPECT_EQ(statuses(), (std::vector<std::string>{"pending", "pending", "pending"}));
  EXPECT_EQ(station.text("SELECT COUNT(*) FROM integration_outbox WHERE response_body IS NOT NULL OR attempts > 0"),
            "0");
  EXPECT_EQ(station.column("SELECT event_id FROM integration_outbox ORDER BY id"), ids_before);

  station.exec("DROP TRIGGER fail_third_answer");
  EXPECT_EQ(pass().sent, 3u);
  EXPECT_EQ(statuses(), (std::vector<std::string>{"sent", "sent", "sent"}));
  const auto events = receiver.events();
  ASSERT_EQ(events.size(), 6u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(events[i].verdict, "accepted");
    EXPECT_EQ(events[i + 3].id, events[i].id);
    EXPECT_EQ(events[i + 3].verdict, "duplicate");
  }
  EXPECT_EQ(station.text("SELECT COUNT(*) FROM integration_outbox WHERE attempts = 1 AND sent_at IS NOT NULL"), "3");
}

TEST_F(IntegrationSenderTest, TooLargeBatchesAreHalvedAndSentInOrder) {
  struct HalvingCase {
    int events;
    std::size_t limit;
    std::vector<std::size_t> batches;
  } cases[] = {
      {100, 50, {100, 50, 50}},
      {5, 2, {5, 2, 3, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.events);
    station.exec("DELETE FROM integration_outbox");
    fakes::IntegrationReceiver fresh;
    point_at(fresh);
    queue_prices(c.events);
    fresh.set_max_batch(c.limit);
    const auto outcome = pass();
    EXPECT_EQ(outcome.sent, static_cast<std::uint64_t>(c.events));
    EXPECT_EQ(fresh.event_batch_sizes(), c.batches);
    EXPECT_EQ(station.number("SELECT COUNT(*) FROM integration_outbox WHERE status = 'sent'"), c.events);
    std::vector<std::string> expected;
    for (int i = 1; i <= c.events; ++i) expected.push_back("p" + std::to_string(i));
    std::vector<std::string> got;
    for (const auto& event : fresh.events()) got.push_back(*event.data.find("price")->as_string());
    EXPECT_EQ(got, expected);
  }
  // A single event still too large is an error of its own row; the pass goes on.
  station.exec("DELETE FROM integration_outbox");
  point_at(receiver);
  queue_prices(2);
  receiver.set_max_batch(0);
  pass();
  EXPECT_EQ(statuses(), (std::vector<std::string>{"error", "error"}));
  EXPECT_EQ(station.column("SELECT response_status FROM integration_outbox"), (std::vector<std::string>{"413", "413"}));
}

TEST_F(IntegrationSenderTest, ExpiredTokenIsRenewedOnce) {
  queue_prices(1);
  ASSERT_EQ(pass().sent, 1u);
  receiver.expire_tokens();
  queue_prices(2);  // "price-1" again is a new row after the first was sent, and "price-2"
  const auto second = pass();
  EXPECT_EQ(second.kind, PassOutcome::Kind::Delivered);
  EXPECT_EQ(second.sent, 2u);
  EXPECT_EQ(receiver.count("login"), 2u);
  // A receiver that rejects the fresh token too pauses the sender instead of looping.
  receiver.fail_next("events", 401, R"({"code":"token_expired"})", {}, 2);
  queue_prices(1);
  EXPECT_EQ(pass().kind, PassOutcome::Kind::Paused);
  EXPECT_EQ(repo::load_integration_settings(store())->paused_reason, "token_rejected");
  EXPECT_EQ(pass().kind, PassOutcome::Kind::Paused);
  EXPECT_EQ(receiver.count("login"), 3u);
}

TEST_F(IntegrationSenderTest, FailuresBackOffOrPause) {
  queue_prices(2);
  // A server failure with Retry-After: the rows wait that long and keep their place.
  receiver.fail_next("events", 503, R"({"code":"maintenance","message":"работы"})", {{"Retry-After", "120"}});
  EXPECT_EQ(pass().kind, PassOutcome::Kind::Undelivered);
  EXPECT_EQ(statuses(), (std::vector<std::string>{"pending", "pending"}));
  EXPECT_EQ(station.text("SELECT next_attempt_at FROM integration_outbox WHERE id = 2"), "2025-03-01T10:02:00Z");
  EXPECT_EQ(station.number("SELECT attempts FROM integration_outbox WHERE id = 1"), 1);
  EXPECT_EQ(repo::load_integration_settings(store())->last_error, "HTTP 503: работы");
  EXPECT_EQ(pass().kind, PassOutcome::Kind::Idle);
  clock.advance(std::chrono::seconds(120));
  EXPECT_EQ(pass().sent, 2u);

  // Wrong credentials pause the sender and drop the token; nothing more is tried.
  station.exec("UPDATE integration_settings SET access_token_enc = NULL");
  receiver.fail_next("login", 401, R"({"code":"invalid_credentials"})");
  queue_prices(1);
  EXPECT_EQ(pass().kind, PassOutcome::Kind::Paused);
  const auto paused = repo::load_integration_settings(store());
  EXPECT_EQ(paused->paused_reason, "auth");
  EXPECT_FALSE(paused->access_token);
  EXPECT_EQ(pass().kind, PassOutcome::Kind::Paused);
  EXPECT_EQ(receiver.count("login"), 2u);
  // The retry command lifts the pause.
  ASSERT_TRUE(retry_failed_rows_and_resume(store(), clock.now_utc()));
  EXPECT_EQ(pass().sent, 1u);

  // Switched off: nothing is sent.
  station.exec("UPDATE integration_settings SET enabled = 0");
  queue_prices(1);
  EXPECT_EQ(pass().kind, PassOutcome::Kind::Disabled);
}

// The answer to a posted document is lost (the receiver took it; the sender timed out, as after a
// kill mid-send). Sent again unchanged, the event keeps its id and the receiver's "duplicate" is
// enough; changed in between, the document must reach the receiver under an id of its own.
TEST_F(IntegrationSenderTest, ALostAnswerThenAChangedDocumentGoesOutUnderANewId) {
  struct Case {
    const char* name;
    bool changed;
    const char* verdict;
    const char* checksum_held;
  };
  for (const Case& c :
       {Case{"unchanged", false, "duplicate", "r1:sha256:aa"}, Case{"changed", true, "accepted", "r1:sha256:bb"}}) {
    SCOPED_TRACE(c.name);
    fakes::IntegrationReceiver target;
    point_at(target);
    const std::string id = std::string("doc-") + c.name;
    const auto save = [&](const char* checksum, int lines) {
      records::Document document;
      document.id = id;
      document.posted_at = "2025-03-01T09:00:00Z";
      document.checksum = checksum;
      document.items.resize(static_cast<std::size_t>(lines));
      ASSERT_TRUE(repo::save_document_snapshot(store(), document, false, std::nullopt, clock.now_utc()));
      ASSERT_TRUE(
          repo::enqueue_document_event(store(), id, repo::IntegrationEventType::DocumentPosted, clock.now_utc()));
    };
    save("r1:sha256:aa", 1);

    SenderEnv impatient{clock, std::chrono::seconds(1), nullptr};
    target.withhold_event_answers(true);
    auto lost = run_outbox_pass(store(), impatient, clock.now_utc());
    target.withhold_event_answers(false);
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->kind, PassOutcome::Kind::Undelivered);
    ASSERT_EQ(target.events().size(), 1u);
    const std::string first_id = target.events()[0].id;
    EXPECT_EQ(target.events()[0].verdict, "accepted");

    if (c.changed) save("r1:sha256:bb", 2);
    clock.advance(std::chrono::hours(1));
    EXPECT_EQ(pass().sent, 1u);
    const auto events = target.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].verdict, c.verdict);
    EXPECT_EQ(events[1].id == first_id, !c.changed);
    // What the receiver holds for the document: the content of its last accepted event.
    std::string held;
    for (const auto& event : events) {
      if (event.verdict != "accepted") continue;
      const auto* document = event.data.find("document");
      const auto* sum = document != nullptr ? document->find("checksum") : nullptr;
      if (sum != nullptr && sum->as_string() != nullptr) held = *sum->as_string();
    }
    EXPECT_EQ(held, c.checksum_held);
    EXPECT_EQ(station.text("SELECT event_id FROM integration_outbox WHERE document_id = '" + id + "'"), events[1].id);
    station.exec("DELETE FROM integration_outbox");
  }
}

// A price edited again while its event is on its way: the answer to the batch was for the old
// price, so the row stays pending under a new event id and the next pass sends the new price,
// which the receiver takes as an event of its own (not a duplicate of the first).
TEST_F(IntegrationSenderTest, APriceRenewedWhileItsBatchIsOnItsWayGoesOutAgainWithTheNewPrice) {
  for (const bool with_writer : {false, true}) {
    SCOPED_TRACE(with_writer ? "verdicts written by the loop's writer" : "verdicts written by the pass");
    fakes::IntegrationReceiver target;
    point_at(target);
    VerdictWriter verdicts(store());
    const SenderEnv loop{clock, std::chrono::seconds(30), nullptr, with_writer ? &verdicts : nullptr};
    ASSERT_TRUE(repo::enqueue_integration_event(store(), "price-1", repo::IntegrationEventType::PriceChanged,
                                                price_payload("12 500"), clock.now_utc()));
    target.withhold_event_answers(true);
    auto on_its_way = std::async(std::launch::async, [&] { return run_outbox_pass(store(), loop, clock.now_utc()); });
    ASSERT_TRUE(target.wait_until([&] { return target.events().size() == 1; }));
    clock.advance(std::chrono::seconds(7));
    ASSERT_TRUE(repo::enqueue_integration_event(store(), "price-1", repo::IntegrationEventType::PriceChanged,
                                                price_payload("13 100"), clock.now_utc()));
    target.withhold_event_answers(false);
    const auto first = on_its_way.get();
    ASSERT_TRUE(first) << types::fmt_app_error(first.error());
    EXPECT_EQ(first->kind, PassOutcome::Kind::Delivered);
    ASSERT_TRUE(verdicts.settle());
    // The old figures were taken under their row; the renewal waits in a row of its own.
    EXPECT_EQ(statuses(), (std::vector<std::string>{"sent", "pending"}));

    const auto second = run_outbox_pass(store(), loop, clock.now_utc());
    ASSERT_TRUE(second) << types::fmt_app_error(second.error());
    EXPECT_EQ(second->sent, 1u);
    ASSERT_TRUE(verdicts.settle());
    const auto events = target.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NE(events[0].id, events[1].id);
    std::vector<std::string> prices, verdict_texts;
    for (const auto& event : events) {
      prices.push_back(*event.data.find("price")->as_string());
      verdict_texts.push_back(event.verdict);
    }
    EXPECT_EQ(prices, (std::vector<std::string>{"12 500", "13 100"}));
    EXPECT_EQ(verdict_texts, (std::vector<std::string>{"accepted", "accepted"}));
    // Queued later, the renewal rises in seq and has its own time: a receiver tells it is newer.
    EXPECT_GT(events[1].seq, events[0].seq);
    EXPECT_NE(events[1].occurred_at, events[0].occurred_at);
    EXPECT_EQ(statuses(), (std::vector<std::string>{"sent", "sent"}));
    EXPECT_EQ(station.text("SELECT event_id FROM integration_outbox ORDER BY id DESC LIMIT 1"), events[1].id);
    station.exec("DELETE FROM integration_outbox");
  }
}

// A price renewed while its batch is on its way, that batch then rejected, the renewal taken by
// the receiver though its answer was lost: the rejected row holds figures the renewal replaced,
// so a retry of the failed rows never sends them after it.
TEST_F(IntegrationSenderTest, APriceRenewedWhileItsRejectedBatchTravelsIsNeverSentOldAfterARetry) {
  ASSERT_TRUE(repo::enqueue_integration_event(store(), "price-1", repo::IntegrationEventType::PriceChanged,
                                              price_payload("12 500"), clock.now_utc()));
  receiver.reject_next_events(1, "нет такой цены");
  receiver.withhold_event_answers(true);
  auto on_its_way = std::async(std::launch::async, [&] { return run_outbox_pass(store(), env, clock.now_utc()); });
  ASSERT_TRUE(receiver.wait_until([&] { return receiver.events().size() == 1; }));
  clock.advance(std::chrono::seconds(7));
  ASSERT_TRUE(repo::enqueue_integration_event(store(), "price-1", repo::IntegrationEventType::PriceChanged,
                                              price_payload("13 100"), clock.now_utc()));
  receiver.withhold_event_answers(false);
  ASSERT_TRUE(on_its_way.get());
  EXPECT_EQ(statuses(), (std::vector<std::string>{"rejected", "pending"}));
  // The renewal reaches the receiver, which takes it; its answer is lost past the time-out, and
  // the row backs off still pending.
  SenderEnv impatient{clock, std::chrono::seconds(1), nullptr};
  receiver.withhold_event_answers(true);
  auto renewal = std::async(std::launch::async, [&] { return run_outbox_pass(store(), impatient, clock.now_utc()); });
  ASSERT_TRUE(receiver.wait_until([&] { return receiver.events().size() == 2; }));
  ASSERT_TRUE(renewal.get());
  receiver.withhold_event_answers(false);
  ASSERT_EQ(receiver.events()[1].verdict, "accepted");
  // The operator retries the failed rows; the renewal's back-off runs out.
  ASSERT_TRUE(retry_failed_rows_and_resume(store(), clock.now_utc()));
  clock.advance(std::chrono::hours(1));
  pass();
  EXPECT_EQ(pass().kind, PassOutcome::Kind::Idle);
  EXPECT_EQ(statuses(), (std::vector<std::string>{"superseded", "sent"}));
  // The old figures never went out again, and the receiver holds the renewal.
  const auto received = received_documents();
  ASSERT_GE(received.size(), 2u);
  EXPECT_EQ(std::count(received.begin() + 2, received.end(), "12 500"), 0) << ::testing::PrintToString(received);
  std::string held;
  for (const auto& event : receiver.events())
    if (event.verdict == "accepted") held = *event.data.find("price")->as_string();
  EXPECT_EQ(held, "13 100");
}

// Passes back to back with a verdict writer (and a reader of the next batch, as the sender task
// runs them): a pass may return while its verdicts are still being written and the next batch is
// being read, yet no event goes out twice or is left out, each goes out in its place, and once a
// pass answers anything but Delivered every verdict is in its row.
TEST_F(IntegrationSenderTest, PassesBackToBackHandTheirVerdictsToTheWriter) {
  for (const bool reading_ahead : {false, true}) {
    SCOPED_TRACE(reading_ahead ? "next batch read ahead" : "each pass reads its own rows");
    fakes::IntegrationReceiver target;
    point_at(target);
    VerdictWriter verdicts(store());
    NextBatchReader ahead;
    const SenderEnv loop{clock, std::chrono::seconds(30), nullptr, &verdicts, reading_ahead ? &ahead : nullptr};
    queue_prices(250);
    target.reject_next_events(1, "нет такой цены");
    std::vector<std::uint64_t> answered;
    for (;;) {
      auto outcome = run_outbox_pass(store(), loop, clock.now_utc());
      ASSERT_TRUE(outcome) << types::fmt_app_error(outcome.error());
      if (outcome->kind != PassOutcome::Kind::Delivered) {
        EXPECT_EQ(outcome->kind, PassOutcome::Kind::Idle);
        break;
      }
      answered.push_back(outcome->sent + outcome->rejected);
    }
    EXPECT_EQ(answered, (std::vector<std::uint64_t>{100, 100, 50}));
    std::vector<std::string> expected, prices;
    std::vector<std::int64_t> seqs;
    for (int i = 1; i <= 250; ++i) expected.push_back("p" + std::to_string(i));
    for (const auto& event : target.events()) {
      EXPECT_NE(event.verdict, "duplicate") << event.id;
      const auto* price = event.data.find("price");
      prices.push_back(price != nullptr && price->as_string() ? *price->as_string() : "?");
      seqs.push_back(event.seq);
    }
    EXPECT_EQ(prices, expected);
    EXPECT_TRUE(std::is_sorted(seqs.begin(), seqs.end()));
    EXPECT_EQ(target.count("login"), 1u);
    EXPECT_EQ(station.text("SELECT COUNT(*) FROM integration_outbox WHERE attempts = 1 AND response_status = 200 AND "
                           "json_extract(response_body, '$.event_id') = event_id AND "
                           "CASE status WHEN 'sent' THEN sent_at IS NOT NULL AND last_error IS NULL "
                           "WHEN 'rejected' THEN last_error = 'нет такой цены' END"),
              "250");
    EXPECT_EQ(station.text("SELECT MIN(id) FROM integration_outbox WHERE status = 'rejected'"),
              station.text("SELECT MIN(id) FROM integration_outbox"));
    EXPECT_TRUE(repo::load_integration_settings(store())->last_success_at);
    station.exec("DELETE FROM integration_outbox");
  }
}

// The batch read ahead holds the settings of its read: a pass that had to log in anew keeps the
// batch but drops those settings, so the next pass reads them again and goes out with the new
// token instead of being refused with the old one; a pass that fails drops the whole read, so
// nothing read before the failure is left for a later pass.
TEST_F(IntegrationSenderTest, AReadAheadBatchLosesItsSettingsAfterANewLoginAndIsDroppedAfterAFailure) {
  VerdictWriter verdicts(store());
  NextBatchReader ahead;
  const SenderEnv loop{clock, std::chrono::seconds(30), nullptr, &verdicts, &ahead};
  queue_prices(500);
  const auto run = [&] {
    auto outcome = run_outbox_pass(store(), loop, clock.now_utc());
    EXPECT_TRUE(outcome) << (outcome ? "" : types::fmt_app_error(outcome.error()));
    return outcome ? *outcome : PassOutcome{};
  };
  ASSERT_EQ(run().sent, 100u);
  receiver.expire_tokens();
  const auto renewed = run();  // refused once, logs in, sends
  EXPECT_EQ(renewed.kind, PassOutcome::Kind::Delivered);
  EXPECT_EQ(renewed.sent, 100u);
  EXPECT_EQ(receiver.count("login"), 2u);
  const auto refused_before = receiver.count("events");
  EXPECT_EQ(run().sent, 100u);
  EXPECT_EQ(receiver.count("events"), refused_before + 1);  // not refused: the new token went out
  EXPECT_EQ(receiver.count("login"), 2u);
  // A batch read in a steady loop comes with the client of its settings' account; taken here, it
  // is not sent, and the next pass reads its rows again itself.
  {
    auto read = ahead.take();
    ASSERT_TRUE(read.has_value());
    ASSERT_TRUE(read->settings.has_value());
    ASSERT_TRUE(read->client.has_value());
    EXPECT_EQ(read->client->base_url, read->settings->base_url);
    EXPECT_EQ(read->client->username, read->settings->username);
    EXPECT_EQ(read->events.front().row.id, 301);
  }
  // The batch read while that pass logged in again is kept, without the settings of its read.
  receiver.expire_tokens();
  EXPECT_EQ(run().sent, 100u);
  auto kept = ahead.take();
  ASSERT_TRUE(kept.has_value());
  EXPECT_FALSE(kept->settings.has_value());
  EXPECT_FALSE(kept->client.has_value());
  ASSERT_EQ(kept->events.size(), 100u);
  EXPECT_EQ(kept->events.front().row.id, 401);
  ASSERT_TRUE(kept->request.has_value());
  EXPECT_EQ(kept->request->event_ids.size(), 100u);
  ASSERT_EQ(kept->request->row_ids.size(), 100u);
  EXPECT_EQ(kept->request->row_ids.front(), 401);
  EXPECT_EQ(kept->request->row_ids.back(), 500);
  EXPECT_EQ(receiver.count("login"), 3u);
  receiver.fail_next("events", 503, R"({"code":"maintenance","message":"работы"})");
  EXPECT_EQ(run().kind, PassOutcome::Kind::Undelivered);
  EXPECT_FALSE(ahead.take().has_value());
  EXPECT_TRUE(verdicts.rows_in_writing().empty());
  EXPECT_EQ(station.number("SELECT COUNT(*) FROM integration_outbox WHERE status = 'sent'"), 400);
  EXPECT_EQ(station.number("SELECT COUNT(*) FROM integration_outbox WHERE status = 'pending' AND attempts = 1"), 100);
}

// While a batch's verdicts are being written, the next pass passes its rows over, and a pass that
// fails waits for that write before it records its own failure (else the earlier batch's success
// would wipe the error out).
TEST_F(IntegrationSenderTest, RowsInWritingArePassedOverAndAFailureWaitsForTheirWrite) {
  VerdictWriter verdicts(store());
  const SenderEnv loop{clock, std::chrono::seconds(30), nullptr, &verdicts};
  // Logged in beforehand: the write below holds the writer's transaction, and the pass writes
  // nothing before its send with a token at hand.
  {
    const auto settings = repo::load_integration_settings(store()).value();
    SenderContext ctx{sender_client(settings, loop).value(), build_event_source(store()).value(), std::nullopt};
    ASSERT_TRUE(authenticate_sender(ctx, store(), false, loop));
  }
  queue_prices(3);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ASSERT_TRUE(verdicts.hand_over({1, 2}, [released](const database::Conn& conn) -> types::Result<void> {
    released.wait();
    DORVANT_TRY(
        repo::update_outbox_rows(conn, {1, 2},
                                 {{entity::integration_outbox::Column::status, database::Value(repo::kOutboxSent)},
                                  repo::outbox_increment(entity::integration_outbox::Column::attempts)}));
    repo::IntegrationSettingsPatch success;
    success.last_error = repo::SettingsText(std::nullopt);
    return repo::update_integration_settings(conn, success);
  }));
  EXPECT_EQ(verdicts.rows_in_writing(), (std::vector<std::int32_t>{1, 2}));

  receiver.fail_next("events", 503, R"({"code":"maintenance","message":"работы"})");
  auto failing = std::async(std::launch::async, [&] { return run_outbox_pass(store(), loop, clock.now_utc()); });
  EXPECT_TRUE(receiver.wait_until([&] { return receiver.count("events") == 1; }));
  release.set_value();
  const auto outcome = failing.get();
  ASSERT_TRUE(outcome) << types::fmt_app_error(outcome.error());
  EXPECT_EQ(outcome->kind, PassOutcome::Kind::Undelivered);
  EXPECT_TRUE(verdicts.rows_in_writing().empty());
  const auto sent = types::parse_json(receiver.requests().back().body);
  ASSERT_TRUE(sent);
  const auto* batch = sent->find("events")->as_array();
  ASSERT_EQ(batch->size(), 1u);
  EXPECT_EQ(*(*batch)[0].find("seq")->as_i64(), 3);
  EXPECT_EQ(statuses(), (std::vector<std::string>{"sent", "sent", "pending"}));
  EXPECT_EQ(station.number("SELECT attempts FROM integration_outbox WHERE id = 3"), 1);
  EXPECT_EQ(repo::load_integration_settings(store())->last_error, "HTTP 503: работы");
}

// A write that marks one row sent, on the writer's connection.
VerdictWriter::Write mark_sent(std::int32_t id) {
  return [id](const database::Conn& conn) -> types::Result<void> {
    return repo::update_outbox_rows(conn, {id},
                                    {{entity::integration_outbox::Column::status, database::Value(repo::kOutboxSent)}});
  };
}

// A write that waits to be let go, then does `then`; `taken` is set once the writer runs it.
VerdictWriter::Write held_write(std::shared_ptr<std::promise<void>> taken, std::shared_future<void> released,
                                VerdictWriter::Write then) {
  return [taken, released, then](const database::Conn& conn) -> types::Result<void> {
    taken->set_value();
    released.wait();
    return then(conn);
  };
}

// Writes handed over while the writer is busy wait for it and then go in one transaction: the
// second sees the first one's change before the commit, which another connection does not.
TEST_F(IntegrationSenderTest, WritesWaitingForTheWriterShareOneTransaction) {
  queue_prices(3);
  VerdictWriter writer(store());
  auto taken = std::make_shared<std::promise<void>>();
  std::promise<void> release;
  ASSERT_TRUE(writer.hand_over({1}, held_write(taken, release.get_future().share(), mark_sent(1))));
  taken->get_future().wait();  // the first write is the writer's now: the next two wait
  ASSERT_TRUE(writer.hand_over({2}, mark_sent(2)));
  std::string seen_inside, seen_outside;
  ASSERT_TRUE(writer.hand_over({3}, [&](const database::Conn& conn) -> types::Result<void> {
    const database::BuiltStatement read{"SELECT status FROM integration_outbox WHERE id = 2", {}};
    auto rows = database::run(conn, read);
    if (rows && rows->next().value_or(false))
      seen_inside = database::FieldReader<std::string>::read(rows->stmt(), 0, "status").value_or("?");
    seen_outside = station.text("SELECT status FROM integration_outbox WHERE id = 2");
    return mark_sent(3)(conn);
  }));
  EXPECT_EQ(writer.rows_in_writing(), (std::vector<std::int32_t>{1, 2, 3}));
  release.set_value();
  ASSERT_TRUE(writer.settle());
  EXPECT_EQ(seen_inside, "sent");
  EXPECT_EQ(seen_outside, "pending");
  EXPECT_EQ(statuses(), (std::vector<std::string>{"sent", "sent", "sent"}));
  EXPECT_TRUE(writer.rows_in_writing().empty());
}

// A failed write is given back once, by the next hand-over or settle. The writes waiting behind
// it are not taken (their rows stay as they are), nor is a write handed over before the failure
// was given back; the writer's end finishes what it holds.
TEST_F(IntegrationSenderTest, AFailedWriteIsGivenBackOnceAndWhatWaitsBehindItIsNotWritten) {
  queue_prices(3);
  const auto failing = [](const database::Conn&) -> types::Result<void> {
    return std::unexpected(types::AppError::Database("disk gone"));
  };
  VerdictWriter writer(store());
  ASSERT_TRUE(writer.hand_over({7}, failing));
  const auto first = writer.settle();
  ASSERT_FALSE(first);
  EXPECT_NE(types::fmt_app_error(first.error()).find("disk gone"), std::string::npos);
  EXPECT_TRUE(writer.settle());  // given back once
  EXPECT_TRUE(writer.rows_in_writing().empty());

  // The failing write's own change goes with its transaction, and the write waiting behind it
  // is dropped.
  auto taken = std::make_shared<std::promise<void>>();
  std::promise<void> release;
  ASSERT_TRUE(writer.hand_over(
      {1}, held_write(taken, release.get_future().share(), [&](const database::Conn& conn) -> types::Result<void> {
        DORVANT_TRY(mark_sent(1)(conn));
        return failing(conn);
      })));
  taken->get_future().wait();
  ASSERT_TRUE(writer.hand_over({2}, mark_sent(2)));
  release.set_value();
  EXPECT_FALSE(writer.settle());
  EXPECT_EQ(statuses(), (std::vector<std::string>{"pending", "pending", "pending"}));

  // A failure not yet given back refuses the next hand-over, whose write never runs. The rows
  // in writing are none once the failure is in.
  ASSERT_TRUE(writer.hand_over({3}, failing));
  while (!writer.rows_in_writing().empty()) std::this_thread::yield();
  bool ran = false;
  EXPECT_FALSE(writer.hand_over({3}, [&ran](const database::Conn&) -> types::Result<void> {
    ran = true;
    return {};
  }));
  EXPECT_TRUE(writer.settle());
  EXPECT_FALSE(ran);

  bool written = false;
  {
    VerdictWriter ending(store());
    ASSERT_TRUE(ending.hand_over({1}, [&written](const database::Conn&) -> types::Result<void> {
      written = true;
      return {};
    }));
  }
  EXPECT_TRUE(written);
}

// A batch read ahead belongs to the settings it was read with. The settings are saved while a full
// batch is on its way (the save gives the old token back): the batch read meanwhile is dropped
// with its client and token, and every row after the save goes to the account, address and switch
// the settings now name; the old account takes no other request, not even a login.
TEST_F(IntegrationSenderTest, SettingsSavedWhileAFullBatchTravelsTakeEffectForEveryLaterRow) {
  struct Case {
    const char* name;
    const char* user;
    const char* password;
    bool enabled;
  };
  for (const Case& c : {Case{"another account and address", "acc2", "pw2", true},
                        Case{"another address, the same account", "acc", "pw", true},
                        Case{"the sending switched off", "acc", "pw", false}}) {
    SCOPED_TRACE(c.name);
    fakes::IntegrationReceiver old_account;
    fakes::IntegrationReceiver new_account(c.user, c.password);
    point_at(old_account);
    VerdictWriter verdicts(store());
    NextBatchReader ahead;
    const SenderEnv loop{clock, std::chrono::seconds(30), nullptr, &verdicts, &ahead};
    queue_prices(250);
    const auto first_row = station.number("SELECT MIN(id) FROM integration_outbox");
    old_account.withhold_event_answers(true);
    auto on_its_way = std::async(std::launch::async, [&] { return run_outbox_pass(store(), loop, clock.now_utc()); });
    ASSERT_TRUE(old_account.wait_until([&] { return old_account.events().size() == 100; }));
    records::SaveIntegrationSettingsDTO dto;
    dto.enabled = c.enabled;
    dto.base_url = c.enabled ? new_account.base_url() : old_account.base_url();
    dto.username = c.user;
    dto.password = records::SecretText(c.password);
    dto.doc_types = {"sale"};
    ASSERT_TRUE(save_integration_settings(store(), dto, clock));
    const auto old_requests = old_account.count("events") + old_account.count("login");
    old_account.withhold_event_answers(false);
    const auto first = on_its_way.get();
    ASSERT_TRUE(first) << types::fmt_app_error(first.error());
    EXPECT_EQ(first->sent, 100u);
    for (int i = 0; i < 8; ++i) {
      const auto outcome = run_outbox_pass(store(), loop, clock.now_utc());
      ASSERT_TRUE(outcome) << types::fmt_app_error(outcome.error());
      if (outcome->kind != PassOutcome::Kind::Delivered) break;
    }
    ASSERT_TRUE(verdicts.settle());
    EXPECT_EQ(old_account.count("events") + old_account.count("login"), old_requests);
    EXPECT_EQ(old_account.events().size(), 100u);
    if (c.enabled) {
      EXPECT_EQ(new_account.events().size(), 150u);
      EXPECT_EQ(new_account.events().front().seq, first_row + 100);
      EXPECT_EQ(station.number("SELECT COUNT(*) FROM integration_outbox WHERE status = 'sent'"), 250);
      EXPECT_EQ(new_account.count("login"), 1u);
    } else {
      EXPECT_EQ(new_account.count("events"), 0u);
      EXPECT_EQ(station.number("SELECT COUNT(*) FROM integration_outbox WHERE status = 'pending' AND attempts = 0"),
                150);
    }
    station.exec("DELETE FROM integration_outbox");
  }
}

// A sale's "document.posted" is answered 503 (Retry-After 12) and the sale is deleted: its
// cancellation is due first and is taken, and the backed-off row is superseded rather than sent
// as posted after it. Deleted while no cancellation was queued (the sending was off), the row goes
// out as the cancellation. Either way the receiver ends holding the sale cancelled.
TEST_F(IntegrationSenderTest, ASaleDeletedAfterItsPostedRowWasQueuedNeverReachesTheReceiverAsPosted) {
  for (const bool cancellation_queued : {true, false}) {
    SCOPED_TRACE(cancellation_queued ? "its cancellation queued" : "no cancellation queued");
    fakes::IntegrationReceiver target;
    point_at(target);
    const std::string id = cancellation_queued ? "sale-queued" : "sale-alone";
    records::Document document;
    document.id = id;
    document.type = "sale";
    document.posted_at = "2025-03-01T09:00:00Z";
    document.items.resize(1);
    document.items[0].quantity = 2;
    document.checksum = document_checksum(document);
    ASSERT_TRUE(repo::save_document_snapshot(store(), document, false, std::nullopt, clock.now_utc()));
    ASSERT_TRUE(repo::enqueue_document_event(store(), id, repo::IntegrationEventType::DocumentPosted, clock.now_utc()));
    target.fail_next("events", 503, R"({"code":"maintenance","message":"работы"})", {{"Retry-After", "12"}});
    EXPECT_EQ(pass().kind, PassOutcome::Kind::Undelivered);

    ASSERT_TRUE(repo::set_snapshot_status(store(), id, "2025-03-01T10:00:05Z", clock.now_utc()));
    if (cancellation_queued) {
      ASSERT_TRUE(
          repo::enqueue_document_event(store(), id, repo::IntegrationEventType::DocumentCancelled, clock.now_utc()));
      EXPECT_EQ(pass().sent, 1u);
    }
    clock.advance(std::chrono::seconds(13));
    pass();
    EXPECT_EQ(pass().kind, PassOutcome::Kind::Idle);
    const auto events = target.events();
    ASSERT_FALSE(events.empty());
    for (const auto& event : events) EXPECT_EQ(event.type, "document.cancelled") << event.id;
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(*events.back().data.find("document_id")->as_string(), id);
    EXPECT_EQ(events.back().occurred_at, "2025-03-01T10:00:05Z");
    EXPECT_EQ(statuses(), cancellation_queued ? (std::vector<std::string>{"superseded", "sent"})
                                              : (std::vector<std::string>{"sent"}));
    station.exec("DELETE FROM integration_outbox");
  }
}

// A sale the receiver rejected, then changed: its new row carries what the rejected one would.
// Retried, whether every failed row or the old row alone, the sale reaches the receiver once as
// it stands, never its content twice under two rows.
TEST_F(IntegrationSenderTest, ARejectedSaleChangedAndRetriedReachesTheReceiverOnceAsItStands) {
  struct Case {
    const char* name;
    bool new_row_rejected;  // the changed sale's own row rejected too before the retry
    bool retry_all;         // every failed row retried, else the old row alone
  };
  for (const Case& c : {Case{"both rejected, all retried", true, true}, Case{"old row retried alone", false, false},
                        Case{"all retried before the new row went", false, true}}) {
    SCOPED_TRACE(c.name);
    fakes::IntegrationReceiver target;
    point_at(target);
    const std::string id = std::string("sale-") + c.name;
    std::string checksum;
    const auto post = [&](int quantity) {
      records::Document document;
      document.id = id;
      document.type = "sale";
      document.posted_at = "2025-03-01T09:00:00Z";
      document.items.resize(1);
      document.items[0].quantity = quantity;
      document.checksum = checksum = document_checksum(document);
      ASSERT_TRUE(repo::save_document_snapshot(store(), document, false, std::nullopt, clock.now_utc()));
      ASSERT_TRUE(
          repo::enqueue_document_event(store(), id, repo::IntegrationEventType::DocumentPosted, clock.now_utc()));
    };
    post(1);
    target.reject_next_events(1, "нет такой позиции");
    EXPECT_EQ(pass().rejected, 1u);
    const auto old_row = station.number("SELECT MIN(id) FROM integration_outbox");
    post(2);
    if (c.new_row_rejected) {
      target.reject_next_events(1, "нет такой позиции");
      EXPECT_EQ(pass().rejected, 1u);
    }
    if (c.retry_all) {
      ASSERT_TRUE(retry_failed_rows_and_resume(store(), clock.now_utc()));
    } else {
      ASSERT_TRUE(retry_outbox_row_and_resume(store(), static_cast<std::int32_t>(old_row), clock.now_utc()));
    }
    pass();
    EXPECT_EQ(pass().kind, PassOutcome::Kind::Idle);
    std::vector<std::string> accepted;
    for (const auto& event : target.events())
      if (event.verdict == "accepted") accepted.push_back(*event.data.find("document")->find("checksum")->as_string());
    EXPECT_EQ(accepted, std::vector<std::string>{checksum});
    EXPECT_EQ(station.number("SELECT COUNT(*) FROM integration_outbox WHERE status NOT IN ('sent', 'superseded')"), 0);
    station.exec("DELETE FROM integration_outbox");
  }
}

// A batch held past the request's time-out while its price is renewed: the stale figures may be
// judged whenever the receiver gets to them, so the renewal goes out as an event queued later, with
// a higher seq and its own time, and the old row is not sent again.
TEST_F(IntegrationSenderTest, APriceRenewedWhileItsBatchIsHeldPastTheTimeOutRisesInSeq) {
  ASSERT_TRUE(repo::enqueue_integration_event(store(), "price-1", repo::IntegrationEventType::PriceChanged,
                                              price_payload("78"), clock.now_utc()));
  const SenderEnv impatient{clock, std::chrono::seconds(1), nullptr};
  receiver.withhold_event_answers(true);
  const auto lost = run_outbox_pass(store(), impatient, clock.now_utc());
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->kind, PassOutcome::Kind::Undelivered);
  clock.advance(std::chrono::seconds(3));
  ASSERT_TRUE(repo::enqueue_integration_event(store(), "price-1", repo::IntegrationEventType::PriceChanged,
                                              price_payload("88"), clock.now_utc()));
  receiver.withhold_event_answers(false);
  clock.advance(std::chrono::hours(1));
  EXPECT_EQ(pass().sent, 1u);
  EXPECT_EQ(pass().kind, PassOutcome::Kind::Idle);
  const auto events = receiver.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(*events[0].data.find("price")->as_string(), "78");
  EXPECT_EQ(*events[1].data.find("price")->as_string(), "88");
  EXPECT_GT(events[1].seq, events[0].seq);
  EXPECT_GT(events[1].occurred_at, events[0].occurred_at);
  EXPECT_EQ(events[1].verdict, "accepted");
  EXPECT_EQ(statuses(), (std::vector<std::string>{"superseded", "sent"}));
}

// A stored payload no reader takes as it stands (bytes that are not UTF-8, a member repeated at
// any depth, which a strict receiver refuses with the whole batch) is its own row's error, in
// words, shown in the outbox list; the rows beside it go out.
TEST_F(IntegrationSenderTest, APayloadThatDoesNotReadStrictlyIsItsRowsErrorAndTheOthersGoOut) {
  const struct BadCase {
    const char* stored;  // an SQL expression
    const char* error;
  } cases[] = {
      {"CAST(X'7B227072696365223A2280FF227D' AS TEXT)", "содержимое события не в кодировке UTF-8"},
      {R"('{"price":"1","price":"2"}')", R"(в содержимом события повторяется поле "price")"},
      {R"('{"a":[{"b":1,"c":{"d":0,"d":1}}]}')", R"(в содержимом события повторяется поле "d")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    fakes::IntegrationReceiver target;
    point_at(target);
    queue_prices(3);
    station.exec(std::string("UPDATE integration_outbox SET payload = ") + c.stored + " WHERE document_id = 'price-2'");
    const auto outcome = pass();
    EXPECT_EQ(outcome.kind, PassOutcome::Kind::Delivered);
    EXPECT_EQ(outcome.sent, 2u);
    EXPECT_EQ(pass().kind, PassOutcome::Kind::Idle);
    std::vector<std::string> prices;
    for (const auto& event : target.events()) prices.push_back(*event.data.find("price")->as_string());
    EXPECT_EQ(prices, (std::vector<std::string>{"p1", "p3"}));
    EXPECT_EQ(statuses(), (std::vector<std::string>{"sent", "error", "sent"}));
    EXPECT_FALSE(repo::load_integration_settings(store())->paused_reason);
    records::IntegrationOutboxQueryDTO query;
    query.status = "error";
    query.page = 1;
    query.per_page = 10;
    const auto page = list_outbox(store(), query);
    ASSERT_TRUE(page) << types::fmt_app_error(page.error());
    ASSERT_EQ(page->rows.size(), 1u);
    EXPECT_EQ(page->rows[0].document_id, "price-2");
    EXPECT_TRUE(page->rows[0].last_error && page->rows[0].last_error->starts_with(c.error))
        << *page->rows[0].last_error;
    station.exec("DELETE FROM integration_outbox");
  }
}

// A full batch backed off (503, Retry-After 120) does not hide the due rows queued behind it: the
// next pass takes the first 100 rows whose time has come, not the first 100 pending ones.
TEST_F(IntegrationSenderTest, BackedOffRowsDoNotHoldBackTheDueRowsBehindThem) {
  queue_prices(150);
  receiver.fail_next("events", 503, R"({"code":"maintenance","message":"работы"})", {{"Retry-After", "120"}});
  EXPECT_EQ(pass().kind, PassOutcome::Kind::Undelivered);
  EXPECT_EQ(station.number("SELECT COUNT(*) FROM integration_outbox WHERE attempts = 1"), 100);
  EXPECT_EQ(pass().sent, 50u);
  EXPECT_EQ(pass().kind, PassOutcome::Kind::Idle);
  clock.advance(std::chrono::seconds(120));
  EXPECT_EQ(pass().sent, 100u);
  EXPECT_EQ(station.number("SELECT COUNT(*) FROM integration_outbox WHERE status = 'sent'"), 150);
}

}  // namespace
}  // namespace dorvant::usecases
