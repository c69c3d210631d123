// A Shelf dispenser of two nozzles on one line, each nozzle on its own address, the dispenser
// keeping one fuelling state. Every nozzle's totaliser is read whichever nozzle answered last and
// whichever is in use: a pour keyed at either nozzle that the core never heard (begun and ended
// between two polls, or while the core was down) is billed on that nozzle, once. And a sale
// started on one nozzle while the other pours bills its own pour once it is taken: the other
// nozzle's pour neither closes it nor lets its idle nozzle overwrite the dispenser's state.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <utility>

#include "tools/support/kill_books.hpp"
#include "tools/support/pump_station.hpp"

namespace dorvant::headless {
namespace {

using namespace std::chrono_literals;
using dorvant::testing::PumpStation;

constexpr std::uint32_t kPairPourRate = 200;  // hundredths of a litre a second

class ShelfNozzlePair : public ::testing::Test, protected dorvant::testing::StationChecks {
 protected:
  explicit ShelfNozzlePair(std::string settle_window_ms = "1000", const std::string& protocol = "Shelf")
      : station_(protocol, kPairPourRate, 2), settle_window_ms_(std::move(settle_window_ms)) {}

  void SetUp() override {
    station_.set_runner_environment({{"DORVANT_TEST_SETTLE_WINDOW_MS", settle_window_ms_}});
    ASSERT_TRUE(station_.start());
    ASSERT_EQ(station_.set_up(), "");
    ASSERT_TRUE(wait_for([&] { return count("SELECT COUNT(DISTINCT nozzle_id) FROM nozzle_first_reading") == 2; }))
        << "the core never read both nozzles' totalisers\n"
        << books();
    for (std::uint8_t n = 1; n <= 2; ++n) base_[n - 1] = pump().nozzle(n).total_volume;
  }

  PumpStation& station() override { return station_; }
  fakes::PumpSimulator& pump() { return station_.pump(); }
  const std::string& nozzle_id(std::uint8_t n) const { return n == 2 ? station_.ids().nozzle2 : station_.ids().nozzle; }

  static constexpr const char* kLive =
      " FROM fueling_order f JOIN order_items i ON i.id = f.order_item_id JOIN orders o ON o.id = i.order_id WHERE "
      "o.deleted_at IS NULL";
  // Hundredths billed on the nozzle, and to the order.
  std::string billed(std::uint8_t n) {
    return station_.stored(std::string("SELECT CAST(ROUND(COALESCE(SUM(f.volume), 0) * 100) AS INTEGER)") + kLive +
                           " AND f.nozzle_id = '" + nozzle_id(n) + "'");
  }
  std::string order_billed(const std::string& order) {
    return station_.stored(std::string("SELECT CAST(ROUND(COALESCE(SUM(f.volume), 0) * 100) AS INTEGER)") + kLive +
                           " AND o.id = '" + order + "'");
  }
  int recovered_on(std::uint8_t n) {
    return count(std::string("SELECT COUNT(DISTINCT o.id)") + kLive + " AND f.nozzle_id = '" + nozzle_id(n) +
                 "' AND o.id IN (SELECT order_id FROM recovered_pour_orders)");
  }
  int open_pours(std::uint8_t n) {
    return count(std::string("SELECT COUNT(*)") + kLive + " AND f.d_move IS NULL AND f.deleted_at IS NULL" +
                 " AND f.nozzle_id = '" + nozzle_id(n) + "'");
  }
  // Hundredths the nozzle poured since the set-up.
  std::uint64_t poured(std::uint8_t n) { return pump().nozzle_now(n).total_volume - base_[n - 1]; }
  bool books_equal_pump() { return billed(1) == std::to_string(poured(1)) && billed(2) == std::to_string(poured(2)); }
  std::string books() override {
    std::string out;
    for (std::uint8_t n = 1; n <= 2; ++n) {
      const auto z = pump().nozzle(n);
      out += "nozzle " + std::to_string(n) + ": poured " + std::to_string(poured(n)) + ", billed " + billed(n) +
             "; pump fueling " + std::to_string(z.fueling) + ", lifted " + std::to_string(z.lifted) + ", preset " +
             std::to_string(z.preset_volume) + "\n";
    }
    return out + "pours: " +
           station_.stored("SELECT group_concat(CASE WHEN f.nozzle_id = '" + nozzle_id(1) +
                           "' THEN 'n1' ELSE 'n2' END || ' ' || coalesce(f.d_move, '-') || ' ' || f.volume || CASE "
                           "WHEN o.id IN (SELECT order_id FROM recovered_pour_orders) THEN ' recovered' ELSE '' END, "
                           "'; ') FROM fueling_order f JOIN order_items i ON i.id = f.order_item_id JOIN orders o ON "
                           "o.id = i.order_id") +
           "\nreadings: " +
           station_.stored("SELECT group_concat(CASE WHEN nozzle_id = '" + nozzle_id(1) +
                           "' THEN 'n1' ELSE 'n2' END || ' ' || volume_total || ' ' || source, '; ') FROM "
                           "nozzle_totaliser_readings");
  }

  // A volume sale on the nozzle; its order, empty when the till refused it.
  std::string sale(std::uint8_t n, const std::string& litres) {
    const auto last = station_.stored("SELECT COALESCE(MAX(rowid), 0) FROM fueling_order");
    const auto outcome = station_.runner().outcome(
        "start_fueling", R"({"params":{"nozzle_id":")" + nozzle_id(n) + R"(","preset_type":"Volume","preset":")" +
                             litres + R"(","price":")" + std::to_string(dorvant::testing::kPumpStationPrice) + "\"}}");
    EXPECT_EQ(outcome, "ok") << books();
    return station_.stored(
        "SELECT i.order_id FROM fueling_order f JOIN order_items i ON i.id = f.order_item_id "
        "WHERE f.rowid > " +
        last + " AND f.nozzle_id = '" + nozzle_id(n) + "' ORDER BY f.rowid LIMIT 1");
  }

  // Nozzle n taken and put back: its statuses and answers the newest the dispenser had, so the
  // other nozzle is the one no answer of late came from.
  void take_and_put_back(std::uint8_t n) {
    pump().lift(n);
    requests(20);
    pump().hang_up(n);
    requests(20);
  }

  PumpStation station_;
  std::string settle_window_ms_;
  std::uint64_t base_[2] = {0, 0};
};

// How the two pours nobody sold are keyed. Nozzle 1 is the one that answered last before them.
// On a Sanki side too, whose status names the nozzle in hand only: nozzle 1 held out after the
// pours, or taken last while the core was down, every status the side gives is nozzle 1's, and
// nozzle 2's totaliser is read all the same.
enum class Keyed : std::uint8_t {
  Unheard,                  // the core up, each begun and ended between two polls
  UnheardNozzleOneHeldOut,  // so, then nozzle 1 taken and held out of its holder
  CoreDown,                 // while the core was down, nozzle 2 hung up before nozzle 1 was taken
};

class ShelfNozzlePairUnsold : public ShelfNozzlePair,
                              public ::testing::WithParamInterface<std::tuple<std::string, Keyed>> {
 protected:
  ShelfNozzlePairUnsold() : ShelfNozzlePair("1000", std::get<0>(GetParam())) {}
};

TEST_P(ShelfNozzlePairUnsold, EachNozzlesPourIsBilledOnItsOwnNozzle) {
  constexpr std::uint32_t kOne = 140, kTwo = 230;
  requests(40);  // both nozzles idle and read, the pump's kind known
  if (HasFatalFailure()) return;
  take_and_put_back(1);
  if (HasFatalFailure()) return;
  switch (std::get<1>(GetParam())) {
    case Keyed::Unheard:
      pump().pour_between_requests(1, kOne);
      pump().pour_between_requests(2, kTwo);
      break;
    case Keyed::UnheardNozzleOneHeldOut:
      pump().pour_between_requests(1, kOne);
      pump().pour_between_requests(2, kTwo);
      pump().lift(1);
      break;
    case Keyed::CoreDown:
      station_.stop();
      pump().lift(2);
      pump().pour_at_pump(2, kTwo, fakes::kUnwatchedPourRate);
      ASSERT_TRUE(wait_for([&] { return poured(2) == kTwo; }, 30s)) << books();
      pump().hang_up(2);
      pump().lift(1);
      pump().pour_at_pump(1, kOne, fakes::kUnwatchedPourRate);
      ASSERT_TRUE(wait_for([&] { return poured(1) == kOne; }, 30s)) << books();
      ASSERT_TRUE(station_.start());
      break;
  }
  ASSERT_EQ(poured(1), kOne);
  ASSERT_EQ(poured(2), kTwo);
  ASSERT_TRUE(wait_for([&] { return books_equal_pump(); })) << "a nozzle's pour was never billed\n" << books();
  EXPECT_EQ(recovered_on(1), 1) << books();
  EXPECT_EQ(recovered_on(2), 1) << books();
  // Read again and again since, nothing more is billed.
  requests(60);
  EXPECT_TRUE(books_equal_pump()) << books();
}

INSTANTIATE_TEST_SUITE_P(Keyings, ShelfNozzlePairUnsold,
                         ::testing::Combine(::testing::Values("Shelf", "Sanki"),
                                            ::testing::Values(Keyed::Unheard, Keyed::UnheardNozzleOneHeldOut,
                                                              Keyed::CoreDown)),
                         [](const auto& info) -> std::string {
                           const auto& protocol = std::get<0>(info.param);
                           switch (std::get<1>(info.param)) {
                             case Keyed::Unheard:
                               return protocol + "_Unheard";
                             case Keyed::UnheardNozzleOneHeldOut:
                               return protocol + "_UnheardNozzleOneHeldOut";
                             default:
                               return protocol + "_CoreDown";
                           }
                         });

// A sale on nozzle 2 started while the pour of nozzle 1's sale settles (stopped, its figures not
// final yet), or while it runs; nozzle 2 taken once that pour is closed and nozzle 1 hung up. Each
// sale bills its own pour, and the pump holds no preset after.
class ShelfNozzlePairSales : public ShelfNozzlePair, public ::testing::WithParamInterface<bool> {
 protected:
  ShelfNozzlePairSales() : ShelfNozzlePair("4000") {}
};

TEST_P(ShelfNozzlePairSales, ASaleStartedWhileTheOtherNozzlesPourIsOpenBillsItsOwnPour) {
  const bool while_it_runs = GetParam();
  requests(40);
  if (HasFatalFailure()) return;
  if (while_it_runs) pump().hold_pour_at(1, 100);
  pump().lift(1);
  const auto first = sale(1, "1");
  ASSERT_FALSE(first.empty()) << books();
  if (while_it_runs) {
    ASSERT_TRUE(wait_for([&] { return pump().nozzle_now(1).fueling; }, 30s)) << "nozzle 1 never poured\n" << books();
  } else {
    ASSERT_TRUE(wait_for([&] { return poured(1) == 100 && !pump().nozzle_now(1).fueling; }, 30s))
        << "nozzle 1 never poured its sale\n"
        << books();
    ASSERT_EQ(open_pours(1), 1) << "nozzle 1's pour closed before its settle window ended\n" << books();
  }
  const auto second = sale(2, "2.5");
  ASSERT_FALSE(second.empty()) << books();
  requests(40);
  if (HasFatalFailure()) return;
  EXPECT_EQ(order_billed(second), "0") << "the sale on nozzle 2 was billed before nozzle 2 poured\n" << books();
  if (while_it_runs) pump().hold_pour_at(1, std::nullopt);
  ASSERT_TRUE(wait_for([&] { return !pump().nozzle_now(1).fueling && open_pours(1) == 0; }))
      << "nozzle 1's pour never closed\n"
      << books();
  EXPECT_EQ(open_pours(2), 1) << "the sale on nozzle 2 was closed before nozzle 2 poured\n" << books();
  pump().hang_up(1);
  pump().lift(2);
  ASSERT_TRUE(wait_for([&] { return poured(2) == 250 && !pump().nozzle_now(2).fueling && open_pours(2) == 0; }))
      << "nozzle 2 never poured its sale, or its pour never closed\n"
      << books();
  ASSERT_TRUE(wait_for([&] { return books_equal_pump(); })) << books();
  EXPECT_EQ(order_billed(first), "100") << books();
  EXPECT_EQ(order_billed(second), "250") << "the sale on nozzle 2 did not bill its own pour\n" << books();
  EXPECT_EQ(recovered_on(1) + recovered_on(2), 0) << books();
  const auto two = pump().nozzle(2);
  EXPECT_EQ(two.preset_volume + two.preset_amount, 0u) << "the pump kept a preset\n" << books();
}

INSTANTIATE_TEST_SUITE_P(OtherPour, ShelfNozzlePairSales, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "WhileItRuns" : "WhileItSettles");
                         });

// A pour keyed at nozzle 1 and adopted as it runs, nozzle 2 taken out of its holder before it,
// then the pour ended and nozzle 1 hung up between two polls: no status of nozzle 1 showed the
// end, and with nozzle 2 in hand every status of nozzle 1 since is its own, not the dispenser's.
// The pour is closed at the pump's record of it all the same, nozzle 2 still in hand (the
// customer who took it may hold it past any wait), and billed once.
TEST_F(ShelfNozzlePair, AnAdoptedPourEndedUnseenClosesWithTheOtherNozzleInHand) {
  requests(40);
  if (HasFatalFailure()) return;
  pump().lift(2);
  requests(20);
  if (HasFatalFailure()) return;
  pump().hold_pour_at(1, 120);
  pump().lift(1);
  pump().pour_at_pump(1, 300);
  ASSERT_TRUE(wait_for([&] { return open_pours(1) == 1 && billed(1) == "120"; }, 30s))
      << "the pour keyed at nozzle 1 was never adopted\n"
      << books();
  requests(20);
  if (HasFatalFailure()) return;
  ASSERT_EQ(open_pours(1), 1) << "nozzle 1's pour closed while it ran\n" << books();
  pump().end_pour_between_requests(1, 120);
  ASSERT_TRUE(wait_for([&] { return open_pours(1) == 0; }, 30s))
      << "nozzle 1's pour stays open while nozzle 2 is in hand\n"
      << books();
  EXPECT_EQ(billed(1), "120") << books();
  EXPECT_TRUE(pump().nozzle(2).lifted) << books();
  pump().hang_up(2);
  requests(20);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(books_equal_pump()) << books();
  EXPECT_EQ(billed(2), "0") << books();
}

}  // namespace
}  // namespace dorvant::headless
