/*
 * Runs card top-ups and the lookup by hardware id against the fixture's SQLite store, then checks
 * both the returned card and the rows left behind. Cards, clients and cars are seeded directly
 * through the fixture, so a test can start from states such as a negative balance or a deleted
 * car. A top-up is followed through its effects: the card's balance, a row in card_topups and an
 * entry in sync_queue. One test runs writers in parallel threads on the same card, another passes
 * a fixed instant to the lookup so that expiry edges are exact.
 */
#include "usecases/clients/card_usecases.hpp"

#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "repositories/clients/card_repository.hpp"
#include "shared/types/time_parse.hpp"
#include "src/repositories/client_card_fixture.hpp"
#include "support/time_text.hpp"

namespace dorvant::usecases {
namespace {

using repositories::testing::ClientCardStore;

// The parsed amount is dereferenced unchecked, so callers must pass valid decimal text; zero and
// negative numbers parse and are left for topup_card to refuse.
records::TopupCardDTO topup_of(const std::string& card, const std::string& amount, const std::string& comment = "") {
  records::TopupCardDTO dto;
  dto.card_id = card;
  dto.amount = *types::Decimal::parse(amount);
  dto.comment = comment;
  return dto;
}

// The instant given here ends up as created_at of the top-up row, while the card's own updated_at
// is expected to stay as seeded.
const TopupAuthor kTopupDesk{std::string("cashier"), "dev-1", dorvant::testing::utc_of("2026-03-01T08:00:00+00:00")};

class CardUsecasesTest : public ::testing::Test {
 protected:
  ClientCardStore db_;
};

TEST_F(CardUsecasesTest, TopupRecordsTheRowAndMovesOnlyTheBalance) {
  // This card is both blocked and soft-deleted, and the top-up still succeeds: neither state stops
  // money from being added, although the lookup refuses such cards.
  db_.put_card("k1", "NULL", "1", "Blocked", "2026-02-01T00:00:00+00:00", "NULL", "100");
  // A non-zero hold shows that the top-up leaves reserved alone: 100 + 150.25 gives 250.25, with
  // the 20 neither added nor released.
  db_.exec("UPDATE cards SET reserved = 20");
  const auto card = topup_card(db_.store(), topup_of("k1", "150.25", "cash desk"), kTopupDesk);
  ASSERT_TRUE(card) << card.error().text();
  EXPECT_EQ(card->balance.to_string(), "250.25");
  EXPECT_EQ(card->reserved.to_string(), "20");
  EXPECT_EQ(card->version, 7);
  EXPECT_EQ(card->updated_at, "2026-01-01T00:00:00+00:00");
  EXPECT_FALSE(card->client);
  // IFNULL is needed because joining a NULL with || makes the whole SQL text NULL, and a top-up
  // made without an order has no order_id.
  EXPECT_EQ(db_.text("SELECT card_id || '|' || amount || '|' || IFNULL(order_id, 'none') || '|' || comment || '|' || "
                     "created_by || '|' || device_id || '|' || created_at || '|' || version FROM card_topups"),
            "k1|150.25|none|cash desk|cashier|dev-1|2026-03-01T08:00:00+00:00|1");
  // The server keeps the card: the new balance goes to it with the top-up (its version as
  // stored), so no pull of an earlier copy takes it back.
  EXPECT_EQ(db_.text("SELECT entity_type || '|' || entity_id || '|' || version || '|' || json_extract(data, "
                     "'$.balance') FROM sync_queue"),
            "cards|k1|7|250.25");
}

TEST_F(CardUsecasesTest, RefusedTopupsWriteNothing) {
  db_.put_card("k1", "NULL", "1", "Ready", "NULL", "NULL", "-100");
  struct RefusedTopup {
    std::string card, amount, error;
  };
  // The last case has a valid amount and an existing card, yet -100 + 30 leaves -70, and a top-up
  // that ends below zero is refused.
  const std::vector<RefusedTopup> cases = {
      {"k1", "0", "validation_error.topup_amount_must_be_positive"},
      {"k1", "-50", "validation_error.topup_amount_must_be_positive"},
      {"none", "10", "db_data_not_found.card_not_found"},
      {"k1", "30", "validation_error.insufficient_card_balance"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.card + " " + c.amount);
    const auto refused = topup_card(db_.store(), topup_of(c.card, c.amount), kTopupDesk);
    ASSERT_FALSE(refused);
    EXPECT_EQ(types::fmt_app_error(refused.error()), c.error);
  }
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM card_topups"), 0);
  // SQLite does the comparison and yields 1 when the balance is untouched, so the check doesn't
  // depend on how the number is stored as text.
  EXPECT_EQ(db_.number("SELECT balance = -100 FROM cards"), 1);
}

TEST_F(CardUsecasesTest, ConcurrentTopupsAndHoldsAllLand) {
  // The holds alone stay within the starting balance, whatever order the writers run in.
  db_.put_card("k1", "NULL", "1", "Ready", "NULL", "NULL", "100");
  constexpr int kWriters = 4;
  constexpr int kEach = 25;
  std::vector<std::thread> threads;
  // Writers count their failures here instead of asserting inside the threads; the total is
  // checked once they have all been joined.
  std::atomic<int> failures{0};
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        if (!topup_card(db_.store(), topup_of("k1", "1.25"), kTopupDesk)) ++failures;
      }
    });
  }
  // A pour holding money on the same card meanwhile: reserved up, balance down.
  threads.emplace_back([&] {
    for (int i = 0; i < kEach; ++i) {
      // The balance change needs an open transaction and works on the connection handed to the
      // lambda, so it competes with the top-ups for the same card row.
      const auto held = db_.store().in_transaction([](SQLite::Database& tx) {
        return repositories::apply_card_balance_delta(tx, "k1", *types::Decimal::parse("-0.5"),
                                                      *types::Decimal::parse("0.5"));
      });
      if (!held) ++failures;
    }
  });
  // The threads use the store and the counter by reference, so they must end before the results
  // are read or the locals go away.
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM card_topups"), kWriters * kEach);
  const auto card = get_card_by_id(db_.store(), "k1");
  ASSERT_TRUE(card);
  EXPECT_EQ(card->balance.to_string(), "212.5");  // 100 + 100 × 1.25 − 25 × 0.5
  EXPECT_EQ(card->reserved.to_string(), "12.5");
}

TEST_F(CardUsecasesTest, LookupChecksTheCardAtTheGivenInstant) {
  db_.put_client("c1", "Own");
  db_.put_client("fleet", "Fleet Co");
  db_.put_client("fleet-gone", "Gone Co", "Juridical", "2026-02-01T00:00:00+00:00");
  db_.put_contract_car("car-live", "contract-1", "fleet");
  db_.put_contract_car("car-deleted", "contract-2", "fleet", "2026-02-01T00:00:00+00:00");
  db_.put_contract_car("car-of-gone", "contract-3", "fleet-gone");
  const std::string now_text = "2026-03-01T12:00:00+00:00";
  db_.put_card("ok", "c1", "000000FF", "Pour");
  db_.put_card("blocked-expired", "c1", "B1", "Blocked", "NULL", "NULL", "0", "2026-01-01T00:00:00+00:00",
               "2026-02-01T00:00:00+00:00");
  // The expiry instant itself still counts as valid: E0 ends exactly at now and is found, while
  // E1, one millisecond earlier, is expired.
  db_.put_card("ends-now", "c1", "E0", "Ready", "NULL", "NULL", "0", "2026-01-01T00:00:00+00:00", now_text);
  db_.put_card("ended", "c1", "E1", "Ready", "NULL", "NULL", "0", "2026-01-01T00:00:00+00:00",
               "2026-03-01T11:59:59.999+00:00");
  db_.put_card("later", "c1", "L1", "Ready", "NULL", "NULL", "0", "2026-03-01T12:00:01+00:00");
  db_.put_card("deleted", "c1", "D1", "Ready", "2026-02-01T00:00:00+00:00");
  db_.put_card("fleet-card", "NULL", "F1", "Ready", "NULL", "car-live");
  db_.put_card("fleet-card-deleted-car", "NULL", "F2", "Ready", "NULL", "car-deleted");
  db_.put_card("fleet-card-gone-client", "NULL", "F3", "Ready", "NULL", "car-of-gone");
  // A card with both its own client and a contract car resolves to its own client, c1; the car's
  // client is used when the card has none.
  db_.put_card("own-and-fleet", "c1", "F4", "Ready", "NULL", "car-live");
  db_.put_card("nobody", "NULL", "N1");
  struct LookupCase {
    std::string hw_id, outcome;  // the owner's id ("-" for none), or the error code
  };
  // Hardware ids match by exact case, and B1, which is blocked as well as expired, reports the
  // block. F2 and F3 are found without an owner because the car or its client is deleted.
  const std::vector<LookupCase> cases = {
      {"000000FF", "c1"},
      {"000000ff", "db_data_not_found.card_not_found_by_hw_id"},
      {"B1", "validation_error.card_blocked"},
      {"E0", "c1"},
      {"E1", "validation_error.card_expired"},
      {"L1", "validation_error.card_not_yet_active"},
      {"D1", "db_data_not_found.card_not_found_by_hw_id"},
      {"F1", "fleet"},
      {"F2", "-"},
      {"F3", "-"},
      {"F4", "c1"},
      {"N1", "-"},
  };
  const auto now = *types::parse_rfc3339(now_text);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hw_id);
    const auto card = lookup_card_by_hw_id(db_.store(), c.hw_id, now);
    if (!card) {
      EXPECT_EQ(types::fmt_app_error(card.error()), c.outcome);
      continue;
    }
    EXPECT_EQ(card->client ? *card->client->id : "-", c.outcome);
    if (card->client) {
      EXPECT_EQ(card->client_id, card->client->id);
      // The owner comes without its list of cards, so a caller can't expect to reach the client's
      // other cards from this result.
      EXPECT_FALSE(card->client->cards);
    }
  }
}

}  // namespace
}  // namespace dorvant::usecases
