// The integration's tables: the settings row, the outbox queue and the document snapshots.

#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "repositories/integration/document_snapshot_repository.hpp"
#include "repositories/integration/document_source_repository.hpp"
#include "repositories/integration/integration_settings_repository.hpp"
#include "repositories/integration/outbox_repository.hpp"
#include "shared/keystore/keystore.hpp"
#include "shared/types/time_parse.hpp"
#include "support/migrated_store.hpp"

namespace dorvant::repositories {
namespace {

namespace outbox = entity::integration_outbox;

// Gives the same key on each call, byte i being i * 7 + 1 cut to 8 bits (1, 8, 15 and so on), so
// stores built with it can read each other's sealed texts.
database::KeystoreKey integration_test_key() {
  database::KeystoreKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return key;
}

// The parse result is dereferenced unchecked, so pass only literals that are valid RFC 3339 with
// an offset.
types::UtcTime store_instant(std::string_view text) { return *types::parse_rfc3339(text); }

// Each test gets a fixture, and so a migrated store, of its own. Tests can therefore count on
// outbox ids starting at 1. The store holds a keystore key; a test that needs one without builds
// it itself.
class IntegrationStoreTest : public ::testing::Test {
 protected:
  ::dorvant::testing::MigratedStore station{integration_test_key()};
  const database::DataStore& store() { return station.store(); }
  // The condition is pasted into the SQL as it stands; the default "1" is true for each row and
  // counts the whole outbox.
  std::int64_t rows(const std::string& where = "1") {
    return station.number("SELECT COUNT(*) FROM integration_outbox WHERE " + where);
  }
};

TEST_F(IntegrationStoreTest, SettingsRowIsCreatedOnceWithItsDefaults) {
  // With the table emptied, the loads below have to create the row themselves.
  station.exec("DELETE FROM integration_settings");
  // Two first reads at once: both succeed on the one row.
  auto a = std::async(std::launch::async, [&] { return load_integration_settings(store()); });
  // std::launch::async puts each load on its own thread; under the default policy a load could
  // wait until get() and the two would run one after the other, with no race to test.
  auto b = std::async(std::launch::async, [&] { return load_integration_settings(store()); });
  const auto first = a.get();
  ASSERT_TRUE(first) << types::fmt_app_error(first.error());
  ASSERT_TRUE(b.get());
  // The loser of the race has to find the winner's row, not add a second one or fail.
  EXPECT_EQ(station.number("SELECT COUNT(*) FROM integration_settings"), 1);
  EXPECT_FALSE(first->enabled);
  EXPECT_EQ(first->password, "");
  EXPECT_FALSE(first->access_token);
  EXPECT_FALSE(first->start_at);
  EXPECT_EQ(first->doc_types, (std::vector<std::string>{"sale", "fuel_sale", "contract_fuel_sale", "goods_receipt",
                                                        "goods_issue", "return", "write_off"}));
  // The list is stored as compact JSON, without a blank between its items.
  EXPECT_EQ(station.text("SELECT doc_types FROM integration_settings").find(' '), std::string::npos);
  // An absent start is stored as NULL, which the text helper shows as "<null>".
  EXPECT_EQ(station.text("SELECT start_at FROM integration_settings"), "<null>");
}

TEST_F(IntegrationStoreTest, StoredTextsAreParsedLeniently) {
  // The updates below have no WHERE and would silently change nothing if the row did not exist
  // yet.
  ASSERT_TRUE(load_or_create_settings_row(store()));
  // A bad stored text costs only its own field; the load still succeeds. The document types count
  // only if the whole text is one array of strings: an object, a number among the strings or text
  // after the bracket gives an empty list, while blanks around it and duplicates are kept as they
  // are. The start needs a time with an offset, so a bare date or a local time reads as none. A
  // summary is present if it is valid JSON, and "null" is.
  struct ParseCase {
    const char* doc_types;
    std::size_t count;
    const char* start_at;
    bool has_start;
    const char* summary;
    bool has_summary;
  } cases[] = {
      {"[]", 0, "2025-03-01", false, "null", true},
      {" [\"sale\",\"sale\"] \n", 2, "2025-03-01T10:00:00+05:00", true, "{\"matched\":1}", true},
      {"{\"a\":1}", 0, "2025-03-01T10:00:00", false, "{oops", false},
      {"[\"sale\",1]", 0, "2025-03-01T05:00:00Z", true, "[1,2]", true},
      {"[\"sale\"] x", 0, "", false, "", false},
  };
  for (const auto& c : cases) {
    station.exec(std::string("UPDATE integration_settings SET doc_types = '") + c.doc_types + "', start_at = '" +
                 c.start_at + "', last_reconcile_summary = '" + c.summary + "', password_enc = 'plain'");
    const auto settings = load_integration_settings(store());
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->doc_types.size(), c.count) << c.doc_types;
    EXPECT_EQ(settings->start_at.has_value(), c.has_start) << c.start_at;
    EXPECT_EQ(settings->last_reconcile_summary.has_value(), c.has_summary) << c.summary;
    EXPECT_EQ(settings->password, "plain") << "an unsealed stored text is handed on";
  }
  // 10:00 at +05:00 is 05:00 UTC: the offset is applied, not dropped.
  station.exec("UPDATE integration_settings SET start_at = '2025-03-01T10:00:00+05:00'");
  EXPECT_EQ(*load_integration_settings(store())->start_at, store_instant("2025-03-01T05:00:00Z"));
}

TEST_F(IntegrationStoreTest, TokenAndPatchWriteOnlyTheirColumns) {
  ASSERT_TRUE(load_or_create_settings_row(store()));
  // Known values go into the neighbouring columns first, so that a write reaching beyond its own
  // columns shows up at the end of the test.
  station.exec(
      "UPDATE integration_settings SET enabled = 1, username = 'u', paused_reason = 'auth', last_error = 'x', "
      "updated_at = 'stamp'");
  ASSERT_TRUE(store_access_token(store(), std::string("tok"), std::nullopt));
  const std::string sealed = station.text("SELECT access_token_enc FROM integration_settings");
  EXPECT_NE(sealed, "tok");
  ASSERT_TRUE(store_access_token(store(), std::string("tok"), std::string("2025-01-01T06:00:00+05:00")));
  EXPECT_NE(station.text("SELECT access_token_enc FROM integration_settings"), sealed) << "a fresh nonce";
  // The load unseals the token, while the expiry is kept as the text it came in, offset included.
  auto settings = load_integration_settings(store());
  EXPECT_EQ(settings->access_token, "tok");
  EXPECT_EQ(settings->token_expires_at, "2025-01-01T06:00:00+05:00");

  ASSERT_TRUE(store_access_token(store(), std::string(""), std::string("later")));
  EXPECT_FALSE(load_integration_settings(store())->access_token) << "an empty token reads as none";
  // Clearing the token clears the expiry too, whatever expiry is passed along. The COALESCE
  // reaches its last argument only if both columns are NULL.
  ASSERT_TRUE(store_access_token(store(), std::nullopt, std::string("ignored")));
  EXPECT_EQ(station.text("SELECT COALESCE(access_token_enc, token_expires_at, 'both null') FROM integration_settings"),
            "both null");

  IntegrationSettingsPatch clear_error;
  // The patch has two levels of absence: a field left unset keeps its column, while a field set to
  // an empty SettingsText writes NULL. Here only last_error is set.
  clear_error.last_error = SettingsText(std::nullopt);
  ASSERT_TRUE(update_integration_settings(store(), clear_error));
  settings = load_integration_settings(store());
  EXPECT_FALSE(settings->last_error);
  EXPECT_EQ(settings->paused_reason, "auth");
  EXPECT_TRUE(settings->enabled);
  EXPECT_EQ(settings->username, "u");
  // Neither the token writes nor the patch touch updated_at; a caller that wants it moved has to
  // set it.
  EXPECT_EQ(station.text("SELECT updated_at FROM integration_settings"), "stamp");
}

TEST_F(IntegrationStoreTest, SecretsNeedTheKeystore) {
  ::dorvant::testing::MigratedStore keyless;
  // Without a key a secret is refused rather than stored in the clear.
  EXPECT_FALSE(encrypt_if_keystore(keyless.store(), "secret"));
  EXPECT_EQ(encrypt_if_keystore(keyless.store(), "").value(), "");
  EXPECT_FALSE(store_access_token(keyless.store(), std::string("tok"), std::nullopt));
  // The refused token left nothing in the column, not even its plain text.
  EXPECT_EQ(keyless.text("SELECT COALESCE(access_token_enc, 'none') FROM integration_settings"), "none");
  const auto sealed = encrypt_if_keystore(store(), "пароль").value();
  EXPECT_EQ(decrypt_if_keystore(store(), sealed), "пароль");
  // Reading is more lenient than writing: a text that cannot be unsealed comes back unchanged, so
  // a caller without the key gets the sealed text and no error.
  EXPECT_EQ(decrypt_if_keystore(keyless.store(), sealed), sealed);
}

TEST_F(IntegrationStoreTest, QueueingCoalescesWithAWaitingRow) {
  // The fraction is there to be lost: .900 is cut off, not rounded up, in the stored times checked
  // below.
  const auto now = store_instant("2025-03-01T08:15:00.900Z");
  using enum IntegrationEventType;
  // The result tells whether a row was added. A second posting finds the first still pending and
  // adds none, while a cancellation is queued each time: one posted row and two cancelled ones
  // make three.
  EXPECT_TRUE(enqueue_document_event(store(), "o-1", DocumentPosted, now).value());
  EXPECT_FALSE(enqueue_document_event(store(), "o-1", DocumentPosted, now).value());
  EXPECT_TRUE(enqueue_document_event(store(), "o-1", DocumentCancelled, now).value());
  EXPECT_TRUE(enqueue_document_event(store(), "o-1", DocumentCancelled, now).value());
  EXPECT_EQ(rows("document_id = 'o-1'"), 3);
  EXPECT_EQ(station.number("SELECT COUNT(DISTINCT event_id) FROM integration_outbox"), 3);
  // The COALESCE yields 'nulls' only if all four answer columns are NULL, so one text checks the
  // whole starting state of a row.
  EXPECT_EQ(
      station.text("SELECT next_attempt_at || ' ' || created_at || ' ' || status || ' ' || attempts || ' ' || "
                   "COALESCE(last_error, response_status, sent_at, response_body, 'nulls') FROM integration_outbox "
                   "LIMIT 1"),
      "2025-03-01T08:15:00Z 2025-03-01T08:15:00Z pending 0 nulls");

  // A different n in each payload makes it possible to tell below which call's figures a row
  // holds.
  const auto payload = [](int n) {
    auto out = types::Json::object();
    out.set("n", types::Json(n));
    return out;
  };
  EXPECT_TRUE(enqueue_integration_event(store(), "s-1", ShiftClosed, payload(1), now).value());
  // The id and event id of the first row are kept to prove that the renewal below takes new ones.
  const auto first_id = station.text("SELECT event_id FROM integration_outbox WHERE event = 'shift.closed'");
  const auto first_seq = station.number("SELECT id FROM integration_outbox WHERE event = 'shift.closed'");
  EXPECT_TRUE(enqueue_integration_event(store(), "s-1", ShiftClosed, payload(2), now + std::chrono::hours(1)).value());
  // The renewal is an event of its own, queued later: a new row (a higher seq), its own time and
  // event id; the waiting row is superseded and keeps its id (the old figures may already be on
  // their way under it).
  EXPECT_EQ(rows("event = 'shift.closed' AND status = 'pending'"), 1);
  EXPECT_EQ(station.text("SELECT payload FROM integration_outbox WHERE event = 'shift.closed' AND status = 'pending'"),
            "{\"n\":2}");
  EXPECT_GT(station.number("SELECT id FROM integration_outbox WHERE event = 'shift.closed' AND status = 'pending'"),
            first_seq);
  EXPECT_EQ(
      station.text("SELECT created_at FROM integration_outbox WHERE event = 'shift.closed' AND status = 'pending'"),
      "2025-03-01T09:15:00Z");
  EXPECT_NE(station.text("SELECT event_id FROM integration_outbox WHERE event = 'shift.closed' AND status = 'pending'"),
            first_id);
  EXPECT_EQ(
      station.text("SELECT status || ' ' || event_id FROM integration_outbox WHERE id = " + std::to_string(first_seq)),
      "superseded " + first_id);
  // An opened shift works the other way from a closed one: the waiting row wins, the second call
  // adds nothing and its payload is dropped.
  EXPECT_TRUE(enqueue_integration_event(store(), "s-1", ShiftOpened, payload(1), now).value());
  EXPECT_FALSE(enqueue_integration_event(store(), "s-1", ShiftOpened, payload(2), now).value());
  EXPECT_EQ(station.text("SELECT payload FROM integration_outbox WHERE event = 'shift.opened'"), "{\"n\":1}");

  // A row that left "pending" is never coalesced with; of two pending rows the older one is.
  station.exec("UPDATE integration_outbox SET status = 'sent' WHERE event = 'shift.closed' AND status = 'pending'");
  EXPECT_TRUE(enqueue_integration_event(store(), "s-1", ShiftClosed, payload(3), now).value());
  // The direct insert skips the coalescing, which is how two pending rows of one event can stand
  // side by side here.
  EXPECT_TRUE(insert_outbox_row(store(), "s-1", ShiftClosed, "{\"n\":4}", false, now).value());
  EXPECT_TRUE(enqueue_integration_event(store(), "s-1", ShiftClosed, payload(5), now).value());
  // Payload 2 was sent and stays, 3 was the older pending row and gave way to 5, and 4 stays
  // pending next to it. Payload 1 was superseded earlier and is filtered out with 3.
  EXPECT_EQ(station.column("SELECT payload FROM integration_outbox WHERE event = 'shift.closed' AND status <> "
                           "'superseded' ORDER BY id"),
            (std::vector<std::string>{"{\"n\":2}", "{\"n\":4}", "{\"n\":5}"}));
}

TEST_F(IntegrationStoreTest, TheSameEventQueuedTwiceAtOnceGivesOneRow) {
  const auto now = store_instant("2025-03-01T08:15:00Z");
  // The futures are gathered before the first get(), so the six calls can overlap.
  std::vector<std::future<types::Result<bool>>> calls;
  for (int i = 0; i < 6; ++i)
    calls.push_back(std::async(std::launch::async, [&] {
      return enqueue_document_event(store(), "o-race", IntegrationEventType::DocumentPosted, now);
    }));
  int inserted = 0;
  for (auto& call : calls) {
    auto r = call.get();
    ASSERT_TRUE(r) << types::fmt_app_error(r.error());
    // Losing the race is a success with the value false, so the errors are checked apart from the
    // count.
    inserted += *r ? 1 : 0;
  }
  EXPECT_EQ(inserted, 1);
  // The calls' own answers could agree and still be wrong; the table has the last word.
  EXPECT_EQ(rows("document_id = 'o-race'"), 1);
}

TEST_F(IntegrationStoreTest, RowUpdatesMarksRetriesAndClean_up) {
  const auto now = store_instant("2025-03-01T08:15:00Z");
  // The rows get ids 1 to 4: three of document d and one of e, all with the same event.
  for (const char* doc : {"d", "d", "d", "e"})
    ASSERT_TRUE(insert_outbox_row(store(), doc, IntegrationEventType::DocumentCancelled, std::nullopt, false, now));
  // An empty id list means no rows, not all rows, and an empty list of changes is a success that
  // writes nothing.
  ASSERT_TRUE(update_outbox_rows(store(), {}, {{outbox::Column::status, database::Value("x")}}));
  ASSERT_TRUE(update_outbox_rows(store(), {1}, {}));
  EXPECT_EQ(rows("status = 'pending'"), 4);

  station.exec("UPDATE integration_outbox SET attempts = 2, response_status = 500 WHERE id = 1");
  // Id 99 does not exist and is passed over without an error. Row 1 goes from 2 attempts to 3, and
  // its old response status 500 is cleared because this failure brought none. The time of the next
  // attempt is left as it was.
  ASSERT_TRUE(mark_outbox_rows_error(store(), {1, 99}, "boom", std::nullopt));
  EXPECT_EQ(station.text("SELECT status || ' ' || attempts || ' ' || COALESCE(response_status, 'null') || ' ' || "
                         "last_error || ' ' || next_attempt_at FROM integration_outbox WHERE id = 1"),
            "error 3 null boom 2025-03-01T08:15:00Z");
  station.exec("UPDATE integration_outbox SET status = 'rejected' WHERE id = 2");
  station.exec("UPDATE integration_outbox SET status = 'sent', sent_at = '2025-01-01T00:00:00Z' WHERE id = 3");
  station.exec("UPDATE integration_outbox SET status = 'error' WHERE id = 4");
  // Failed rows with a later row of the same document and event are given up: row 1 (error) and
  // row 2 (rejected) lie before row 3. Row 3 is sent and stays sent; row 4 is the only one of its
  // document and keeps its error.
  ASSERT_TRUE(supersede_outbox_rows(store()));
  EXPECT_EQ(station.column("SELECT status FROM integration_outbox ORDER BY id"),
            (std::vector<std::string>{"superseded", "superseded", "sent", "error"}));

  const auto later = store_instant("2025-03-02T00:00:00Z");
  EXPECT_FALSE(retry_outbox_row(store(), 1, later).value()) << "a superseded row stays";
  EXPECT_TRUE(retry_outbox_row(store(), 4, later).value());
  // The three values are joined without a separator: status pending, 0 attempts, then the time
  // given to the retry. A retried row starts its attempts afresh.
  EXPECT_EQ(station.text("SELECT status || attempts || next_attempt_at FROM integration_outbox WHERE id = 4"),
            "pending02025-03-02T00:00:00Z");
  // Nothing is left to retry: row 4 is pending again and the others are superseded or sent.
  EXPECT_EQ(retry_failed_outbox_rows(store(), later).value(), 0u);

  // Row 4 was created before the limit too, but it is pending and has to outlive the purge, or an
  // event still to be sent would be lost.
  ASSERT_TRUE(purge_outbox_journal(store(), "2025-03-02T00:00:00Z"));
  EXPECT_EQ(station.column("SELECT id FROM integration_outbox ORDER BY id"), (std::vector<std::string>{"4"}))
      << "old sent and superseded rows go, by sent_at and created_at";

  // The total counts the matching rows apart from the page's limit and offset; without a status
  // filter, row 4 is the one left.
  auto page = list_outbox_rows(store(), std::nullopt, 10, 0).value();
  EXPECT_EQ(page.total, 1u);
  EXPECT_EQ(list_outbox_rows(store(), std::string(""), 10, 0).value().total, 0u);
  EXPECT_EQ(count_outbox_rows(store(), "pending").value(), 1u);
}

// A retry never puts back a failed row whose document has a later row of the same event, whatever
// that row's status: the later one holds the newer figures (a price's renewal), and the old ones
// sent after it, at a lower seq, would replace them at the receiver. The latest failed row of each
// document goes back; another event of the same document, or another document, is its own.
TEST_F(IntegrationStoreTest, ARetryNeverPutsBackARowALaterRowOfItsDocumentReplaced) {
  const auto now = store_instant("2025-03-01T08:15:00Z");
  const auto later = store_instant("2025-03-01T09:00:00Z");
  struct Case {
    const char* old_status;
    const char* later_status;
    const char* later_after;  // the later row once the failed rows are retried
  };
  const Case cases[] = {
      {"rejected", "pending", "pending"},  // the renewal still to go, or on its way
      {"rejected", "sent", "sent"},       {"error", "pending", "pending"},
      {"rejected", "error", "pending"},  // the renewal failed too: it goes back, the old row does not
      {"error", "rejected", "pending"},
  };
  const auto status_of = [&](std::int64_t id) {
    return station.text("SELECT status FROM integration_outbox WHERE id = " + std::to_string(id));
  };
  // Rows are inserted as pending and then moved to the wanted status directly. MAX(id) is the row
  // just added, as nothing else writes to this store meanwhile.
  const auto queue = [&](const std::string& document, IntegrationEventType event, const char* status) {
    EXPECT_TRUE(insert_outbox_row(store(), document, event, "{\"price\":\"" + document + "\"}", false, now));
    const auto id = station.number("SELECT MAX(id) FROM integration_outbox");
    station.exec("UPDATE integration_outbox SET status = '" + std::string(status) +
                 "' WHERE id = " + std::to_string(id));
    return id;
  };
  std::vector<std::pair<std::int64_t, std::int64_t>> pairs;  // old row, later row
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string document = "price-" + std::to_string(i);
    // The order of the two calls matters: the old row has to get the lower id, since a row counts
    // as later by its id.
    const auto old_id = queue(document, IntegrationEventType::PriceChanged, cases[i].old_status);
    pairs.emplace_back(old_id, queue(document, IntegrationEventType::PriceChanged, cases[i].later_status));
  }
  // Another event of a document, and a document of its own: each goes back.
  const auto opened = queue("shift-1", IntegrationEventType::ShiftOpened, "rejected");
  // This row is later and of the same document, but of another event, so it must not hold back the
  // opened row above.
  queue("shift-1", IntegrationEventType::ShiftClosed, "pending");
  const auto alone = queue("price-alone", IntegrationEventType::PriceChanged, "error");

  // One row retried by its id: superseded, not put back, while the later row waits as it was.
  EXPECT_FALSE(retry_outbox_row(store(), static_cast<std::int32_t>(pairs[0].first), later).value());
  // The single retry does more than refuse: it closes the old row, so that a later retry of all
  // failed rows does not meet it again.
  EXPECT_EQ(status_of(pairs[0].first), "superseded");
  EXPECT_EQ(status_of(pairs[0].second), "pending");
  EXPECT_EQ(
      station.text("SELECT next_attempt_at FROM integration_outbox WHERE id = " + std::to_string(pairs[0].second)),
      "2025-03-01T08:15:00Z");

  EXPECT_EQ(retry_failed_outbox_rows(store(), later).value(), 4u);  // two later rows, the shift's, the lone price
  // Each old row ends superseded, also where the later row was already sent and nothing of that
  // document is left to send. A later row that had failed is pending again; the others keep their
  // status.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(std::string(cases[i].old_status) + " then " + cases[i].later_status);
    EXPECT_EQ(status_of(pairs[i].first), "superseded");
    EXPECT_EQ(status_of(pairs[i].second), cases[i].later_after);
  }
  EXPECT_EQ(status_of(opened), "pending");
  EXPECT_EQ(status_of(alone), "pending");
  // The rows were queued at 08:15 and retried at 09:00. With DISTINCT, one time in the answer
  // means the matching rows share it; pairs 3 and 4 are the cases whose later row had failed.
  EXPECT_EQ(station.text("SELECT group_concat(DISTINCT next_attempt_at) FROM integration_outbox WHERE status = "
                         "'pending' AND attempts = 0 AND id IN (" +
                         std::to_string(pairs[3].second) + ", " + std::to_string(pairs[4].second) + ", " +
                         std::to_string(opened) + ", " + std::to_string(alone) + ")"),
            "2025-03-01T09:00:00Z");
}

// The rows to send leave out the rows passed over, however these fall: a few runs of ids (compared
// by range) or many scattered ids (compared by list); they read what a send reads and leave the
// answer columns empty.
TEST_F(IntegrationStoreTest, RowsToSendPassOverTheGivenRowsAndReadWhatASendReads) {
  const auto now = store_instant("2025-03-01T08:15:00Z");
  // Ids 1 to 12 follow the order of insertion, so the numbers in the cases below are row ids.
  for (int i = 1; i <= 12; ++i)
    ASSERT_TRUE(insert_outbox_row(store(), "doc-" + std::to_string(i), IntegrationEventType::DocumentCancelled,
                                  std::nullopt, false, now));
  // Row 6 is no longer pending and must be missing from each answer, passed over or not.
  station.exec("UPDATE integration_outbox SET status = 'sent', sent_at = 'x' WHERE id = 6");
  // Row 1 is given a past failure, so that the empty answer columns checked at the end are the
  // work of the query and not of a fresh row.
  station.exec(
      "UPDATE integration_outbox SET last_error = 'boom', response_status = 503, response_body = '{}', "
      "attempts = 2 WHERE id = 1");
  struct Case {
    std::vector<std::int32_t> passed_over;
    std::uint64_t limit;
    std::vector<std::int32_t> ids;
  };
  // The limit applies to what remains after the exclusion: {4, 2, 3, 3, 9} comes down to the runs
  // 2-4 and 9, which leaves 1, 5, 7, 8 and so on, and a limit of 3 gives 1, 5, 7. Ids beyond the
  // table, such as 100, do no harm.
  const Case cases[] = {
      {{}, 100, {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12}},
      {{2, 3, 4}, 100, {1, 5, 7, 8, 9, 10, 11, 12}},
      {{4, 2, 3, 3, 9}, 3, {1, 5, 7}},                  // unsorted, repeated, two runs
      {{1, 3, 5, 7, 9, 11}, 100, {2, 4, 8, 10, 12}},    // six runs: a list
      {{1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12}, 100, {}},  // the sent row 6 between the runs
      {{12, 13, 14, 100}, 100, {1, 2, 3, 4, 5, 7, 8, 9, 10, 11}},
  };
  for (const auto& c : cases) {
    const auto found = select_rows_to_send(store(), c.limit, c.passed_over);
    ASSERT_TRUE(found) << types::fmt_app_error(found.error());
    std::vector<std::int32_t> ids;
    for (const auto& row : *found) ids.push_back(row.id);
    // The vectors are compared in order, so the rows have to come back by ascending id, oldest
    // first.
    EXPECT_EQ(ids, c.ids) << ::testing::PrintToString(c.passed_over);
  }
  const auto first = select_rows_to_send(store(), 1).value().at(0);
  EXPECT_EQ(first.document_id, "doc-1");
  EXPECT_EQ(first.event, "document.cancelled");
  EXPECT_EQ(first.status, "pending");
  // The attempts are read, unlike the rest of the past failure, and so is the event id that an
  // answer is matched by later.
  EXPECT_EQ(first.attempts, 2);
  EXPECT_EQ(first.next_attempt_at, "2025-03-01T08:15:00Z");
  EXPECT_EQ(first.created_at, "2025-03-01T08:15:00Z");
  EXPECT_EQ(first.event_id, station.text("SELECT event_id FROM integration_outbox WHERE id = 1"));
  // This one is empty in the table as well: the row was inserted without a payload.
  EXPECT_FALSE(first.payload);
  EXPECT_FALSE(first.last_error);
  EXPECT_FALSE(first.response_status);
  EXPECT_FALSE(first.response_body);
  EXPECT_FALSE(first.sent_at);
}

// Each answer goes to its row only while the row still holds the event id it went out under, with
// the changes common to all; no answer, no statement.
TEST_F(IntegrationStoreTest, AnswersAreWrittenOnlyToRowsStillUnderTheirEventId) {
  const auto now = store_instant("2025-03-01T08:15:00Z");
  for (const char* doc : {"a", "b", "c"})
    ASSERT_TRUE(insert_outbox_row(store(), doc, IntegrationEventType::DocumentCancelled, std::nullopt, false, now));
  const auto event_id = [&](int id) {
    return station.text("SELECT event_id FROM integration_outbox WHERE id = " + std::to_string(id));
  };
  // The second answer carries an event id that row 2 does not hold, as if the row had been renewed
  // while its old content was on the way.
  const std::vector<OutboxAnswer> answers{
      {1, event_id(1), R"({"status":"accepted"})"},
      {2, "renewed-meanwhile", R"({"status":"accepted"})"},
      {3, event_id(3), R"({"status":"duplicate"})"},
  };
  const auto written = store().in_transaction([&](SQLite::Database& tx) -> types::Result<void> {
    // The empty list comes with a change that would be plain to see: if it were taken for all
    // rows, the status "x" would show in the result below.
    DORVANT_TRY(set_outbox_answers(database::Conn(tx), {}, {{outbox::Column::status, database::Value("x")}}));
    // The response body comes from each answer, while these changes are the same for each matching
    // row. The increment works on the stored value, here from 0 to 1.
    return set_outbox_answers(database::Conn(tx), answers,
                              {{outbox::Column::status, database::Value(std::string(kOutboxSent))},
                               {outbox::Column::response_status, database::Value(200)},
                               outbox_increment(outbox::Column::attempts)});
  });
  ASSERT_TRUE(written) << types::fmt_app_error(written.error());
  // Row 2 is untouched in each column, attempts included, so it is still waiting to be sent. NULLs
  // are shown as '-'.
  EXPECT_EQ(station.column("SELECT status || ' ' || attempts || ' ' || COALESCE(response_status, '-') || ' ' || "
                           "COALESCE(response_body, '-') FROM integration_outbox ORDER BY id"),
            (std::vector<std::string>{R"(sent 1 200 {"status":"accepted"})", "pending 0 - -",
                                      R"(sent 1 200 {"status":"duplicate"})"}));
}

// The checksum is fixed and does not depend on the content; it serves only to be recognised in the
// reconcile entries. An item, where wanted, is a default one, enough to make the list non-empty.
records::Document snapshot_document(std::string id, std::string posted_at, bool with_items) {
  records::Document d;
  d.id = std::move(id);
  d.posted_at = std::move(posted_at);
  d.checksum = "r1:sha256:ab";
  if (with_items) d.items.push_back(records::DocItem{});
  return d;
}

TEST_F(IntegrationStoreTest, SnapshotsAreSavedMarkedAndListedByUtcTime) {
  const auto now = store_instant("2025-03-01T10:00:00Z");
  // 08:30:15.250 at +05:00 is stored as 03:30:15Z: moved to UTC and cut to whole seconds, so that
  // stored times compare as text.
  ASSERT_TRUE(save_document_snapshot(store(), snapshot_document("a", "2025-03-01T08:30:15.250+05:00", true), false,
                                     std::nullopt, now));
  EXPECT_EQ(station.text("SELECT posted_at FROM integration_documents WHERE document_id = 'a'"),
            "2025-03-01T03:30:15Z");
  // A time that cannot be parsed is stored as it came instead of failing the save.
  ASSERT_TRUE(
      save_document_snapshot(store(), snapshot_document("b", "not a time", false), true, std::string("gone"), now));
  EXPECT_EQ(station.text("SELECT posted_at || ' ' || status FROM integration_documents WHERE document_id = 'b'"),
            "not a time deleted");
  // Saving the same document again replaces its row: b gets a valid time, is posted again and
  // loses its deletion time.
  ASSERT_TRUE(
      save_document_snapshot(store(), snapshot_document("b", "2025-03-01T04:00:00Z", true), false, std::nullopt, now));
  EXPECT_EQ(station.text("SELECT status || COALESCE(deleted_at, '-') FROM integration_documents WHERE document_id "
                         "= 'b'"),
            "posted-");

  // The resync save only fills gaps. Document a is already stored, so the call answers false and
  // neither the new time nor the deleted mark is taken over.
  EXPECT_FALSE(
      save_resync_snapshot(store(), snapshot_document("a", "2025-03-02T00:00:00Z", false), true, std::nullopt, now)
          .value());
  EXPECT_EQ(station.text("SELECT posted_at FROM integration_documents WHERE document_id = 'a'"),
            "2025-03-01T03:30:15Z");
  // Document c is not stored yet, so the same call adds it and answers true.
  EXPECT_TRUE(
      save_resync_snapshot(store(), snapshot_document("c", "2025-03-01T05:00:00Z", false), false, std::nullopt, now)
          .value());

  // Marking succeeds once. The second call answers false and keeps the first deletion time, and an
  // unknown document is false as well, not an error.
  EXPECT_TRUE(set_snapshot_status(store(), "a", "2025-03-01T15:00:00+05:00", now).value());
  EXPECT_FALSE(set_snapshot_status(store(), "a", "again", now).value());
  EXPECT_FALSE(set_snapshot_status(store(), "none", "x", now).value());
  const auto a = find_document_snapshot(store(), "a").value();
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->deleted);
  EXPECT_EQ(a->deleted_at, "2025-03-01T15:00:00+05:00");
  // The status is compared exactly: with a capital letter it does not count as deleted.
  station.exec("UPDATE integration_documents SET status = 'Deleted' WHERE document_id = 'c'");
  EXPECT_FALSE(find_document_snapshot(store(), "c").value()->deleted);

  // The period includes its start and leaves out its end: a at 03:30:15 is exactly on the start
  // and is listed, b at 04:00 lies inside, and c at 05:00 is exactly on the end and is not.
  const auto listed =
      list_period_snapshots(store(), store_instant("2025-03-01T03:30:15Z"), store_instant("2025-03-01T05:00:00Z"))
          .value();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].document_id, "a");
  EXPECT_EQ(listed[1].document_id, "b");
  // With equal bounds the period holds no moment, so the answer is empty and not an error.
  EXPECT_TRUE(list_period_snapshots(store(), now, now).value().empty());

  std::vector<records::ReconcileDocument> entries;
  // The entries are filled in the order of the listed snapshots. The deleted a is reported as
  // cancelled, while the posted b carries its stored checksum.
  snapshot_reconcile_status(listed, entries);
  EXPECT_EQ(entries[0].status, "cancelled");
  EXPECT_EQ(entries[0].checksum, "");
  EXPECT_EQ(entries[1].status, "posted");
  EXPECT_EQ(entries[1].checksum, "r1:sha256:ab");
}

TEST_F(IntegrationStoreTest, EmptyItemsTest) {
  const auto with_payload = [](std::string payload) {
    DocumentSnapshot s;
    s.payload = std::move(payload);
    return s;
  };
  // Only an items array that is present and has no element counts as empty. A payload that cannot
  // be read, has no items, or holds null or an object there answers false, so a damaged snapshot
  // is not mistaken for an empty document.
  EXPECT_TRUE(payload_items_empty(with_payload(R"({"items":[]})")));
  for (const char* payload : {"not json", R"({"x":1})", R"({"items":null})", R"({"items":{}})", R"({"items":[1]})"})
    EXPECT_FALSE(payload_items_empty(with_payload(payload))) << payload;
  // The deleted mark is enough to make a snapshot void, even with a payload that cannot be parsed.
  auto deleted = with_payload("not json");
  deleted.deleted = true;
  EXPECT_TRUE(snapshot_is_void(deleted));
}

TEST_F(IntegrationStoreTest, ShiftOfAMomentAndItsNumber) {
  namespace rows = dorvant::testing::rows;
  // Inside this test the name rows stands for the namespace of row builders and hides the
  // fixture's counting method.
  const auto shift = [&](const char* id, const char* opened) {
    return rows::shift(id).opened(opened, "u").data_open("[]").stamped("x");
  };
  shift("s1", "2025-03-01T05:00:00+00:00").closed("2025-03-01T10:00:00+00:00").insert(store());
  shift("s2", "2025-03-01T10:00:00+00:00").insert(store());
  // A shift of another device, open since before the others; it must neither cover a moment of
  // "dev" nor add to its numbering.
  shift("other", "2025-03-01T01:00:00+00:00").device("dev2").insert(store());
  // The connection works on the lease's database, so the lease has to stay alive for all the
  // lookups below.
  auto lease = store().acquire().value();
  const database::Conn conn(lease.db());
  // At 10:00 sharp the first shift closes and the second opens, and the moment belongs to the
  // second; one second earlier it is still the first's.
  EXPECT_EQ(find_covering_shift(conn, "dev", store_instant("2025-03-01T10:00:00Z")).value()->id, "s2");
  EXPECT_EQ(find_covering_shift(conn, "dev", store_instant("2025-03-01T09:59:59Z")).value()->id, "s1");
  // At 04:00 "dev" has no shift yet. The shift of dev2 is open then, so an answer here would mean
  // the device was ignored.
  EXPECT_FALSE(find_covering_shift(conn, "dev", store_instant("2025-03-01T04:00:00Z")).value());
  // The number counts the device's shifts opened up to and including the moment: s1 and s2 at
  // 10:00 make 2, s1 alone at 05:00 makes 1.
  EXPECT_EQ(count_shift_number(conn, "dev", store_instant("2025-03-01T10:00:00Z")).value(), 2u);
  EXPECT_EQ(count_shift_number(conn, "dev", store_instant("2025-03-01T05:00:00Z")).value(), 1u);
}

}  // namespace
}  // namespace dorvant::repositories
