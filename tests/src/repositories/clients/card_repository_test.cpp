/*
 * Checks how cards are found, joined to their clients and changed, with rows put in by the client
 * and card fixture. The fixture holds one leased connection for the whole test, and the direct
 * reads and state writes use it, while balance changes run inside a store transaction. Reads are
 * judged by the returned records; writes are also checked against the database, to show which
 * columns stayed as they were.
 */
#include "repositories/clients/card_repository.hpp"

#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <string>
#include <vector>

#include "database/statement_exec.hpp"
#include "src/repositories/client_card_fixture.hpp"

namespace dorvant::repositories {
namespace {

using records::CardState;

// The member order matters: the store is built first, the lease is taken from it and the
// connection wraps the lease. Destruction runs in reverse, so the lease is given back while the
// store still exists.
class CardStoreTest : public ::testing::Test {
 protected:
  CardStoreTest() : lease_(*db_.store().acquire()), conn_(lease_.db()) {}
  testing::ClientCardStore db_;
  database::PooledConnection lease_;
  database::Conn conn_;
};

TEST_F(CardStoreTest, HardwareIdMatchesExactlyAndOnlyLiveCards) {
  db_.put_client("c1", "Alpha");
  db_.put_client("c-gone", "Gone", "Physical", "2026-02-01T00:00:00+00:00");
  db_.put_card("k1", "c1", "000000FF", "Blocked");
  db_.put_card("k-deleted", "c1", "0000ABCD", "Ready", "2026-02-01T00:00:00+00:00");
  // The card is live and only its client is soft-deleted, so the lookup must still find it.
  db_.put_card("k-gone-client", "c-gone", "00000100");
  struct HwCase {
    std::string hw_id, card;  // "" when none is found
  };
  // The misses differ from a stored id by letter case, by a space after it or by a space before
  // it, and one is the exact id of a soft-deleted card. The lookup neither trims nor folds case.
  const std::vector<HwCase> cases = {
      {"000000FF", "k1"}, {"000000ff", ""}, {"000000FF ", ""},
      {" 000000FF", ""},  {"0000ABCD", ""}, {"00000100", "k-gone-client"},
  };
  for (const auto& c : cases) {
    // The brackets make a leading or trailing space visible in a failure message.
    SCOPED_TRACE("[" + c.hw_id + "]");
    const auto found = find_card_by_hw_id(conn_, c.hw_id);
    if (c.card.empty()) {
      ASSERT_FALSE(found);
      EXPECT_EQ(types::fmt_app_error(found.error()), "db_data_not_found.card_not_found");
      continue;
    }
    ASSERT_TRUE(found) << found.error().text();
    EXPECT_EQ(found->id, c.card);
    ASSERT_TRUE(found->client);  // a soft-deleted client is attached too
    EXPECT_EQ(found->client->id, found->client_id);
  }
  EXPECT_EQ(find_card_by_hw_id(conn_, "000000FF")->state, CardState::Blocked);
}

TEST_F(CardStoreTest, ClientsAttachedInOneReadAndStateTextsParsed) {
  db_.put_client("c1", "Alpha");
  db_.put_card("k1", "c1", "1");
  db_.put_card("k2", "c1", "2", "pour");
  db_.put_card("k3", "NULL", "3", "Pour");
  db_.put_card("k4", "missing-client", "4");
  // The select has no condition, so it brings back the four cards; the indexes below take them in
  // the order they were put in.
  database::Select all(entity::cards::table);
  auto rows = *entity::fetch_all<entity::cards::Entity>(conn_, all);
  const auto cards = load_cards_for_clients(conn_, rows);
  ASSERT_EQ(cards.size(), 4u);
  EXPECT_TRUE(cards[0].client && cards[1].client);
  EXPECT_EQ(cards[0].client->name, "Alpha");
  EXPECT_FALSE(cards[2].client);
  // A client id that matches no row leaves the client empty, just like a card with no client id;
  // the card itself is kept.
  EXPECT_FALSE(cards[3].client);
  // Loading falls back to Ready on an unknown state text, while parse_card_state below returns an
  // error and does not trim the trailing space.
  EXPECT_EQ(cards[1].state, CardState::Ready);  // "pour" names no state
  EXPECT_EQ(cards[2].state, CardState::Pour);
  EXPECT_TRUE(load_cards_for_clients(conn_, {}).empty());
  EXPECT_EQ(parse_card_state("Blocked ").error(), types::AppError::Database("Invalid CardState: Blocked "));
}

TEST_F(CardStoreTest, StateWriteLeavesVersionStampsAndQueueAlone) {
  // The card is soft-deleted, so the test also shows that a state write reaches such a card.
  db_.put_card("k1", "NULL", "1", "Ready", "2026-02-01T00:00:00+00:00");
  ASSERT_TRUE(set_card_state(conn_, "k1", CardState::Pour));
  // The version and update time are the ones the row was inserted with; only the state differs.
  // One card exists, so the query needs no condition.
  EXPECT_EQ(db_.text("SELECT state || '|' || version || '|' || updated_at FROM cards"),
            "Pour|7|2026-01-01T00:00:00+00:00");
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM sync_queue"), 0);
  const auto missing = set_card_state(conn_, "none", CardState::Ready);
  ASSERT_FALSE(missing);
  EXPECT_EQ(types::fmt_app_error(missing.error()), "db_data_not_found.card_not_found");
}

TEST_F(CardStoreTest, BalanceDeltaChecksBothSumsBeforeWriting) {
  struct DeltaCase {
    std::string balance, reserved, balance_change, reserved_change;
    std::string outcome;  // "balance|reserved" written, or the error code
  };
  // Both sums must end at zero or above. -30 + 30 gives 0 and is written; -100 + 30 gives -70 and
  // is refused. With -10 + 5 and a reserve of -1 both sums are negative, and the balance error is
  // the one reported.
  const std::vector<DeltaCase> cases = {
      {"100", "20", "150.25", "0", "250.25|20"},
      {"-30", "0", "30", "0", "0|0"},
      {"-100", "0", "30", "0", "validation_error.insufficient_card_balance"},
      {"10", "-1", "5", "0", "validation_error.invalid_card_reserved"},
      {"-10", "-1", "5", "0", "validation_error.insufficient_card_balance"},
      {"50", "0", "-20", "20", "30|20"},
      {"50", "20", "0", "-20", "50|0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.balance + " " + c.reserved + " " + c.balance_change + " " + c.reserved_change);
    // Clears the previous case's card so that the id k1 can be used again.
    db_.exec("DELETE FROM cards");
    db_.put_card("k1", "NULL", "1", "Ready", "NULL", "NULL", c.balance);
    // put_card has no argument for the reserve, so it is set directly.
    db_.exec("UPDATE cards SET reserved = " + c.reserved);
    const auto written = db_.store().in_transaction([&](SQLite::Database& tx) {
      return apply_card_balance_delta(tx, "k1", *types::Decimal::parse(c.balance_change),
                                      *types::Decimal::parse(c.reserved_change));
    });
    if (written) {
      EXPECT_EQ(written->balance.to_string() + "|" + written->reserved.to_string(), c.outcome);
      // Like a state write, a balance change does not raise the version.
      EXPECT_EQ(written->version, 7);
    } else {
      EXPECT_EQ(types::fmt_app_error(written.error()), c.outcome);
      // SQLite compares the stored balance with the starting one and gives 1 when they are equal,
      // so a refused change has left the balance as it was.
      EXPECT_EQ(db_.number("SELECT balance = " + c.balance + " FROM cards"), 1);
    }
  }
}

}  // namespace
}  // namespace dorvant::repositories
