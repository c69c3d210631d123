// Two sales started at once on the two nozzles of one dispenser (a Sanki side, a Shelf dispenser):
// nozzle 1 in the customer's hand, both starts sent before either is answered (or the same start
// twice), then nozzle 1 hung up and nozzle 2 taken. Whatever the till took, each sale either
// pours its own preset on its own nozzle or ends at 0, no sale stays open unpoured, and once the
// pours are paid no hold is left: not the card's lock, the quota's reserve, an open settlement, or
// a preset on the pump that no sale owns. A Sanki side takes one sale at a time: the second start
// is refused while the first is open there. And a Sanki sale open across a restart ends with the
// side's other nozzle in hand, whose statuses are all the side then gives: at 0 when it never
// poured, at its own nozzle's pour when it did. And two sales started at once with the core killed
// at the first start, the other nozzle taken while it is away, end poured or at 0 on every
// protocol: each is read back on its own nozzle's statuses whichever nozzle is in hand.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tools/support/kill_books.hpp"
#include "tools/support/pump_station.hpp"

namespace dorvant::headless {
namespace {

using namespace std::chrono_literals;
using dorvant::testing::PumpRunner;
using dorvant::testing::PumpStation;

constexpr int kSideQuota = 1000;  // litres on the fleet card's quota

// The nozzles of the two starts, in the order they are sent.
struct SideStarts {
  const char* words;
  std::uint8_t first;
  std::uint8_t second;
};

const std::vector<SideStarts> kSideStarts = {
    {"nozzle 1's sale, then nozzle 2's", 1, 2},
    {"nozzle 2's sale, then nozzle 1's", 2, 1},
    {"the same sale on nozzle 1 twice", 1, 1},
};

class PumpSideSales : public ::testing::TestWithParam<std::string>, protected dorvant::testing::StationChecks {
 protected:
  // A fresh station of two nozzles, on one dispenser unless `any_dispensers`, the fleet card on its
  // quota.
  void fresh_station(bool any_dispensers = false) {
    station_ = std::make_unique<PumpStation>(GetParam(), 1000, 2);
    station_->set_runner_environment({{"DORVANT_TEST_SETTLE_WINDOW_MS", "1000"}});
    ASSERT_TRUE(station_->start());
    ASSERT_EQ(station_->set_up(), "");
    station_->add_fleet_card(std::to_string(kSideQuota));
    if (!any_dispensers) {
      ASSERT_EQ(station_->ids().dispenser2, station_->ids().dispenser);
    }
    // A sale waits for a totaliser the core believes; both are read once the line answers.
    ASSERT_TRUE(
        wait_for([&] { return count("SELECT COUNT(DISTINCT nozzle_id) FROM nozzle_first_reading") >= 2; }, 60s));
  }

  PumpStation& station() override { return *station_; }
  const std::string& nozzle_id(std::uint8_t n) { return n == 2 ? station().ids().nozzle2 : station().ids().nozzle; }
  // A volume sale of `litres` on the fleet card.
  std::string sale_args(std::uint8_t n, const std::string& litres) {
    return R"({"params":{"nozzle_id":")" + nozzle_id(n) + R"(","preset_type":"Volume","preset":")" + litres +
           R"(","price":")" + std::to_string(dorvant::testing::kPumpStationPrice) +
           R"(","card_id":"fleet-card","contract_product_id":"fleet-quota"}})";
  }
  // The sales made on nozzle n (pours nobody sold aside), oldest first.
  std::vector<std::string> sales_on(std::uint8_t n) {
    std::vector<std::string> out;
    const auto ids = station().stored(
        "SELECT group_concat(i.order_id) FROM fueling_order f JOIN order_items i ON i.id = f.order_item_id WHERE "
        "f.nozzle_id = '" +
        nozzle_id(n) + "' AND i.order_id NOT IN (SELECT order_id FROM recovered_pour_orders)");
    for (std::size_t at = 0; at < ids.size();) {
      const auto comma = ids.find(',', at);
      out.push_back(ids.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
      at = comma == std::string::npos ? ids.size() : comma + 1;
    }
    return out;
  }
  // The sale's pour in hundredths, "open" while it is not closed, "gone" once it was removed.
  std::string pour_of(const std::string& order) {
    return station().stored(
        "SELECT CASE WHEN o.deleted_at IS NOT NULL THEN 'gone' WHEN f.d_move IS NULL THEN 'open' ELSE "
        "CAST(CAST(ROUND(f.volume * 100) AS INTEGER) AS TEXT) END FROM fueling_order f JOIN order_items i ON i.id = "
        "f.order_item_id JOIN orders o ON o.id = i.order_id WHERE o.id = '" +
        order + "'");
  }
  // No pour open, no settlement pending, the card free, neither nozzle armed, nothing reserved.
  bool no_hold_left() {
    return open_pours() == 0 && count("SELECT COUNT(*) FROM settlement_journal WHERE status <> 'Done'") == 0 &&
           station().stored("SELECT state FROM cards") == "Ready" && !pump_armed(1) && !pump_armed(2) &&
           station().stored("SELECT CAST(ROUND(reserved * 100) AS INTEGER) FROM contract_products") == "0";
  }
  bool pump_armed(std::uint8_t n) {
    const auto z = station().pump().nozzle(n);
    return z.preset_volume != 0 || z.preset_amount != 0 || z.fueling;
  }
  std::string books() override {
    std::string out;
    for (std::uint8_t n = 1; n <= 2; ++n) {
      const auto z = station().pump().nozzle(n);
      out += "nozzle " + std::to_string(n) + ": lifted " + std::to_string(z.lifted) + ", fueling " +
             std::to_string(z.fueling) + ", totals " + std::to_string(z.total_volume) + ", preset " +
             std::to_string(z.preset_volume) + "; sales";
      for (const auto& order : sales_on(n)) out += " " + order + " " + pour_of(order);
      out += "\n";
    }
    return out + "quota " + station().stored("SELECT count || ' reserved ' || reserved FROM contract_products") +
           ", card " + station().stored("SELECT state FROM cards") + ", settlements open " +
           station().stored("SELECT COUNT(*) FROM settlement_journal WHERE status <> 'Done'") + "\n" +
           dorvant::testing::books_of(station());
  }

  std::unique_ptr<PumpStation> station_;
};

TEST_P(PumpSideSales, SalesStartedAtOnceEachPourTheirOwnOrEndAtZeroAndLeaveNoHold) {
  const std::map<std::uint8_t, std::string> litres = {{1, "1.5"}, {2, "2.5"}};
  const std::map<std::uint8_t, std::uint64_t> hundredths = {{1, 150}, {2, 250}};
  for (const auto& starts : kSideStarts) {
    SCOPED_TRACE(starts.words);
    fresh_station();
    if (HasFatalFailure()) return;
    auto& r = station().runner();
    station().pump().lift(1);
    const auto first = r.send("start_fueling", sale_args(starts.first, litres.at(starts.first)));
    const auto second = r.send("start_fueling", sale_args(starts.second, litres.at(starts.second)));
    // The two are handled at once: either may be the one taken first.
    const auto outcomes = std::multiset<std::string>{PumpRunner::outcome_of(r.reply_to(first)),
                                                     PumpRunner::outcome_of(r.reply_to(second))};
    ASSERT_GE(outcomes.count("ok"), 1u) << books();
    // The same start twice stays one sale, whatever the dispenser; a side that serves one sale at
    // a time takes no second one while the first is open there.
    if (starts.first == starts.second) {
      EXPECT_EQ(outcomes, (std::multiset<std::string>{"ok", "dispenser_error.nozzle_has_open_fueling"}));
    } else if (GetParam() == "Sanki") {
      EXPECT_EQ(outcomes, (std::multiset<std::string>{"ok", "dispenser_error.side_has_open_fueling"}));
    } else {
      EXPECT_EQ(outcomes, (std::multiset<std::string>{"ok", "ok"}));
    }
    EXPECT_EQ(sales_on(1).size() + sales_on(2).size(), outcomes.count("ok")) << books();

    // The customer pours on nozzle 1, then hangs it up and takes nozzle 2: each sale made there
    // pours its own preset once its nozzle is in hand.
    for (const std::uint8_t n : {std::uint8_t{1}, std::uint8_t{2}}) {
      if (n == 2) {
        station().pump().hang_up(1);
        station().pump().lift(2);
      }
      for (const auto& order : sales_on(n)) {
        EXPECT_TRUE(wait_for([&] { return pour_of(order) != "open" && !station().pump().nozzle_now(n).fueling; }))
            << "the sale " << order << " on nozzle " << int{n} << " stays open unpoured\n"
            << books();
        const auto poured = pour_of(order);
        EXPECT_TRUE(poured == std::to_string(hundredths.at(n)) || poured == "0" || poured == "gone")
            << "the sale " << order << " on nozzle " << int{n} << " billed " << poured << "\n"
            << books();
      }
    }
    ASSERT_TRUE(dorvant::testing::pay_open_orders(station(), [&] { return books(); }));
    EXPECT_TRUE(wait_for([&] {
      return open_pours() == 0 && count("SELECT COUNT(*) FROM settlement_journal WHERE status <> 'Done'") == 0 &&
             station().stored("SELECT state FROM cards") == "Ready" && !pump_armed(1) && !pump_armed(2);
    })) << "a hold is left\n"
        << books();
    // The books equal what each nozzle poured; the quota went down by exactly that, none reserved.
    std::uint64_t poured = 0;
    for (std::uint8_t n = 1; n <= 2; ++n) poured += station().pump().nozzle(n).total_volume;
    EXPECT_EQ(station().stored(
                  "SELECT CAST(ROUND(COALESCE(SUM(f.volume), 0) * 100) AS INTEGER) FROM fueling_order f JOIN "
                  "order_items i ON i.id = f.order_item_id JOIN orders o ON o.id = i.order_id WHERE o.deleted_at IS "
                  "NULL"),
              std::to_string(poured))
        << books();
    EXPECT_EQ(station().stored("SELECT CAST(ROUND(count * 100) AS INTEGER) FROM contract_products"),
              std::to_string(kSideQuota * 100 - static_cast<std::int64_t>(poured)))
        << books();
    EXPECT_EQ(station().stored("SELECT CAST(ROUND(reserved * 100) AS INTEGER) FROM contract_products"), "0") << books();
    station_.reset();
  }
}

// A sale open across a restart on nozzle 1, its preset on the pump and its start gone out while
// the nozzle hung up, so nothing poured; the customer takes nozzle 2 while the core is away. The
// side's statuses name nozzle 2 from then on, and the core that comes up reads nozzle 1's sale back
// on them all the same: its totaliser shows no pour, so the sale is released at 0, its preset
// taken off the pump and its holds given back, with nozzle 2 still in hand.
// A Sanki side's status names the nozzle in hand. (A Shelf dispenser polls each nozzle, and shows
// a preset held, so there a sale whose preset the pump holds is kept for its lift.)
class PumpSideSalesAtRestart : public PumpSideSales {};

TEST_P(PumpSideSalesAtRestart, ASaleOpenAcrossARestartEndsAtZeroWhileTheOtherNozzleIsInHand) {
  for (const bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "the core killed" : "the core stopped");
    fresh_station();
    if (HasFatalFailure()) return;
    ASSERT_EQ(station().runner().outcome("start_fueling", sale_args(1, "1.5")), "ok") << books();
    const auto sales = sales_on(1);
    ASSERT_EQ(sales.size(), 1u) << books();
    const auto& order = sales.front();
    ASSERT_TRUE(wait_for([&] {
      return station().pump().nozzle(1).preset_volume == 150 &&
             count("SELECT COUNT(*) FROM fueling_order_start_sent") == 1;
    })) << "the sale's preset and start never went out\n"
        << books();
    if (killed) {
      station().kill();
    } else {
      station().stop();
    }
    station().pump().lift(2);
    ASSERT_TRUE(station().start());
    EXPECT_TRUE(wait_for([&] { return pour_of(order) == "gone" || pour_of(order) == "0"; }))
        << "the unpoured sale on nozzle 1 stays open while nozzle 2 is in hand\n"
        << books();
    EXPECT_TRUE(wait_for([&] { return no_hold_left(); })) << "a hold is left\n" << books();
    EXPECT_EQ(station().pump().nozzle(1).total_volume + station().pump().nozzle(2).total_volume, 0u) << books();
    station_.reset();
  }
}

// A sale on nozzle 2 poured while the core was away (killed or stopped as it poured), and the
// customer then hangs nozzle 2 up and takes nozzle 1, keeping it in hand. The side's statuses name
// nozzle 1 from then on, none nozzle 2; the core that comes up bills the sale all the same from
// what the pump measured of it, its own nozzle's totaliser past its arming, at its preset, with
// nozzle 1 still in hand: no figure of nozzle 1 goes into it (a pour keyed there while the core was
// away is one nobody sold), and once the pours are paid no hold is left.
struct AwayPlay {
  const char* words;
  bool killed;
  std::uint32_t keyed;  // hundredths keyed at the pump on nozzle 1 while the core is away
};

TEST_P(PumpSideSalesAtRestart, ASalePouredAcrossARestartIsBilledWhileTheOtherNozzleIsInHand) {
  for (const auto& play : {AwayPlay{"the core killed", true, 0}, AwayPlay{"the core stopped", false, 0},
                           AwayPlay{"the core killed, a pour keyed on nozzle 1 while it was away", true, 80}}) {
    SCOPED_TRACE(play.words);
    const bool killed = play.killed;
    fresh_station();
    if (HasFatalFailure()) return;
    // The pour held at 0.5 l while the core is up: it ends at its preset with the core away.
    station().pump().hold_pour_at(2, 50);
    station().pump().lift(2);
    ASSERT_EQ(station().runner().outcome("start_fueling", sale_args(2, "1.5")), "ok") << books();
    const auto sales = sales_on(2);
    ASSERT_EQ(sales.size(), 1u) << books();
    const auto& order = sales.front();
    ASSERT_TRUE(wait_for([&] { return station().pump().nozzle_now(2).done_volume == 50; }))
        << "the sale never began to pour\n"
        << books();
    if (killed) {
      station().kill();
    } else {
      station().stop();
    }
    station().pump().hold_pour_at(2, std::nullopt);
    ASSERT_TRUE(wait_for([&] { return !station().pump().nozzle_now(2).fueling; })) << books();
    station().pump().hang_up(2);
    station().pump().lift(1);
    if (play.keyed > 0) {
      station().pump().pour_at_pump(1, play.keyed, fakes::kUnwatchedPourRate);
      ASSERT_TRUE(wait_for([&] { return station().pump().nozzle_now(1).total_volume == play.keyed; })) << books();
    }
    ASSERT_EQ(station().pump().nozzle(2).total_volume, 150u) << books();
    ASSERT_TRUE(station().start());
    EXPECT_TRUE(wait_for([&] { return pour_of(order) != "open"; }))
        << "the poured sale on nozzle 2 stays open while nozzle 1 is in hand\n"
        << books();
    EXPECT_EQ(pour_of(order), "150") << books();
    ASSERT_TRUE(dorvant::testing::pay_open_orders(station(), [&] { return books(); }));
    EXPECT_TRUE(wait_for([&] { return no_hold_left(); })) << "a hold is left\n" << books();
    EXPECT_TRUE(station().pump().nozzle(1).lifted) << books();
    // The books hold each pour once, the sale's its own; the quota went down by the sale's alone.
    EXPECT_EQ(station().stored(
                  "SELECT CAST(ROUND(COALESCE(SUM(f.volume), 0) * 100) AS INTEGER) FROM fueling_order f JOIN "
                  "order_items i ON i.id = f.order_item_id JOIN orders o ON o.id = i.order_id WHERE o.deleted_at IS "
                  "NULL"),
              std::to_string(150 + play.keyed))
        << books();
    EXPECT_EQ(station().stored("SELECT CAST(ROUND(count * 100) AS INTEGER) FROM contract_products"),
              std::to_string(kSideQuota * 100 - 150))
        << books();
    station_.reset();
  }
}

// Two sales started at once on the two nozzles of one dispenser (nozzle 1 in hand, as above), the
// core set to be killed at a named point of the first start: a volume sale on the fleet card on
// nozzle 1, an amount sale in cash on nozzle 2. Nozzle 1 is then hung up and nozzle 2 taken while
// the core is away (the customer gives up on the nozzle that never poured), and the core comes up
// again. Every sale open across the restart is read back on its own nozzle's statuses whichever
// nozzle is in hand: poured, it is billed; its pump holding no preset of it and nothing poured, it
// is released at 0 with its holds. It waits only while its pump holds its preset, which the
// nozzle can still pour: the customer taking nozzle 1 again, it pours its own preset or ends at
// 0. None stays open unpoured, and no hold is left.
struct KillAtStart {
  const char* point;
  const char* words;
};

const std::vector<KillAtStart> kKillsAtStart = {
    // The sale and its arming committed: its preset never reaches the pump.
    {"sale armed", "killed with the first sale armed"},
    // Its preset handed to the line: the pump may hold it or not.
    {"preset sent", "killed as the first preset went out"},
};

class PumpSideSalesAtKill : public PumpSideSales {
 protected:
  std::string cash_amount_args(std::uint8_t n, const std::string& amount) {
    return R"({"params":{"nozzle_id":")" + nozzle_id(n) + R"(","preset_type":"Amount","preset":")" + amount +
           R"(","price":")" + std::to_string(dorvant::testing::kPumpStationPrice) + R"("}})";
  }
};

TEST_P(PumpSideSalesAtKill, SalesOpenAcrossTheKillEndPouredOrAtZeroWhicheverNozzleIsInHand) {
  for (const auto& kill : kKillsAtStart) {
    SCOPED_TRACE(kill.words);
    fresh_station(true);
    if (HasFatalFailure()) return;
    const bool shared = station().ids().dispenser2 == station().ids().dispenser;
    station().kill();
    ASSERT_TRUE(station().start({{"DORVANT_TEST_KILL_AT", kill.point}})) << books();
    auto& pump = station().pump();
    pump.lift(1);
    if (!shared) pump.lift(2);
    auto& r = station().runner();
    const auto first = r.send("start_fueling", sale_args(1, "2.4"));
    const auto second =
        r.send("start_fueling", cash_amount_args(2, std::to_string(30 * dorvant::testing::kPumpStationPrice / 10)));
    (void)r.reply_to(first);
    (void)r.reply_to(second);
    ASSERT_TRUE(wait_for([&] { return station().runner().exited(); })) << "the core never reached the point\n"
                                                                       << books();
    station().kill();
    if (shared) {
      pump.hang_up(1);
      pump.lift(2);
    }
    ASSERT_TRUE(station().start()) << books();
    const auto holds_own_preset = [&] {
      return shared && pump.nozzle(1).preset_volume == 240 && !pump.nozzle_now(1).fueling && open_pours() == 1;
    };
    EXPECT_TRUE(wait_for([&] { return open_pours() == 0 || holds_own_preset(); }))
        << "a sale stays open unpoured, its pump holding no preset of it\n"
        << books();
    if (holds_own_preset()) {
      pump.hang_up(2);
      pump.lift(1);
    }
    EXPECT_TRUE(wait_for([&] {
      return open_pours() == 0 && !pump.nozzle_now(1).fueling && !pump.nozzle_now(2).fueling;
    })) << "a sale stays open\n"
        << books();
    for (std::uint8_t n = 1; n <= 2; ++n) {
      for (const auto& order : sales_on(n)) {
        const auto poured = pour_of(order);
        EXPECT_TRUE(poured == std::to_string(n == 1 ? 240 : 300) || poured == "0" || poured == "gone")
            << "the sale " << order << " on nozzle " << int{n} << " billed " << poured << "\n"
            << books();
      }
    }
    ASSERT_TRUE(dorvant::testing::pay_open_orders(station(), [&] { return books(); }));
    EXPECT_TRUE(wait_for([&] { return no_hold_left(); })) << "a hold is left\n" << books();
    std::uint64_t poured = 0;
    for (std::uint8_t n = 1; n <= 2; ++n) poured += pump.nozzle(n).total_volume;
    EXPECT_EQ(station().stored(
                  "SELECT CAST(ROUND(COALESCE(SUM(f.volume), 0) * 100) AS INTEGER) FROM fueling_order f JOIN "
                  "order_items i ON i.id = f.order_item_id JOIN orders o ON o.id = i.order_id WHERE o.deleted_at IS "
                  "NULL"),
              std::to_string(poured))
        << books();
    station_.reset();
  }
}

INSTANTIATE_TEST_SUITE_P(Protocols, PumpSideSales, ::testing::Values("Sanki", "Shelf"),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Protocols, PumpSideSalesAtKill,
                         ::testing::Values("Shelf", "Sanki", "Genuine", "Azt", "BlueSky"),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Protocols, PumpSideSalesAtRestart, ::testing::Values("Sanki"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace dorvant::headless
