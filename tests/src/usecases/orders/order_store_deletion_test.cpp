/*
 * Checks what deleting an order does to its rows, to the quota, contract money and card it holds,
 * and to the queue of changes for the server. `delete_order_record` takes one of two ways: an
 * order with lines or a total above zero is marked as deleted, while one without lines and without
 * such a total is removed, leaving tombstones in the queue. Stock is recounted through a callback
 * that the tests replace, either to log the calls or to fail. The failing cases show that holds,
 * marks and removals stand or fall together.
 */
#include "support/decimal_text.hpp"
#include "usecases/orders/order_store_deletion.hpp"

#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include "usecases/orders/order_store_creation.hpp"
#include "repositories/orders/order_item_repository.hpp"
#include "repositories/orders/order_repository.hpp"
#include "repositories/orders/payment_repository.hpp"
#include "sync/change_record.hpp"
#include "tests/src/repositories/order_store_fixture.hpp"

namespace dorvant::usecases {
namespace {

using repositories::table_hold_targets;
using repositories::testing::simple_pricing;
using repositories::testing::store_now;
using types::Decimal;

using dorvant::testing::dec;

class Deletion : public ::testing::Test {
 protected:
  // Both quotas start with exactly one pour reserved, 20 by volume and 250000 by money (20 ×
  // 12500), and the card starts locked in the state "Pour". Creating a pour in these tests adds
  // nothing to these figures, so the seed stands in for the hold that a deletion gives back.
  Deletion() {
    db_.put_product("p-fuel", "AI-92", "FuelLiquid", "12500");
    db_.put_contract("k1", "500000", "0");
    db_.put_contract_product("cp-vol", "k1", "p-fuel", "1000", "20", "Volume");
    db_.put_contract_product("cp-sum", "k1", "p-fuel", "1000000", "250000", "Sum");
    db_.put_card("card-1", "Pour");
  }
  // Creates and stores a pour of 20 at 12500 with the given holds. The result is dereferenced
  // unchecked, so the arguments must be ones that creation accepts; it does accept a card id that
  // does not exist.
  records::OrderEntity pour(std::optional<std::string> card, std::optional<std::string> cp,
                            std::optional<std::string> contract) {
    DispenserOrderRequest r;
    r.device_id = "till-7";
    r.nozzle = db_.nozzle_of("p-fuel");
    r.preset = dec("20");
    r.price = dec("12500");
    r.card_id = std::move(card);
    r.contract_product_id = std::move(cp);
    r.contract_id = std::move(contract);
    return *create_dispenser_order(db_.store(), r, simple_pricing, store_now());
  }
  // A stored open order without lines, with one payment of 10; its change record is queued.
  records::OrderEntity paid_empty_order() {
    auto order = new_order_entity("till-7", records::OrderType::Sale, store_now());
    EXPECT_TRUE(db_.store().in_transaction([&](SQLite::Database& tx) -> types::Result<void> {
      // The order and its payment are written in one transaction, so a failure of either fails the
      // setup as a whole.
      DORVANT_TRY(sync::save_and_queue_change(tx, "orders", repositories::order_to_active_model(order),
                                              sync::ChangeStamp{"till-7", repositories::testing::kStamp}));
      records::PaymentEntity p;
      p.summ = dec("10");
      DORVANT_TRY(repositories::insert_payment(database::Conn(tx), *order.id, p, repositories::testing::kStamp));
      return {};
    }));
    return order;
  }
  // Logs the product id and reports success without touching the database. The callback captures
  // `this`, so it must not outlive the fixture.
  ProductBalance balance() {
    return [this](SQLite::Database&, const std::string& id) -> types::Result<void> {
      recounted_.push_back(id);
      return {};
    };
  }
  repositories::testing::OrderStation db_;
  std::vector<std::string> recounted_;
};

TEST_F(Deletion, AnOpenPourGivesBackItsHoldsOnceAndIsMarkedWithItsLines) {
  // The three last fields are what must still be reserved after the deletion, not the amount given
  // back.
  struct Case {
    const char* name;
    std::optional<std::string> cp;
    std::optional<std::string> contract;
    const char* cp_vol_reserved;
    const char* cp_sum_reserved;
    const char* contract_reserved;
  };
  // One hold is released per order. With a contract product its quota is lowered in its own unit,
  // 20 − 20 = 0 or 250000 − 250000 = 0, and the contract's money stays at 500000. With a bare
  // contract the money is lowered: 500000 − 250000 = 250000. Without either, only the card is
  // freed.
  const Case cases[] = {
      {"volume quota", "cp-vol", "k1", "0", "250000", "500000"},
      {"money quota", "cp-sum", "k1", "20", "0", "500000"},
      {"contract money", std::nullopt, "k1", "20", "250000", "250000"},
      {"no contract", std::nullopt, std::nullopt, "20", "250000", "500000"},
  };
  for (const auto& c : cases) {
    // Earlier rounds have lowered these amounts and freed the card, so each case starts again from
    // the full holds.
    db_.exec("UPDATE contract_products SET reserved = CASE id WHEN 'cp-vol' THEN '20' ELSE '250000' END");
    db_.exec("UPDATE contracts SET limit_reserved = '500000', limit_spent = '0'");
    db_.exec("UPDATE cards SET state = 'Pour'");
    const auto order = pour("card-1", c.cp, c.contract);
    const std::string id = *order.id;
    // Both attempts pass the same entity, which knows nothing of the first deletion. A second
    // release would push the reserved amounts below the expected figures.
    for (int attempt = 0; attempt < 2; ++attempt) {  // a retried deletion gives back nothing more
      const auto deleted = delete_order_record(db_.store(), order, table_hold_targets(), balance(), store_now());
      ASSERT_TRUE(deleted) << c.name << ": " << deleted.error().text();
      EXPECT_EQ(*deleted, 1U) << c.name;
    }
    EXPECT_EQ(db_.amount("contract_products", "reserved", "cp-vol"), dec(c.cp_vol_reserved)) << c.name;
    EXPECT_EQ(db_.amount("contract_products", "reserved", "cp-sum"), dec(c.cp_sum_reserved)) << c.name;
    EXPECT_EQ(db_.amount("contracts", "limit_reserved", "k1"), dec(c.contract_reserved)) << c.name;
    EXPECT_EQ(db_.amount("contracts", "limit_spent", "k1"), Decimal()) << c.name;
    EXPECT_EQ(db_.cell("cards", "state", "card-1"), "Ready") << c.name;
    // The released rows go to the server with the release, as they stand.
    const std::string held_row = c.cp ? "contract_products" : "contracts";
    const std::string held_id = c.cp ? *c.cp : "k1";
    const std::string column = c.cp ? "reserved" : "limit_reserved";
    if (c.cp || c.contract) {
      // The queued JSON is compared with the row itself, both cast to REAL so that a different
      // spelling of the same number does not matter. A payload taken before the release would
      // still hold the old amount and yield 0.
      EXPECT_EQ(db_.text("SELECT CAST(json_extract(q.data, '$." + column + "') AS REAL) = CAST(r." + column +
                         " AS REAL) FROM sync_queue q JOIN " + held_row +
                         " r ON r.id = q.entity_id WHERE "
                         "q.entity_type = '" +
                         held_row + "' AND q.entity_id = '" + held_id + "' AND q.synced = 0"),
                "1")
          << c.name;
    }
    // Stays at one in the last round too, although the card is unlocked anew in each case: the
    // queue does not gain a row per unlock.
    EXPECT_EQ(db_.text("SELECT COUNT(*) FROM sync_queue WHERE entity_type = 'cards' AND entity_id = 'card-1'"), "1")
        << c.name;
    // The order, its line and the fuelling order share a single deletion stamp. The retry used the
    // same time, so this does not tell which attempt wrote it.
    const auto stamp = db_.cell("orders", "deleted_at", id);
    EXPECT_EQ(stamp, repositories::testing::kStoreNowText);
    EXPECT_EQ(db_.cell("orders", "updated_at", id), stamp);
    EXPECT_EQ(db_.text("SELECT deleted_at FROM order_items WHERE order_id = '" + id + "'"), stamp);
    EXPECT_EQ(db_.text("SELECT f.deleted_at FROM fueling_order f JOIN order_items i ON i.id = f.order_item_id WHERE "
                       "i.order_id = '" +
                       id + "'"),
              stamp);
    // Marking does not raise the version, unlike the purge further down, whose tombstones carry
    // version 2.
    EXPECT_EQ(db_.cell("orders", "version", id), "1");
  }
  // Four cases, two attempts each, one fuel line per order: the recount runs on the retry as well,
  // even though the holds are not released again.
  EXPECT_EQ(recounted_.size(), 8U);
}

TEST_F(Deletion, AClosedOrderReleasesNothingAndAFailureReleasesNothing) {
  const auto closed = pour("card-1", "cp-vol", "k1");
  // The order is closed in the database alone; the entity in hand was returned earlier and still
  // looks open. That nothing is released shows that the stored row decides.
  db_.exec("UPDATE orders SET d_move = '2026-03-01T10:00:00+00:00' WHERE id = '" + *closed.id + "'");
  ASSERT_TRUE(delete_order_record(db_.store(), closed, table_hold_targets(), balance(), store_now()));
  EXPECT_EQ(db_.amount("contract_products", "reserved", "cp-vol"), dec("20"));
  EXPECT_EQ(db_.cell("cards", "state", "card-1"), "Pour");

  // Relies on the deletion above having left the quota at 20 and the card locked.
  const auto open = pour("card-1", "cp-vol", "k1");
  // A failed recount fails the whole deletion: the quota, the card and the order's mark must all
  // read as before.
  const ProductBalance failing = [](SQLite::Database&, const std::string&) -> types::Result<void> {
    return std::unexpected(types::AppError::Database("balance failed"));
  };
  EXPECT_FALSE(delete_order_record(db_.store(), open, table_hold_targets(), failing, store_now()));
  EXPECT_EQ(db_.amount("contract_products", "reserved", "cp-vol"), dec("20"));
  EXPECT_EQ(db_.cell("cards", "state", "card-1"), "Pour");
  EXPECT_EQ(db_.cell("orders", "deleted_at", *open.id), "<null>");

  auto no_id = open;
  no_id.id.reset();
  EXPECT_EQ(types::fmt_app_error(
                delete_order_record(db_.store(), no_id, table_hold_targets(), balance(), store_now()).error()),
            "dispenser_error.order_id_not_found");
}

TEST_F(Deletion, ReleaseFailuresArePrintedAndTheWalkGoesOn) {
  // A contract product that the release will report as not found. The pour also names an unknown
  // card, so both lookups fail in one call.
  db_.put_contract_product("cp-gone", "k1", "p-fuel", "1", "5", "Volume", true);
  auto order = pour("no-such-card", "cp-gone", "k1");
  ::testing::internal::CaptureStdout();
  {
    auto lease = db_.store().acquire();
    // Called directly, without a deletion around it, and it hands back no error to check; the
    // printed lines are the evidence.
    release_hold(database::Conn(lease->db()), table_hold_targets(), order, std::string("k1"), store_now());
  }
  // The order of the lines matters: the quota is tried first, and its failure does not keep the
  // card step from running.
  const auto out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "[release_hold] failed to load contract product cp-gone: db_data_not_found.contract_product_not_found\n"
            "[release_hold] card unlock failed for no-such-card: db_data_not_found.card_not_found\n");
  EXPECT_EQ(db_.amount("contracts", "limit_reserved", "k1"), dec("500000"));  // a quota line never touches the money
}

TEST_F(Deletion, AnEmptyOrderIsPurgedWithTombstonesForTheServer) {
  auto order = paid_empty_order();
  const std::string id = *order.id;
  dorvant::testing::rows::photo("ph1", id, "cam").stamped("x").insert(db_.store());
  // Read now because the payment row is gone after the purge, while its tombstone is found by this
  // id.
  const auto payment_id = db_.text("SELECT id FROM payments WHERE order_id = '" + id + "'");

  order.summ = dec("0.01");  // a total above zero is marked, not purged
  EXPECT_EQ(*delete_order_record(db_.store(), order, table_hold_targets(), balance(), store_now()), 1U);
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM orders WHERE id = '" + id + "'"), 1);

  // The entity handed in carries the total that decides: with -1 the same order is now removed,
  // although the call before has already marked it as deleted.
  order.summ = dec("-1");
  EXPECT_EQ(*delete_order_record(db_.store(), order, table_hold_targets(), balance(), store_now()), 1U);
  // Payments and photos refer to the order by `order_id`, whereas the order itself is found by
  // `id`.
  for (const auto* table : {"orders", "payments", "photos"})
    EXPECT_EQ(db_.number(std::string("SELECT COUNT(*) FROM ") + table + " WHERE " +
                         (std::string(table) == "orders" ? "id" : "order_id") + " = '" + id + "'"),
              0)
        << table;
  // Earlier changes of the order may be queued too, so the newest row is taken. The order started
  // at version 1, and its tombstone carries the next one.
  EXPECT_EQ(db_.text("SELECT version FROM sync_queue WHERE entity_type = 'orders' AND entity_id = '" + id +
                     "' ORDER BY id DESC LIMIT 1"),
            "2");
  // The row no longer exists, so the deletion time has to travel in the queued data.
  EXPECT_NE(db_.text("SELECT data FROM sync_queue WHERE entity_type = 'orders' AND entity_id = '" + id +
                     "' ORDER BY id DESC LIMIT 1")
                .find(std::string("\"deleted_at\":\"") + repositories::testing::kStoreNowText + "\""),
            std::string::npos);
  EXPECT_EQ(
      db_.text("SELECT version FROM sync_queue WHERE entity_type = 'payments' AND entity_id = '" + payment_id + "'"),
      "2");
  // Gone for good: handing it in again deletes nothing.
  EXPECT_EQ(*delete_order_record(db_.store(), order, table_hold_targets(), balance(), store_now()), 0U);
}

// A payment never leaves without its tombstone: a change queue that refuses it keeps the order
// and its payment as they were.
TEST_F(Deletion, APurgeWhosePaymentTombstoneFailsKeepsOrderAndPayment) {
  auto order = paid_empty_order();
  const std::string id = *order.id;
  // Refuses payment records alone, so a tombstone for the order could still be queued. The purge
  // must fail as a whole all the same.
  db_.exec(
      "CREATE TRIGGER refuse_payment_tombstone BEFORE INSERT ON sync_queue WHEN NEW.entity_type = 'payments' "
      "BEGIN SELECT RAISE(ABORT, 'queue refused'); END");
  order.summ = dec("-1");
  EXPECT_FALSE(delete_order_record(db_.store(), order, table_hold_targets(), balance(), store_now()));
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM orders WHERE id = '" + id + "'"), 1);
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM payments WHERE order_id = '" + id + "'"), 1);
}

}  // namespace
}  // namespace dorvant::usecases
