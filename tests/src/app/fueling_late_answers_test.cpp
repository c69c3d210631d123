// A preset whose answer comes after the link stopped waiting for it, end to end on every
// protocol's simulator: the pump took the preset all the same, so the sale owns whatever the pump
// pours for it (billed to the sale once, never as a pour nobody sold), or it is released once the
// pump shows it does not hold the preset; no sale is left open on an armed pump, and no hold is
// left behind. And a line that answers every request, in order, but some of them late (within the
// link's wait: a pump or a core starved of the processor now and then) never has a sale refused
// as if its pump gave no totaliser: the sale is armed and pours.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "src/app/fueling_link_station.hpp"

namespace dorvant::app {
namespace {

using namespace std::chrono_literals;
using dorvant::testing::FuelingLinkStation;

class FuelingLateAnswers : public ::testing::TestWithParam<std::string> {};

// Hundredths of a litre the live orders billed: `order`'s, or (`others`) every other order's.
std::string late_billed(FuelingLinkStation& station, const std::string& order, bool others) {
  return station.stored(
      "SELECT CAST(ROUND(COALESCE(SUM(f.volume), 0) * 100) AS INTEGER) FROM fueling_order f JOIN order_items i ON "
      "i.id = f.order_item_id JOIN orders o ON o.id = i.order_id WHERE o.deleted_at IS NULL AND o.id " +
      std::string(others ? "<>" : "=") + " '" + order + "'");
}

// The idle nozzle's first totaliser reading is kept (read before any sale's preset goes).
bool first_reading_kept(FuelingLinkStation& station) {
  return station.wait_until([&] { return station.stored("SELECT COUNT(*) FROM nozzle_first_reading") == "1"; }, 30s);
}

// A 2 l sale started on the idle pump (nothing poured before) is armed, pours and is billed its
// own pour, nothing else billed.
void expect_a_sale_poured_and_billed(FuelingLinkStation& station) {
  const auto order = station.start(records::PresetType::Volume, "2");
  ASSERT_EQ(order.size(), 36u) << order;
  const auto removed = [&] {
    return station.stored("SELECT COUNT(*) FROM orders WHERE id = '" + order + "' AND deleted_at IS NOT NULL") == "1";
  };
  ASSERT_TRUE(station.wait_until([&] { return station.completed(order) || removed(); }, 60s)) << station.story();
  ASSERT_FALSE(removed()) << "the sale was refused while the pump answered\n" << station.story();
  EXPECT_EQ(station.pump.nozzle(1).total_volume, 200u) << station.story();
  EXPECT_EQ(late_billed(station, order, false), "200") << "the sale bills its own pour\n" << station.story();
  EXPECT_EQ(late_billed(station, order, true), "0") << "a pour billed to nobody's sale\n" << station.story();
}

bool late_pump_armed(FuelingLinkStation& station) {
  const auto n = station.pump.nozzle_now(1);
  return n.preset_volume != 0 || n.preset_amount != 0 || n.fueling;
}

TEST_P(FuelingLateAnswers, APresetAnsweredPastItsWindowIsTheSalesPour) {
  struct LateCase {
    std::string label;
    std::chrono::milliseconds delay;
    int requests;  // answered late from the preset on
    bool fleet;
    // Then answered this much later for as many requests more (0: on time at once): the line's
    // cycle takes the late answers' pace, and the queue of requests the pump has not yet taken
    // stays as long, so every answer the core reads is to a request sent well before.
    std::chrono::milliseconds then_delay{0};
    int then_requests = 0;
    std::uint32_t amount = 0;  // an amount preset of this many units, in place of 2 l
    int before = 0;            // requests answered late before the sale starts (a queue built up)
    // The line's own pace after the late answers (0: at once): a slow pump answers each request
    // this much after it, in order, so the requests queued behind the late answers keep every
    // answer one request behind until the core lets the line fall quiet.
    std::chrono::milliseconds pace{0};
  };
  const std::vector<LateCase> cases{
      {"answers 150 ms late, cash", 150ms, 12, false},
      {"answers 300 ms late, cash", 300ms, 25, false},
      {"answers 200 ms late, on the fleet card", 200ms, 20, true},
      {"answers 248 ms late, then 165 ms late, a 3.5 l amount in cash", 248ms, 20, false, 165ms, 24, 43750},
      {"answers 248 ms late for a while, then a 3.5 l amount in cash, then 165 ms late", 248ms, 12, false, 165ms, 24,
       43750, 8},
      {"answers 300 ms late, then at a slow pump's pace of 40 ms", 300ms, 25, false, 0ms, 0, 0, 0, 40ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FuelingLinkStation station(GetParam());
    auto& pump = station.pump;
    if (c.fleet) station.add_fleet_card();
    pump.lift(1);
    // The idle nozzle's totaliser is read first, so the preset goes with the start.
    ASSERT_TRUE(first_reading_kept(station));
    pump.set_faults({.answer_delay = c.delay});
    const auto lagging = pump.request_count() + static_cast<std::size_t>(c.before);
    ASSERT_TRUE(station.wait_until([&] { return pump.request_count() >= lagging; }, 60s));
    const auto order = station.start(c.fleet    ? station.fleet_request("2")
                                     : c.amount ? station.request(records::PresetType::Amount, std::to_string(c.amount))
                                                : station.request(records::PresetType::Volume, "2"));
    ASSERT_EQ(order.size(), 36u) << order;
    const auto until = pump.request_count() + static_cast<std::size_t>(c.requests);
    ASSERT_TRUE(station.wait_until([&] { return pump.request_count() >= until; }, 60s));
    if (c.then_requests > 0) {
      pump.set_faults({.answer_delay = c.then_delay});
      const auto then = pump.request_count() + static_cast<std::size_t>(c.then_requests);
      ASSERT_TRUE(station.wait_until([&] { return pump.request_count() >= then; }, 60s));
    }
    pump.set_faults({.answer_delay = c.pace});

    // Settled: the pump idle and disarmed, no pour open, everything it poured billed.
    const auto settled = [&] {
      return !late_pump_armed(station) &&
             station.stored(
                 "SELECT COUNT(*) FROM fueling_order f JOIN order_items i ON i.id = f.order_item_id JOIN "
                 "orders o ON o.id = i.order_id WHERE f.d_move IS NULL AND o.deleted_at IS NULL") == "0" &&
             station.billed() == station.pump_totals();
    };
    ASSERT_TRUE(station.wait_until(settled, 60s)) << "pump armed " << late_pump_armed(station) << "\n"
                                                  << station.story();
    const auto poured = pump.nozzle(1).total_volume;
    const std::uint64_t preset = c.amount ? c.amount * 100 / dorvant::testing::kLinkStationPrice : 200;
    EXPECT_TRUE(poured == 0 || poured == preset) << poured;
    EXPECT_EQ(late_billed(station, order, false), std::to_string(poured)) << "the sale bills its own pour\n"
                                                                          << station.story();
    EXPECT_EQ(late_billed(station, order, true), "0") << "a pour billed to nobody's sale\n" << station.story();
    if (c.fleet) {
      // The card's pour is paid from its contract; the quota then counts it once, nothing held.
      if (poured != 0) {
        // The pour's close is stored before the till's list of open orders takes it.
        EXPECT_EQ(station.pay_once_closed(order, records::PaymentType::CashlessFuel, "card"), "ok");
      }
      EXPECT_EQ(station.fleet_holds(), "Ready 0");
      EXPECT_EQ(station.stored("SELECT CAST(ROUND(count * 100) AS INTEGER) FROM contract_products WHERE id = 'CP'"),
                std::to_string(10000 - poured))
          << "the quota pays for the card's pour";
    }
    // The line answers on: nothing changes.
    const auto more = pump.request_count() + 40;
    ASSERT_TRUE(station.wait_until([&] { return pump.request_count() >= more; }, 60s));
    EXPECT_TRUE(settled()) << station.story();
    EXPECT_EQ(late_billed(station, order, false), std::to_string(pump.nozzle(1).total_volume));
  }
}

// Each late answer comes past the line's regular pace by more than a lost answer's wait would
// make it, so every one of them may hide a pour keyed at the pump: no reading is current, and a
// pump that gives the figures of its last pour has them checked before a reading is armed at. The
// sale waits for its totaliser meanwhile; a late answer that falls between the figures and the next
// reading each time must not keep it waiting until it is refused.
TEST_P(FuelingLateAnswers, ASaleWaitingForItsTotaliserOnALineAnsweringLateNowAndThenPours) {
  struct StarvedCase {
    std::string label;
    std::size_t late_every;
    std::chrono::milliseconds late_by;
  };
  const std::vector<StarvedCase> cases{
      {"one answer in three 70 ms late", 3, 70ms},
      {"one answer in four 70 ms late", 4, 70ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FuelingLinkStation station(GetParam());
    auto& pump = station.pump;
    pump.lift(1);
    ASSERT_TRUE(first_reading_kept(station));
    pump.set_faults({.late_every = c.late_every, .late_by = c.late_by});
    const auto lagging = pump.request_count() + 30;
    ASSERT_TRUE(station.wait_until([&] { return pump.request_count() >= lagging; }, 60s));
    expect_a_sale_poured_and_billed(station);
  }
}

// A pump that answers each request tens of milliseconds after it, in order (a real pump's pace),
// thrown behind by a few answers past their window: the requests sent meanwhile queue up at the
// pump, and each answer then comes in a later request's window. The core lets the line fall
// quiet and reads it again: a sale made after that is armed, pours and is billed.
TEST_P(FuelingLateAnswers, ASlowPumpThrownBehindByLateAnswersIsReadAgain) {
  struct BehindCase {
    std::string label;
    std::chrono::milliseconds pace;
    std::chrono::milliseconds late;
    std::size_t late_requests;
  };
  const std::vector<BehindCase> cases{
      {"a 40 ms pace, 150 ms late for 8 requests", 40ms, 150ms, 8},
      {"a 25 ms pace, 300 ms late for 4 requests", 25ms, 300ms, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FuelingLinkStation station(GetParam());
    auto& pump = station.pump;
    pump.lift(1);
    ASSERT_TRUE(first_reading_kept(station));
    pump.set_faults({.answer_delay = c.pace});
    const auto late = pump.request_count() + 10;
    ASSERT_TRUE(station.wait_until([&] { return pump.request_count() >= late; }, 60s));
    pump.set_faults({.answer_delay = c.late});
    const auto paced = pump.request_count() + c.late_requests;
    ASSERT_TRUE(station.wait_until([&] { return pump.request_count() >= paced; }, 60s));
    pump.set_faults({.answer_delay = c.pace});
    const auto settled = pump.request_count() + 30;
    ASSERT_TRUE(station.wait_until([&] { return pump.request_count() >= settled; }, 60s));

    expect_a_sale_poured_and_billed(station);
  }
}

INSTANTIATE_TEST_SUITE_P(Protocols, FuelingLateAnswers,
                         ::testing::Values("BlueSky", "Shelf", "Sanki", "Genuine", "Azt"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace dorvant::app
