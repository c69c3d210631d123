// Each nozzle's record of totaliser readings, end to end on every protocol's simulator: what a
// pour bills is derived from the record alone, so a totaliser that goes back, a sale started
// before the pump's first answer after a restart, and a price changed while the core was down
// each leave the books equal to what the pump poured, every litre billed once to its own order,
// and nothing billed again after a further restart.
#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "usecases/catalogue/product_usecases.hpp"
#include "usecases/equipment/dispenser_command_dispatch.hpp"
#include "usecases/equipment/dispenser_usecases.hpp"
#include "usecases/fuelling/fueling_answer_run.hpp"
#include "usecases/fuelling/fueling_flow_bound.hpp"
#include "usecases/fuelling/fueling_nozzle_state.hpp"
#include "usecases/fuelling/fueling_response.hpp"
#include "usecases/usecases_log.hpp"
#include "src/app/fueling_link_station.hpp"
#include "src/station/log_capture.hpp"

namespace dorvant::app {
namespace {

using namespace std::chrono_literals;
using dorvant::testing::FuelingLinkStation;
using dorvant::testing::kLinkStationStamp;
namespace rows = dorvant::testing::rows;

class TotaliserRecord : public ::testing::TestWithParam<std::string> {};
// The protocols whose pump pours again at its keypad once a sale has ended, with no record of
// the sale to close first.
class SilentLineSplit : public ::testing::TestWithParam<std::string> {};
// The protocols whose pump runs a preset as soon as its nozzle is out, and can take a preset whose
// answer never comes and withhold its figures.
class PresetAnswerLost : public ::testing::TestWithParam<std::string> {};

// One sale poured to its preset and paid in cash.
void sell_paid(FuelingLinkStation& station, const std::string& litres) {
  const auto id = station.start(records::PresetType::Volume, litres);
  ASSERT_EQ(id.size(), 36u) << id;
  ASSERT_TRUE(station.wait_completed(id)) << station.story();
  ASSERT_EQ(station.pay(id), "ok");
}

int orders_in(FuelingLinkStation& station) { return std::stoi(station.stored("SELECT COUNT(*) FROM orders")); }

bool no_open_pour(FuelingLinkStation& station) {
  return station.stored(
             "SELECT COUNT(*) FROM fueling_order f JOIN order_items i ON i.id = f.order_item_id JOIN orders o ON "
             "o.id = i.order_id WHERE f.d_move IS NULL AND o.deleted_at IS NULL") == "0";
}

// An order's pour as "<hundredths of a litre> <amount>", and the order's total.
std::string pour_and_total(FuelingLinkStation& station, const std::string& order_id) {
  return station.stored(
      "SELECT CAST(ROUND(f.volume * 100) AS INTEGER) || ' ' || CAST(ROUND(f.amount) AS INTEGER) || ' ' || "
      "CAST(ROUND(o.summ) AS INTEGER) FROM fueling_order f JOIN order_items i ON i.id = f.order_item_id JOIN orders o "
      "ON o.id = i.order_id WHERE o.id = '" +
      order_id + "'");
}

// The orders the core made for pours no sale explains.
std::vector<std::string> recovered_ids(FuelingLinkStation& station) {
  const auto ids = station.stored(
      "SELECT COALESCE(group_concat(order_id, ' '), '') FROM (SELECT order_id FROM "
      "recovered_pour_orders ORDER BY rowid)");
  std::vector<std::string> out;
  for (std::size_t at = 0; at < ids.size();) {
    const auto end = std::min(ids.find(' ', at), ids.size());
    out.push_back(ids.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// One order made for pours no sale explains, in the store and in the till's list of open orders
// (the list takes it just after the transaction that makes it).
bool one_recovered(FuelingLinkStation& station) {
  const auto ids = recovered_ids(station);
  if (ids.size() != 1) return false;
  const auto open = station.ctx->active_orders().copy();
  return std::ranges::any_of(open, [&](const auto& o) { return o.id == ids.front(); });
}

// What a wait for the settled books found, for its failure's message: the stored pours ("<order>
// <litres> open|closed"), the same in the till's list, the orders the core made for pours no sale
// explains, and the answer path's lines since `log` began.
std::string settled_state(FuelingLinkStation& station, const station::testing::LogCapture& log) {
  std::string out = "billed " + station.billed() + ", pump " + station.pump_totals() + "\npours:\n" +
                    station.stored(
                        "SELECT COALESCE(group_concat(o.id || ' ' || f.volume || ' ' || CASE WHEN f.d_move IS NULL "
                        "THEN 'open' ELSE 'closed' END, char(10)), '') FROM fueling_order f JOIN order_items i ON "
                        "i.id = f.order_item_id JOIN orders o ON o.id = i.order_id WHERE o.deleted_at IS NULL");
  out += "\ntill's list:";
  for (const auto& o : station.ctx->active_orders().copy()) {
    const auto* line = usecases::fueling_line_of(o);
    out +=
        " " + o.id.value_or("?") + (line && line->fueling_order && line->fueling_order->d_move ? " closed" : " open");
  }
  out += "\nrecovered:";
  for (const auto& id : recovered_ids(station)) out += " " + id;
  for (const auto& l : log.lines()) out += "\n  " + l;
  return out;
}

// The fleet card on car "car-1" of contract "K", with a day limit of `day_litres` of the product;
// a start of `litres` on it.
records::DispenserStartDTO fleet_car_request(FuelingLinkStation& station, const std::string& litres, int day_litres) {
  station.add_fleet_card();
  rows::car("car-1", "K").name("Car").stamped(kLinkStationStamp).insert(*station.station.store());
  rows::limit("lim")
      .card("card")
      .car("car-1")
      .kind("LimitVolume", "Day")
      .product("p1")
      .period(kLinkStationStamp, "2027-01-01T00:00:00+00:00")
      .value(day_litres)
      .stamped(kLinkStationStamp)
      .insert(*station.station.store());
  auto request = station.fleet_request(litres);
  request.contract_car_id = "car-1";
  return request;
}

// The 5 l sale bills its own pour and the one recovered order the rest (`recovered`: its pour and
// total), the books equal to the pump; both are paid. With `more_litres` the sale was on the fleet
// card (fleet_car_request): the contract pays for the sale's 5 l, and a further start of
// `more_litres` for the car is refused by its day limit.
void expect_own_pour_paid(FuelingLinkStation& station, const std::string& sale, const std::string& recovered,
                          const std::string& more_litres) {
  EXPECT_EQ(pour_and_total(station, sale), "500 62500 62500") << "the sale bills its own pour";
  EXPECT_EQ(pour_and_total(station, recovered_ids(station).front()), recovered);
  EXPECT_EQ(station.billed(), station.pump_totals());
  if (!more_litres.empty()) {
    ASSERT_EQ(station.pay(sale, records::PaymentType::CashlessFuel, "card"), "ok");
    EXPECT_EQ(station.fleet_holds(), "Ready 0");
    EXPECT_EQ(station.stored("SELECT CAST(ROUND(count * 100) AS INTEGER) FROM contract_products WHERE id = 'CP'"),
              "9500")
        << "the contract pays for the sale's own 5 l";
    auto more = station.fleet_request(more_litres);
    more.contract_car_id = "car-1";
    const auto refused = station.start(more);
    EXPECT_NE(refused.find("limit_volume_exceeded"), std::string::npos) << refused;
  } else {
    ASSERT_EQ(station.pay(sale), "ok");
  }
  ASSERT_EQ(station.pay(recovered_ids(station).front()), "ok");
}

// The line answers on for a while; then nothing more was billed.
void billed_stays(FuelingLinkStation& station, const std::string& books, int orders) {
  const auto until = station.pump.request_count() + 60;
  ASSERT_TRUE(station.wait_until([&] { return station.pump.request_count() >= until; }, 60s));
  EXPECT_EQ(station.billed(), books);
  EXPECT_EQ(orders_in(station), orders);
}

// A totaliser lower than the books (the pump replaced, its counter reset) begins a new series:
// nothing poured after it is billed against the old series, and a pour of a counter that began
// again at 0 is billed from the pump's own figures.
TEST_P(TotaliserRecord, ATotaliserBelowTheBooksBeginsASeriesOfItsOwn) {
  struct LowerTotaliserCase {
    std::string label;
    bool core_down;  // else the counter goes back while the till watches, and a 10 l sale follows
  };
  const std::vector<LowerTotaliserCase> cases{
      {"the counter set 7 l back while the till watches, then a 10 l sale", false},
      {"a new pump at 0 that pours 2 l while the core is down", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FuelingLinkStation station(GetParam(), 2000);
    auto& pump = station.pump;
    pump.lift(1);
    ASSERT_NO_FATAL_FAILURE(sell_paid(station, "5"));
    ASSERT_NO_FATAL_FAILURE(sell_paid(station, "5"));
    station::testing::LogCapture log(usecases::kUsecasesTarget);
    std::string books;
    if (!c.core_down) {
      pump.set_totals(1, 300, 37500);
      ASSERT_TRUE(station.wait_until(
          [&] { return station.stored("SELECT MAX(series) FROM nozzle_totaliser_readings") == "1"; }, 60s));
      const auto sale = station.start(records::PresetType::Volume, "10");
      ASSERT_EQ(sale.size(), 36u) << sale;
      ASSERT_TRUE(station.wait_until([&] { return station.completed(sale) && no_open_pour(station); }, 60s))
          << station.billed();
      EXPECT_EQ(pour_and_total(station, sale), "1000 125000 125000");
      EXPECT_EQ(pump.nozzle_now(1).total_volume, 1300u);
      ASSERT_EQ(station.pay(sale), "ok");
      books = "2000 250000";
      EXPECT_TRUE(recovered_ids(station).empty()) << pour_and_total(station, recovered_ids(station).front());
    } else {
      ASSERT_TRUE(station.restart([&] {
        pump.set_totals(1, 0, 0);
        pump.pour_at_pump(1, 200, fakes::kUnwatchedPourRate);
        ASSERT_TRUE(station.wait_until([&] { return pump.nozzle_now(1).total_volume == 200; }, 30s));
      }));
      ASSERT_TRUE(station.wait_until([&] { return one_recovered(station) && no_open_pour(station); }, 60s))
          << station.billed();
      EXPECT_EQ(pour_and_total(station, recovered_ids(station).front()), "200 25000 25000");
      books = "1200 150000";
    }
    EXPECT_EQ(station.billed(), books);
    const auto lines = log.lines();
    EXPECT_TRUE(std::ranges::any_of(lines, [](const auto& l) {
      return l.starts_with("warning totaliser of nozzle n1 read") && l.find("a new series") != std::string::npos;
    })) << "the totaliser's going back is not told";
    const int orders = orders_in(station);
    ASSERT_NO_FATAL_FAILURE(billed_stays(station, books, orders));
    // Stopped and started again: the new series stands, nothing is billed again.
    ASSERT_TRUE(station.restart());
    ASSERT_NO_FATAL_FAILURE(billed_stays(station, books, orders));
    // The next sale is its own, armed in the new series.
    if (c.core_down) {
      ASSERT_EQ(station.pay(recovered_ids(station).front()), "ok");
    }
    ASSERT_NO_FATAL_FAILURE(sell_paid(station, "1"));
    ASSERT_TRUE(station.wait_until([&] { return no_open_pour(station); }, 30s));
    ASSERT_NO_FATAL_FAILURE(billed_stays(station, c.core_down ? "1300 162500" : "2100 262500", orders + 1));
  }
}

// A sale started after a restart before the pump has answered (the line silent) or at once
// after it is armed only at a totaliser read since: what the pump poured while the core was down
// is one recovered order, and the sale bills its own pour alone.
TEST_P(TotaliserRecord, ASaleStartedBeforeThePumpsFirstAnswerIsArmedAfterIt) {
  struct FirstAnswerCase {
    std::string label;
    bool silent;  // the line answers nothing until the sale is started
  };
  for (const auto& c : std::vector<FirstAnswerCase>{{"the line silent when the sale starts", true},
                                                    {"the line answering when the sale starts", false}}) {
    SCOPED_TRACE(c.label);
    FuelingLinkStation station(GetParam());
    auto& pump = station.pump;
    pump.lift(1);
    ASSERT_NO_FATAL_FAILURE(sell_paid(station, "2"));
    ASSERT_TRUE(station.restart([&] {
      pump.pour_at_pump(1, 150, fakes::kUnwatchedPourRate);
      ASSERT_TRUE(station.wait_until([&] { return pump.nozzle_now(1).total_volume == 350; }, 30s));
      if (c.silent) {
        pump.set_faults({.silent = true});
      }
    }));
    station::testing::LogCapture log(usecases::kUsecasesTarget);
    const auto sale = station.start(records::PresetType::Volume, "2");
    ASSERT_EQ(sale.size(), 36u) << sale;
    if (c.silent) pump.set_faults({});
    ASSERT_TRUE(station.wait_until(
        [&] {
          return station.completed(sale) && one_recovered(station) && no_open_pour(station) &&
                 pump.nozzle_now(1).total_volume == 550;
        },
        60s))
        << "sale " << sale << "\n"
        << settled_state(station, log);
    EXPECT_EQ(pour_and_total(station, sale), "200 25000 25000") << "the sale bills its own pour";
    EXPECT_EQ(pour_and_total(station, recovered_ids(station).front()), "150 18750 18750");
    EXPECT_EQ(station.billed(), station.pump_totals());
    ASSERT_EQ(station.pay(sale), "ok");
    ASSERT_EQ(station.pay(recovered_ids(station).front()), "ok");
    ASSERT_TRUE(station.restart());
    ASSERT_NO_FATAL_FAILURE(billed_stays(station, "550 68750", 3));
  }
}

// A paid sale whose record the pump still reports as open (the core stopped before it closed it),
// a restart with the line silent, and the next sale started before the pump answers: the next
// sale bills its own pour alone, never the paid sale's figures, and no pour is billed twice.
TEST_P(TotaliserRecord, AnOpenRecordOfAPaidSaleNeverCompletesTheNextSale) {
  FuelingLinkStation station(GetParam());
  auto& pump = station.pump;
  pump.lift(1);
  ASSERT_NO_FATAL_FAILURE(sell_paid(station, "2"));
  ASSERT_TRUE(station.restart([&] {
    pump.reopen_last_transaction(1);
    pump.set_faults({.silent = true});
  }));
  const auto sale = station.start(records::PresetType::Volume, "3");
  ASSERT_EQ(sale.size(), 36u) << sale;
  pump.set_faults({});
  ASSERT_TRUE(station.wait_until(
      [&] { return station.completed(sale) && no_open_pour(station) && pump.nozzle_now(1).total_volume == 500; }, 60s))
      << "billed " << station.billed() << ", pump " << station.pump_totals();
  EXPECT_EQ(pour_and_total(station, sale), "300 37500 37500");
  EXPECT_TRUE(recovered_ids(station).empty());
  EXPECT_EQ(station.billed(), station.pump_totals());
  ASSERT_EQ(station.pay(sale), "ok");
  ASSERT_TRUE(station.restart());
  ASSERT_NO_FATAL_FAILURE(billed_stays(station, "500 62500", 2));
}

// A sale whose end the core did not hear (it stopped mid-pour), then pours keyed at the pump
// while it was down: the sale's pour is the first from its arming, at most its preset (a volume,
// or an amount at the line's price); the pours past it are one recovered order with the pump's
// figures. On a fleet card the contract pays for the sale's own litres, and the car's day limit
// counts them. So too when the answer path starts late and forty answers wait for it: the
// statuses the pump gave before the core asked for its totaliser do not count as its silence.
TEST_P(TotaliserRecord, APourPastAnUnheardSaleIsNotTheSales) {
  struct UnheardSaleCase {
    std::string label;
    records::PresetType type;
    std::string preset;
    std::vector<std::uint32_t> keyed;  // pours keyed at the pump, hundredths of a litre
    bool fleet;                        // on the fleet card, for a car with a day limit of 8 l
    std::string recovered;             // the recovered order's pour and total
    bool answers_waiting = false;      // the answer path starts behind forty answers
  };
  const std::vector<UnheardSaleCase> cases{
      {"a 5 l sale, then 3 l keyed", records::PresetType::Volume, "5", {300}, false, "300 37500 37500"},
      {"a 5 l sale, then 1 l and 3 l keyed", records::PresetType::Volume, "5", {100, 300}, false, "400 50000 50000"},
      {"a sale of 62 500, then 1 l and 3 l keyed",
       records::PresetType::Amount,
       "62500",
       {100, 300},
       false,
       "400 50000 50000"},
      {"a 5 l sale on a fleet card, then 3 l keyed", records::PresetType::Volume, "5", {300}, true, "300 37500 37500"},
      {"a 5 l sale on a fleet card, then 3 l keyed, forty answers waiting when the answer path starts",
       records::PresetType::Volume,
       "5",
       {300},
       true,
       "300 37500 37500",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FuelingLinkStation station(GetParam(), 250);
    auto& pump = station.pump;
    auto request = station.request(c.type, c.preset);
    if (c.fleet) request = fleet_car_request(station, c.preset, 8);
    station::testing::LogCapture log(usecases::kUsecasesTarget);
    pump.lift(1);
    const auto sale = station.start(request);
    ASSERT_EQ(sale.size(), 36u) << sale;
    ASSERT_TRUE(station.wait_until([&] { return pump.nozzle_now(1).fueling; }, 60s));
    const auto answers_wait = [&] {
      if (!c.answers_waiting) return;
      const auto until = pump.request_count() + 40;
      ASSERT_TRUE(station.wait_until([&] { return pump.request_count() >= until; }, 60s));
    };
    ASSERT_TRUE(station.restart(
        [&] {
          ASSERT_TRUE(station.wait_until([&] { return pump.nozzle_now(1).total_volume == 500; }, 60s));
          for (const auto volume : c.keyed) {
            const auto total = pump.nozzle_now(1).total_volume;
            pump.pour_at_pump(1, volume, fakes::kUnwatchedPourRate);
            ASSERT_TRUE(station.wait_until([&] { return pump.nozzle_now(1).total_volume == total + volume; }, 60s));
          }
        },
        answers_wait));
    ASSERT_TRUE(station.wait_until(
        [&] { return station.completed(sale) && one_recovered(station) && no_open_pour(station); }, 60s))
        << "sale " << sale << "\n"
        << settled_state(station, log);
    // The car's day limit of 8 l counts the sale's 5 l: 3.01 l more do not fit.
    ASSERT_NO_FATAL_FAILURE(expect_own_pour_paid(station, sale, c.recovered, c.fleet ? "3.01" : ""));
    const auto books = station.pump_totals();
    ASSERT_TRUE(station.restart());
    ASSERT_NO_FATAL_FAILURE(billed_stays(station, books, 2));
  }
}

// A 1 l sale paid (the pump's count then is `billed`), then `keyed` hundredths keyed at the pump
// while the core is down (the nozzle hung up after it when `hang_up`), and the totaliser's next
// forty answers after the restart the count before that pour.
void key_while_down_then_stale(FuelingLinkStation& station, std::uint32_t keyed, bool hang_up, std::uint64_t& billed) {
  auto& pump = station.pump;
  pump.lift(1);
  ASSERT_NO_FATAL_FAILURE(sell_paid(station, "1"));
  billed = pump.nozzle_now(1).total_volume;
  ASSERT_TRUE(station.restart([&] {
    pump.pour_at_pump(1, keyed, fakes::kUnwatchedPourRate);
    ASSERT_TRUE(station.wait_until([&] { return pump.nozzle_now(1).total_volume == billed + keyed; }, 60s));
    if (hang_up) pump.hang_up(1);
    pump.lie_totals(1, std::vector<std::uint64_t>(40, billed));
  }));
}

// A pour keyed at the pump while the core is down, the totaliser answering the count before it
// after the restart (the pump's figures not read idle, nothing shows the pour), a sale armed at
// that stale count, and the core down again while the sale pours to its preset: the pump's last
// pour is the sale's own (it ended at the sale's preset), the keyed pour before it is one
// recovered order. A pump whose figures are read idle finds the keyed pour before the sale is
// armed: the same books.
TEST_P(TotaliserRecord, APourKeyedBeforeASaleArmedAtAStaleCountIsNotTheSales) {
  struct StaleArmingCase {
    std::string label;
    records::PresetType type;
    std::string preset;
  };
  for (const auto& c : std::vector<StaleArmingCase>{{"a 2.6 l sale", records::PresetType::Volume, "2.6"},
                                                    {"a sale of 32 500", records::PresetType::Amount, "32500"}}) {
    SCOPED_TRACE(c.label);
    FuelingLinkStation station(GetParam(), 250);
    auto& pump = station.pump;
    station::testing::LogCapture log(usecases::kUsecasesTarget);
    std::uint64_t billed = 0;
    ASSERT_NO_FATAL_FAILURE(key_while_down_then_stale(station, 152, false, billed));
    const auto sale = station.start(c.type, c.preset);
    ASSERT_EQ(sale.size(), 36u) << sale;
    ASSERT_TRUE(station.wait_until([&] { return pump.nozzle_now(1).fueling; }, 60s)) << settled_state(station, log);
    pump.lie_totals(1, {});
    const auto armed = station.stored(
        "SELECT volume_total FROM nozzle_totaliser_readings WHERE source = 'arming' ORDER BY rowid DESC LIMIT 1");
    ASSERT_TRUE(station.restart([&] {
      ASSERT_TRUE(station.wait_until([&] { return pump.nozzle_now(1).total_volume == billed + 152 + 260; }, 60s));
    }));
    ASSERT_TRUE(station.wait_until(
        [&] { return station.completed(sale) && one_recovered(station) && no_open_pour(station); }, 60s))
        << "sale " << sale << " armed at " << armed << "\n"
        << settled_state(station, log);
    EXPECT_EQ(pour_and_total(station, sale), "260 32500 32500") << "the sale bills its own pour, armed at " << armed;
    EXPECT_EQ(pour_and_total(station, recovered_ids(station).front()), "152 19000 19000");
    EXPECT_EQ(station.billed(), station.pump_totals());
    ASSERT_EQ(station.pay(sale), "ok");
    ASSERT_EQ(station.pay(recovered_ids(station).front()), "ok");
    const auto books = station.pump_totals();
    ASSERT_TRUE(station.restart());
    ASSERT_NO_FATAL_FAILURE(billed_stays(station, books, 3));
  }
}

// The same stale arming, the core stopped (or the line silent) before the sale pours: the pump's
// last pour, the whole move since the arming, is more than the sale's preset lets the pump pour, so
// none of it is the sale's. It is one recovered order, and the sale, armed again past it, pours its
// own 1.6 l once the customer lifts the nozzle (or is let go where the pump no longer holds its
// preset).
TEST_P(TotaliserRecord, APourPastASalesPresetBeforeItPouredIsNotTheSales) {
  for (const bool silence : {false, true}) {
    SCOPED_TRACE(silence ? "the line silent" : "the core stopped");
    FuelingLinkStation station(GetParam(), 250);
    auto& pump = station.pump;
    station::testing::LogCapture log(usecases::kUsecasesTarget);
    std::uint64_t billed = 0;
    ASSERT_NO_FATAL_FAILURE(key_while_down_then_stale(station, 164, true, billed));
    const auto sale = station.start(records::PresetType::Amount, "20000");
    ASSERT_EQ(sale.size(), 36u) << sale;
    const auto armings = [&] {
      return std::stoi(station.stored("SELECT COUNT(*) FROM nozzle_totaliser_readings WHERE source = 'arming'"));
    };
    ASSERT_TRUE(station.wait_until([&] { return armings() == 2; }, 60s)) << settled_state(station, log);
    const auto armed = station.stored(
        "SELECT volume_total FROM nozzle_totaliser_readings WHERE source = 'arming' ORDER BY rowid DESC LIMIT 1");
    if (silence) {
      pump.set_faults({.silent = true});
      const auto asked = pump.request_count();
      ASSERT_TRUE(station.wait_until([&] { return pump.request_count() >= asked + 40; }, 60s));
      pump.lie_totals(1, {});
      pump.set_faults({});
    } else {
      pump.lie_totals(1, {});
      ASSERT_TRUE(station.restart());
    }
    ASSERT_TRUE(station.wait_until([&] { return one_recovered(station); }, 60s))
        << "sale " << sale << " armed at " << armed << "\n"
        << settled_state(station, log);
    EXPECT_EQ(pour_and_total(station, recovered_ids(station).front()), "164 20500 20500");
    pump.lift(1);
    const auto open = [&] {
      const auto orders = station.ctx->active_orders().copy();
      return std::ranges::any_of(orders, [&](const auto& o) { return o.id == sale; });
    };
    ASSERT_TRUE(station.wait_until(
        [&] { return (station.completed(sale) || !open()) && !pump.nozzle_now(1).fueling && no_open_pour(station); },
        60s))
        << "sale " << sale << " armed at " << armed << "\n"
        << settled_state(station, log);
    if (open()) {
      EXPECT_EQ(pour_and_total(station, sale), "160 20000 20000") << "the sale bills its own pour, armed at " << armed;
    }
    EXPECT_EQ(station.billed(), station.pump_totals()) << settled_state(station, log);
  }
}

// The same stale arming on a pump that runs a preset on the lift, the sale's preset taken and its
// answer lost, the pump giving no figures of its last pour for a while: the sale is billed from
// the totaliser past its arming, at most its preset (1.6 l of the 1.64 l moved). The pump's figures
// given after that are of a pour begun at that very arming: the pour the sale was billed from, and
// only the rest of the move (0.04 l) is one recovered order. Every litre the pump poured is billed
// once, and nothing again after a restart.
TEST_P(PresetAnswerLost, FiguresOfAPourBegunAtASalesArmingAreThePourItWasBilledFrom) {
  FuelingLinkStation station(GetParam(), 250);
  auto& pump = station.pump;
  station::testing::LogCapture log(usecases::kUsecasesTarget);
  std::uint64_t billed = 0;
  ASSERT_NO_FATAL_FAILURE(key_while_down_then_stale(station, 164, true, billed));
  pump.leave_presets_unanswered(true);
  pump.withhold_figures(true);
  const auto sale = station.start(records::PresetType::Amount, "20000");
  ASSERT_EQ(sale.size(), 36u) << sale;
  // Armed at the stale count, the preset taken by the pump; its answer never comes.
  ASSERT_TRUE(station.wait_until(
      [&] {
        return station.stored("SELECT COUNT(*) FROM nozzle_totaliser_readings WHERE source = 'arming'") == "2" &&
               pump.nozzle(1).preset_amount != 0;
      },
      60s))
      << settled_state(station, log);
  ASSERT_EQ(station.stored("SELECT volume_total FROM nozzle_totaliser_readings WHERE source = 'arming' ORDER BY "
                           "rowid DESC LIMIT 1"),
            std::to_string(billed));
  pump.lie_totals(1, {});
  ASSERT_TRUE(station.wait_until([&] { return station.completed(sale) && no_open_pour(station); }, 60s))
      << "sale " << sale << "\n"
      << settled_state(station, log);
  EXPECT_EQ(pour_and_total(station, sale), "160 20000 20000");
  pump.withhold_figures(false);
  pump.leave_presets_unanswered(false);
  ASSERT_TRUE(station.wait_until([&] { return one_recovered(station) && no_open_pour(station); }, 60s))
      << settled_state(station, log);
  // The line answers on a while: a second bill of the pour would come now.
  const auto until = pump.request_count() + 60;
  ASSERT_TRUE(station.wait_until([&] { return pump.request_count() >= until; }, 60s));
  EXPECT_EQ(station.billed(), station.pump_totals()) << settled_state(station, log);
  ASSERT_EQ(recovered_ids(station).size(), 1u) << settled_state(station, log);
  EXPECT_EQ(pour_and_total(station, recovered_ids(station).front()), "4 500 500");
  ASSERT_EQ(station.pay(sale), "ok");
  ASSERT_EQ(station.pay(recovered_ids(station).front()), "ok");
  const auto books = station.pump_totals();
  ASSERT_TRUE(station.restart());
  ASSERT_NO_FATAL_FAILURE(billed_stays(station, books, 3));
}

// The line falls silent while a 5 l sale runs; the sale ends and 3 l is keyed at the pump before
// the pump is heard again, its display showing the 3 l. The sale's pour is the first from its
// arming, at most its preset, as across a restart: the sale bills its own 5 l and the 3 l is one
// recovered order. On a fleet card the contract pays for the sale's 5 l, and the car's day limit
// of 6 l counts them.
TEST_P(SilentLineSplit, ASaleEndedWhileTheLineWasSilentBillsItsOwnPour) {
  struct SilentSplitCase {
    std::string label;
    bool fleet;
  };
  for (const auto& c : std::vector<SilentSplitCase>{{"in cash", false}, {"on a fleet card", true}}) {
    SCOPED_TRACE(c.label);
    // Slow enough that the line falls silent well before the sale's 5 l are out.
    FuelingLinkStation station(GetParam(), 100);
    auto& pump = station.pump;
    const auto request =
        c.fleet ? fleet_car_request(station, "5", 6) : station.request(records::PresetType::Volume, "5");
    station::testing::LogCapture log(usecases::kUsecasesTarget);
    pump.lift(1);
    const auto sale = station.start(request);
    ASSERT_EQ(sale.size(), 36u) << sale;
    // The station hears the sale pouring (its first figures stored), then nothing.
    ASSERT_TRUE(station.wait_until(
        [&] {
          return station.stored(
                     "SELECT COUNT(*) FROM fueling_order WHERE CAST(volume AS REAL) > 0 AND d_move IS NULL") == "1";
        },
        60s))
        << station.story();
    pump.set_faults({.silent = true});
    ASSERT_TRUE(station.wait_until([&] { return pump.nozzle_now(1).total_volume == 500; }, 60s));
    pump.pour_at_pump(1, 300, fakes::kUnwatchedPourRate);
    ASSERT_TRUE(station.wait_until([&] { return pump.nozzle_now(1).total_volume == 800; }, 60s));
    pump.set_faults({});
    ASSERT_TRUE(station.wait_until(
        [&] { return station.completed(sale) && one_recovered(station) && no_open_pour(station); }, 60s))
        << "sale " << sale << "\n"
        << settled_state(station, log);
    // The car's day limit of 6 l counts the sale's 5 l: 3 l more do not fit.
    ASSERT_NO_FATAL_FAILURE(expect_own_pour_paid(station, sale, "300 37500 37500", c.fleet ? "3" : ""));
    ASSERT_NO_FATAL_FAILURE(billed_stays(station, "800 100000", 2));
  }
}

// Pours keyed at the pump while the core is down, one after the other (hundredths of a litre).
struct PoursWhileDown {
  std::string label;
  std::vector<std::uint32_t> pours;
};

// Pours keyed at the pump one after the other (hundredths of a litre), each waited for; `poured`
// counts them.
void pour_at_pump_in_turn(FuelingLinkStation& station, const std::vector<std::uint32_t>& pours, std::uint32_t& poured) {
  auto& pump = station.pump;
  for (const auto volume : pours) {
    const auto total = pump.nozzle_now(1).total_volume;
    pump.pour_at_pump(1, volume, fakes::kUnwatchedPourRate);
    ASSERT_TRUE(station.wait_until([&] { return pump.nozzle_now(1).total_volume == total + volume; }, 30s));
    poured += volume;
  }
}

// The recovered order of the pour before a price write paid; a 2 l pour keyed after the write
// went is one more recovered order, billed at `written`, and the books equal the pump.
void a_pour_after_the_write_is_billed_at_it(FuelingLinkStation& station, std::uint32_t& poured, std::uint32_t written) {
  ASSERT_EQ(station.pay(recovered_ids(station).front()), "ok");
  ASSERT_NO_FATAL_FAILURE(pour_at_pump_in_turn(station, {200}, poured));
  ASSERT_TRUE(station.wait_until([&] { return recovered_ids(station).size() == 2 && no_open_pour(station); }, 60s))
      << station.story();
  const auto after = std::to_string(200 * written / 100);
  EXPECT_EQ(pour_and_total(station, recovered_ids(station).back()), "200 " + after + " " + after) << station.story();
  EXPECT_EQ(station.billed(), station.pump_totals());
}

// Pours made at the pump while the core is down, with the catalogue's price changed meanwhile:
// billed at the price the pump poured at, the order's total its line's.
TEST_P(TotaliserRecord, PoursWhileTheCoreIsDownAreBilledAtThePriceThePumpPouredAt) {
  for (const auto& c : std::vector<PoursWhileDown>{{"one pour, adopted from the pump's figures", {250}},
                                                   {"two pours, recovered from the totaliser", {150, 200}}}) {
    SCOPED_TRACE(c.label);
    FuelingLinkStation station(GetParam());
    auto& pump = station.pump;
    pump.lift(1);
    ASSERT_NO_FATAL_FAILURE(sell_paid(station, "2"));
    std::uint32_t poured = 0;
    ASSERT_TRUE(station.restart([&] {
      station.station.exec("UPDATE prices SET value = 14000 WHERE id = 'pr1'");
      ASSERT_NO_FATAL_FAILURE(pour_at_pump_in_turn(station, c.pours, poured));
    }));
    ASSERT_TRUE(station.wait_until([&] { return one_recovered(station) && no_open_pour(station); }, 60s))
        << "billed " << station.billed() << ", pump " << station.pump_totals();
    const auto amount = std::to_string(poured * 125);
    EXPECT_EQ(pour_and_total(station, recovered_ids(station).front()),
              std::to_string(poured) + " " + amount + " " + amount);
    EXPECT_EQ(station.billed(), station.pump_totals());
    EXPECT_EQ(station.stored("SELECT CAST(ROUND(SUM(summ)) AS INTEGER) FROM orders WHERE deleted_at IS NULL"),
              std::to_string(pump.nozzle_now(1).total_amount))
        << "the orders' totals are not what the pump charged";
    ASSERT_TRUE(station.restart());
    ASSERT_NO_FATAL_FAILURE(billed_stays(station, station.pump_totals(), 2));
  }
}

// The till writes `price` to nozzle n1 and waits until it holds it as the pump's, settled (the
// count read since, so pours found past it came after it).
void write_price(FuelingLinkStation& station, std::uint32_t price) {
  ASSERT_TRUE(usecases::send_dispenser_command(*station.ctx, "n1", {station::DispenserCommandKind::WritePrice, price}));
  ASSERT_TRUE(station.wait_until(
      [&] {
        return station.stored("SELECT price || ' ' || pending FROM nozzle_set_prices WHERE nozzle_id = 'n1'") ==
               std::to_string(price) + " 0";
      },
      30s))
      << station.story();
  ASSERT_EQ(station.pump.nozzle(1).price, price);
}

// The price the till writes to a pump is what the pump charges its pours at until the till sets
// another, so a pour no sale explains keyed after such a write is billed at it: heard with the
// core up, or keyed while it was down (the price kept across the restart), whatever the newest
// sale there was billed at. A sale between the write and the pour sets the pump's price only where
// its preset carries one (Shelf): the pour is billed at the sale's price there, at the written one
// elsewhere.
TEST_P(TotaliserRecord, APourKeyedAfterAPriceWriteIsBilledAtThePricePumpHolds) {
  struct WrittenPriceCase {
    std::string label;
    bool core_down;
    bool sale_between;
  };
  constexpr std::uint32_t kWritten = 13500;
  constexpr std::uint32_t kKeyed = 150;
  for (const auto& c : std::vector<WrittenPriceCase>{{"keyed with the core up", false, false},
                                                     {"keyed while the core is down", true, false},
                                                     {"a sale between, keyed while the core is down", true, true}}) {
    SCOPED_TRACE(c.label);
    FuelingLinkStation station(GetParam());
    auto& pump = station.pump;
    pump.lift(1);
    ASSERT_NO_FATAL_FAILURE(sell_paid(station, "1"));
    ASSERT_NO_FATAL_FAILURE(write_price(station, kWritten));
    if (c.sale_between) {
      ASSERT_NO_FATAL_FAILURE(sell_paid(station, "1"));
    }
    const auto charged_before = pump.nozzle_now(1).total_amount;
    std::uint32_t poured = 0;
    if (c.core_down) {
      ASSERT_TRUE(station.restart([&] { ASSERT_NO_FATAL_FAILURE(pour_at_pump_in_turn(station, {kKeyed}, poured)); }));
    } else {
      ASSERT_NO_FATAL_FAILURE(pour_at_pump_in_turn(station, {kKeyed}, poured));
    }
    const auto sales = c.sale_between ? 2 : 1;
    const auto settled = [&] {
      return station.stored("SELECT COUNT(*) FROM fueling_order WHERE d_move IS NOT NULL") ==
                 std::to_string(sales + 1) &&
             no_open_pour(station);
    };
    ASSERT_TRUE(station.wait_until(settled, 60s)) << station.story();
    const auto price = pump.nozzle(1).price;
    const auto charged = pump.nozzle_now(1).total_amount - charged_before;
    ASSERT_EQ(charged, std::uint64_t{kKeyed} * price / 100) << "the pump charged the pour at its price";
    EXPECT_EQ(price, c.sale_between && GetParam() == "Shelf" ? dorvant::testing::kLinkStationPrice : kWritten);
    const auto keyed =
        station.stored("SELECT o.id FROM orders o WHERE o.deleted_at IS NULL ORDER BY o.rowid DESC LIMIT 1");
    EXPECT_EQ(pour_and_total(station, keyed),
              std::to_string(kKeyed) + " " + std::to_string(charged) + " " + std::to_string(charged))
        << station.story();
    EXPECT_EQ(station.stored("SELECT CAST(ROUND(f.unit_price) AS INTEGER) FROM fueling_order f JOIN order_items i ON "
                             "i.id = f.order_item_id WHERE i.order_id = '" +
                             keyed + "'"),
              std::to_string(price))
        << "the pour's line is not at the price the pump charged";
  }
}

// A price written right after a start, before the core has read the pump, may come after pours
// keyed while the core was down, which the pump charged at the price it held: the price the till
// wrote before, or where it never wrote one, the station's price when the core last read the pump
// (the sale price changed since, while the core was down). Those pours are billed at that price,
// and the pours keyed once the written price is settled at the new one.
TEST_P(TotaliserRecord, PoursKeyedBeforeAPriceWrittenAtTheStartAreBilledAtThePriceBefore) {
  struct PriceBeforeCase {
    std::string label;
    std::optional<std::uint32_t> written_before;
    std::uint32_t at_start;
  };
  for (const auto& c : std::vector<PriceBeforeCase>{
           {"a price written before", 13500, 12100},
           {"none written nor sold before, the sale price changed while the core was down", std::nullopt, 14000}}) {
    SCOPED_TRACE(c.label);
    FuelingLinkStation station(GetParam());
    auto& pump = station.pump;
    pump.lift(1);
    if (c.written_before) {
      ASSERT_NO_FATAL_FAILURE(sell_paid(station, "1"));
      ASSERT_NO_FATAL_FAILURE(write_price(station, *c.written_before));
    } else {
      // Nothing sold there yet: the price the pump holds is known from no sale either.
      ASSERT_TRUE(station.wait_until(
          [&] { return station.stored("SELECT COUNT(*) FROM nozzle_first_reading WHERE nozzle_id = 'n1'") == "1"; },
          30s))
          << station.story();
    }
    const auto held = pump.nozzle(1).price;
    std::uint32_t poured = 0;
    ASSERT_TRUE(station.restart(
        [&] {
          if (!c.written_before) {
            auto& clock = station.station.clock();
            station.station.exec(
                "INSERT INTO prices (id, product_id, start_time, value, price_type, device_id) VALUES ('pr1-new', "
                "'p1', '" +
                database::datetime_to_text(clock.now_utc() + 1s) + "', " + std::to_string(c.at_start) +
                ", 'Sale', 'singleton')");
            clock.advance(2s);
          }
          ASSERT_NO_FATAL_FAILURE(pour_at_pump_in_turn(station, {150}, poured));
        },
        [&] {
          ASSERT_TRUE(usecases::send_dispenser_command(*station.ctx, "n1",
                                                       {station::DispenserCommandKind::WritePrice, c.at_start}));
        }));
    ASSERT_TRUE(station.wait_until([&] { return one_recovered(station) && no_open_pour(station); }, 60s))
        << station.story();
    const auto before = recovered_ids(station).front();
    const auto charged = std::to_string(150 * held / 100);
    EXPECT_EQ(pour_and_total(station, before), "150 " + charged + " " + charged) << station.story();
    ASSERT_TRUE(station.wait_until(
        [&] {
          return station.stored("SELECT price || ' ' || pending FROM nozzle_set_prices WHERE nozzle_id = 'n1'") ==
                 std::to_string(c.at_start) + " 0";
        },
        30s))
        << station.story();
    ASSERT_EQ(pump.nozzle(1).price, c.at_start);
    ASSERT_EQ(station.pay(before), "ok");
    ASSERT_TRUE(station.restart([&] { ASSERT_NO_FATAL_FAILURE(pour_at_pump_in_turn(station, {200}, poured)); }));
    ASSERT_TRUE(station.wait_until([&] { return recovered_ids(station).size() == 2 && no_open_pour(station); }, 60s))
        << station.story();
    const auto after = std::to_string(200 * c.at_start / 100);
    EXPECT_EQ(pour_and_total(station, recovered_ids(station).back()), "200 " + after + " " + after) << station.story();
    EXPECT_EQ(station.billed(), station.pump_totals());
  }
}

// The price the till keeps as the pump's, and whether it is pending ("13500 0").
std::string kept_price(FuelingLinkStation& station) {
  return station.stored("SELECT price || ' ' || pending FROM nozzle_set_prices WHERE nozzle_id = 'n1'");
}

// Waits until no price write is out on n1 and the till keeps the price the pump holds.
void wait_price_settled(FuelingLinkStation& station) {
  ASSERT_TRUE(station.wait_until(
      [&] {
        return kept_price(station) == std::to_string(station.pump.nozzle(1).price) + " 0" &&
               usecases::fueling_nozzles(station.ctx->app().state).with([](auto& nozzles) {
                 return !nozzles["n1"].price_write;
               });
      },
      30s))
      << "kept " << kept_price(station) << ", the pump holds " << station.pump.nozzle(1).price << "\n"
      << station.story();
}

// A 1.5 l pour keyed at the pump: one recovered order, billed at the price the pump holds.
void expect_pour_billed_at_pump_price(FuelingLinkStation& station) {
  const auto price = station.pump.nozzle(1).price;
  std::uint32_t poured = 0;
  ASSERT_NO_FATAL_FAILURE(pour_at_pump_in_turn(station, {150}, poured));
  ASSERT_TRUE(station.wait_until([&] { return one_recovered(station) && no_open_pour(station); }, 60s))
      << station.story();
  const auto charged = std::to_string(150 * price / 100);
  EXPECT_EQ(pour_and_total(station, recovered_ids(station).front()), "150 " + charged + " " + charged)
      << station.story();
  EXPECT_EQ(station.billed(), station.pump_totals());
}

// A price asked for after a start, before the till has read the nozzle's count, goes to the pump
// only once it has: until then the pump keeps its price, so the pours keyed before the write and
// after it, with no reading of the count between, are one interval at one price, the pump's. With
// the core stopped again before it read the count, the write never goes and every pour is billed
// at the price before; with the core up, it goes once the count is read, and the pour keyed after
// it is billed at the new price.
TEST_P(TotaliserRecord, APriceWrittenBeforeTheCountIsReadWaitsForIt) {
  struct HeldWriteCase {
    std::string label;
    bool stopped_before_the_count;
  };
  constexpr std::uint32_t kBefore = 13500;
  constexpr std::uint32_t kAsked = 12100;
  for (const auto& c : std::vector<HeldWriteCase>{{"the core stopped again before it read the count", true},
                                                  {"the count read with the core up", false}}) {
    SCOPED_TRACE(c.label);
    FuelingLinkStation station(GetParam());
    auto& pump = station.pump;
    pump.lift(1);
    ASSERT_NO_FATAL_FAILURE(sell_paid(station, "1"));
    ASSERT_NO_FATAL_FAILURE(write_price(station, kBefore));
    const auto charged_before = pump.nozzle_now(1).total_amount;
    std::uint32_t poured = 0;
    // A pour keyed while the core is down; at the start the price is asked for while the pump
    // gives no totaliser, so the till cannot read the count.
    ASSERT_TRUE(station.restart(
        [&] {
          ASSERT_NO_FATAL_FAILURE(pour_at_pump_in_turn(station, {150}, poured));
          pump.lie_totals(1, {fakes::PumpSimulator::kNoTotalAnswer});
        },
        [&] {
          ASSERT_TRUE(usecases::send_dispenser_command(*station.ctx, "n1",
                                                       {station::DispenserCommandKind::WritePrice, kAsked}));
        }));
    const auto until = pump.request_count() + 40;
    ASSERT_TRUE(station.wait_until([&] { return pump.request_count() >= until; }, 30s)) << station.story();
    EXPECT_EQ(pump.nozzle(1).price, kBefore) << "the price went before the till read the count";
    EXPECT_EQ(kept_price(station), std::to_string(kBefore) + " 0");
    if (c.stopped_before_the_count) {
      ASSERT_TRUE(station.restart([&] {
        pump.lie_totals(1, {});
        ASSERT_NO_FATAL_FAILURE(pour_at_pump_in_turn(station, {200}, poured));
      }));
      ASSERT_TRUE(station.wait_until([&] { return one_recovered(station) && no_open_pour(station); }, 60s))
          << station.story();
      const auto charged = std::to_string(pump.nozzle_now(1).total_amount - charged_before);
      EXPECT_EQ(charged, std::to_string(350 * kBefore / 100)) << "the pump poured both at the price before";
      EXPECT_EQ(pour_and_total(station, recovered_ids(station).front()), "350 " + charged + " " + charged)
          << station.story();
      EXPECT_EQ(kept_price(station), std::to_string(kBefore) + " 0");
      EXPECT_EQ(station.billed(), station.pump_totals());
      continue;
    }
    pump.lie_totals(1, {});
    ASSERT_TRUE(station.wait_until(
        [&] { return one_recovered(station) && no_open_pour(station) && kept_price(station) == "12100 0"; }, 60s))
        << station.story();
    ASSERT_EQ(pump.nozzle(1).price, kAsked);
    const auto charged = std::to_string(150 * kBefore / 100);
    EXPECT_EQ(pour_and_total(station, recovered_ids(station).front()), "150 " + charged + " " + charged);
    ASSERT_NO_FATAL_FAILURE(a_pour_after_the_write_is_billed_at_it(station, poured, kAsked));
  }
}

// A price asked for as the line comes back (the core started, or the line heard again after a
// silence) goes to the pump only once the nozzle's count stands: the first answers then may be
// stale, the count from before a pour keyed meanwhile, and a write sent at such a reading would put
// the pour keyed before it and the one keyed after it in one interval, both billed at the new
// price, though the pump poured the first at the price before. Held until the totaliser has
// answered one count kTotaliserConfirmReadings times over kTotaliserConfirmTime since the line
// came back, the write goes at the true count: the pour before it is billed at the price before,
// the one after it at the new price, and the money billed is what the pump charged.
TEST_P(TotaliserRecord, APriceWriteAsTheLineComesBackWaitsForTheCountToStand) {
  struct StaleCountCase {
    std::string label;
    bool silence;  // the line silent with the core up, else the core stopped
    std::size_t stale_answers;
  };
  constexpr std::uint32_t kBefore = 13500;
  constexpr std::uint32_t kAsked = 12100;
  for (const auto& c : std::vector<StaleCountCase>{{"the core stopped, one stale answer at the start", false, 1},
                                                   {"the core stopped, two stale answers at the start", false, 2},
                                                   {"the line silent, one stale answer after it", true, 1}}) {
    SCOPED_TRACE(c.label);
    FuelingLinkStation station(GetParam());
    auto& pump = station.pump;
    pump.lift(1);
    ASSERT_NO_FATAL_FAILURE(sell_paid(station, "1"));
    ASSERT_NO_FATAL_FAILURE(write_price(station, kBefore));
    const auto stale = pump.nozzle_now(1).total_volume;
    std::uint32_t poured = 0;
    const auto ask = [&] {
      ASSERT_TRUE(
          usecases::send_dispenser_command(*station.ctx, "n1", {station::DispenserCommandKind::WritePrice, kAsked}));
    };
    // A 1.5 l pour keyed while the core or the line is away, the totaliser's first answers after
    // it the count before that pour.
    const auto key_unheard = [&] {
      ASSERT_NO_FATAL_FAILURE(pour_at_pump_in_turn(station, {150}, poured));
      pump.lie_totals(1, std::vector<std::uint64_t>(c.stale_answers, stale));
    };
    if (c.silence) {
      pump.set_faults({.silent = true});
      const auto asked = pump.request_count();
      ASSERT_TRUE(station.wait_until([&] { return pump.request_count() >= asked + 40; }, 60s));
      ASSERT_NO_FATAL_FAILURE(key_unheard());
      ASSERT_NO_FATAL_FAILURE(ask());
      pump.set_faults({});
    } else {
      ASSERT_TRUE(station.restart(key_unheard, ask));
    }
    ASSERT_TRUE(station.wait_until(
        [&] {
          return one_recovered(station) && no_open_pour(station) && kept_price(station) == "12100 0" &&
                 pump.nozzle(1).price == kAsked;
        },
        60s))
        << station.story();
    const auto charged = std::to_string(150 * kBefore / 100);
    EXPECT_EQ(pour_and_total(station, recovered_ids(station).front()), "150 " + charged + " " + charged)
        << "the pour keyed before the write is billed at the price the pump poured it at\n"
        << station.story();
    ASSERT_NO_FATAL_FAILURE(a_pour_after_the_write_is_billed_at_it(station, poured, kAsked));
  }
}

// A price asked for while the line is silent, just after a sale's pour was closed, the sale not
// paid yet: the write is held (the till does not know the count) and goes once the line is heard
// again and the count read and stood, with no sale to ask for the pump's figures. On the pumps
// whose figures of their last pour are read after a silence (Shelf, Genuine, Azt) the closed sale
// on the nozzle once kept them from being asked, so the count never became current again and the
// write stayed held while the line answered; on Genuine, which closes a sale from its display
// figures and gives no record of it, until the sale was paid; so on Shelf and Azt beside a sale
// closed from its reading, its record asked for in vain. A pour keyed in the silence is no part of
// the sale, whatever figures the pump gives of it: it is billed on its own at the price the pump
// poured it at, before the write goes, the totaliser's first answer after it stale or not. The
// closed sale stays as billed, and a pour keyed after the write is billed at the written price.
// So too with the core started again in the silence, its memory of the sale's pour gone (whether
// its record was taken or asked for in vain): a core started again links only open pours to
// their nozzles, so the closed sale is beside the nozzle no more and the write goes at the count.
TEST_P(TotaliserRecord, APriceWriteHeldBesideAClosedSaleGoesWithoutASale) {
  struct SilenceCase {
    std::string label;
    std::uint32_t keyed;  // hundredths of a litre keyed at the pump in the silence
    std::size_t stale_answers;
    // The pump gives no record of the sale's pour until the silence (Shelf, Azt: the sale is
    // closed from its reading, the record asked for in vain).
    bool sale_record_lost;
    // The core stopped in the silence and started again: it remembers nothing of the sale's pour
    // but what its file keeps.
    bool restarted = false;
  };
  constexpr std::uint32_t kAsked = 12400;
  const bool closes_from_record = GetParam() == "Shelf" || GetParam() == "Azt";
  const std::vector<SilenceCase> cases{
      {"nothing keyed in the silence", 0, 0, false},
      {"1.5 l keyed in the silence", 150, 0, false},
      {"1.5 l keyed in the silence, one stale answer after it", 150, 1, false},
      {"the sale's record lost, nothing keyed in the silence", 0, 0, true},
      {"the sale's record lost, 1.5 l keyed in the silence", 150, 0, true},
      {"the sale's record lost, 1.5 l keyed, one stale answer after it", 150, 1, true},
      {"the core started again in the silence", 0, 0, false, true},
      {"the core started again in the silence, 1.5 l keyed", 150, 0, false, true},
      {"the sale's record lost, the core started again in the silence", 0, 0, true, true},
      {"the sale's record lost, the core started again, 1.5 l keyed", 150, 0, true, true},
  };
  for (const auto& c : cases) {
    if (c.sale_record_lost && !closes_from_record) continue;
    SCOPED_TRACE(c.label);
    FuelingLinkStation station(GetParam());
    auto& pump = station.pump;
    pump.lift(1);
    if (c.sale_record_lost) pump.lose_records(std::numeric_limits<std::size_t>::max());
    const auto sale = station.start(records::PresetType::Volume, "2");
    ASSERT_EQ(sale.size(), 36u) << sale;
    ASSERT_TRUE(station.wait_completed(sale)) << station.story();
    const auto sale_billed = pour_and_total(station, sale);
    ASSERT_EQ(sale_billed, "200 25000 25000") << station.story();
    // Shelf and Azt close the pour from the pump's record of it, taken for the sale; asked for in
    // vain, from the reading, no record taken.
    if (closes_from_record) {
      ASSERT_TRUE(station.wait_until(
          [&] {
            return usecases::previous_pours(station.ctx->app().state).with([&](auto& pours) {
              const auto& pour = pours["n1"];
              return pour.order_id == sale && pour.record.has_value() != c.sale_record_lost;
            });
          },
          30s))
          << "the sale's record " << (c.sale_record_lost ? "taken" : "never taken") << "\n"
          << station.story();
    }
    pump.set_faults({.silent = true});
    const auto silent_from = pump.request_count();
    ASSERT_TRUE(station.wait_until([&] { return pump.request_count() >= silent_from + 40; }, 60s)) << station.story();
    if (c.restarted) {
      ASSERT_TRUE(station.restart());
      const auto heard_from = pump.request_count();
      ASSERT_TRUE(station.wait_until([&] { return pump.request_count() >= heard_from + 40; }, 60s)) << station.story();
    }
    // A silent pump answers nothing: it gives its records again from the line's return on.
    if (c.sale_record_lost) pump.lose_records(0);
    std::uint32_t poured = 0;
    if (c.keyed != 0) {
      const auto stale = pump.nozzle_now(1).total_volume;
      ASSERT_NO_FATAL_FAILURE(pour_at_pump_in_turn(station, {c.keyed}, poured));
      pump.lie_totals(1, std::vector<std::uint64_t>(c.stale_answers, stale));
    }
    ASSERT_TRUE(
        usecases::send_dispenser_command(*station.ctx, "n1", {station::DispenserCommandKind::WritePrice, kAsked}));
    EXPECT_EQ(pump.nozzle(1).price, dorvant::testing::kLinkStationPrice) << "the price went while the line was silent";
    pump.set_faults({});
    const std::size_t keyed_orders = c.keyed != 0 ? 1 : 0;
    ASSERT_TRUE(station.wait_until(
        [&] {
          return pump.nozzle(1).price == kAsked && kept_price(station) == std::to_string(kAsked) + " 0" &&
                 recovered_ids(station).size() == keyed_orders && no_open_pour(station);
        },
        60s))
        << "the write stayed held with the line answering: pump " << pump.nozzle(1).price << ", kept "
        << kept_price(station) << "\n"
        << station.story();
    EXPECT_EQ(pour_and_total(station, sale), sale_billed) << station.story();
    EXPECT_EQ(orders_in(station), 1 + static_cast<int>(keyed_orders)) << "an order was made beside the sale\n"
                                                                      << station.story();
    if (c.keyed != 0) {
      const auto charged = std::to_string(c.keyed * dorvant::testing::kLinkStationPrice / 100);
      EXPECT_EQ(pour_and_total(station, recovered_ids(station).front()),
                std::to_string(c.keyed) + " " + charged + " " + charged)
          << "the pour keyed in the silence is billed on its own, at the price the pump poured it at\n"
          << station.story();
      ASSERT_EQ(station.pay(recovered_ids(station).front()), "ok");
    }
    ASSERT_EQ(station.pay(sale), "ok");
    ASSERT_NO_FATAL_FAILURE(pour_at_pump_in_turn(station, {150}, poured));
    ASSERT_TRUE(station.wait_until(
        [&] { return recovered_ids(station).size() == keyed_orders + 1 && no_open_pour(station); }, 60s))
        << station.story();
    const auto charged = std::to_string(150 * kAsked / 100);
    EXPECT_EQ(pour_and_total(station, recovered_ids(station).back()), "150 " + charged + " " + charged)
        << station.story();
    EXPECT_EQ(station.billed(), station.pump_totals());
  }
}

// A counter set with the core up is doubted; the sale price changes while the core is down and a
// pour is keyed meanwhile, on a nozzle the till never set a price on, so the pump pours it at the
// price it held all along. After the start the set is confirmed, a new series of readings begun at
// it, and the pour found past it: billed at the price the pump held, the sale price when the till
// last knew the nozzle's count, not at the one in effect when the set was confirmed.
TEST_P(TotaliserRecord, APourPastACounterSetConfirmedAfterTheStartIsBilledAtThePumpsPrice) {
  FuelingLinkStation station(GetParam());
  auto& pump = station.pump;
  pump.lift(1);
  ASSERT_TRUE(station.wait_until(
      [&] { return station.stored("SELECT COUNT(*) FROM nozzle_first_reading WHERE nozzle_id = 'n1'") == "1"; }, 30s))
      << station.story();
  const auto held = pump.nozzle(1).price;
  const auto was = pump.nozzle_now(1);
  pump.set_totals(1, was.total_volume + 32300, was.total_amount + 32300 * held / 100);
  ASSERT_TRUE(station.wait_until(
      [&] { return station.stored("SELECT COUNT(*) FROM nozzle_totaliser_doubts WHERE nozzle_id = 'n1'") == "1"; },
      30s))
      << station.story();
  const auto charged_before = pump.nozzle_now(1).total_amount;
  std::uint32_t poured = 0;
  ASSERT_TRUE(station.restart([&] {
    auto& clock = station.station.clock();
    station.station.exec(
        "INSERT INTO prices (id, product_id, start_time, value, price_type, device_id) VALUES ('pr1-new', 'p1', '" +
        database::datetime_to_text(clock.now_utc() + 1s) + "', 14000, 'Sale', 'singleton')");
    clock.advance(2s);
    ASSERT_NO_FATAL_FAILURE(pour_at_pump_in_turn(station, {150}, poured));
  }));
  ASSERT_TRUE(station.wait_until([&] { return one_recovered(station) && no_open_pour(station); }, 60s))
      << station.story();
  const auto charged = pump.nozzle_now(1).total_amount - charged_before;
  ASSERT_EQ(charged, 150 * held / 100);
  EXPECT_EQ(pour_and_total(station, recovered_ids(station).front()),
            "150 " + std::to_string(charged) + " " + std::to_string(charged))
      << station.story();
}

// The sale price put on "now" while the core is down, its start the whole second the price form
// gives, the very second the till kept the nozzle's last reading in, but saved after that reading;
// a pour keyed meanwhile on a nozzle the till never set a price on. That price took effect after
// the reading, so the pump poured at the one before: the pour found past the reading is billed at
// it, the order's total its line's and the pump's.
TEST_P(TotaliserRecord, APourPastAReadingKeptBeforeAPricesSaveInItsStartSecondIsAtThePriceBefore) {
  FuelingLinkStation station(GetParam());
  auto& pump = station.pump;
  pump.lift(1);
  const auto first_read = [&] {
    return station.stored(
               "SELECT COUNT(*) FROM nozzle_first_reading "
               "WHERE nozzle_id = 'n1'") == "1";
  };
  ASSERT_TRUE(station.wait_until(first_read, 30s)) << station.story();
  const auto held = pump.nozzle(1).price;
  std::uint32_t poured = 0;
  ASSERT_TRUE(station.restart([&] {
    const auto read = database::datetime_from_text(
        station.stored("SELECT taken_at FROM nozzle_totaliser_readings WHERE nozzle_id = 'n1' "
                       "ORDER BY id DESC LIMIT 1"));
    ASSERT_TRUE(read.has_value());
    const auto starts = types::UtcTime::from_unix(read->unix_seconds());
    ASSERT_TRUE(starts.has_value());
    const auto saved = "'" + database::datetime_to_text(*read + 1ms) + "'";
    const auto start = "'" + database::datetime_to_text(*starts) + "'";
    station.station.exec(
        "INSERT INTO prices (id, product_id, start_time, value, price_type, device_id, created_at, "
        "updated_at) VALUES ('pr1-new', 'p1', " +
        start + ", 14000, 'Sale', 'singleton', " + saved + ", " + saved + ")");
    station.station.clock().advance(2s);
    ASSERT_NO_FATAL_FAILURE(pour_at_pump_in_turn(station, {150}, poured));
  }));
  const auto recovered = [&] { return one_recovered(station) && no_open_pour(station); };
  ASSERT_TRUE(station.wait_until(recovered, 60s)) << station.story();
  const auto charged = std::to_string(150 * held / 100);
  const auto billed = pour_and_total(station, recovered_ids(station).front());
  EXPECT_EQ(billed, "150 " + charged + " " + charged) << station.story();
  EXPECT_EQ(station.billed(), station.pump_totals());
}

// A price write whose answer never comes (a time-out) is an unknown outcome, neither an
// acceptance nor a refusal: the pump is asked (its price read, or where it cannot say it, the
// write sent again), and the price the till keeps is the one the pump holds, taken or not. A pour
// keyed after it is billed at that price.
TEST_P(TotaliserRecord, APriceWriteLeftUnansweredIsAskedAfter) {
  using Fault = fakes::PumpSimulator::PriceWriteFault;
  struct UnansweredCase {
    std::string label;
    Fault fault;
  };
  constexpr std::uint32_t kBefore = 13500;
  constexpr std::uint32_t kAsked = 12100;
  for (const auto& c : std::vector<UnansweredCase>{{"taken, its answer lost", Fault::AnswerLost},
                                                   {"lost on the line", Fault::Ignored}}) {
    SCOPED_TRACE(c.label);
    FuelingLinkStation station(GetParam());
    auto& pump = station.pump;
    pump.lift(1);
    ASSERT_NO_FATAL_FAILURE(sell_paid(station, "1"));
    ASSERT_NO_FATAL_FAILURE(write_price(station, kBefore));
    pump.fault_price_writes(1, c.fault);
    const auto seen = pump.price_writes_seen();
    ASSERT_TRUE(
        usecases::send_dispenser_command(*station.ctx, "n1", {station::DispenserCommandKind::WritePrice, kAsked}));
    ASSERT_TRUE(station.wait_until([&] { return pump.price_writes_seen() > seen; }, 30s)) << station.story();
    ASSERT_NO_FATAL_FAILURE(wait_price_settled(station));
    if (c.fault == Fault::AnswerLost) {
      EXPECT_EQ(pump.nozzle(1).price, kAsked);
    }
    ASSERT_NO_FATAL_FAILURE(expect_pour_billed_at_pump_price(station));
  }
}

// The price of the write the station's file holds as out on n1, none ("").
std::string price_write_out(FuelingLinkStation& station) {
  return station.stored("SELECT COALESCE(MAX(price), '') FROM nozzle_price_writes WHERE nozzle_id = 'n1'");
}

// The till writes `price` to n1 and the pump leaves what it did with it untold: `fault` on that
// write (and on every write sent again, on a pump that cannot say its price) and no answer to a
// price read, until release_price_answers.
void write_price_untold(FuelingLinkStation& station, std::uint32_t price, fakes::PumpSimulator::PriceWriteFault fault) {
  auto& pump = station.pump;
  pump.fault_price_writes(1000, fault);
  pump.withhold_price_reads(true);
  const auto seen = pump.price_writes_seen();
  ASSERT_TRUE(usecases::send_dispenser_command(*station.ctx, "n1", {station::DispenserCommandKind::WritePrice, price}));
  ASSERT_TRUE(station.wait_until([&] { return pump.price_writes_seen() > seen; }, 30s)) << station.story();
  EXPECT_EQ(price_write_out(station), std::to_string(price)) << "the write went without being kept as out first";
}

void release_price_answers(FuelingLinkStation& station) {
  station.pump.fault_price_writes(0, fakes::PumpSimulator::PriceWriteFault::AnswerLost);
  station.pump.withhold_price_reads(false);
}

// A core stopped after a price write went out and before the pump's answer to it came finds the
// write out at its start (the station's file kept it before its bytes went): an unknown outcome,
// as one left unanswered. The pump is asked, and what it poured while the core was down is billed
// at the price it held, the written one where it took it, found past the reading. A write the pump
// never heard leaves the price before. On Azt, which cannot say its price, the pump's own figures
// of the pour tell which price it poured at before the write is sent again (which the pump would
// take then). A sale started at the start, the write not yet taken up from the file, is refused
// until the pump has told what it did with the write (the price it would pour at is not known),
// and started then.
TEST_P(TotaliserRecord, APriceWriteOutWhenTheCoreStopsIsAskedAfterTheStart) {
  using Fault = fakes::PumpSimulator::PriceWriteFault;
  struct WriteOutCase {
    std::string label;
    Fault fault;
    bool sale_at_start;
  };
  constexpr std::uint32_t kBefore = 13500;
  constexpr std::uint32_t kAsked = 12100;
  for (const auto& c :
       std::vector<WriteOutCase>{{"taken, the core stopped before its answer", Fault::AnswerLost, false},
                                 {"taken, a sale started at the start", Fault::AnswerLost, true},
                                 {"lost on the line, the core stopped", Fault::Ignored, false},
                                 {"lost on the line, a sale started at the start", Fault::Ignored, true}}) {
    SCOPED_TRACE(c.label);
    FuelingLinkStation station(GetParam());
    auto& pump = station.pump;
    pump.lift(1);
    ASSERT_NO_FATAL_FAILURE(sell_paid(station, "1"));
    ASSERT_NO_FATAL_FAILURE(write_price(station, kBefore));
    ASSERT_NO_FATAL_FAILURE(write_price_untold(station, kAsked, c.fault));
    const auto held = c.fault == Fault::AnswerLost ? kAsked : kBefore;
    ASSERT_EQ(pump.nozzle(1).price, held);
    std::uint32_t poured = 0;
    std::string sale;
    ASSERT_TRUE(station.restart(
        [&] {
          ASSERT_NO_FATAL_FAILURE(pour_at_pump_in_turn(station, {150}, poured));
          release_price_answers(station);
        },
        [&] {
          if (!c.sale_at_start) return;
          // A Shelf preset carries the sale's price: the pump pours at it whatever the write.
          if (GetParam() == "Shelf") {
            sale = station.start(records::PresetType::Volume, "1");
            ASSERT_EQ(sale.size(), 36u) << sale;
          } else {
            EXPECT_EQ(station.start(records::PresetType::Volume, "1"), "dispenser_error.nozzle_has_open_fueling");
          }
        }));
    ASSERT_TRUE(station.wait_until([&] { return one_recovered(station) && no_open_pour(station); }, 60s))
        << station.story();
    const auto charged = std::to_string(150 * held / 100);
    EXPECT_EQ(pour_and_total(station, recovered_ids(station).front()), "150 " + charged + " " + charged)
        << station.story();
    // What the till kept of the write (a Shelf sale's preset set the pump's price since).
    ASSERT_TRUE(station.wait_until(
        [&] {
          return price_write_out(station).empty() && kept_price(station) == std::to_string(held) + " 0" &&
                 usecases::fueling_nozzles(station.ctx->app().state).with([](auto& nozzles) {
                   return !nozzles["n1"].price_write;
                 });
        },
        30s))
        << "kept " << kept_price(station) << ", out " << price_write_out(station) << "\n"
        << station.story();
    if (c.sale_at_start) {
      if (sale.empty()) sale = station.start(records::PresetType::Volume, "1");
      ASSERT_EQ(sale.size(), 36u) << sale;
      ASSERT_TRUE(station.wait_completed(sale)) << station.story();
    }
    EXPECT_EQ(station.billed(), station.pump_totals());
  }
}

// While what the pump did with a price write is not known, a pour the pump shows running with no
// order is not adopted at the price kept before: it waits, and once it has ended and the pump has
// answered, it is billed at the price the pump poured it at, the written one where it took the
// write, the one before where it never heard it (on Azt, which cannot say its price, the pour's
// own figures tell, before the write is sent again).
TEST_P(TotaliserRecord, APourRunningWhileAPriceWritesOutcomeIsUnknownWaitsForIt) {
  using Fault = fakes::PumpSimulator::PriceWriteFault;
  constexpr std::uint32_t kBefore = 13500;
  constexpr std::uint32_t kAsked = 12100;
  for (const auto& [label, fault, held] : std::vector<std::tuple<std::string, Fault, std::uint32_t>>{
           {"taken, its answer lost", Fault::AnswerLost, kAsked}, {"lost on the line", Fault::Ignored, kBefore}}) {
    SCOPED_TRACE(label);
    FuelingLinkStation station(GetParam());
    auto& pump = station.pump;
    pump.lift(1);
    ASSERT_NO_FATAL_FAILURE(sell_paid(station, "1"));
    ASSERT_NO_FATAL_FAILURE(write_price(station, kBefore));
    ASSERT_NO_FATAL_FAILURE(write_price_untold(station, kAsked, fault));
    const auto total = pump.nozzle_now(1).total_volume;
    // The pour stands mid-way, delivering, while the core polls the pump on.
    pump.hold_pour_at(1, 100);
    pump.pour_at_pump(1, 300);
    ASSERT_TRUE(station.wait_until([&] { return pump.nozzle_now(1).fueling; }, 30s)) << station.story();
    const auto until = pump.request_count() + 40;
    ASSERT_TRUE(station.wait_until([&] { return pump.request_count() >= until; }, 30s)) << station.story();
    EXPECT_EQ(orders_in(station), 1) << "the pour was adopted at a price the pump may not hold\n" << station.story();
    pump.hold_pour_at(1, std::nullopt);
    ASSERT_TRUE(station.wait_until([&] { return pump.nozzle_now(1).total_volume == total + 300; }, 30s))
        << station.story();
    release_price_answers(station);
    ASSERT_TRUE(station.wait_until([&] { return one_recovered(station) && no_open_pour(station); }, 60s))
        << station.story();
    ASSERT_EQ(pump.nozzle(1).price, held);
    const auto charged = std::to_string(300 * held / 100);
    EXPECT_EQ(pour_and_total(station, recovered_ids(station).front()), "300 " + charged + " " + charged)
        << station.story();
    ASSERT_NO_FATAL_FAILURE(wait_price_settled(station));
    EXPECT_EQ(price_write_out(station), "");
    EXPECT_EQ(kept_price(station), std::to_string(held) + " 0");
    EXPECT_EQ(station.billed(), station.pump_totals());
  }
}

// Pumps whose acknowledgement names no request: a price write's window may hold another
// request's late answer.
class PriceWriteWindow : public ::testing::TestWithParam<std::string> {};

// Two prices written in a row: the first taken, its answer late (past its window), the second lost
// on the line, so the first's acknowledgement lands in the second's window. That is not the
// second's acceptance: only the pump's own answer to a write accepts it, and the till keeps the
// price the pump holds; a pour keyed after is billed at it. So too on a pump that answers some
// tens of milliseconds after each request (its controller looking at the line every 40 ms), where
// the answers after the late one come in the windows of later requests until the line is brought
// back in step: the count is read again and the write's outcome asked.
TEST_P(PriceWriteWindow, ALateAnswerInAPriceWritesWindowDoesNotAcceptIt) {
  using Fault = fakes::PumpSimulator::PriceWriteFault;
  constexpr std::uint32_t kFirst = 12900;
  constexpr std::uint32_t kSecond = 12100;
  for (const auto& [label, read_pause] : dorvant::testing::pump_paces()) {
    SCOPED_TRACE(label);
    FuelingLinkStation station(GetParam());
    auto& pump = station.pump;
    pump.set_faults({.read_pause = read_pause});
    pump.lift(1);
    ASSERT_NO_FATAL_FAILURE(sell_paid(station, "1"));
    ASSERT_NO_FATAL_FAILURE(write_price(station, 13500));
    const auto seen = pump.price_writes_seen();
    const auto written = [&](std::size_t n) { return pump.price_writes_seen() >= seen + n; };
    constexpr auto kWrite = station::DispenserCommandKind::WritePrice;
    pump.fault_price_writes(1, Fault::AnswerLate, 400ms);
    ASSERT_TRUE(usecases::send_dispenser_command(*station.ctx, "n1", {kWrite, kFirst}));
    ASSERT_TRUE(station.wait_until([&] { return written(1); }, 30s)) << station.story();
    pump.fault_price_writes(1, Fault::Ignored);
    ASSERT_TRUE(usecases::send_dispenser_command(*station.ctx, "n1", {kWrite, kSecond}));
    ASSERT_TRUE(station.wait_until([&] { return written(2); }, 30s)) << station.story();
    ASSERT_NO_FATAL_FAILURE(wait_price_settled(station));
    ASSERT_NO_FATAL_FAILURE(expect_pour_billed_at_pump_price(station));
  }
}

// Hundredths of a litre of the product in stock, as its order lines leave it.
std::string product_stock(FuelingLinkStation& station, const std::string& product_id) {
  EXPECT_TRUE(usecases::calc_all_product_balance(*station.station.store()));
  return station.stored("SELECT CAST(ROUND(balance * 100) AS INTEGER) FROM products WHERE id = '" + product_id + "'");
}

// Pours made at the pump while the core is down, the nozzle then moved to a tank of another
// product before the core starts again: they were poured from the tank the nozzle had, so they are
// billed as its product at the price the pump poured at, and that product's stock goes down; the
// next sale is of the tank the nozzle has now.
// A second fuel (AI-95) in a tank of its own, "t2", for a nozzle to be moved to.
void insert_second_tank(FuelingLinkStation& station) {
  rows::product("p2")
      .name("AI-95")
      .type("FuelLiquid")
      .bar_code("bc2")
      .article("a2")
      .price("14000", "Sale", rows::kPriceStart, "pr2")
      .insert(*station.station.store());
  rows::tank("t2", "p2").name("Tank 95").balance("10000").volume_max("20000").insert(*station.station.store());
}

TEST_P(TotaliserRecord, PoursWhileTheCoreIsDownBelongToTheTankTheNozzleHad) {
  for (const auto& c : std::vector<PoursWhileDown>{{"one pour, adopted from the pump's figures", {300}},
                                                   {"two pours, recovered from the totaliser", {100, 200}}}) {
    SCOPED_TRACE(c.label);
    FuelingLinkStation station(GetParam());
    insert_second_tank(station);
    station.pump.lift(1);
    ASSERT_NO_FATAL_FAILURE(sell_paid(station, "2"));
    std::uint32_t poured = 0;
    ASSERT_TRUE(station.restart([&] {
      ASSERT_NO_FATAL_FAILURE(pour_at_pump_in_turn(station, c.pours, poured));
      station.station.exec("UPDATE nozzles SET tank_id = 't2' WHERE id = 'n1'");
    }));
    ASSERT_TRUE(station.wait_until([&] { return one_recovered(station) && no_open_pour(station); }, 60s))
        << station.story();
    const auto recovered = recovered_ids(station).front();
    const auto amount = std::to_string(poured * 125);
    EXPECT_EQ(pour_and_total(station, recovered), std::to_string(poured) + " " + amount + " " + amount)
        << "billed at the price the pump poured at";
    EXPECT_EQ(station.stored("SELECT group_concat(product_id) FROM order_items WHERE order_id = '" + recovered + "'"),
              "p1");
    EXPECT_EQ(station.billed(), station.pump_totals());
    EXPECT_EQ(product_stock(station, "p1"), "-" + std::to_string(200 + poured));
    EXPECT_EQ(product_stock(station, "p2"), "0") << "nothing was poured from the tank the nozzle has now";
    ASSERT_EQ(station.pay(recovered), "ok");

    // The next sale is of the tank the nozzle draws from now, at the price its pump pours at: no
    // price was written to it since the move, so the 12500 the till read from it (a Shelf preset
    // carries the sale's price: its product's 14000). Azt cannot say its price: the record of the
    // 2 l sold there before told it.
    const auto next = station.start(records::PresetType::Volume, "1");
    ASSERT_EQ(next.size(), 36u) << next;
    ASSERT_TRUE(station.wait_completed(next)) << station.story();
    EXPECT_EQ(station.stored("SELECT group_concat(product_id) FROM order_items WHERE order_id = '" + next + "'"), "p2");
    EXPECT_EQ(station.stored("SELECT CAST(ROUND(price) AS INTEGER) FROM order_items WHERE order_id = '" + next + "'"),
              GetParam() == "Shelf" ? "14000" : "12500");
    EXPECT_EQ(product_stock(station, "p2"), "-100");
    EXPECT_EQ(product_stock(station, "p1"), "-" + std::to_string(200 + poured));
  }
}

// A sale still pouring when the core stops, then 1 l keyed at the pump and the nozzle moved to a
// tank of another product before the core starts again: the sale is read back as its own product
// and the pour after it, recovered, is of the tank the nozzle had too.
TEST_P(TotaliserRecord, ASaleOpenAcrossARestartAndThePourAfterItKeepTheTankTheNozzleHad) {
  FuelingLinkStation station(GetParam(), 250);
  rows::product("p2").name("AI-95").type("FuelLiquid").bar_code("bc2").article("a2").insert(*station.station.store());
  rows::tank("t2", "p2").name("Tank 95").balance("10000").volume_max("20000").insert(*station.station.store());
  auto& pump = station.pump;
  pump.lift(1);
  const auto sale = station.start(records::PresetType::Volume, "2");
  ASSERT_EQ(sale.size(), 36u) << sale;
  ASSERT_TRUE(station.wait_until([&] { return pump.nozzle_now(1).fueling; }, 60s)) << station.story();
  std::uint32_t keyed = 0;
  ASSERT_TRUE(station.restart([&] {
    ASSERT_TRUE(station.wait_until([&] { return !pump.nozzle_now(1).fueling; }, 30s));
    ASSERT_NO_FATAL_FAILURE(pour_at_pump_in_turn(station, {100}, keyed));
    station.station.exec("UPDATE nozzles SET tank_id = 't2' WHERE id = 'n1'");
  }));
  ASSERT_TRUE(station.wait_until(
      [&] { return station.completed(sale) && one_recovered(station) && no_open_pour(station); }, 60s))
      << station.story();
  EXPECT_EQ(pour_and_total(station, sale), "200 25000 25000");
  const auto recovered = recovered_ids(station).front();
  EXPECT_EQ(pour_and_total(station, recovered), "100 12500 12500");
  for (const auto& order : {sale, recovered}) {
    EXPECT_EQ(station.stored("SELECT group_concat(product_id) FROM order_items WHERE order_id = '" + order + "'"), "p1")
        << order;
  }
  EXPECT_EQ(station.billed(), station.pump_totals());
  EXPECT_EQ(product_stock(station, "p1"), "-300");
  EXPECT_EQ(product_stock(station, "p2"), "0");
}

// The nozzle moved to tank `tank_id` through the use case the dispensers screen's save calls.
void move_nozzle_to(FuelingLinkStation& station, const std::string& tank_id) {
  const auto dispenser = station.ctx->dispensers().get("d1");
  ASSERT_TRUE(dispenser);
  const auto n = std::ranges::find_if(dispenser->nozzles, [](const auto& z) { return z.id == "n1"; });
  ASSERT_NE(n, dispenser->nozzles.end());
  records::NozzleDTO dto;
  dto.id = n->id;
  dto.address = n->address;
  dto.nozzle_no = n->nozzle_no;
  dto.dispenser_id = n->dispenser_id;
  dto.tank_id = tank_id;
  const auto saved = usecases::save_nozzle(*station.ctx, dto, sync::ChangeStamp{"singleton", kLinkStationStamp});
  ASSERT_TRUE(saved) << types::fmt_app_error(saved.error());
}

// A nozzle moved to a tank of another product while the core runs: the answer path reads its
// totaliser at its next poll, and a pour keyed after that reading unheard (the line silent, or
// the core down) is billed and stocked as the new product, at the price the pump poured at. A
// sale pouring when the move is saved keeps its own product. A pour keyed in a silence before
// the move, no reading between them, cannot be told from one keyed after it: it is billed as the
// tank the nozzle had at its last reading, and the move is named in the log.
TEST_P(TotaliserRecord, ANozzleMovedWhileTheCoreRunsBillsThePoursAfterItsNextReadingAsTheNewTank) {
  enum class Move : std::uint8_t { Idle, SalePouring, InASilence };
  struct TankMoveCase {
    std::string label;
    Move move;
    bool core_down;  // the pour keyed while the core is down, else in a silence of the line
    std::string product;
  };
  const std::vector<TankMoveCase> cases{
      {"moved while idle, a pour keyed in a silence", Move::Idle, false, "p2"},
      {"moved while idle, a pour keyed while the core is down", Move::Idle, true, "p2"},
      {"moved while a sale pours, a pour keyed in a silence after it", Move::SalePouring, false, "p2"},
      {"moved in a silence after a pour keyed in it", Move::InASilence, false, "p1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FuelingLinkStation station(GetParam(), 250);
    insert_second_tank(station);
    station::testing::LogCapture log(usecases::kUsecasesTarget);
    auto& pump = station.pump;
    pump.lift(1);
    if (c.move == Move::SalePouring) {
      const auto sale = station.start(records::PresetType::Volume, "2");
      ASSERT_EQ(sale.size(), 36u) << sale;
      ASSERT_TRUE(station.wait_until([&] { return pump.nozzle_now(1).fueling; }, 60s)) << station.story();
      ASSERT_NO_FATAL_FAILURE(move_nozzle_to(station, "t2"));
      ASSERT_TRUE(station.wait_completed(sale)) << station.story();
      EXPECT_EQ(pour_and_total(station, sale), "200 25000 25000");
      EXPECT_EQ(station.stored("SELECT group_concat(product_id) FROM order_items WHERE order_id = '" + sale + "'"),
                "p1")
          << "the sale keeps its own product";
      ASSERT_EQ(station.pay(sale), "ok");
    } else {
      ASSERT_NO_FATAL_FAILURE(sell_paid(station, "2"));
      // The answer path has read the totaliser past the sale and found it billed: the record's
      // newest reading is of the tank before the move.
      ASSERT_TRUE(station.wait_until([&] { return usecases::current_volume_total(*station.ctx, "n1") == 200u; }, 60s))
          << station.story();
    }
    const auto key_unheard = [&] {
      const auto total = pump.nozzle_now(1).total_volume;
      pump.pour_at_pump(1, 300, fakes::kUnwatchedPourRate);
      ASSERT_TRUE(station.wait_until([&] { return pump.nozzle_now(1).total_volume == total + 300; }, 60s));
    };
    if (c.move == Move::InASilence) {
      pump.set_faults({.silent = true});
      ASSERT_NO_FATAL_FAILURE(key_unheard());
      ASSERT_NO_FATAL_FAILURE(move_nozzle_to(station, "t2"));
      pump.set_faults({});
    } else {
      if (c.move == Move::Idle) {
        ASSERT_NO_FATAL_FAILURE(move_nozzle_to(station, "t2"));
      }
      // The reading the answer path takes after the move, whatever it stands at, is kept after it.
      ASSERT_TRUE(station.wait_until(
          [&] {
            return station.stored(
                       "SELECT COUNT(*) FROM nozzle_totaliser_readings WHERE source <> 'moved' AND id > (SELECT "
                       "COALESCE(MAX(id), 0) FROM nozzle_totaliser_readings WHERE source = 'moved')") != "0";
          },
          60s))
          << settled_state(station, log);
      if (c.core_down) {
        ASSERT_TRUE(station.restart([&] { ASSERT_NO_FATAL_FAILURE(key_unheard()); }));
      } else {
        pump.set_faults({.silent = true});
        ASSERT_NO_FATAL_FAILURE(key_unheard());
        pump.set_faults({});
      }
    }
    ASSERT_TRUE(station.wait_until([&] { return one_recovered(station) && no_open_pour(station); }, 60s))
        << settled_state(station, log);
    const auto recovered = recovered_ids(station).front();
    EXPECT_EQ(pour_and_total(station, recovered), "300 37500 37500") << "billed at the price the pump poured at";
    EXPECT_EQ(station.stored("SELECT group_concat(product_id) FROM order_items WHERE order_id = '" + recovered + "'"),
              c.product)
        << settled_state(station, log);
    EXPECT_EQ(station.billed(), station.pump_totals());
    EXPECT_EQ(product_stock(station, "p1"), c.product == "p1" ? "-500" : "-200");
    EXPECT_EQ(product_stock(station, "p2"), c.product == "p2" ? "-300" : "0");
    const bool named = std::ranges::any_of(log.lines(), [](const auto& l) {
      return l.find("was moved off tank t1") != std::string::npos && l.find("cannot be told") != std::string::npos;
    });
    EXPECT_EQ(named, c.move == Move::InASilence) << settled_state(station, log);
  }
}

// An Azt amount preset still pouring when the core stops and ending while it is down, the first
// answers of its record lost on the line after the restart: the pump's readings carry no amount,
// so the read-back asks for the record again and bills the amount the pump charged (the
// preset's), not its litres at the price.
TEST(AmountPresetOpenAcrossARestart, BillsThePumpsAmountWhenItsRecordComesLate) {
  FuelingLinkStation station("Azt", 250);
  auto& pump = station.pump;
  pump.lift(1);
  const auto sale = station.start(records::PresetType::Amount, "32300");
  ASSERT_EQ(sale.size(), 36u) << sale;
  ASSERT_TRUE(station.wait_until([&] { return pump.nozzle_now(1).fueling; }, 60s)) << station.story();
  ASSERT_TRUE(station.restart([&] {
    ASSERT_TRUE(station.wait_until([&] { return !pump.nozzle_now(1).fueling; }, 30s));
    pump.lose_records(2);
  }));
  ASSERT_TRUE(station.wait_until([&] { return station.completed(sale) && no_open_pour(station); }, 60s))
      << station.story();
  // The line answers on for a while: what the sale bills then is what it keeps.
  const auto until = pump.request_count() + 60;
  ASSERT_TRUE(station.wait_until([&] { return pump.request_count() >= until; }, 60s));
  EXPECT_EQ(station.pump_totals(), "258 32300");
  EXPECT_EQ(pour_and_total(station, sale), "258 32300 32300") << station.story();
}

// A reading is held to the flow bound of its nozzle: 10 l poured at the pump while the core was
// down, read a moment later, is more than a nozzle bound to 1 l a minute can pour, so the reading
// is doubted and nothing is billed from it; the default bound (no bound of its own, or one taken
// off again) and a high one believe it, and the pour is billed once.
TEST(TotaliserFlowBound, AReadingPastTheNozzlesOwnBoundIsDoubted) {
  struct BoundCase {
    std::string label;
    std::vector<std::optional<std::int64_t>> set;  // the bounds set one after the other
    bool doubted;
  };
  const std::vector<BoundCase> cases{
      {"no bound of its own: the default", {}, false},
      {"a bound of 1 l a minute", {1}, true},
      {"a bound of 1 l a minute taken off again", {1, std::nullopt}, false},
      {"a bound of 1000 l a minute", {1000}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FuelingLinkStation station("BlueSky");
    for (const auto& bound : c.set) {
      ASSERT_TRUE(
          usecases::save_nozzle_flow_bound(*station.station.store(), "n1", bound, station.ctx->clock().now_utc()));
    }
    station::testing::LogCapture log(usecases::kUsecasesTarget);
    auto& pump = station.pump;
    pump.lift(1);
    ASSERT_NO_FATAL_FAILURE(sell_paid(station, "2"));
    // The station's clock stands still from here on (no wait moves it): the reading after the
    // restart comes a moment after the last one before it, whatever the machine's speed.
    const auto still = [&](const std::function<bool()>& done) {
      const auto deadline = std::chrono::steady_clock::now() + 60s;
      while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(25ms);
      return done();
    };
    const auto doubted = [&] {
      return std::ranges::any_of(log.lines(),
                                 [](const auto& l) { return l.find("which it cannot") != std::string::npos; });
    };
    ASSERT_TRUE(station.restart([&] {
      const auto total = pump.nozzle_now(1).total_volume;
      pump.pour_at_pump(1, 1000, fakes::kUnwatchedPourRate);
      ASSERT_TRUE(still([&] { return pump.nozzle_now(1).total_volume == total + 1000; }));
    }));
    if (c.doubted) {
      ASSERT_TRUE(still(doubted)) << settled_state(station, log);
      EXPECT_TRUE(recovered_ids(station).empty()) << "billed from a reading not believed";
      EXPECT_EQ(station.billed(), "200 25000");
      continue;
    }
    ASSERT_TRUE(station.wait_until([&] { return one_recovered(station) && no_open_pour(station); }, 60s))
        << settled_state(station, log);
    EXPECT_FALSE(doubted()) << settled_state(station, log);
    EXPECT_EQ(pour_and_total(station, recovered_ids(station).front()), "1000 125000 125000");
    EXPECT_EQ(station.billed(), station.pump_totals());
  }
}

INSTANTIATE_TEST_SUITE_P(Protocols, TotaliserRecord,
                         ::testing::Values("BlueSky", "Korvane", "Shelf", "Sanki", "Genuine", "Azt"),
                         [](const auto& info) { return info.param; });

INSTANTIATE_TEST_SUITE_P(Protocols, PriceWriteWindow, ::testing::Values("Shelf", "Genuine", "Azt"),
                         [](const auto& info) { return info.param; });

INSTANTIATE_TEST_SUITE_P(Protocols, SilentLineSplit, ::testing::Values("BlueSky", "Shelf"),
                         [](const auto& info) { return info.param; });

INSTANTIATE_TEST_SUITE_P(Protocols, PresetAnswerLost, ::testing::Values("Genuine"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace dorvant::app
