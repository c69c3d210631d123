#pragma once
// Test support: the books a kill test holds a PumpStation to after each restart.
//
//   billed_of(station) == pump_totals_of(station)      // "<hundredths of a litre> <amount>" each
//   ASSERT_TRUE(pay_open_orders(station, [&] { return books(); })); // every open order paid in full
//   expect_no_hold_left(station, "Shelf", 1000, books());
//
//   class MyKill : public KillStationTest<std::string> {   // the same, as a fixture's members
//     void SetUp() override { start_station(GetParam(), 500, 1000); }
//   };
//   ASSERT_TRUE(wait_for([&] { return settled(); })) << books();  // and StationChecks' waits
//
// A fixture of another shape (two nozzles, no fleet card, a station made per case) takes the
// waits and reads alone from StationChecks (below), naming its station.
//
// The fleet's orders are paid with the station's fleet card; a close the till refuses while its
// list still shows the pour open is asked again, as the operator would.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tools/support/pump_station.hpp"

namespace dorvant::testing {

// What the live orders billed.
inline std::string billed_of(PumpStation& station) {
  return station.stored(
      "SELECT CAST(ROUND(COALESCE(SUM(f.volume), 0) * 100) AS INTEGER) || ' ' || "
      "CAST(ROUND(COALESCE(SUM(f.amount), 0)) AS INTEGER) FROM fueling_order f JOIN order_items i ON i.id = "
      "f.order_item_id JOIN orders o ON o.id = i.order_id WHERE o.deleted_at IS NULL");
}

// What the pump's totaliser counted on nozzle 1.
inline std::string pump_totals_of(PumpStation& station) {
  const auto n = station.pump().nozzle(1);
  return std::to_string(n.total_volume) + " " + std::to_string(n.total_amount);
}

// No pour open in the station, the pump idle, and the books equal to the pump's totals.
inline bool settled_of(PumpStation& station) {
  return !station.pump().nozzle_now(1).fueling &&
         station.stored(
             "SELECT COUNT(*) FROM fueling_order f JOIN order_items i ON i.id = f.order_item_id "
             "JOIN orders o ON o.id = i.order_id WHERE f.d_move IS NULL AND o.deleted_at IS NULL") == "0" &&
         billed_of(station) == pump_totals_of(station);
}

// The sale just started on nozzle 1 settled (`settled`: no pour open, the books equal to the pump)
// on its own pour: the pump's count, `before` when the sale was started, grown by the sale's
// `poured` hundredths. A sale released unpoured (refused, or its pump disarmed) leaves the books
// equal to the pump as well, so a wait on them alone lets the test run on past it and fail later
// for another reason; this names it, with the books. The caller ends its test on a failure:
// `ASSERT_TRUE(sale_poured(...))`.
[[nodiscard]] inline ::testing::AssertionResult sale_poured(PumpStation& station, std::uint64_t before,
                                                            std::uint64_t poured, const std::function<bool()>& settled,
                                                            const std::function<std::string()>& books) {
  if (!wait_draining(station, settled, std::chrono::seconds(60)))
    return ::testing::AssertionFailure() << "the sale's pour was never billed as poured\n" << books();
  const auto counted = station.pump().nozzle(1).total_volume;
  if (counted == before)
    return ::testing::AssertionFailure() << "the sale was released unpoured: the pump never poured for it\n" << books();
  if (counted != before + poured) {
    return ::testing::AssertionFailure() << "the pump's count moved " << counted - before << " for the sale, not "
                                         << poured << "\n"
                                         << books();
  }
  return ::testing::AssertionSuccess();
}

// The first live order whose total is not its live lines' amounts, or, once closed, is not what
// was paid for it; empty when every order holds. A report's money is the orders' totals, so a total
// off its lines bills what no pour measured.
inline std::string order_off_its_lines(PumpStation& station) {
  return station.stored(
      "SELECT o.id || ': total ' || o.summ || ', lines ' || (SELECT COALESCE(SUM(f.amount), 0) FROM fueling_order f "
      "JOIN order_items i ON i.id = f.order_item_id WHERE i.order_id = o.id AND i.deleted_at IS NULL AND "
      "f.deleted_at IS NULL) || ', paid ' || (SELECT COALESCE(SUM(p.summ), 0) FROM payments p WHERE p.order_id = "
      "o.id AND p.deleted_at IS NULL) FROM orders o WHERE o.deleted_at IS NULL AND (CAST(ROUND(o.summ * 100) AS "
      "INTEGER) <> (SELECT COALESCE(CAST(ROUND(SUM(f.amount) * 100) AS INTEGER), 0) FROM fueling_order f JOIN "
      "order_items i ON i.id = f.order_item_id WHERE i.order_id = o.id AND i.deleted_at IS NULL AND f.deleted_at IS "
      "NULL) OR (o.d_move IS NOT NULL AND CAST(ROUND(o.summ * 100) AS INTEGER) <> (SELECT COALESCE(CAST(ROUND(SUM("
      "p.summ) * 100) AS INTEGER), 0) FROM payments p WHERE p.order_id = o.id AND p.deleted_at IS NULL))) LIMIT 1");
}

// The close of `order` with one payment of its total: the fleet card for a fleet pour, else cash.
inline std::string close_args_of(PumpStation& station, const std::string& order) {
  const auto summ = station.stored("SELECT summ FROM orders WHERE id = '" + order + "'");
  const bool fleet = station.stored(
                         "SELECT COUNT(*) FROM fueling_order f JOIN order_items i ON i.id = "
                         "f.order_item_id WHERE i.order_id = '" +
                         order + "' AND f.card_id IS NOT NULL") != "0";
  const std::string payment = fleet ? R"("CashlessFuel","card_id":"fleet-card")" : R"("Cash","card_id":null)";
  return R"({"params":{"order_id":")" + order + R"(","payments":[{"payment_type":)" + payment + R"(,"summ":")" + summ +
         R"(","delivery":0,"transaction":"","ticket":"","data":""}]}})";
}

// Every live order not yet moved is paid in full; else what stopped it (the caller ends its test:
// `ASSERT_TRUE(pay_open_orders(...))`).
[[nodiscard]] inline ::testing::AssertionResult pay_open_orders(PumpStation& station,
                                                                const std::function<std::string()>& books) {
  for (;;) {
    const auto order = station.stored("SELECT id FROM orders WHERE deleted_at IS NULL AND d_move IS NULL LIMIT 1");
    if (order.empty()) return ::testing::AssertionSuccess();
    // The till's copy of the open orders takes in a closed pour just after its row is written,
    // and a recovered order just after it is made; until then a close is refused as "not yet" or
    // "not found" and changes nothing, so it is asked again while the row stands open.
    std::string outcome;
    const bool answered = wait_draining(
        station,
        [&] {
          outcome = station.runner().outcome("close_active_order", close_args_of(station, order));
          if (outcome == "dispenser_error.order_not_found")
            return station.stored("SELECT COUNT(*) FROM orders WHERE id = '" + order +
                                  "' AND deleted_at IS NULL AND d_move IS NULL") == "0";
          return outcome != "dispenser_error.order_has_active_fueling";
        },
        std::chrono::seconds(60));
    if (!answered) {
      return ::testing::AssertionFailure() << "the close of " << order << " was refused as long as the pour was open\n"
                                           << books();
    }
    if (outcome != "ok" && outcome != "dispenser_error.order_not_found") {
      return ::testing::AssertionFailure() << "the close of " << order << " gave \"" << outcome << "\"\n" << books();
    }
  }
}

// Nothing lost, nothing counted twice, no hold left, no pump armed without an order, each order's
// total its lines' and its payments': the quota of `quota` litres down by exactly the fleet's pours.
inline void expect_no_hold_left(PumpStation& station, const std::string& protocol, int quota,
                                const std::string& books) {
  EXPECT_EQ(billed_of(station), pump_totals_of(station)) << books;
  EXPECT_EQ(order_off_its_lines(station), "") << books;
  EXPECT_EQ(station.stored("SELECT COUNT(*) FROM settlement_journal WHERE status <> 'Done'"), "0");
  const auto fleet_poured = station.stored(
      "SELECT CAST(ROUND(COALESCE(SUM(f.volume), 0) * 100) AS INTEGER) FROM fueling_order f JOIN order_items i ON "
      "i.id = f.order_item_id JOIN orders o ON o.id = i.order_id WHERE o.deleted_at IS NULL AND "
      "f.contract_product_id = 'fleet-quota'");
  EXPECT_EQ(station.stored("SELECT CAST(ROUND(count * 100) AS INTEGER) FROM contract_products"),
            std::to_string(quota * 100 - std::stoi(fleet_poured)))
      << books;
  EXPECT_EQ(station.stored("SELECT CAST(ROUND(reserved * 100) AS INTEGER) FROM contract_products"), "0") << books;
  EXPECT_EQ(station.stored("SELECT state FROM cards"), "Ready");
  // A pump left holding a preset with no sale on it pours it on the next lift (Shelf, Genuine) or
  // on the next start it takes (the others).
  const auto n = station.pump().nozzle(1);
  EXPECT_TRUE(n.preset_volume == 0 && n.preset_amount == 0)
      << "the " << protocol << " pump holds a preset no sale owns\n"
      << books;
}

// What the pump and the database hold, for a failure's message.
inline std::string books_of(PumpStation& station) {
  const auto n = station.pump().nozzle(1);
  return "pump: fueling " + std::to_string(n.fueling) + ", finished " + std::to_string(n.finished) + ", done " +
         std::to_string(n.done_volume) + ", totals " + pump_totals_of(station) + ", preset " +
         std::to_string(n.preset_volume) + "\nbilled: " + billed_of(station) + "\norders: " +
         station.stored(
             "SELECT group_concat(coalesce(deleted_at, '-') || ' ' || coalesce(d_move, '-') || ' ' || summ || "
             "CASE WHEN id IN (SELECT order_id FROM recovered_pour_orders) THEN ' recovered' ELSE '' END, '; ') "
             "FROM orders") +
         "\nfueling_order: " +
         station.stored(
             "SELECT group_concat(coalesce(d_move, '-') || ' ' || volume || ' ' || amount, '; ') FROM "
             "fueling_order") +
         "\nreadings: " +
         station.stored(
             "SELECT group_concat(series || ':' || volume_total || ' ' || source || "
             "coalesce(' ' || fueling_order_id, ''), '; ') FROM nozzle_totaliser_readings");
}

// The waits and reads a fixture makes on its one PumpStation, whatever gtest class it derives
// from: the fixture names its station, and may name what a failure shows of its books (books_of
// unless it says otherwise). A wait is on a state, never a time: its timeout only ends a failing run.
//
//   class MyPair : public ::testing::Test, protected StationChecks {
//     PumpStation& station() override { return station_; }
//     std::string books() override { return ...; }              // both nozzles', say
//   };
//   ASSERT_TRUE(wait_for([&] { return open_pours() == 0; })) << books();  // 60 s unless told
//   requests(30);                               // the pump asked 30 more times, else a fatal failure
//   if (HasFatalFailure()) return;
//   EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), 1) << books();
class StationChecks {
 public:
  virtual ~StationChecks() = default;

 protected:
  virtual PumpStation& station() = 0;
  // What the pump and the database hold, for a failure's message.
  virtual std::string books() { return books_of(station()); }

  // Waits for `done`, the runner's output read meanwhile; false when `timeout` passed first.
  bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    return wait_draining(station(), done, timeout);
  }
  // The pump asked `n` more times; a fatal failure, with the books, when it is not within a minute.
  void requests(std::size_t n) { ASSERT_TRUE(wait_requests(station(), n)) << books(); }
  // A count, and one value, read from the database file.
  int count(const std::string& sql) { return count_of(station(), sql); }
  std::string stored(const std::string& sql) { return station().stored(sql); }
  // Pours open on live orders.
  int open_pours() {
    return count(
        "SELECT COUNT(*) FROM fueling_order f JOIN order_items i ON i.id = f.order_item_id JOIN orders o ON o.id = "
        "i.order_id WHERE f.d_move IS NULL AND o.deleted_at IS NULL");
  }
  // A sale of `litres` started on a core set to stop once it is armed (its arming stored, its
  // preset not gone to the pump yet), that core then killed: the sale is open in the station's
  // file, the pump never told of it. A fatal failure, with the books, where it was never armed.
  void arm_a_sale_then_kill(const std::string& litres) {
    station().stop();
    ASSERT_TRUE(station().start({{"DORVANT_TEST_KILL_AT", "sale armed"}})) << books();
    (void)station().runner().send("start_fueling", station().preset_args("Volume", litres));
    ASSERT_TRUE(wait_for([&] { return station().runner().exited(); })) << "the sale was never armed\n" << books();
    station().kill();
  }
  // A sale of `litres` started with the line silent, so that its preset waits for the totaliser
  // (no arming stored, nothing sent to the pump), and the core killed so: the sale is open in the
  // station's file with no arming, the pump never told of it, and the line answers again. A fatal
  // failure, with the books, where it was refused or armed.
  void hold_a_sale_for_the_count_then_kill(const std::string& litres) {
    auto& pump = station().pump();
    pump.set_faults({.silent = true});
    requests(40);  // the line's silence seen
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_EQ(station().runner().outcome("start_fueling", station().preset_args("Volume", litres)), "ok") << books();
    ASSERT_EQ(stored("SELECT COUNT(*) FROM fueling_order_arming a JOIN fueling_order f ON f.id = "
                     "a.fueling_order_id WHERE f.d_move IS NULL"),
              "0")
        << "the sale was armed\n"
        << books();
    station().kill();
    pump.set_faults({});
    ASSERT_FALSE(open_sale().empty()) << "the sale is not open in the file\n" << books();
  }
  // Hundredths billed to `order` while it is live (none once deleted).
  std::string billed_to(const std::string& order) {
    return stored(
        "SELECT CAST(ROUND(COALESCE(SUM(f.volume), 0) * 100) AS INTEGER) FROM fueling_order f JOIN order_items i ON "
        "i.id = f.order_item_id JOIN orders o ON o.id = i.order_id WHERE o.deleted_at IS NULL AND i.order_id = '" +
        order + "'");
  }
  // The order of the sale whose pour is open (empty when none is).
  std::string open_sale() {
    return stored(
        "SELECT i.order_id FROM fueling_order f JOIN order_items i ON i.id = f.order_item_id WHERE f.d_move IS NULL");
  }
  // Live orders made for a pour nobody sold.
  int recovered_orders() {
    return count(
        "SELECT COUNT(*) FROM recovered_pour_orders r JOIN orders o ON o.id = r.order_id WHERE o.deleted_at IS NULL");
  }
};

// A kill test's fixture: one pump station, started and set up with a fleet card on a quota, and
// its books as members (with StationChecks' waits and reads on it).
template <class Param>
class KillStationTest : public ::testing::TestWithParam<Param>, protected StationChecks {
 protected:
  void start_station(const std::string& protocol, std::uint32_t rate, int quota) {
    protocol_ = protocol;
    quota_ = quota;
    station_ = std::make_unique<PumpStation>(protocol, rate);
    // The simulator's counters are final when it stops: a second of unchanged counters closes a
    // pour of the protocols that wait for them, in place of the product's five.
    station_->set_runner_environment({{"DORVANT_TEST_SETTLE_WINDOW_MS", "1000"}});
    ASSERT_TRUE(station_->start());
    ASSERT_EQ(station_->set_up(), "");
    station_->add_fleet_card(std::to_string(quota));
  }
  PumpStation& station() override { return *station_; }

  bool settled() { return settled_of(station()); }
  std::string billed() { return billed_of(station()); }
  std::string pump_totals() { return pump_totals_of(station()); }
  // Every live order not yet moved is paid in full (the fleet's with the fleet card).
  [[nodiscard]] ::testing::AssertionResult pay_open_orders() {
    return testing::pay_open_orders(station(), [this] { return books(); });
  }
  // Nothing lost, nothing counted twice, no hold left, no pump armed without an order.
  void check_books() { expect_no_hold_left(station(), protocol_, quota_, books()); }

  std::unique_ptr<PumpStation> station_;

 private:
  std::string protocol_;
  int quota_ = 0;
};

}  // namespace dorvant::testing
