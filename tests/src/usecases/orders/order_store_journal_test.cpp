/*
 * Checks the journal that keeps settlement amounts which could not be written to their contract or
 * contract product, and the replay that applies them later. A test appends rows with
 * journal_failed_settlement, runs replay_settlement_journal on the same database, then reads the
 * journal table and the target's amounts back. A row goes from Pending to Done once its two deltas
 * are added to the target, while a row that cannot be applied stays Pending and records why. One
 * test kills a child process in the middle of a replay to show that the amounts and the mark take
 * effect together or not at all.
 */
#include "support/decimal_text.hpp"
#include "usecases/orders/order_store_journal.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "database/connection_pool.hpp"
#include "database/sqlite_url.hpp"
#include "tests/src/repositories/order_store_fixture.hpp"
#include "shared/types/clock.hpp"

namespace dorvant::usecases {
namespace {

using repositories::kOpContractAmount;
using repositories::kOpCpQuota;
using repositories::table_hold_targets;
using repositories::testing::store_now;
using types::Decimal;

using dorvant::testing::dec;

class Journal : public ::testing::Test {
 protected:
  // Seeds a contract with 200000 reserved and 0 spent, and a product of it with a count of 1000
  // and 40 reserved. The deltas in the tests are chosen against these figures, so a changed seed
  // changes the expected results.
  Journal() {
    db_.put_contract("K1", "200000", "0");
    db_.put_contract_product("CP1", "K1", "p1", "1000", "40", "Volume");
  }
  // Without a condition the query covers the whole table, which suits a test that journals a
  // single row.
  std::string journal(const std::string& column, const std::string& where = "1 = 1") {
    return db_.text("SELECT " + column + " FROM settlement_journal WHERE " + where);
  }
  repositories::testing::OrderStation db_;
};

TEST_F(Journal, AFailedSettlementIsAppendedAsAPendingRow) {
  journal_failed_settlement(db_.store(), "O1", kOpContractAmount, "K1", dec("150000.00"), dec("-200000.00"),
                            "database_error.locked", store_now());
  // An empty order id is accepted and stored as an empty string, so this row can still be looked
  // up by it below.
  journal_failed_settlement(db_.store(), "", kOpCpQuota, "CP1", dec("-20"), dec("-40"), "db_connection_error",
                            store_now());
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM settlement_journal"), 2);
  const std::string o1 = "order_id = 'O1'";
  EXPECT_EQ(journal("op", o1), "ContractAmount");
  EXPECT_EQ(journal("target_id", o1), "K1");
  EXPECT_EQ(journal("delta_a", o1), "150000.00");
  EXPECT_EQ(journal("delta_b", o1), "-200000.00");
  EXPECT_EQ(journal("status", o1), "Pending");
  EXPECT_EQ(journal("attempts", o1), "1");
  EXPECT_EQ(journal("last_error", o1), "database_error.locked");
  EXPECT_EQ(journal("created_at || ' ' || updated_at", o1),
            std::string(repositories::testing::kStoreNowText) + " " + repositories::testing::kStoreNowText);
  EXPECT_EQ(journal("id", o1).size(), 36U);
  EXPECT_EQ(journal("target_id", "order_id = ''"), "CP1");

  // With no connection pool the row cannot be stored, so the printed line has to carry the op, the
  // target, the order and both errors.
  const database::DataStore unconnected(nullptr, std::nullopt);
  ::testing::internal::CaptureStdout();
  journal_failed_settlement(unconnected, "O2", kOpContractAmount, "K1", dec("1"), dec("-1"), "first failure",
                            store_now());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[settlement-journal] FAILED to journal ContractAmount delta for K1 (order O2): db_connection_error "
            "\u2014 original error: first failure\n");
}

TEST_F(Journal, ReplayAppliesGoodRowsOnceAndKeepsBadOnesPending) {
  journal_failed_settlement(db_.store(), "O1", kOpContractAmount, "K1", dec("150000.00"), dec("-200000.00"), "x",
                            store_now());
  journal_failed_settlement(db_.store(), "O2", kOpCpQuota, "CP1", dec("-20"), dec("-40"), "x", store_now());
  // The replay has no op of this name, so the row is readable but cannot be applied.
  journal_failed_settlement(db_.store(), "O3", "Bonus", "K1", dec("1"), dec("1"), "x", store_now());
  journal_failed_settlement(db_.store(), "O4", kOpContractAmount, "K1", dec("1"), dec("1"), "x", store_now());
  // The text is broken by SQL because journal_failed_settlement takes a Decimal and could not
  // write it.
  db_.exec("UPDATE settlement_journal SET delta_a = 'lots' WHERE order_id = 'O4'");

  auto first = replay_settlement_journal(db_.store(), table_hold_targets(), types::SystemClock::instance().now_utc());
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(first->applied, 2U);
  EXPECT_EQ(first->failed, 2U);
  // O1 takes spent from 0 to 150000 and reserved from 200000 to 0. O2 takes the count from 1000 to
  // 980 and its reserve from 40 to 0.
  EXPECT_EQ(db_.amount("contracts", "limit_spent", "K1"), dec("150000"));
  EXPECT_EQ(db_.amount("contracts", "limit_reserved", "K1"), dec("0"));
  EXPECT_EQ(db_.amount("contract_products", "count", "CP1"), dec("980"));
  EXPECT_EQ(db_.amount("contract_products", "reserved", "CP1"), dec("0"));
  EXPECT_EQ(journal("status", "order_id = 'O1'"), "Done");
  // Success clears the stored error but leaves attempts at the 1 set by journaling.
  EXPECT_EQ(journal("last_error", "order_id = 'O1'"), "<null>");
  EXPECT_EQ(journal("attempts", "order_id = 'O1'"), "1");
  // The rows the replay moved go to the server with the moves.
  EXPECT_EQ(db_.text("SELECT group_concat(entity_type || ' ' || entity_id, ', ') FROM (SELECT entity_type, entity_id "
                     "FROM sync_queue WHERE entity_type IN ('contracts', 'contract_products') ORDER BY entity_type)"),
            "contract_products CP1, contracts K1");

  // Done rows must be passed over here: adding O1 again would bring spent to 300000.
  auto second = replay_settlement_journal(db_.store(), table_hold_targets(), types::SystemClock::instance().now_utc());
  ASSERT_TRUE(second);
  EXPECT_EQ(second->applied, 0U);
  EXPECT_EQ(db_.amount("contracts", "limit_spent", "K1"), dec("150000"));
  for (const auto* order : {"O3", "O4"}) {
    const std::string where = std::string("order_id = '") + order + "'";
    EXPECT_EQ(journal("status", where), "Pending") << order;
    // Journaling counts as the first attempt and each failed replay adds one, so two replays give
    // 1 + 1 + 1 = 3.
    EXPECT_EQ(journal("attempts", where), "3") << order;
  }
  EXPECT_EQ(journal("last_error", "order_id = 'O3'"), "validation_error.unknown settlement journal op: Bonus");
  EXPECT_EQ(journal("last_error", "order_id = 'O4'"), "validation_error.unreadable delta_a: lots");
}

TEST_F(Journal, ACrashBetweenApplyAndMarkIsReplayedExactlyOnce) {
  journal_failed_settlement(db_.store(), "O1", kOpContractAmount, "K1", dec("150000.00"), dec("-200000.00"), "x",
                            store_now());
  const auto file = db_.file();
  // The fast style runs the statement in a forked child straight away. The threadsafe style would
  // run the test again from its start in the child, with a fixture of its own.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        // The child opens the station file as a restarted program would and stops mid-replay.
        auto pool = database::ConnectionPool::connect(database::database_url(file));
        if (!pool) std::_Exit(3);
        const database::DataStore store(*pool, std::nullopt);
        (void)replay_settlement_journal(store, table_hold_targets(), types::SystemClock::instance().now_utc(),
                                        [] { std::abort(); });
        std::_Exit(4);
      },
      ::testing::KilledBySignal(SIGABRT), "");
  // The abort came after the apply step, yet neither the amounts nor the mark were kept, so the
  // next replay can start from the untouched row.
  EXPECT_EQ(journal("status"), "Pending");
  EXPECT_EQ(db_.amount("contracts", "limit_spent", "K1"), Decimal());
  EXPECT_EQ(db_.amount("contracts", "limit_reserved", "K1"), dec("200000"));

  auto restart = replay_settlement_journal(db_.store(), table_hold_targets(), types::SystemClock::instance().now_utc());
  ASSERT_TRUE(restart) << restart.error().text();
  EXPECT_EQ(restart->applied, 1U);
  EXPECT_EQ(journal("status"), "Done");
  EXPECT_EQ(db_.amount("contracts", "limit_spent", "K1"), dec("150000"));
  EXPECT_EQ(db_.amount("contracts", "limit_reserved", "K1"), dec("0"));
}

}  // namespace
}  // namespace dorvant::usecases
