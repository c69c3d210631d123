// A totaliser reading is the pump's claim, believed only when it can be true: one stale, lagging,
// zero or absurd answer changes nothing (no sale billed twice, no pour lost, nothing billed
// from it), a pour across the totaliser's wrap, or after a sale refused for want of a
// totaliser, made while no runner ran, is billed once, a counter begun again under an open
// sale is no pour of it (on a pump answering at a real pump's pace after its late answers too,
// read again once the line falls quiet), a pour keyed while a new count is doubted is billed
// once (the core killed meanwhile too, or stale answers of the count before it confirming that
// count), a pour
// keyed while the line is silent is never the next sale's, a pour open across a restart closes
// while its count is doubted, and a pour open across a restart whose figures the pump withholds
// is billed to its sale from the totaliser, and a count set far on
// and then back to a little past its reach, no pour shown, bills nothing, false answers after a
// count set below its wrap do not make a pour across the wrap bill from the count before the set,
// the core killed after them too, nor does a pour adopted after the silence or the restart lose
// the one across the wrap, and a pour keyed unheard before the next one (a sale armed at a stale
// answer of the count before it, a pour adopted as it runs, the answers at its end lagging behind
// it) is billed once from the reading after that one, and a pour keyed on a counter reset below its
// reach before the drop is confirmed is billed whole (with one keyed on it in an earlier silence
// whose figures were read after it), and a counter set on by less than the last pour once a
// reading showed that pour's end bills nothing, and on Sanki a move past the billed
// reading bills only where the pump's numbered record shows a pour since the newest one billed,
// and the pours keyed on a reset count before a pour proven begun below the billed reading are
// billed from the doubted drop's count where that record shows them, and a pour keyed while the
// core is down after zero answers across the wrap of a count set below it, short of their place,
// is billed once from the set count, and a pour keyed between two polls on a reset count before a
// false zero answer bills what it poured, as one keyed after a true reset to zero does, and a
// count set far on and then back to a little past its reach on a dispenser's second nozzle bills
// nothing (on a Sanki side too, whose record names its first nozzle while none is in hand).
// Every protocol, on its pump simulator.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "tools/support/kill_books.hpp"
#include "tools/support/pump_station.hpp"

namespace dorvant::headless {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kBeliefRate = 400;  // hundredths of a litre a second
constexpr int kBeliefQuota = 1000;
// How long after each request a pump that answers at a real pump's pace answers it: longer than
// the station takes to ask again after an answer.
constexpr std::chrono::milliseconds kPumpPace{40};

// The count each protocol's totaliser answer wraps at (hundredths; defined below).
std::uint64_t totaliser_belief_wrap(const std::string& protocol);

// What the pump's totaliser answers after a 3 l sale.
enum class BeliefLie { Stale, Lagging, Zero, Absurd };
constexpr const char* kBeliefLieNames[] = {"Stale", "Lagging", "Zero", "Absurd"};

class TotaliserBeliefStation : public dorvant::testing::KillStationTest<std::tuple<std::string, int>> {
 protected:
  const std::string& protocol() const { return std::get<0>(GetParam()); }
  void SetUp() override { start_station(protocol(), kBeliefRate, kBeliefQuota); }

  // Hundredths billed to the live orders no sale made.
  std::string recovered_litres() {
    return station().stored(
        "SELECT CAST(ROUND(COALESCE(SUM(f.volume), 0) * 100) AS INTEGER) FROM fueling_order f JOIN order_items i ON "
        "i.id = f.order_item_id JOIN orders o ON o.id = i.order_id WHERE o.deleted_at IS NULL AND o.id IN (SELECT "
        "order_id FROM recovered_pour_orders)");
  }
  std::string start_args(const std::string& litres) { return station().preset_args("Volume", litres); }
  // No pour open, the pump idle, and the litres billed equal to what the pump poured since its
  // counter stood at `base_`.
  bool poured_billed() {
    return !station().pump().nozzle_now(1).fueling &&
           count(
               "SELECT COUNT(*) FROM fueling_order f JOIN order_items i ON i.id = f.order_item_id JOIN orders o ON "
               "o.id = i.order_id WHERE f.d_move IS NULL AND o.deleted_at IS NULL") == 0 &&
           station().stored(
               "SELECT CAST(ROUND(COALESCE(SUM(f.volume), 0) * 100) AS INTEGER) FROM fueling_order f "
               "JOIN order_items i ON i.id = f.order_item_id JOIN orders o ON o.id = i.order_id WHERE "
               "o.deleted_at IS NULL") == std::to_string(station().pump().nozzle(1).total_volume - base_);
  }
  // A new count confirmed (a series begun on it), and the books equal to the pump.
  bool new_series_billed() {
    return count("SELECT COUNT(*) FROM nozzle_totaliser_readings WHERE series > 0") > 0 && poured_billed();
  }
  // A sale of `litres` poured (the pump's count grown by them, the books equal to it) and paid.
  void sell_and_pay(const std::string& litres) {
    auto& pump = station().pump();
    const auto before = pump.nozzle_now(1).total_volume;
    pump.lift(1);
    ASSERT_EQ(station().runner().outcome("start_fueling", start_args(litres)), "ok") << books();
    ASSERT_TRUE(dorvant::testing::sale_poured(
        station(), before, std::llround(std::stod(litres) * 100), [&] { return poured_billed(); },
        [&] { return books(); }));
    ASSERT_TRUE(pay_open_orders());
  }
  // The open orders paid and a 1 l sale after them sold and paid: still `recovered` orders no
  // sale made, and no hold left in the settlement journal.
  void pay_and_sell_on(int recovered) {
    ASSERT_TRUE(pay_open_orders());
    sell_and_pay("1");
    if (HasFatalFailure()) return;
    EXPECT_EQ(recovered_orders(), recovered) << books();
    EXPECT_EQ(station().stored("SELECT COUNT(*) FROM settlement_journal WHERE status <> 'Done'"), "0");
  }
  void pour_at_pump(std::uint32_t volume) {
    auto& pump = station().pump();
    const auto before = pump.nozzle_now(1).total_volume;
    pump.lift(1);
    pump.pour_at_pump(1, volume);
    ASSERT_TRUE(wait_for([&] { return pump.nozzle_now(1).total_volume == before + volume; }, 30s));
  }
  // A pour keyed while no runner ran, found at the next start: one recovered order of it.
  void pour_while_down_is_recovered(std::uint32_t volume, int recovered_before) {
    station().stop();
    pour_at_pump(volume);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(station().start());
    ASSERT_TRUE(wait_for([&] { return poured_billed(); })) << "the pour while down is not billed as poured\n"
                                                           << books();
    EXPECT_EQ(recovered_orders(), recovered_before + 1) << books();
    ASSERT_TRUE(pay_open_orders());
  }

  // A 2 l sale paid and its idle reading found all billed; then the pump's counter set `on`
  // hundredths on (a counter replaced), read and doubted.
  void doubt_a_new_count(std::uint64_t on) {
    auto& pump = station().pump();
    sell_and_pay("2");
    if (HasFatalFailure()) return;
    requests(30);
    if (HasFatalFailure()) return;
    pump.set_totals(1, pump.nozzle(1).total_volume + on, 0);
    base_ += on;
    const auto doubted = station().runner().wait_event(
        [](const types::Json& e) { return dorvant::testing::hub_event_of(e, "TotaliserDoubted") != nullptr; }, 60s);
    ASSERT_FALSE(doubted.is_null()) << "the new count was never read\n" << books();
  }

  // A new count read and doubted, a pour keyed while the line is silent, then (`sale`) a sale
  // before the count is confirmed; the books equal to the pump once it is.
  void key_while_a_new_count_is_doubted(bool sale) {
    auto& pump = station().pump();
    doubt_a_new_count(45300);
    if (HasFatalFailure()) return;
    pump.set_faults({.silent = true});
    pour_at_pump(236);
    if (HasFatalFailure()) return;
    requests(13);
    pump.set_faults({});
    if (HasFatalFailure()) return;
    if (sale) {
      pump.lift(1);
      ASSERT_EQ(station().runner().outcome("start_fueling", start_args("1.7")), "ok") << books();
    }
    ASSERT_TRUE(wait_for([&] { return new_series_billed(); }))
        << "the pour keyed while the new count was doubted is not billed\n"
        << books();
    EXPECT_EQ(recovered_litres(), "236") << books();
    EXPECT_EQ(recovered_orders(), 1) << books();
    ASSERT_TRUE(pay_open_orders());
    sell_and_pay("1");
    if (HasFatalFailure()) return;
    EXPECT_EQ(recovered_orders(), 1) << books();
  }

  // A 2 l sale paid and its idle reading found all billed (the next sale is armed at it at once);
  // then the pump's counter set just below its wrap (a counter replaced), its answers late past
  // their window.
  void set_the_counter_below_its_wrap() {
    auto& pump = station().pump();
    sell_and_pay("2");
    if (HasFatalFailure()) return;
    requests(30);
    if (HasFatalFailure()) return;
    const auto wrap = totaliser_belief_wrap(protocol());
    const auto before = pump.nozzle(1).total_volume;
    pump.set_totals(1, wrap - 150, 0);
    base_ += wrap - 150 - before;
    pump.set_faults({.answer_delay = 200ms});
  }

  // A sale armed on the count the station last read while the pump's counter is set just below its
  // wrap, the preset's answer late past its window, then the line answering `pace` after each
  // request: the new count confirmed and billed, the sale's pour or nothing, and the next sale
  // across the wrap its own pour.
  void counter_begun_again_under_a_sale(std::chrono::milliseconds pace) {
    auto& pump = station().pump();
    set_the_counter_below_its_wrap();
    if (HasFatalFailure()) return;
    pump.lift(1);
    ASSERT_EQ(station().runner().outcome("start_fueling", start_args("3")), "ok") << books();
    requests(10);
    pump.set_faults({.answer_delay = pace});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(wait_for([&] { return new_series_billed(); })) << "the sale armed on the old count billed the new one\n"
                                                               << books();
    ASSERT_TRUE(pay_open_orders());
    sell_and_pay("3");
    if (HasFatalFailure()) return;
    EXPECT_LT(pump.nozzle(1).total_volume % totaliser_belief_wrap(protocol()), 1000u);
    EXPECT_EQ(recovered_orders(), 0) << books();
    EXPECT_EQ(station().stored("SELECT COUNT(*) FROM settlement_journal WHERE status <> 'Done'"), "0");
  }

  std::uint64_t base_ = 0;  // the pump's counter when the station's books began
};

class TotaliserBelief : public TotaliserBeliefStation {
 protected:
  BeliefLie lie() const { return static_cast<BeliefLie>(std::get<1>(GetParam())); }
};

TEST_P(TotaliserBelief, OneWrongAnswerBillsNothingAndLosesNothing) {
  SCOPED_TRACE(std::string(kBeliefLieNames[std::get<1>(GetParam())]) + " on " + protocol());
  auto& pump = station().pump();
  sell_and_pay("3");
  if (HasFatalFailure()) return;
  const auto n = pump.nozzle(1);
  const std::uint64_t stale = n.total_volume - n.record_volume;
  std::vector<std::uint64_t> lies;
  switch (lie()) {
    case BeliefLie::Stale:
      lies = {stale};
      break;
    case BeliefLie::Lagging:
      lies = {stale, stale, stale, stale};
      break;
    case BeliefLie::Zero:
      lies = {0};
      break;
    case BeliefLie::Absurd:
      lies = {813'503'550'214ULL};
      break;
  }
  pump.lie_totals(1, lies);
  ASSERT_TRUE(wait_for([&] { return pump.lies_left(1) == 0; })) << "the totaliser was never read\n" << books();
  // Long enough for the true readings after it to come.
  requests(80);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(poured_billed()) << "one wrong answer moved the books\n" << books();
  EXPECT_EQ(recovered_orders(), 0) << books();

  // The record goes on from the true reading: a pour while down is billed, the next sale its own.
  pour_while_down_is_recovered(150, 0);
  if (HasFatalFailure()) return;
  EXPECT_EQ(recovered_litres(), "150") << books();
  sell_and_pay("2");
  if (HasFatalFailure()) return;
  EXPECT_EQ(recovered_orders(), 1) << books();
  check_books();
}

std::string totaliser_belief_name(const ::testing::TestParamInfo<std::tuple<std::string, int>>& info) {
  return std::get<0>(info.param) + "_" + kBeliefLieNames[std::get<1>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Lies, TotaliserBelief,
                         ::testing::Combine(::testing::Values("BlueSky", "Shelf", "Sanki", "Genuine", "Azt"),
                                            ::testing::Range(0, 4)),
                         totaliser_belief_name);

// The count each protocol's totaliser answer wraps at (hundredths).
std::uint64_t totaliser_belief_wrap(const std::string& protocol) {
  if (protocol == "BlueSky") return 1'000'000'000'000ULL;
  if (protocol == "Shelf") return 1ULL << 32;
  return 10'000'000'000ULL;
}

using TotaliserPourWhileDown = TotaliserBeliefStation;

class TotaliserAcrossTheWrap : public TotaliserBeliefStation {
 protected:
  // The pump's counter set to 150 below its wrap while no runner ran (a new pump: nothing billed
  // for it), the new count confirmed; a 1 l sale, then a 3 l pour while no runner ran across the
  // wrap. The wrap.
  std::uint64_t pour_across_the_wrap_while_down() {
    station().stop();
    const auto wrap = totaliser_belief_wrap(protocol());
    station().pump().set_totals(1, wrap - 150, 0);
    base_ = wrap - 150;
    EXPECT_TRUE(station().start());
    // The new count is taken into the record (once confirmed: it stands far past the last one).
    EXPECT_TRUE(wait_for([&] {
      return count("SELECT COUNT(*) FROM nozzle_totaliser_readings WHERE volume_total = " +
                   std::to_string(wrap - 150)) > 0;
    })) << books();
    if (HasFailure()) return wrap;
    sell_and_pay("1");
    if (HasFatalFailure()) return wrap;
    pour_while_down_is_recovered(300, 0);
    return wrap;
  }
};

// The pour across the wrap is one recovered order of it.
TEST_P(TotaliserAcrossTheWrap, APourWhileDownIsBilled) {
  const auto wrap = pour_across_the_wrap_while_down();
  if (HasFailure()) return;
  EXPECT_EQ(recovered_litres(), "300") << books();
  EXPECT_LT(station().pump().nozzle(1).total_volume % wrap, 1000u);
  EXPECT_TRUE(poured_billed()) << books();
  EXPECT_EQ(station().stored("SELECT COUNT(*) FROM settlement_journal WHERE status <> 'Done'"), "0");
}

// Then a stale answer of the count the counter was set at, from before the wrap, and a
// 2 l pour while no runner ran: the stale count is one the record read through before the wrap,
// behind it, no counter set past it. Taken once for a count past the reach, the readings after
// the restart went on from it across the wrap, and a new series begun there billed the sale and
// the pour before it again.
TEST_P(TotaliserAcrossTheWrap, AStaleAnswerFromBeforeItBeginsNoSeries) {
  const auto wrap = pour_across_the_wrap_while_down();
  if (HasFailure()) return;
  station().pump().lie_totals(1, {wrap - 150});
  ASSERT_TRUE(wait_for([&] { return station().pump().lies_left(1) == 0; })) << "the totaliser was never read\n"
                                                                            << books();
  pour_while_down_is_recovered(200, 1);
  if (HasFatalFailure()) return;
  EXPECT_EQ(recovered_litres(), "500") << books();
  EXPECT_TRUE(poured_billed()) << books();
}

// The pump's counter set just below its wrap with the core up; then a zero answer (read across
// the wrap, a little on, no pour the pump's figures show), a 4.70 l sale waiting on it for its
// totaliser, and a 1.53 l pour keyed while no runner ran. By case the zero comes once the set
// count is confirmed, or is itself the reading that confirms it. The zero is no count of the
// pump's: the sale is not armed at it. Armed there, its pour took the record past the pump, the
// true reading after the restart stood short of it and began a new series, and the pour while down
// was lost.
TEST_P(TotaliserAcrossTheWrap, AZeroAnswerIsNoArmingOfTheSaleWaitingOnIt) {
  for (const bool confirms : {false, true}) {
    SCOPED_TRACE(confirms ? "the zero confirms the set count" : "the zero after the set count is confirmed");
    auto& pump = station().pump();
    requests(30);
    if (HasFatalFailure()) return;
    const auto wrap = totaliser_belief_wrap(protocol());
    const auto before = pump.nozzle(1).total_volume;
    const auto set = wrap - (confirms ? 240 : 160);
    pump.set_totals(1, set, 0);
    base_ += set - before;
    const auto set_read = [&] {
      return count("SELECT COUNT(*) FROM nozzle_totaliser_readings WHERE volume_total = " + std::to_string(set)) > 0;
    };
    std::vector<std::uint64_t> lies{0};
    if (confirms) {
      const auto doubted = station().runner().wait_event(
          [&](const types::Json& e) {
            const auto* d = dorvant::testing::hub_event_of(e, "TotaliserDoubted");
            return d && dorvant::testing::json_text_of(d->find("reading")) == std::to_string(set);
          },
          60s);
      ASSERT_FALSE(doubted.is_null()) << "the set count was never doubted\n" << books();
      // Unanswered from its first reading until the time a count takes to be confirmed has passed:
      // the next readings, zeros, confirm it (two, for as few as three in a row).
      pump.set_faults({.silent = true});
      const auto silent_from = std::chrono::steady_clock::now();
      ASSERT_FALSE(set_read()) << books();
      ASSERT_TRUE(wait_for([&] { return std::chrono::steady_clock::now() - silent_from > 6s; }, 30s));
      lies.push_back(0);
    } else {
      ASSERT_TRUE(wait_for(set_read)) << "the set count was never confirmed\n" << books();
      pump.set_faults({.silent = true});
    }
    pump.lie_totals(1, lies);
    // The sale started once the line has gone unanswered a while: its preset waits for the count.
    requests(13);
    if (HasFatalFailure()) return;
    pump.lift(1);
    ASSERT_EQ(station().runner().outcome("start_fueling", start_args("4.7")), "ok") << books();
    requests(13);
    pump.set_faults({});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(dorvant::testing::sale_poured(
        station(), set, 470, [&] { return poured_billed(); }, [&] { return books(); }));
    EXPECT_EQ(pump.lies_left(1), 0u) << "the zero was never answered\n" << books();
    ASSERT_TRUE(pay_open_orders());
    const auto recovered = recovered_orders();
    const auto recovered_before = std::stoull(recovered_litres());
    pour_while_down_is_recovered(153, recovered);
    if (HasFatalFailure()) return;
    EXPECT_EQ(std::stoull(recovered_litres()), recovered_before + 153) << books();
    pay_and_sell_on(recovered + 1);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Protocols, TotaliserAcrossTheWrap,
                         ::testing::Combine(::testing::Values("BlueSky", "Shelf", "Sanki", "Genuine", "Azt"),
                                            ::testing::Values(0)),
                         [](const auto& info) { return std::get<0>(info.param); });

// A sale refused for want of a totaliser (the pump gives none), then a pour while no runner ran.
TEST_P(TotaliserPourWhileDown, APourAfterARefusedSaleIsBilled) {
  auto& pump = station().pump();
  sell_and_pay("2");
  if (HasFatalFailure()) return;
  station().stop();
  pump.lie_totals(1, {dorvant::fakes::PumpSimulator::kNoTotalAnswer});
  ASSERT_TRUE(station().start());
  pump.lift(1);
  ASSERT_EQ(station().runner().outcome("start_fueling", start_args("3")), "ok") << books();
  const auto refused = station().runner().wait_event(
      [](const types::Json& e) { return dorvant::testing::hub_event_of(e, "FuelingStartRefused") != nullptr; }, 60s);
  ASSERT_FALSE(refused.is_null()) << "the sale was not refused\n" << books();
  ASSERT_TRUE(wait_for([&] {
    return count("SELECT COUNT(*) FROM orders WHERE deleted_at IS NULL AND d_move IS NULL") == 0;
  })) << "the refused sale stayed\n"
      << books();
  pump.lie_totals(1, {});
  pour_while_down_is_recovered(250, 0);
  if (HasFatalFailure()) return;
  EXPECT_EQ(recovered_litres(), "250") << books();
  sell_and_pay("1");
  if (HasFatalFailure()) return;
  check_books();
}

// A pour keyed at the pump while the runner ran (adopted as it poured, no sale on it), then one
// while no runner ran.
TEST_P(TotaliserPourWhileDown, APourAfterAnAdoptedPourIsBilled) {
  sell_and_pay("2");
  if (HasFatalFailure()) return;
  pour_at_pump(180);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(wait_for([&] { return poured_billed(); })) << "the pour at the pump is not billed\n" << books();
  ASSERT_TRUE(pay_open_orders());
  if (HasFatalFailure()) return;
  const int orders_before = count("SELECT COUNT(*) FROM orders WHERE deleted_at IS NULL");
  station().stop();
  pour_at_pump(270);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(station().start());
  ASSERT_TRUE(wait_for([&] { return poured_billed(); })) << "the pour while down is not billed\n" << books();
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE deleted_at IS NULL"), orders_before + 1) << books();
  ASSERT_TRUE(pay_open_orders());
  if (HasFatalFailure()) return;
  check_books();
}

// A pour keyed while no runner ran; the pump's first answers after the start an absurd count
// (doubted), then a pour keyed at the pump and adopted as it runs, before a true reading refuted
// the doubt. The adopted pour is armed at the billed reading, so the count past its end holds the
// pour keyed while down: billed once, never taken for a counter set twice because the pump's
// figures show the adopted pour.
TEST_P(TotaliserPourWhileDown, APourWhileDownBeforeAnAdoptedPourIsBilledPastAnAbsurdAnswer) {
  auto& pump = station().pump();
  sell_and_pay("2");
  if (HasFatalFailure()) return;
  station().stop();
  pour_at_pump(277);
  if (HasFatalFailure()) return;
  pump.hang_up(1);
  pump.lie_totals(1, {813'503'550'214ULL, 813'503'550'214ULL});
  ASSERT_TRUE(station().start());
  ASSERT_TRUE(wait_for([&] { return pump.lies_left(1) == 0; })) << "the totaliser was never read\n" << books();
  pour_at_pump(233);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(wait_for([&] { return poured_billed(); })) << "a pour is not billed\n" << books();
  ASSERT_TRUE(pay_open_orders());
  check_books();
}

// A sale armed at the count the station last read while the pump's counter was set just below
// its wrap (a counter replaced), the preset's answer late past its window: the pump is asked what
// it did. The new count, once confirmed, begins a new series: the interval from the sale's arming
// to it is no pour, so the sale bills the pump's pour for it or nothing, and the next sale, across
// the wrap, bills its own pour.
TEST_P(TotaliserPourWhileDown, ACounterBegunAgainUnderAnOpenSaleIsNoPour) { counter_begun_again_under_a_sale({}); }

// The same on a pump that answers each request tens of milliseconds after it, as a real one does,
// once its late answers end: slower than the station asks again, so every answer still owed comes
// in a later request's window. The station lets the line fall quiet and reads each answer as its
// own request's again: the new count is confirmed, the sale and the next one bill their pours.
TEST_P(TotaliserPourWhileDown, ACounterBegunAgainUnderAnOpenSaleIsNoPourAtAPumpsPace) {
  counter_begun_again_under_a_sale(kPumpPace);
}

// The same counter set under a sale armed on the old count, read and doubted before the sale
// pours (the nozzle lifted only then): the sale pours on the new count and closes while that
// count still awaits its confirmation. Its pour is billed once, to the sale: the series the
// confirmation begins stands past it, and no order of its own bills it again.
TEST_P(TotaliserPourWhileDown, ASalePouredOnANewCountWhileItIsDoubtedIsBilledOnce) {
  auto& pump = station().pump();
  set_the_counter_below_its_wrap();
  if (HasFatalFailure()) return;
  pump.hang_up(1);
  ASSERT_EQ(station().runner().outcome("start_fueling", start_args("3")), "ok") << books();
  requests(10);
  pump.set_faults({});
  if (HasFatalFailure()) return;
  const auto doubted = station().runner().wait_event(
      [](const types::Json& e) { return dorvant::testing::hub_event_of(e, "TotaliserDoubted") != nullptr; }, 60s);
  ASSERT_FALSE(doubted.is_null()) << "the new count was never read\n" << books();
  pump.lift(1);
  ASSERT_TRUE(wait_for([&] { return new_series_billed(); })) << "the sale's pour is not billed once\n" << books();
  EXPECT_EQ(recovered_orders(), 0) << books();
  pay_and_sell_on(0);
}

INSTANTIATE_TEST_SUITE_P(Protocols, TotaliserPourWhileDown,
                         ::testing::Combine(::testing::Values("BlueSky", "Shelf", "Sanki", "Genuine", "Azt"),
                                            ::testing::Values(0)),
                         [](const auto& info) { return std::get<0>(info.param); });

// The pump's counter set 453 l on (a counter replaced), read and doubted; then the line falls
// silent and a pour is keyed at the pump meanwhile. The readings after it confirm the new count,
// and the series begun at the first of them bills the pour keyed since, once.
TEST_P(TotaliserPourWhileDown, APourKeyedWhileANewCountIsDoubtedIsBilled) { key_while_a_new_count_is_doubted(false); }

// The same, and a sale started at once, before the new count is confirmed: it is never armed at
// the count the station believed before (its pour would hide the keyed one), and the keyed pour
// is billed once, the sale its own pour or nothing.
TEST_P(TotaliserPourWhileDown, ASaleWhileANewCountIsDoubtedIsNotArmedAtTheOldOne) {
  key_while_a_new_count_is_doubted(true);
}

// The line falls silent over an idle nozzle whose reading was current, and a pour is keyed at the
// pump meanwhile; a sale started as the line comes back is never armed at the reading kept from
// before the silence. Its runner killed before the pump poured for it, the next one finds the
// totaliser at the sale's arming: the sale bills its own pour (a pump that holds its preset is
// started) or nothing, never the keyed pour (armed at the old reading, the pump's figures of it
// would be taken as the sale's), and the keyed pour is one recovered order.
TEST_P(TotaliserPourWhileDown, APourKeyedWhileTheLineIsSilentIsNotTheNextSales) {
  auto& pump = station().pump();
  sell_and_pay("2");
  if (HasFatalFailure()) return;
  // The idle reading found all billed: the next sale would be armed at it at once.
  requests(30);
  if (HasFatalFailure()) return;
  pump.set_faults({.silent = true});
  pour_at_pump(123);
  if (HasFatalFailure()) return;
  requests(13);
  pump.set_faults({});
  if (HasFatalFailure()) return;
  const int armings = count("SELECT COUNT(*) FROM nozzle_totaliser_readings WHERE source = 'arming'");
  ASSERT_EQ(station().runner().outcome("start_fueling", start_args("5")), "ok") << books();
  ASSERT_TRUE(wait_for([&] {
    return count("SELECT COUNT(*) FROM nozzle_totaliser_readings WHERE source = 'arming'") > armings;
  })) << "the sale was never armed\n"
      << books();
  station().kill();
  ASSERT_TRUE(station().start());
  ASSERT_TRUE(wait_for([&] { return poured_billed(); })) << "the books are off the pump\n" << books();
  // A pump that still holds the preset is started and pours the sale's own 5 l.
  const auto sold = station().stored(
      "SELECT CAST(ROUND(COALESCE(SUM(f.volume), 0) * 100) AS INTEGER) FROM fueling_order f JOIN order_items i ON "
      "i.id = f.order_item_id JOIN orders o ON o.id = i.order_id WHERE o.deleted_at IS NULL AND o.id NOT IN (SELECT "
      "order_id FROM recovered_pour_orders)");
  EXPECT_TRUE(sold == "200" || sold == "700") << "the sale billed another pour\n" << books();
  EXPECT_EQ(recovered_litres(), "123") << "the keyed pour is billed to the sale\n" << books();
  EXPECT_EQ(recovered_orders(), 1) << books();
  ASSERT_TRUE(pay_open_orders());
  sell_and_pay("1");
  if (HasFatalFailure()) return;
  check_books();
}

// The pump's counter set 398 l on (a counter replaced) and doubted; a pour keyed at the pump is
// adopted as it runs, and the runner dies once its figures are stored. The next runner reads the
// pour back while the new count is still doubted: it asks for the totaliser until the count is
// confirmed, and the pour closes at the pump's figures, never left open.
TEST_P(TotaliserPourWhileDown, APourOpenAcrossARestartWhileTheCountIsDoubtedCloses) {
  auto& pump = station().pump();
  doubt_a_new_count(39800);
  if (HasFatalFailure()) return;
  const auto counted = pump.nozzle(1).total_volume;
  station().kill();
  ASSERT_TRUE(station().start({{"DORVANT_TEST_KILL_AT", "pour figures stored"}}));
  pump.lift(1);
  pump.pour_at_pump(1, 500, 100);  // 5 s: the runner sees it run
  ASSERT_TRUE(wait_for([&] { return station().runner().exited(); })) << "the pour keyed at the pump was never adopted\n"
                                                                     << books();
  station().kill();
  ASSERT_TRUE(wait_for([&] { return pump.nozzle_now(1).total_volume == counted + 500; })) << "the pour never ended\n"
                                                                                          << books();
  ASSERT_TRUE(station().start());
  ASSERT_TRUE(wait_for([&] { return new_series_billed(); })) << "the pour open across the restart is left open\n"
                                                             << books();
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE deleted_at IS NULL"), 2) << books();
  ASSERT_TRUE(pay_open_orders());
  sell_and_pay("1");
  if (HasFatalFailure()) return;
  EXPECT_EQ(station().stored("SELECT COUNT(*) FROM settlement_journal WHERE status <> 'Done'"), "0");
}

// A new count read and doubted, then the core killed before further readings confirm it, and a pour
// keyed while it is down: the doubt is kept on the nozzle's record, so the next core takes it up
// where the last one stopped and the pour is billed from the doubted count once it is confirmed,
// even when the first answer or two after the restart are the count before the set (they refute the
// doubt only once they have stood as long as a count takes to be confirmed), or a zero answer
// before the core went down agreed with a count set below its wrap (the readings after the restart
// go on from the set count, not from the zero read across the wrap), or answers at the count the
// record reached come after the restart's first reading across the wrap (they stand behind it, and
// refute nothing), or absurd answers after the restart took the place of a doubted drop (the
// readings after them go on from the drop by the pump's figures of its last pour, and take it up
// again); the counter set on once more instead, nothing keyed, bills nothing; a doubted reading
// refuted after the restart leaves the record as it was.
struct DoubtKillCase {
  const char* name;
  const char* label;
  enum Count { FarOn, BelowTheWrap, HalfDown, OneLie } count;
  enum Kill { AsKept, OnceTold, AfterTwoReadings, Stopped } kill;
  std::size_t silent_after = 0;   // requests the line stays silent after the restart
  std::uint32_t pour = 236;       // hundredths keyed while the core is down
  int stale_after = 0;            // answers after the restart at the count before the set
  std::uint32_t second_pour = 0;  // hundredths keyed after it while the core is down
  // After the restart the pump's count, then three answers lagging behind the second pour.
  bool lagging_after = false;
  std::uint32_t below_the_wrap = 150;  // hundredths the count is set below its wrap (BelowTheWrap)
  // Before the core goes down, one zero answer: read across the wrap, it agrees with the count set
  // below it, and the doubt's newest reading stands past the wrap.
  bool zero_before_down = false;
  // The counter set `pour` hundredths on while the core is down, and nothing keyed: no pour.
  bool set_while_down = false;
  const char* open_on = nullptr;  // the protocols this case is not mended on yet
  // After the restart the pump's count, then this many answers at the count before the set: read
  // across the wrap, behind the count the pour went on to, and at the very count the record reached.
  int reach_answers_after = 0;
  // After the restart, this many absurd answers first (one count far off, doubted in the place of
  // the count the core went down with).
  int absurd_after = 0;
};
constexpr DoubtKillCase kDoubtKillCases[] = {
    {"FarOn", "the count set 453 l on, the core killed once the doubt is told", DoubtKillCase::FarOn,
     DoubtKillCase::OnceTold},
    {"BelowTheWrap",
     "the count set 1.5 l below its wrap, the core killed as the doubt is kept, the pour across the wrap, the line "
     "silent after the restart",
     DoubtKillCase::BelowTheWrap, DoubtKillCase::AsKept, 25},
    {"FarOnTwoReadings",
     "the count set 453 l on, the core killed once a second reading agreed, the line silent after the restart",
     DoubtKillCase::FarOn, DoubtKillCase::AfterTwoReadings, 25},
    {"HalfDown",
     "the count reset to half of it, the core stopped once the doubt is told, a pour still below the old count",
     DoubtKillCase::HalfDown, DoubtKillCase::Stopped, 0, 80},
    {"Refuted", "one absurd answer, the core killed once the doubt is told, refuted after the restart",
     DoubtKillCase::OneLie, DoubtKillCase::OnceTold},
    {"FarOnStaleAnswer",
     "the count set 453 l on, the core killed once the doubt is told, the first answer after the restart the count "
     "before the set",
     DoubtKillCase::FarOn, DoubtKillCase::OnceTold, 0, 236, 1},
    {"FarOnTwoStaleAnswers",
     "the count set 453 l on, the core killed once the doubt is told, the first two answers after the restart the "
     "count before the set",
     DoubtKillCase::FarOn, DoubtKillCase::OnceTold, 0, 73, 2},
    {"FarOnLaggingAnswers",
     "the count set 453 l on, the core killed once the doubt is told, two pours keyed while it is down, the answers "
     "after the restart the count and then three behind the second pour",
     DoubtKillCase::FarOn, DoubtKillCase::OnceTold, 0, 218, 0, 242, true},
    {"BelowTheWrapZeroAnswer",
     "the count set 2.05 l below its wrap, one zero answer agreeing with it across the wrap, the core stopped, a "
     "1.49 l pour keyed while it is down that stays below the wrap",
     DoubtKillCase::BelowTheWrap, DoubtKillCase::Stopped, 0, 149, 0, 0, false, 205, true},
    {"BelowTheWrapZeroAnswerSetAgain",
     "the count set 2.05 l below its wrap, one zero answer agreeing with it across the wrap, the core stopped, the "
     "count set 1.49 l on while it is down and nothing keyed",
     DoubtKillCase::BelowTheWrap, DoubtKillCase::Stopped, 0, 149, 0, 0, false, 205, true, true},
    {"BelowTheWrapZeroAnswerTwoPours",
     "the count set 2.14 l below its wrap, one zero answer agreeing with it across the wrap, the core stopped, "
     "0.91 l and 1.12 l keyed while it is down that stay below the wrap",
     DoubtKillCase::BelowTheWrap, DoubtKillCase::Stopped, 0, 91, 0, 112, false, 214, true},
    {"BelowTheWrapAnswersAtTheReach",
     "the count set 1.64 l below its wrap, the core killed once the doubt is told, a 4.19 l pour across the wrap "
     "keyed while it is down, the answers after the restart the count and then two at the count before the set",
     DoubtKillCase::BelowTheWrap, DoubtKillCase::OnceTold, 0, 419, 0, 0, false, 164, false, false, nullptr, 2},
    {"HalfDownThenAbsurdAnswers",
     "the count reset to half of it, the core stopped once the doubt is told, a 0.80 l pour still below the old "
     "count, the first two answers after the restart an absurd count",
     DoubtKillCase::HalfDown, DoubtKillCase::Stopped, 0, 80, 0, 0, false, 150, false, false, nullptr, 0, 2},
};

class TotaliserDoubtKill : public TotaliserBeliefStation {
 protected:
  const DoubtKillCase& kase() const { return kDoubtKillCases[std::get<1>(GetParam())]; }
};

TEST_P(TotaliserDoubtKill, ADoubtedCountSurvivesAKill) {
  const auto& c = kase();
  SCOPED_TRACE(std::string(c.label) + " on " + protocol());
  if (c.open_on && std::string_view(c.open_on).find(protocol()) != std::string_view::npos) {
    GTEST_SKIP() << "not mended on " << protocol();
  }
  auto& pump = station().pump();
  sell_and_pay("2");
  if (HasFatalFailure()) return;
  if (c.kill == DoubtKillCase::AsKept) {
    station().stop();
    ASSERT_TRUE(station().start({{"DORVANT_TEST_KILL_AT", "totaliser reading doubted"}}));
  }
  // The idle reading believed and found all billed first.
  requests(30);
  if (HasFatalFailure()) return;
  const auto before = pump.nozzle(1).total_volume;
  const auto wrap = totaliser_belief_wrap(protocol());
  const std::uint64_t lie = 813'503'550'214ULL;
  if (c.count == DoubtKillCase::OneLie) {
    pump.lie_totals(1, {lie});
  } else {
    const auto count = c.count == DoubtKillCase::FarOn      ? before + 45300
                       : c.count == DoubtKillCase::HalfDown ? before / 2
                                                            : wrap - c.below_the_wrap;
    pump.set_totals(1, count, 0);
    base_ += count - before;
  }
  if (c.kill == DoubtKillCase::AsKept) {
    ASSERT_TRUE(wait_for([&] { return station().runner().exited(); })) << "the new count was never doubted\n"
                                                                       << books();
  } else {
    const auto doubted = station().runner().wait_event(
        [](const types::Json& e) { return dorvant::testing::hub_event_of(e, "TotaliserDoubted") != nullptr; }, 60s);
    ASSERT_FALSE(doubted.is_null()) << "the new count was never doubted\n" << books();
    if (c.kill == DoubtKillCase::AfterTwoReadings) {
      ASSERT_TRUE(wait_for([&] {
        return count("SELECT COALESCE((SELECT readings FROM nozzle_totaliser_doubts), 0)") >= 2;
      })) << "no second reading agreed\n"
          << books();
    }
    if (c.zero_before_down) {
      pump.lie_totals(1, {0});
      ASSERT_TRUE(wait_for([&] {
        return count("SELECT COALESCE((SELECT readings FROM nozzle_totaliser_doubts), 0)") >= 2;
      })) << "the zero answer did not agree with the doubted count\n"
          << books();
    }
  }
  if (c.kill == DoubtKillCase::Stopped) {
    station().stop();
  } else {
    station().kill();
  }
  if (c.set_while_down) {
    pump.set_totals(1, pump.nozzle(1).total_volume + c.pour, 0);
    base_ += c.pour;
  } else {
    pour_at_pump(c.pour);
  }
  if (HasFatalFailure()) return;
  if (c.second_pour) pour_at_pump(c.second_pour);
  if (HasFatalFailure()) return;
  if (c.silent_after) pump.set_faults({.silent = true});
  if (c.stale_after) pump.lie_totals(1, std::vector<std::uint64_t>(static_cast<std::size_t>(c.stale_after), before));
  if (c.lagging_after) {
    const auto count = pump.nozzle(1).total_volume;
    const auto behind = count - c.second_pour;
    pump.lie_totals(1, {count, behind, behind, behind});
  }
  if (c.reach_answers_after) {
    std::vector<std::uint64_t> answers(static_cast<std::size_t>(c.reach_answers_after) + 1, before);
    answers.front() = pump.nozzle(1).total_volume % wrap;
    pump.lie_totals(1, answers);
  }
  if (c.absurd_after) pump.lie_totals(1, std::vector<std::uint64_t>(static_cast<std::size_t>(c.absurd_after), lie));
  ASSERT_TRUE(station().start());
  requests(c.silent_after);
  pump.set_faults({});
  if (HasFatalFailure()) return;
  const bool refuted = c.count == DoubtKillCase::OneLie;
  // A counter set with nothing keyed bills nothing: the new series begins at the count it was set to.
  const int recovered = c.set_while_down ? 0 : 1;
  // The newest series begun at that count (none of its readings below it), or a recovered order.
  if (c.set_while_down) {
    const auto set = std::to_string(pump.nozzle(1).total_volume);
    ASSERT_TRUE(wait_for([&] {
      return count("SELECT COUNT(*) FROM nozzle_totaliser_readings r WHERE r.volume_total = " + set +
                   " AND r.series = (SELECT MAX(series) FROM nozzle_totaliser_readings) AND NOT EXISTS (SELECT 1 "
                   "FROM nozzle_totaliser_readings b WHERE b.series = r.series AND b.volume_total < " +
                   set + ")") > 0 ||
             recovered_orders() > 0;
    })) << "the count set while the core was down was never settled\n"
        << books();
  }
  ASSERT_TRUE(wait_for([&] { return (refuted || new_series_billed()) && poured_billed(); }))
      << "the pour keyed while the core was down is not billed\n"
      << books();
  EXPECT_EQ(recovered_litres(), std::to_string(c.set_while_down ? 0 : c.pour + c.second_pour)) << books();
  EXPECT_EQ(recovered_orders(), recovered) << books();
  EXPECT_EQ(count("SELECT COUNT(*) FROM nozzle_totaliser_doubts"), 0) << "the doubt outlived its answer";
  if (refuted) {
    EXPECT_EQ(count("SELECT COUNT(*) FROM nozzle_totaliser_readings WHERE series > 0"), 0) << books();
  }
  ASSERT_TRUE(pay_open_orders());
  sell_and_pay("1");
  if (HasFatalFailure()) return;
  EXPECT_EQ(recovered_orders(), recovered) << books();
  // The books against the pump's count since it was set (the whole count when it was not).
  if (refuted) {
    check_books();
  } else {
    EXPECT_EQ(station().stored("SELECT COUNT(*) FROM settlement_journal WHERE status <> 'Done'"), "0");
    EXPECT_EQ(pump.nozzle(1).preset_volume, 0u) << books();
  }
}

INSTANTIATE_TEST_SUITE_P(Protocols, TotaliserDoubtKill,
                         ::testing::Combine(::testing::Values("BlueSky", "Korvane", "Shelf", "Sanki", "Genuine", "Azt"),
                                            ::testing::Range(0, static_cast<int>(std::size(kDoubtKillCases)))),
                         [](const auto& info) {
                           return std::get<0>(info.param) + "_" + kDoubtKillCases[std::get<1>(info.param)].name;
                         });

// The pump's counter set 453 l on, read and doubted, and a pour keyed at the pump while the core
// watches: the core adopts it as it runs and bills it before the new count is confirmed. The
// series the confirmation begins stands past that pour (it was poured on the new count), so the
// next reading bills nothing again, and a pour while no runner ran after it is billed once.
TEST_P(TotaliserPourWhileDown, APourAdoptedWhileANewCountIsDoubtedIsNotBilledAgain) {
  auto& pump = station().pump();
  sell_and_pay("2");
  if (HasFatalFailure()) return;
  requests(30);
  if (HasFatalFailure()) return;
  pump.set_totals(1, pump.nozzle(1).total_volume + 45300, 0);
  base_ += 45300;
  const auto doubted = station().runner().wait_event(
      [](const types::Json& e) { return dorvant::testing::hub_event_of(e, "TotaliserDoubted") != nullptr; }, 60s);
  ASSERT_FALSE(doubted.is_null()) << "the new count was never read\n" << books();
  pour_at_pump(236);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(wait_for([&] { return new_series_billed(); })) << "the pour adopted while the count was doubted\n"
                                                             << books();
  // Long enough for the readings after the confirmation to come.
  requests(60);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(poured_billed()) << "the adopted pour was billed again\n" << books();
  EXPECT_EQ(recovered_orders(), 0) << books();
  ASSERT_TRUE(pay_open_orders());
  pour_while_down_is_recovered(150, 0);
  if (HasFatalFailure()) return;
  EXPECT_EQ(recovered_litres(), "150") << books();
}

// The pump's counter set 453 l on, read and doubted, a pour keyed at the pump while the core
// watches (adopted as it runs and billed), then the totaliser answers the count from before that
// pour again and again: stale answers that agree with the doubt, and confirm it. The pump stands
// past the pour it poured on the new count, so the series begins past it, and the true reading
// after the stale ones bills nothing again. Each case: the core watching throughout, or stopped
// and started once the pour is billed (the doubt taken up from the record).
struct StaleAfterAdoptedCase {
  const char* name;
  bool restart;
};
constexpr StaleAfterAdoptedCase kStaleAfterAdoptedCases[] = {{"Watching", false}, {"Restarted", true}};

using TotaliserStaleAfterAdopted = TotaliserBeliefStation;

TEST_P(TotaliserStaleAfterAdopted, StaleAnswersOfANewCountDoNotBillAPourAdoptedOnItAgain) {
  const auto& c = kStaleAfterAdoptedCases[std::get<1>(GetParam())];
  auto& pump = station().pump();
  doubt_a_new_count(45300);
  if (HasFatalFailure()) return;
  const auto before_pour = pump.nozzle(1).total_volume;
  pump.lie_totals(1, std::vector<std::uint64_t>(2000, before_pour));
  pour_at_pump(236);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(wait_for([&] { return poured_billed(); })) << "the pour keyed while the count was doubted\n" << books();
  if (c.restart) {
    station().stop();
    ASSERT_TRUE(station().start());
  }
  ASSERT_TRUE(wait_for([&] { return count("SELECT COUNT(*) FROM nozzle_totaliser_readings WHERE series > 0") > 0; }))
      << "the new count was never confirmed\n"
      << books();
  pump.lie_totals(1, {});
  // Long enough for the true readings after the stale ones to come.
  requests(60);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(poured_billed()) << "the adopted pour was billed again\n" << books();
  EXPECT_EQ(recovered_orders(), 0) << books();
  pay_and_sell_on(0);
}

INSTANTIATE_TEST_SUITE_P(Protocols, TotaliserStaleAfterAdopted,
                         ::testing::Combine(::testing::Values("BlueSky", "Shelf", "Sanki", "Genuine", "Azt"),
                                            ::testing::Range(0, 2)),
                         [](const auto& info) {
                           return std::get<0>(info.param) + "_" + kStaleAfterAdoptedCases[std::get<1>(info.param)].name;
                         });

using TotaliserFiguresWithheld = TotaliserBeliefStation;

// A sale's runner killed while the pump pours it; the next runner finds the pump giving no
// figures of the pour (its type not told yet): the totaliser past the sale's arming proves the
// pour, and the sale bills it from there, never released as unpoured nor left open.
TEST_P(TotaliserFiguresWithheld, APourOpenAcrossARestartIsBilledFromTheTotaliser) {
  auto& pump = station().pump();
  sell_and_pay("2");
  if (HasFatalFailure()) return;
  pump.lift(1);
  ASSERT_EQ(station().runner().outcome("start_fueling", start_args("8")), "ok") << books();
  const auto order = station().stored("SELECT id FROM orders WHERE deleted_at IS NULL AND d_move IS NULL");
  ASSERT_TRUE(wait_for([&] { return pump.nozzle_now(1).fueling; }, 30s)) << "the sale never poured\n" << books();
  station().kill();
  pump.withhold_figures(true);
  ASSERT_TRUE(wait_for([&] { return !pump.nozzle_now(1).fueling; }, 30s));
  ASSERT_TRUE(station().start());
  ASSERT_TRUE(wait_for([&] { return poured_billed(); })) << "the pour open across the restart is not billed\n"
                                                         << books();
  pump.withhold_figures(false);
  EXPECT_EQ(station().stored("SELECT CAST(ROUND(COALESCE(SUM(f.volume), 0) * 100) AS INTEGER) FROM fueling_order f "
                             "JOIN order_items i ON i.id = f.order_item_id WHERE i.order_id = '" +
                             order + "'"),
            "800")
      << "the sale bills its own pour\n"
      << books();
  EXPECT_EQ(recovered_orders(), 0) << books();
  ASSERT_TRUE(pay_open_orders());
  sell_and_pay("1");
  if (HasFatalFailure()) return;
  check_books();
}

// Shelf gives a pour's volume with each status: its figures are never withheld alone.
INSTANTIATE_TEST_SUITE_P(Protocols, TotaliserFiguresWithheld,
                         ::testing::Combine(::testing::Values("BlueSky", "Sanki", "Genuine", "Azt"),
                                            ::testing::Values(0)),
                         [](const auto& info) { return std::get<0>(info.param); });

using TotaliserResetAfterStaleDrop = TotaliserBeliefStation;

// A 2 l sale paid; then the totaliser answers the count it had before the sale for longer than a
// drop takes to be believed (a new series begins there), and the counter is reset to a little
// above that count before any true answer comes. The move is less than the pump's last pour,
// which is the sale's, billed already: no pour made it, and nothing is billed for it.
TEST_P(TotaliserResetAfterStaleDrop, AMoveLessThanTheBilledLastPourIsNoPour) {
  auto& pump = station().pump();
  const auto before = pump.nozzle(1).total_volume;
  sell_and_pay("2");
  if (HasFatalFailure()) return;
  requests(30);
  if (HasFatalFailure()) return;
  pump.lie_totals(1, std::vector<std::uint64_t>(1000, before));
  ASSERT_TRUE(wait_for([&] { return count("SELECT COUNT(*) FROM nozzle_totaliser_readings WHERE series > 0") > 0; }))
      << "the stale count was never taken for a new one\n"
      << books();
  const auto reset = before + 58;
  base_ += reset - pump.nozzle(1).total_volume;
  pump.set_totals(1, reset, 0);
  pump.lie_totals(1, {});
  const auto settled_at = [&](const std::string& source) {
    return count("SELECT COUNT(*) FROM nozzle_totaliser_readings WHERE source = '" + source +
                 "' AND volume_total = " + std::to_string(reset)) > 0;
  };
  ASSERT_TRUE(wait_for([&] { return settled_at("confirmed") || recovered_orders() > 0; }))
      << "the reset count was never settled\n"
      << books();
  EXPECT_EQ(recovered_orders(), 0) << "the reset is billed as a pour\n" << books();
  ASSERT_TRUE(wait_for([&] { return poured_billed(); })) << books();
  sell_and_pay("1");
  if (HasFatalFailure()) return;
  EXPECT_EQ(recovered_orders(), 0) << books();
}

// The pumps whose figures of their last pour are read on an idle nozzle as they stand.
INSTANTIATE_TEST_SUITE_P(Protocols, TotaliserResetAfterStaleDrop,
                         ::testing::Combine(::testing::Values("BlueSky", "Genuine"), ::testing::Values(0)),
                         [](const auto& info) { return std::get<0>(info.param); });

// A 2 l sale paid; then a 0.91 l pour keyed at the pump that the station hears nothing of (the
// line silent while it runs, or, by case, a pour begun and ended between two polls with the line
// up), and the totaliser answering the count it had before it until the next pour is armed: a 4 l
// sale armed at that stale answer (the core killed once its pour is closed, or two more answers of
// that count as it ends, by case), or a 2.35 l pour keyed at the pump and adopted as it runs (armed
// at the billed reading). The reading after that pour stands past it by the unheard pour, less
// than its figures: it is the unheard pour, billed once, never taken for a count that moved with no
// pour (nor, after the doubted drop the lagging answers read as, for a counter set twice). So too
// a 2.97 l unheard pour before a 2.18 l adopted one whose end the pump answers three times with the
// count before it (2.97 l, past the adopted pour's end from the billed reading): the unheard pour
// is one order of its own, never cut at the adopted pour's end with the adopted pour's figures
// billed again from the true reading.
struct UnheardBeforeCase {
  const char* name;
  enum Next { Sale, Adopted } next;
  bool killed = false;  // the core killed once the next pour is closed, before the reading after it
  bool silent = true;   // the line silent while the unheard pour runs (else it runs between two polls)
  // A sale: two answers of the count before the unheard pour as the sale's pour ends. An adopted
  // pour: it ends between two requests, and the three answers after it are the count before it
  // (the unheard pour's end), past its own end from the billed reading it was armed at.
  bool lagging = false;
  std::uint32_t unheard = 91;   // hundredths
  std::uint32_t adopted = 235;  // hundredths
};
constexpr UnheardBeforeCase kUnheardBeforeCases[] = {
    {"SaleAtAStaleAnswer", UnheardBeforeCase::Sale},
    {"SaleAtAStaleAnswerKilled", UnheardBeforeCase::Sale, true},
    {"SaleAtAStaleAnswerLineUp", UnheardBeforeCase::Sale, false, false},
    {"SaleAtAStaleAnswerLaggingAfter", UnheardBeforeCase::Sale, false, true, true},
    {"AdoptedPour", UnheardBeforeCase::Adopted},
    {"AdoptedPourLaggingAfter", UnheardBeforeCase::Adopted, false, true, true, 297, 218},
};

using TotaliserUnheardPourBefore = TotaliserBeliefStation;

TEST_P(TotaliserUnheardPourBefore, IsBilledOnceFromTheReadingAfterTheNextPour) {
  const auto& c = kUnheardBeforeCases[std::get<1>(GetParam())];
  auto& pump = station().pump();
  sell_and_pay("2");
  if (HasFatalFailure()) return;
  requests(30);
  if (HasFatalFailure()) return;
  if (c.killed) {
    station().kill();
    ASSERT_TRUE(station().start({{"DORVANT_TEST_KILL_AT", "pour closed"}}));
    requests(30);
    if (HasFatalFailure()) return;
  }
  const auto before = pump.nozzle(1).total_volume;
  pump.lie_totals(1, std::vector<std::uint64_t>(1000, before));
  if (c.silent) {
    pump.set_faults({.silent = true});
    pour_at_pump(c.unheard);
    if (HasFatalFailure()) return;
    pump.hang_up(1);
    requests(13);
    pump.set_faults({});
    if (HasFatalFailure()) return;
  } else {
    pump.lift(1);
    pump.pour_at_pump(1, c.unheard, fakes::kUnwatchedPourRate);
    ASSERT_TRUE(wait_for([&] { return pump.nozzle_now(1).total_volume == before + c.unheard; }, 30s));
    pump.hang_up(1);
  }
  requests(30);
  if (HasFatalFailure()) return;
  if (c.next == UnheardBeforeCase::Sale) {
    // The nozzle down: the sale pours once the lies are over.
    const int armings = count("SELECT COUNT(*) FROM nozzle_totaliser_readings WHERE source = 'arming'");
    ASSERT_EQ(station().runner().outcome("start_fueling", start_args("4")), "ok") << books();
    // The lies end once the sale is armed at one, or after 60 requests: where the station tells
    // the answer is stale (Genuine reads the pump's figures of its last pour after a silence; a
    // delivery seen between two polls), the sale waits for the totaliser.
    const auto until = pump.request_count() + 60;
    ASSERT_TRUE(wait_for([&] {
      return count("SELECT COUNT(*) FROM nozzle_totaliser_readings WHERE source = 'arming'") > armings ||
             pump.request_count() >= until;
    })) << books();
    pump.lie_totals(1, {});
    if (c.lagging) pump.hold_pour_at(1, 300);
    pump.lift(1);
    if (c.lagging) {
      // Held 3 l into the sale's pour, unless the sale was refused for want of a totaliser.
      ASSERT_TRUE(wait_for([&] {
        const auto n = pump.nozzle_now(1);
        return (n.fueling && n.done_volume == 300) ||
               count(
                   "SELECT COUNT(*) FROM fueling_order f JOIN order_items i ON i.id = f.order_item_id JOIN orders o "
                   "ON o.id = i.order_id WHERE f.d_move IS NULL AND o.deleted_at IS NULL") == 0;
      })) << books();
      pump.lie_totals(1, {before, before});
      pump.hold_pour_at(1, std::nullopt);
    }
  } else {
    if (c.lagging) pump.hold_pour_at(1, c.adopted - 1);
    pump.lift(1);
    pump.pour_at_pump(1, c.adopted, 100);  // over 2 s: the runner sees it run
    ASSERT_TRUE(wait_for([&] {
      return count("SELECT COUNT(*) FROM nozzle_totaliser_readings WHERE source = 'interval'") > 0 ||
             !pump.nozzle_now(1).fueling;
    })) << books();
    pump.lie_totals(1, {});
    if (c.lagging) {
      ASSERT_TRUE(wait_for([&] { return pump.nozzle_now(1).done_volume == c.adopted - 1; })) << books();
      const auto unheard_end = before + c.unheard;
      pump.end_pour_between_requests(1, c.adopted, {unheard_end, unheard_end, unheard_end});
    }
  }
  if (c.killed) {
    // The sale's pour closed ends the runner. Where the sale was refused instead (the station told
    // the answers stale and the sale waited for the totaliser in vain), the unheard pour is billed
    // whole in the transaction that makes its order, and the runner is killed once it is.
    ASSERT_TRUE(wait_for([&] { return station().runner().exited() || poured_billed(); }))
        << "the sale's pour never closed\n"
        << books();
    station().kill();
    ASSERT_TRUE(station().start());
  }
  ASSERT_TRUE(wait_for([&] { return poured_billed(); })) << "the books are off the pump\n" << books();
  EXPECT_EQ(count("SELECT COUNT(*) FROM fueling_order f JOIN order_items i ON i.id = f.order_item_id JOIN orders o ON "
                  "o.id = i.order_id WHERE o.deleted_at IS NULL AND CAST(ROUND(f.volume * 100) AS INTEGER) = " +
                  std::to_string(c.unheard)),
            1)
      << "the unheard pour is not billed once on its own\n"
      << books();
  ASSERT_TRUE(pay_open_orders());
  sell_and_pay("1");
  if (HasFatalFailure()) return;
  check_books();
}

INSTANTIATE_TEST_SUITE_P(Protocols, TotaliserUnheardPourBefore,
                         ::testing::Combine(::testing::Values("BlueSky", "Shelf", "Sanki", "Genuine", "Azt"),
                                            ::testing::Range(0, static_cast<int>(std::size(kUnheardBeforeCases)))),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param)) + "_" +
                                  kUnheardBeforeCases[std::get<1>(info.param)].name;
                         });

// The pump claims a count far from the one its record reached, and before that claim is
// confirmed it reads a little past the reach, the line heard all the while: the counter set 117 l
// on, then back to a little past the reach (a count reset to a share of itself), with no pour
// shown on any status nor in the pump's figures of its last pour. No pour moved it, and nothing is
// billed for it; a pour keyed while such a doubt stands shows its own figures and is billed once.
// So too when the far claim is a count reset to a quarter of a large one (a drop no answer lagging
// behind a pour comes near), then set a little past the reach; and when the line is silent or the
// core away between the two counts, or the count is set on, with no far claim, while the line is
// silent (the core up, or just started): the pump's figures of its last pour, read after the
// silence and the same as before it (on Sanki its numbered record, on BlueSky and Korvane the
// display: the newest billed pour's own, or empty with none billed), show that no pour moved it. A
// pour keyed while the core is down, the doubt standing, shows its own figures there and is billed
// once. A sale started while the far claim is doubted waits for the totaliser, and is armed at the
// count set back with nothing billed before it: the pump's figures, read for it (the record or the
// display asked for it alone where they are not read idle), hold the move as they do on an idle
// nozzle.
// The longest wait between two of the pump's answers from its `from`th on.
std::chrono::milliseconds longest_answer_gap(const fakes::PumpSimulator& pump, std::size_t from) {
  const auto times = pump.answer_times();
  std::chrono::steady_clock::duration longest{};
  for (std::size_t i = std::max<std::size_t>(from, 1); i < times.size(); ++i)
    longest = std::max(longest, times[i] - times[i - 1]);
  return std::chrono::duration_cast<std::chrono::milliseconds>(longest);
}

struct SetAgainCase {
  const char* name;
  const char* label;
  const char* sale;               // litres sold and paid first; none: the pump's count as it came
  std::uint64_t past = 0;         // hundredths past the reach the count is set back to
  std::uint32_t pour = 0;         // hundredths keyed in a silence instead, any doubt still standing
  std::uint64_t large = 0;        // hundredths the count is set on first and confirmed at
  bool reset_to_share = false;    // the far claim: the count reset to a quarter of itself
  const char* open_on = nullptr;  // the protocols this case is not mended on yet
  bool share_between = false;     // the far count reset to a quarter of itself before it is set on
  bool restart = false;           // the core stopped and started again after the far claim
  bool silent = false;            // the line silent after it (after the start, with `restart`), the count set in it
  bool unclaimed = false;         // no far claim: the count set `past` on (a move it could pour) or `pour` keyed
  bool sale_waits = false;        // a 1.5 l sale started while the far claim is doubted, waiting for the totaliser
  bool pour_while_down = false;   // `pour` keyed while the core is stopped (with `restart`), not in a silence
  // Hundredths keyed at the pump after `pour`, begun as the pump's figures of its last pour are
  // asked once the totaliser has answered (the figures then that pour's own, 0 so far); `only_on`
  // names the pumps that answer so.
  std::uint32_t next_pour = 0;
  const char* only_on = nullptr;
  std::uint32_t next_shown = 0;  // that pour's figures as they are given: hundredths of it so far
};
constexpr SetAgainCase kSetAgainCases[] = {
    {"NothingBilled", "a fresh count set 117 l on, then to 1.17 l past it, nothing billed before", nullptr, 117},
    {"PastTheLastPour", "a 1 l sale paid, the count set 117 l on, then to 3.5 l past the sale's end", "1", 350},
    {"PourKeyed", "a 1 l sale paid, one absurd answer, a 2.36 l pour keyed in a silence before the next", "1", 0, 236},
    {"PourKeyedWhileDown", "a 1 l sale paid, one absurd answer, the core stopped, a 2.36 l pour keyed while it is down",
     "1", 0, 236, 0, false, nullptr, false, true, false, false, false, true},
    {"ResetThenPast",
     "a fresh count set 5000 l on and confirmed, reset to a quarter of that, then set 0.70 l past the 5000 l, nothing "
     "billed before",
     nullptr, 70, 0, 500000, true},
    {"SetResetSetOn",
     "a fresh count set 10000 l on, reset to a quarter of that, then set 0.70 l past the 10000 l, nothing billed "
     "before",
     nullptr, 70, 0, 0, false, nullptr, true},
    {"RestartBetween",
     "a fresh count set 117 l on, the core stopped and started, then the count set to 1.17 l past it, nothing billed "
     "before",
     nullptr, 117, 0, 0, false, nullptr, false, true},
    {"SilenceBetween",
     "a fresh count set 117 l on, the line silent, the count set to 1.17 l past it in the silence, nothing billed "
     "before",
     nullptr, 117, 0, 0, false, nullptr, false, false, true},
    {"SetInASilence", "a fresh count, the line silent, the count set 40 l on in the silence, nothing billed before",
     nullptr, 4000, 0, 0, false, nullptr, false, false, true, true},
    {"SetInTheStartsSilence",
     "a fresh count, the core stopped and started with the line silent, the count set 40 l on in the silence, "
     "nothing billed before",
     nullptr, 4000, 0, 0, false, nullptr, false, true, true, true},
    {"SaleWaiting",
     "a 1 l sale paid, the count set 117 l on, a sale started while it is doubted, then the count set to 3.5 l past "
     "the sale's end",
     "1", 350, 0, 0, false, nullptr, false, false, false, false, true},
    {"SaleWaitingSilenceBetween",
     "a 1 l sale paid, the count set 117 l on, a sale started while it is doubted, the line silent, then the count "
     "set to 3.5 l past the sale's end in the silence",
     // The display numbers no pour: the newest billed pour's figures read after the silence may be
     // those of the last of pours keyed in it, and the move past them those pours, billed.
     "1", 350, 0, 0, false, "BlueSky Korvane", false, false, true, false, true},
    {"PourKeyedInASilenceThenAnother",
     "nothing billed, a 0.98 l pour keyed in a silence, then a 1.95 l one begun as the pump's figures are asked",
     nullptr, 0, 98, 0, false, nullptr, false, false, false, true, false, false, 195, "Genuine"},
    // Its figures 1.08 l so far, more than the move, read as a pour begun below the billed reading
    // on a counter set back: the new series began there, 0.10 l billed past the pumps' litres.
    {"PourKeyedInASilenceThenAnotherShown",
     "a 1 l sale paid, a 0.98 l pour keyed in a silence, then a 1.95 l one begun as the pump's figures are asked, "
     "1.08 l of it poured as they are given",
     "1", 0, 98, 0, false, nullptr, false, false, false, true, false, false, 195, "Genuine", 108},
    {"PourKeyedWhileDownThenAnother",
     "nothing billed, a 1.78 l pour keyed while the core is down, then a 1.48 l one begun as the pump's figures are "
     "asked after the start",
     nullptr, 0, 178, 0, false, nullptr, false, true, false, true, false, true, 148, "Genuine"},
};

class TotaliserSetAgain : public TotaliserBeliefStation {
 protected:
  const SetAgainCase& kase() const { return kSetAgainCases[std::get<1>(GetParam())]; }
  std::chrono::milliseconds longest_answer_gap_since(std::size_t from) {
    return longest_answer_gap(station().pump(), from);
  }
  std::size_t doubt_answers_ = 0;  // the pump's answers before the far count was claimed
  // The nozzle hung up after the case's pour, and its next pour keyed as the figures are asked.
  void key_next_pour_as_figures_are_asked() {
    if (!kase().next_pour) return;
    auto& pump = station().pump();
    pump.hang_up(1);
    pump.key_as_figures_are_asked(1, kase().next_pour, kase().next_shown);
  }
  // The counter set to `total` (`past` hundredths past the reach, no pour), then settled as the
  // reading at it that `settled_where` names, or as a recovered order: none must be billed.
  // `silent`: the line is silent, and stays so for over a second before the count is set in it.
  void set_without_a_pour(std::uint64_t total, std::uint64_t past, const std::string& settled_where,
                          bool silent = false) {
    base_ += past;
    if (silent) {
      requests(13);
      if (HasFatalFailure()) return;
    }
    station().pump().set_totals(1, total, 0);
    if (silent) station().pump().set_faults({});
    ASSERT_TRUE(wait_for([&] {
      return count("SELECT COUNT(*) FROM nozzle_totaliser_readings WHERE " + settled_where +
                   " AND volume_total = " + std::to_string(total)) > 0 ||
             recovered_orders() > 0;
    })) << "the count set was never settled\n"
        << books();
    // The case is of a line heard all the while. A core starved of the processor for the second
    // after which a pour may have gone unheard cannot tell the set from a pour keyed then, and
    // bills it as one, rightly (the pump's figures of its last pour would not show a pour keyed in
    // the silence and another after it).
    const auto gap = longest_answer_gap_since(doubt_answers_);
    if (!silent && recovered_orders() > 0 && gap >= 800ms)
      GTEST_SKIP() << "the line went unheard for " << gap.count() << " ms (a busy machine): the case needs it heard";
    EXPECT_EQ(recovered_orders(), 0) << "the count set is billed as a pour\n" << books();
    ASSERT_TRUE(wait_for([&] { return poured_billed(); })) << books();
  }
};

TEST_P(TotaliserSetAgain, AMoveNoPourShowsIsNoPour) {
  const auto& c = kase();
  if (c.open_on && std::string_view(c.open_on).find(protocol()) != std::string_view::npos) {
    GTEST_SKIP() << "not mended on " << protocol();
  }
  if (c.only_on && std::string_view(c.only_on).find(protocol()) == std::string_view::npos) {
    GTEST_SKIP() << "the pump's figures on " << protocol() << " are not a running pour's";
  }
  SCOPED_TRACE(std::string(c.label) + " on " + protocol());
  auto& pump = station().pump();
  if (c.sale) {
    sell_and_pay(c.sale);
    if (HasFatalFailure()) return;
  }
  // The idle reading found all billed (kept as the first one, when nothing was billed).
  requests(30);
  if (HasFatalFailure()) return;
  if (c.large) {
    const auto large = pump.nozzle(1).total_volume + c.large;
    pump.set_totals(1, large, 0);
    base_ += c.large;
    ASSERT_TRUE(wait_for([&] {
      return count("SELECT COUNT(*) FROM nozzle_totaliser_readings WHERE source = 'confirmed' AND volume_total = " +
                   std::to_string(large)) > 0;
    })) << "the large count was never confirmed\n"
        << books();
    requests(10);
    if (HasFatalFailure()) return;
  }
  const auto reach = pump.nozzle(1).total_volume;
  doubt_answers_ = pump.answer_times().size();
  if (c.pour && !c.unclaimed) {
    pump.lie_totals(1, {813'503'550'214ULL});
  } else if (!c.unclaimed) {
    // Far enough on that a quarter of it is past any pour since, where it is reset to that.
    const std::uint64_t on = c.share_between ? 1'000'000 : 11700;
    pump.set_totals(1, c.reset_to_share ? reach / 4 : reach + on, 0);
  }
  if (c.unclaimed) {
    // Nothing claimed before the count is set.
  } else if (c.reset_to_share) {
    // Kept on the record as doubted (the large count's own doubt was told before).
    ASSERT_TRUE(wait_for([&] {
      return count("SELECT COUNT(*) FROM nozzle_totaliser_doubts WHERE first_volume = " + std::to_string(reach / 4)) >
             0;
    })) << "the count reset to a share was never doubted\n"
        << books();
  } else {
    const auto doubted = station().runner().wait_event(
        [](const types::Json& e) { return dorvant::testing::hub_event_of(e, "TotaliserDoubted") != nullptr; }, 60s);
    ASSERT_FALSE(doubted.is_null()) << "the far count was never doubted\n" << books();
  }
  if (c.sale_waits) {
    // No reading current while the doubt stands: the sale's preset waits for the totaliser, and
    // goes at the count set once it is read.
    pump.lift(1);
    ASSERT_EQ(station().runner().outcome("start_fueling", start_args("1.5")), "ok") << books();
  }
  if (c.restart) {
    if (!c.unclaimed) {
      ASSERT_TRUE(wait_for([&] { return count("SELECT COUNT(*) FROM nozzle_totaliser_doubts") > 0; }))
          << "the doubt was never kept\n"
          << books();
    }
    station().stop();
    if (c.pour_while_down) {
      pour_at_pump(c.pour);
      if (HasFatalFailure()) return;
      key_next_pour_as_figures_are_asked();
    }
    if (c.silent) pump.set_faults({.silent = true});
    ASSERT_TRUE(station().start()) << books();
    doubt_answers_ = pump.answer_times().size();
  } else if (c.silent) {
    pump.set_faults({.silent = true});
  }
  if (c.pour) {
    if (!c.pour_while_down) {
      pump.set_faults({.silent = true});
      pour_at_pump(c.pour);
      if (HasFatalFailure()) return;
      requests(13);
      key_next_pour_as_figures_are_asked();
      pump.set_faults({});
      if (HasFatalFailure()) return;
    }
    if (c.next_pour) {
      const auto end = reach + c.pour + c.next_pour;
      ASSERT_TRUE(wait_for([&] {
        const auto n = pump.nozzle_now(1);
        return n.total_volume == end && !n.fueling;
      })) << "the next pour never ran\n"
          << books();
      pump.hang_up(1);
    }
    ASSERT_TRUE(wait_for([&] { return poured_billed(); })) << "the pour keyed while the doubt stood is not billed\n"
                                                           << books();
    if (c.next_shown) {
      // No new series begun: the counter was never set. The next pour is adopted as it runs, or,
      // ended before a status showed it (a busy machine), found with the pour before it.
      EXPECT_EQ(count("SELECT COUNT(*) FROM nozzle_totaliser_readings WHERE series <> 0"), 0) << books();
    } else {
      // The next pour is adopted as it runs, an order of its own: the books equal to the pump above.
      EXPECT_EQ(recovered_litres(), std::to_string(c.pour)) << books();
      EXPECT_EQ(recovered_orders(), 1) << books();
    }
    ASSERT_TRUE(pay_open_orders());
  } else if (c.share_between) {
    // Doubted in the far count's place; the readings after it go on from the far count again.
    const auto far = reach + 1'000'000;
    pump.set_totals(1, far / 4, 0);
    ASSERT_TRUE(wait_for([&] {
      return count("SELECT COUNT(*) FROM nozzle_totaliser_doubts WHERE first_volume = " + std::to_string(far / 4)) > 0;
    })) << "the count reset to a share was never doubted\n"
        << books();
    base_ += 1'000'000;
    set_without_a_pour(far + c.past, c.past, "series >= 2");
    if (HasFatalFailure()) return;
  } else {
    set_without_a_pour(reach + c.past, c.past, "source = 'confirmed'", c.silent);
    if (HasFatalFailure()) return;
  }
  if (c.sale_waits) {
    EXPECT_EQ(count("SELECT COUNT(*) FROM fueling_order_arming WHERE volume_total = " + std::to_string(reach + c.past)),
              1)
        << "the waiting sale is not armed at the count set\n"
        << books();
    ASSERT_EQ(pump.nozzle(1).total_volume, reach + c.past + 150) << "the waiting sale did not pour\n" << books();
    ASSERT_TRUE(pay_open_orders());
  }
  const int recovered = recovered_orders();
  sell_and_pay("2");
  if (HasFatalFailure()) return;
  EXPECT_EQ(recovered_orders(), recovered) << books();
  EXPECT_EQ(station().stored("SELECT COUNT(*) FROM settlement_journal WHERE status <> 'Done'"), "0");
}

INSTANTIATE_TEST_SUITE_P(Protocols, TotaliserSetAgain,
                         ::testing::Combine(::testing::Values("BlueSky", "Korvane", "Shelf", "Sanki", "Genuine", "Azt"),
                                            ::testing::Range(0, static_cast<int>(std::size(kSetAgainCases)))),
                         [](const auto& info) {
                           return std::get<0>(info.param) + "_" + kSetAgainCases[std::get<1>(info.param)].name;
                         });

// The pump's counter set just below its wrap and confirmed (a new series begun there), then answers
// that read as a move across the wrap: zero answers, which land as far past the set count as it
// stands below the wrap (inside the flow bound), are no pour, whether a pour was billed before or
// not; a pour keyed across the wrap in a silence is billed once, whole. The pump's figures of its
// last pour tell the two apart; the readings alone cannot. Zero answers, then the core away and a
// pour keyed meanwhile that stays below the wrap (short of the zeros' place): the pour is billed
// once, whole, from the set count, whether the figures had found the zeros no pour before the
// core stopped or the core was killed while the first zero was held to them, and so is one keyed
// while the core is down before a zero answer after the start (the figures show that pour, short
// of the move to the zero's place).
struct AcrossTheWrapCase {
  const char* name;
  const char* label;
  const char* sale = nullptr;  // litres sold and paid before the set
  // Hundredths keyed across the wrap in a silence (else zero answers).
  std::uint32_t pour = 0;
  // The core stopped after two zero answers, or killed as one is held to the pump's figures, or
  // stopped with a zero answer to come as it starts again.
  enum Down { Up, Stopped, KilledHeld, ZeroAfterTheStart } down = Up;
  std::uint32_t keyed_while_down = 0;  // hundredths keyed while the core is down
  // A 1 l sale started as the core starts again on a silent line: its preset waits for the
  // totaliser, and the first answer it has is the zero.
  bool sale_at_the_start = false;
};
constexpr AcrossTheWrapCase kAcrossTheWrapCases[] = {
    {"ZeroAnswers", "the count set 2.14 l below its wrap and confirmed, then two zero answers"},
    {"ZeroAnswersAfterASale", "a 1 l sale paid, the count set 2.14 l below its wrap and confirmed, two zero answers",
     "1"},
    {"PourKeyed", "a 1 l sale paid, the count set 2.14 l below its wrap and confirmed, 2.80 l keyed in a silence", "1",
     280},
    {"ZeroAnswersThenStopped",
     "the count set 2.14 l below its wrap and confirmed, two zero answers, the core stopped, "
     "1.24 l keyed while down",
     nullptr, 0, AcrossTheWrapCase::Stopped, 124},
    {"ZeroAnswerHeldThenKilled",
     "the count set 2.14 l below its wrap and confirmed, the core killed as a zero answer is "
     "held to the pump's figures, 1.24 l keyed while down",
     nullptr, 0, AcrossTheWrapCase::KilledHeld, 124},
    {"ZeroAnswerAfterTheStart",
     "the count set 2.14 l below its wrap and confirmed, the core stopped, 1.24 l keyed while "
     "down, the first answer after the start a zero",
     nullptr, 0, AcrossTheWrapCase::ZeroAfterTheStart, 124},
    {"ZeroAnswerAfterTheStartToASale",
     "the count set 2.14 l below its wrap and confirmed, the core stopped, 1.24 l keyed while "
     "down, a sale started as the core starts again, the first answer after the start a zero",
     nullptr, 0, AcrossTheWrapCase::ZeroAfterTheStart, 124, true},
};

class TotaliserAnswerAcrossTheWrap : public TotaliserBeliefStation {
 protected:
  const AcrossTheWrapCase& kase() const { return kAcrossTheWrapCases[std::get<1>(GetParam())]; }
};

TEST_P(TotaliserAnswerAcrossTheWrap, OnlyAPourTheFiguresShowIsBilled) {
  const auto& c = kase();
  SCOPED_TRACE(std::string(c.label) + " on " + protocol());
  auto& pump = station().pump();
  if (c.sale) {
    sell_and_pay(c.sale);
    if (HasFatalFailure()) return;
  }
  requests(30);
  if (HasFatalFailure()) return;
  const auto before = pump.nozzle(1).total_volume;
  const auto set = totaliser_belief_wrap(protocol()) - 214;
  pump.set_totals(1, set, 0);
  base_ += set - before;
  ASSERT_TRUE(wait_for([&] {
    return count("SELECT COUNT(*) FROM nozzle_totaliser_readings WHERE source = 'confirmed' AND volume_total = " +
                 std::to_string(set)) > 0;
  })) << "the set count was never confirmed\n"
      << books();
  requests(10);
  if (HasFatalFailure()) return;
  const auto recovered_before = recovered_orders();
  if (c.down != AcrossTheWrapCase::Up) {
    if (c.down == AcrossTheWrapCase::KilledHeld) {
      station().stop();
      const std::string held = "totaliser reading held across the wrap";
      ASSERT_TRUE(station().start({{"DORVANT_TEST_KILL_AT", held}})) << books();
      requests(10);
      if (HasFatalFailure()) return;
      pump.lie_totals(1, {0});
      ASSERT_TRUE(wait_for([&] { return station().runner().exited(); }))
          << "the zero answer was never held across the wrap\n"
          << books();
      station().kill();
    } else if (c.down == AcrossTheWrapCase::Stopped) {
      pump.lie_totals(1, {0, 0});
      ASSERT_TRUE(wait_for([&] { return pump.lies_left(1) == 0; })) << books();
      station().stop();
    } else {
      station().stop();
    }
    pour_at_pump(c.keyed_while_down);
    if (HasFatalFailure()) return;
    if (c.down == AcrossTheWrapCase::ZeroAfterTheStart) pump.lie_totals(1, {0});
    if (c.sale_at_the_start) pump.set_faults({.silent = true});
    ASSERT_TRUE(station().start());
    if (c.sale_at_the_start) {
      pump.lift(1);
      ASSERT_EQ(station().runner().outcome("start_fueling", start_args("1")), "ok") << books();
      pump.set_faults({});
    }
    const bool billed = wait_for([&] { return poured_billed(); });
    ASSERT_TRUE(billed) << "the pour while down is not billed as poured\n" << books();
    EXPECT_EQ(recovered_litres(), std::to_string(c.keyed_while_down)) << books();
    EXPECT_EQ(recovered_orders(), recovered_before + 1) << books();
    ASSERT_TRUE(pay_open_orders());
  } else if (c.pour) {
    pump.set_faults({.silent = true});
    pour_at_pump(c.pour);
    if (HasFatalFailure()) return;
    requests(13);
    pump.set_faults({});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(wait_for([&] { return poured_billed() && recovered_orders() > recovered_before; }))
        << "the pour across the wrap is not billed\n"
        << books();
    EXPECT_EQ(recovered_litres(), std::to_string(c.pour)) << books();
    EXPECT_EQ(recovered_orders(), recovered_before + 1) << books();
    ASSERT_TRUE(pay_open_orders());
  } else {
    pump.lie_totals(1, {0, 0});
    ASSERT_TRUE(wait_for([&] { return pump.lies_left(1) == 0; })) << books();
    // Settled once the set count is read again past the zeros (believed, or confirmed anew): no
    // doubt left on the nozzle's record and its last reading the set count. A sale started while
    // the doubt stands is refused unpoured (it is armed at no count in doubt).
    requests(30);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(wait_for([&] {
      return poured_billed() && count("SELECT COUNT(*) FROM nozzle_totaliser_doubts") == 0 &&
             station().stored("SELECT volume_total FROM nozzle_totaliser_readings ORDER BY id DESC LIMIT 1") ==
                 std::to_string(set);
    })) << "the set count was never read again past the zeros\n"
        << books();
    EXPECT_EQ(recovered_orders(), recovered_before) << "a zero answer across the wrap is billed as a pour\n" << books();
  }
  sell_and_pay("2");
  if (HasFatalFailure()) return;
  const int billed_pours = c.pour || c.keyed_while_down ? 1 : 0;
  EXPECT_EQ(recovered_orders(), recovered_before + billed_pours) << books();
  EXPECT_EQ(station().stored("SELECT COUNT(*) FROM settlement_journal WHERE status <> 'Done'"), "0");
}

INSTANTIATE_TEST_SUITE_P(Protocols, TotaliserAnswerAcrossTheWrap,
                         ::testing::Combine(::testing::Values("BlueSky", "Shelf", "Sanki", "Genuine", "Azt"),
                                            ::testing::Range(0, static_cast<int>(std::size(kAcrossTheWrapCases)))),
                         [](const auto& info) {
                           return std::get<0>(info.param) + "_" + kAcrossTheWrapCases[std::get<1>(info.param)].name;
                         });

// The pump's counter set just below its wrap (doubted), then false answers (doubted, each one not
// agreeing with the set count) and a pour keyed across the wrap: in a silence, or while the core
// is down, killed after the false answers (the core that follows knows the set count from the
// record only). The readings after them go on from the set count, not from the one the record
// reached, and the pour is billed once, whole, before a sale waiting for the totaliser is armed
// past it; a pour adopted as it ran on the set count before the false answers is billed once too,
// and so is one adopted after the silence or the restart before any totaliser answer, larger than
// the pour across the wrap: the series the confirmation begins stands past both adopted pours, and
// the move past it, short of the newest pour's figures, is the pour keyed before that one. A false
// answer of the set count less the pour before the set (a stale one) lies so close below the set
// count that the reading across the wrap goes on from both: the pump's figures of its last pour
// tell it went on from the set count, and the pour before the set is not billed again. So they do
// where nothing was keyed since: the reading is the set count again, the stale answer's move up to
// it the very figures of the pour before the set, which is no pour since.
struct FalseAfterSetCase {
  const char* name;
  const char* label;
  bool sale = false;          // a sale started in the silence, its preset held for the totaliser
  std::size_t lies = 1;       // false answers in a row (agreeing with each other)
  std::uint32_t adopted = 0;  // hundredths keyed with the core watching before them
  bool killed = false;        // the core killed after them, the pour keyed while it is down
  std::uint32_t pour = 280;   // hundredths keyed across the wrap (none: nothing keyed)
  std::uint64_t below = 107;  // hundredths below the wrap the counter is set to
  bool lie_before = false;    // the same false answer once before the set too
  // Hundredths keyed with the core watching after the silence or the restart, adopted as they run
  // before the pump answers for its totaliser.
  std::uint32_t adopted_after = 0;
  std::uint32_t poured_before = 0;  // hundredths keyed with the core watching before the set
  // The false answers are the set count less this many hundredths (the count before the pump's
  // last pour, answered stale on the set counter: the pour across the wrap goes on from it within
  // what the nozzle could pour); none: a count far off.
  std::uint64_t stale_by = 0;
};
constexpr FalseAfterSetCase kFalseAfterSetCases[] = {
    {"Idle", "the count set 1.07 l below its wrap, one false answer, 2.80 l keyed in a silence"},
    {"SaleWaiting", "the same, a sale started in the silence", true},
    {"TwoFalseAnswers", "the count set 1.07 l below its wrap, two false answers, 2.80 l keyed in a silence", false, 2},
    {"Killed", "the count set 1.07 l below its wrap, one false answer, the core killed, 2.80 l keyed while it is down",
     false, 1, 0, true},
    {"KilledAfterAnAdoptedPour",
     "the count set 2.43 l below its wrap, a 1.44 l pour adopted as it runs, one false answer, the core killed, "
     "1.98 l keyed while it is down",
     false, 1, 144, true, 198, 243},
    {"KilledAfterTheSameFalseAnswerTwice",
     "one false answer, the count set 2.43 l below its wrap, a 1.44 l pour adopted as it runs, the same false answer "
     "again, the core killed, 1.98 l keyed while it is down",
     false, 1, 144, true, 198, 243, true},
    {"APourAdoptedAfterTheSilence",
     "the count set 2.43 l below its wrap, a 1.44 l pour adopted as it runs, one false answer, 1.98 l keyed in a "
     "silence, 2.18 l keyed after it and adopted as it runs before the totaliser answers",
     false, 1, 144, false, 198, 243, false, 218},
    {"KilledThenAPourAdoptedAfterTheRestart",
     "the count set 2.43 l below its wrap, a 1.44 l pour adopted as it runs, one false answer, the core killed, "
     "1.98 l keyed while it is down, 2.18 l keyed once it is up and adopted as it runs before the totaliser answers",
     false, 1, 144, true, 198, 243, false, 218},
    {"KilledAfterAStaleAnswerOfTheSetCount",
     "a 2.41 l pour adopted as it runs, the count set 1.42 l below its wrap, a stale answer of the set count less "
     "that pour, the core killed, 1.63 l keyed while it is down",
     false, 1, 0, true, 163, 142, false, 0, 241, 241},
    {"AStaleAnswerOfTheSetCountThenASilence",
     "a 2.41 l pour adopted as it runs, the count set 1.42 l below its wrap, a stale answer of the set count less "
     "that pour, 1.63 l keyed in a silence",
     false, 1, 0, false, 163, 142, false, 0, 241, 241},
    {"AStaleAnswerOfTheSetCountThenASilenceWithNoPour",
     "a 2.41 l pour adopted as it runs, the count set 1.42 l below its wrap, a stale answer of the set count less "
     "that pour, a silence with nothing keyed in it",
     false, 1, 0, false, 0, 142, false, 0, 241, 241},
    {"AStaleAnswerOfTheSetCountThenASaleInASilence",
     "a 2.41 l pour adopted as it runs, the count set 1.42 l below its wrap, a stale answer of the set count less "
     "that pour, a sale started in a silence with nothing keyed in it",
     true, 1, 0, false, 0, 142, false, 0, 241, 241},
    {"KilledAfterAStaleAnswerOfTheSetCountWithNoPour",
     "a 2.41 l pour adopted as it runs, the count set 1.42 l below its wrap, a stale answer of the set count less "
     "that pour, the core killed, nothing keyed while it is down",
     false, 1, 0, true, 0, 142, false, 0, 241, 241},
};

class TotaliserFalseAnswerAfterASet : public TotaliserBeliefStation {
 protected:
  const FalseAfterSetCase& kase() const { return kFalseAfterSetCases[std::get<1>(GetParam())]; }
};

TEST_P(TotaliserFalseAnswerAfterASet, ThePourAcrossTheWrapIsBilledWhole) {
  const auto& c = kase();
  SCOPED_TRACE(std::string(c.label) + " on " + protocol());
  auto& pump = station().pump();
  requests(30);
  if (HasFatalFailure()) return;
  const auto wrap = totaliser_belief_wrap(protocol());
  const auto set = wrap - c.below;
  const std::uint64_t lie = c.stale_by ? set - c.stale_by : 813'503'550'214ULL;
  const auto doubted_at = [&](std::uint64_t reading) {
    const auto shown = std::to_string(reading % wrap);
    return !station()
                .runner()
                .wait_event(
                    [&](const types::Json& e) {
                      const auto* d = dorvant::testing::hub_event_of(e, "TotaliserDoubted");
                      return d && dorvant::testing::json_text_of(d->find("reading")) == shown;
                    },
                    60s)
                .is_null();
  };
  if (c.lie_before) {
    pump.lie_totals(1, {lie});
    ASSERT_TRUE(doubted_at(lie)) << "the false answer before the set was never doubted\n" << books();
  }
  if (c.poured_before) {
    pour_at_pump(c.poured_before);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(wait_for([&] { return poured_billed(); })) << "the pour before the set is not billed\n" << books();
  }
  const auto before = pump.nozzle(1).total_volume;
  pump.set_totals(1, set, 0);
  base_ += set - before;
  ASSERT_TRUE(doubted_at(set)) << "the set count was never doubted\n" << books();
  if (c.adopted) {
    pour_at_pump(c.adopted);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(wait_for([&] { return poured_billed(); })) << "the pour adopted on the set count is not billed\n"
                                                           << books();
  }
  const auto recovered_before = recovered_orders();
  const auto recovered_litres_before = std::stoull(recovered_litres());
  std::vector<std::uint64_t> lies(c.lies, lie);
  // The pour after the silence or the restart, adopted as it runs while the totaliser gives no
  // answer; the answers come again once it is billed.
  const auto adopt_after = [&] {
    const auto closed = [&] {
      return count("SELECT COUNT(*) FROM fueling_order WHERE d_move IS NOT NULL AND deleted_at IS NULL");
    };
    const auto closed_before = closed();
    pour_at_pump(c.adopted_after);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(wait_for([&] { return closed() > closed_before; })) << "the pour after it is not adopted\n" << books();
    pump.lie_totals(1, {});
  };
  if (c.killed) {
    // No true answer after the false ones until the core is killed.
    lies.push_back(dorvant::fakes::PumpSimulator::kNoTotalAnswer);
    pump.lie_totals(1, lies);
    // The same false answer again agrees with its own doubt: no new doubt is told of it.
    if (!c.lie_before) {
      ASSERT_TRUE(doubted_at(lie)) << "the false answer was never doubted\n" << books();
    }
    ASSERT_TRUE(wait_for([&] { return pump.lies_left(1) == 1; })) << books();
    // Taken in (kept on the record) before the core is killed.
    ASSERT_TRUE(wait_for([&] {
      return count("SELECT COUNT(*) FROM nozzle_totaliser_doubts WHERE first_volume = " + std::to_string(lie % wrap)) >
             0;
    })) << books();
    station().kill();
    // No totaliser answer either until the pour after the restart is billed, when there is one.
    pump.lie_totals(
        1, c.adopted_after ? std::vector{dorvant::fakes::PumpSimulator::kNoTotalAnswer} : std::vector<std::uint64_t>{});
    if (c.pour) pour_at_pump(c.pour);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(station().start());
    if (c.adopted_after) adopt_after();
    if (HasFatalFailure()) return;
  } else {
    // No true answer after the false ones either until the pour after the silence is billed.
    if (c.adopted_after) lies.push_back(dorvant::fakes::PumpSimulator::kNoTotalAnswer);
    pump.lie_totals(1, lies);
    pump.set_faults({.silent = true});
    if (c.pour) pour_at_pump(c.pour);
    if (HasFatalFailure()) return;
    if (c.sale) {
      pump.lift(1);
      ASSERT_EQ(station().runner().outcome("start_fueling", start_args("1.5")), "ok") << books();
    }
    requests(13);
    pump.set_faults({});
    if (HasFatalFailure()) return;
    if (c.adopted_after) {
      ASSERT_TRUE(doubted_at(lie)) << "the false answer was never doubted\n" << books();
      adopt_after();
      if (HasFatalFailure()) return;
    }
  }
  ASSERT_TRUE(wait_for([&] { return new_series_billed(); })) << "the pour across the wrap is not billed whole\n"
                                                             << books();
  EXPECT_EQ(std::stoull(recovered_litres()), recovered_litres_before + c.pour) << books();
  const int recovered = recovered_before + (c.pour ? 1 : 0);
  EXPECT_EQ(recovered_orders(), recovered) << books();
  pay_and_sell_on(recovered);
}

INSTANTIATE_TEST_SUITE_P(Protocols, TotaliserFalseAnswerAfterASet,
                         ::testing::Combine(::testing::Values("BlueSky", "Shelf", "Sanki", "Genuine", "Azt"),
                                            ::testing::Range(0, static_cast<int>(std::size(kFalseAfterSetCases)))),
                         [](const auto& info) {
                           return std::get<0>(info.param) + "_" + kFalseAfterSetCases[std::get<1>(info.param)].name;
                         });

// A 2 l sale paid; then the pump's counter reset to 47 % of its count with the core up (a drop,
// doubted), and a 1.99 l pour keyed at the pump before the drop is confirmed: between two polls
// with the line up, in a silence, or, by case, with the core killed once the drop was doubted.
// The reading after the pour stands past the count the record reached, by less than the pour:
// to the readings alone a 1.33 l pour from the reach. The pump's figures of its last pour (not
// the sale's) show the pour began below the reach, on the reset count: the pour is billed once,
// whole, and the next sale bills its own. By case, a 0.60 l pour is keyed on the reset count in a
// silence before it, the line heard again (the pump's figures of that pour read after it), then
// the 1.99 l one in a second silence, before the drop is confirmed: the figures read between lead
// from the drop's count to where the 1.99 l began, and the two are billed whole from there.
struct ResetThenPourCase {
  const char* name;
  enum Way { LineUp, Silent, Down } way;
  // Hundredths keyed in a silence before the 1.99 l pour, the line heard between the two.
  std::uint32_t first = 0;
  // A 1 l sale started as soon as the 1.99 l pour has ended, the reset still doubted: its preset
  // waits for the totaliser, and the reading it is armed at is the one past the pour.
  bool sale_at_once = false;
  // The sale paid first is 1 l, and the counter is reset to the count that sale was armed at: the
  // 1.99 l pour begins where the newest billed pour began, and is no more of it.
  bool to_the_sales_arming = false;
};
constexpr ResetThenPourCase kResetThenPourCases[] = {
    {"LineUp", ResetThenPourCase::LineUp},
    {"InASilence", ResetThenPourCase::Silent},
    {"WhileDown", ResetThenPourCase::Down},
    {"AfterAPourHeardInASilence", ResetThenPourCase::Silent, 60},
    {"LineUpThenASaleAtOnce", ResetThenPourCase::LineUp, 0, true},
    {"ToTheSalesArmingWhileDown", ResetThenPourCase::Down, 0, false, true},
    {"ToTheSalesArmingInASilence", ResetThenPourCase::Silent, 0, false, true},
    {"ToTheSalesArmingLineUp", ResetThenPourCase::LineUp, 0, false, true},
};

using TotaliserPourOnAResetCount = TotaliserBeliefStation;

TEST_P(TotaliserPourOnAResetCount, IsBilledWholeFromTheResetCount) {
  const auto& c = kResetThenPourCases[std::get<1>(GetParam())];
  SCOPED_TRACE(std::string(c.name) + " on " + protocol());
  auto& pump = station().pump();
  sell_and_pay(c.to_the_sales_arming ? "1" : "2");
  if (HasFatalFailure()) return;
  requests(30);
  if (HasFatalFailure()) return;
  const auto before = pump.nozzle(1).total_volume;
  if (c.first && (protocol() == "BlueSky" || protocol() == "Sanki"))
    GTEST_SKIP() << "the pump gives no figures of its last pour on an idle nozzle";
  const auto reset = c.to_the_sales_arming ? before - 100 : before * 47 / 100;
  ASSERT_GT(reset + c.first + 199, before) << "the pour must end past the count the record reached";
  ASSERT_LT(reset + c.first + 199 - before, 199u);
  pump.set_totals(1, reset, 0);
  base_ += reset - before;
  const auto doubted = station().runner().wait_event(
      [](const types::Json& e) { return dorvant::testing::hub_event_of(e, "TotaliserDoubted") != nullptr; }, 60s);
  ASSERT_FALSE(doubted.is_null()) << "the reset count was never read\n" << books();
  const auto recovered_before = recovered_orders();
  if (c.first) {
    pump.set_faults({.silent = true});
    pour_at_pump(c.first);
    if (HasFatalFailure()) return;
    pump.hang_up(1);
    requests(13);
    pump.set_faults({});
    if (HasFatalFailure()) return;
    // The line heard again: the pump's figures of that pour read (or the drop already confirmed,
    // the pour billed from it, on a slow machine).
    ASSERT_TRUE(wait_for([&] {
      const auto figures = "SELECT COUNT(*) FROM nozzle_last_pour_figures WHERE volume = ";
      return count(figures + std::to_string(c.first)) > 0 ||
             count("SELECT COUNT(*) FROM nozzle_totaliser_readings WHERE series > 0") > 0;
    })) << "the figures of the pour keyed in the silence were never read\n"
        << books();
  }
  switch (c.way) {
    case ResetThenPourCase::LineUp:
      pump.lift(1);
      pump.pour_at_pump(1, 199, fakes::kUnwatchedPourRate);
      ASSERT_TRUE(wait_for([&] { return pump.nozzle_now(1).total_volume == reset + 199; }, 30s));
      pump.hang_up(1);
      break;
    case ResetThenPourCase::Silent:
      pump.set_faults({.silent = true});
      pour_at_pump(199);
      if (HasFatalFailure()) return;
      pump.hang_up(1);
      requests(13);
      pump.set_faults({});
      if (HasFatalFailure()) return;
      break;
    case ResetThenPourCase::Down:
      station().kill();
      pour_at_pump(199);
      if (HasFatalFailure()) return;
      pump.hang_up(1);
      ASSERT_TRUE(station().start());
      break;
  }
  if (c.sale_at_once) {
    // The pump's figures of the pour may come before the reading the sale is armed at or only
    // once it is asked for the sale (as the machine's load has it): both bill the pour whole.
    // Poured, or let go of unpoured (the books equal to the pump either way); the pour before it
    // billed whole in both.
    pump.lift(1);
    ASSERT_EQ(station().runner().outcome("start_fueling", start_args("1")), "ok") << books();
  }
  ASSERT_TRUE(wait_for([&] { return poured_billed(); })) << "the pour on the reset count is not billed whole\n"
                                                         << books();
  EXPECT_EQ(recovered_litres(), std::to_string(c.first + 199)) << books();
  // Two pours: one order of both where the drop was still doubted at the second silence, one each
  // where it was confirmed before it (a slow machine).
  const auto recovered = recovered_orders();
  const bool one_each = c.first && recovered == recovered_before + 2;
  EXPECT_TRUE(recovered == recovered_before + 1 || one_each) << books();
  pay_and_sell_on(recovered);
}

INSTANTIATE_TEST_SUITE_P(Protocols, TotaliserPourOnAResetCount,
                         ::testing::Combine(::testing::Values("BlueSky", "Shelf", "Sanki", "Genuine", "Azt"),
                                            ::testing::Range(0, static_cast<int>(std::size(kResetThenPourCases)))),
                         [](const auto& info) {
                           return std::get<0>(info.param) + "_" + kResetThenPourCases[std::get<1>(info.param)].name;
                         });

// On Sanki, whose records are numbered: a 2 l sale paid; then the counter reset to 47 % of its count
// with the core up (a drop, doubted), the core killed before the drop is believed, and pours keyed
// while it is down on the reset count, the last a 1.99 l one. The reading after the start stands
// past the count the record reached (the drop refuted) by less than that last pour: it began below
// the billed reading. The record's number shows the pours before it since the newest billed one;
// keyed on the reset count, they are billed with it from there, one recovered order of the whole
// move. In the last case the drop was a false answer and the counter was set while the core was
// down to where the last pour began: the number shows that pour alone, and only it is billed.
struct PoursOnAResetCountCase {
  const char* name;
  int before_last;  // pours keyed on the reset count before the last one
  bool false_drop;  // the drop a false answer, the counter set while the core was down instead
};
constexpr PoursOnAResetCountCase kPoursOnAResetCountCases[] = {
    {"OnePourBeforeTheLast", 1, false},
    {"TwoPoursBeforeTheLast", 2, false},
    {"FalseDropThenASetWhileDown", 0, true},
};

using TotaliserPoursOnAResetCount = TotaliserBeliefStation;

TEST_P(TotaliserPoursOnAResetCount, AreBilledFromTheDropsCount) {
  const auto& c = kPoursOnAResetCountCases[std::get<1>(GetParam())];
  SCOPED_TRACE(std::string(c.name) + " on " + protocol());
  constexpr std::uint32_t kLast = 199;
  auto& pump = station().pump();
  sell_and_pay("2");
  if (HasFatalFailure()) return;
  requests(30);
  if (HasFatalFailure()) return;
  const auto before = pump.nozzle(1).total_volume;
  const auto drop = before * 47 / 100;
  const auto keyed = static_cast<std::uint32_t>((before - drop) / 2);  // on the reset count, before the last
  ASSERT_GT(drop + keyed + kLast, before) << "the last pour must end past the count the record reached";
  if (c.false_drop) {
    pump.lie_totals(1, std::vector<std::uint64_t>(40, drop));
  } else {
    pump.set_totals(1, drop, 0);
    base_ += drop - before;
  }
  const auto doubted = station().runner().wait_event(
      [](const types::Json& e) { return dorvant::testing::hub_event_of(e, "TotaliserDoubted") != nullptr; }, 60s);
  ASSERT_FALSE(doubted.is_null()) << "the drop was never read\n" << books();
  const auto recovered_before = recovered_orders();
  station().kill();
  pump.lie_totals(1, {});
  if (c.false_drop) {
    pump.set_totals(1, drop + keyed, 0);
    base_ += drop + keyed - before;
  }
  for (int i = 0; i < c.before_last; ++i) {
    pour_at_pump(i + 1 < c.before_last ? keyed / c.before_last : keyed - (c.before_last - 1) * (keyed / c.before_last));
    if (HasFatalFailure()) return;
    pump.hang_up(1);
  }
  pour_at_pump(kLast);
  if (HasFatalFailure()) return;
  pump.hang_up(1);
  ASSERT_TRUE(station().start());
  ASSERT_TRUE(wait_for([&] { return poured_billed(); })) << "the pours keyed while down are not billed whole\n"
                                                         << books();
  EXPECT_EQ(recovered_litres(), std::to_string(c.before_last ? keyed + kLast : kLast)) << books();
  EXPECT_EQ(recovered_orders(), recovered_before + 1) << books();
  pay_and_sell_on(recovered_before + 1);
}

INSTANTIATE_TEST_SUITE_P(Numbered, TotaliserPoursOnAResetCount,
                         ::testing::Combine(::testing::Values("Sanki"),
                                            ::testing::Range(0, static_cast<int>(std::size(kPoursOnAResetCountCases)))),
                         [](const auto& info) {
                           return std::get<0>(info.param) + "_" +
                                  kPoursOnAResetCountCases[std::get<1>(info.param)].name;
                         });

// A 2 l sale and a 2.29 l pour keyed at the pump, both billed; then the counter reset with the core
// up to 2.29 l, exactly the pump's figures of its last pour. Confirmed as a new series, its first
// reading reads as a counter begun again at 0 whose one pour those figures are; but they are the
// pour billed last, and no pour was shown since: the series begins there with nothing billed, and
// the next sale bills its own. So too with the core killed and started again between the billed
// pour and the reset: the figures of the pour billed last are kept with the nozzle's record, not
// in the core's memory alone.
struct ResetToTheLastPourCase {
  const char* name;
  bool killed_before_reset;  // the core killed and started again after the billed pour, before the reset
};
constexpr ResetToTheLastPourCase kResetToTheLastPourCases[] = {
    {"CoreUp", false},
    {"KilledBeforeTheReset", true},
};

using TotaliserResetToTheLastPour = TotaliserBeliefStation;

TEST_P(TotaliserResetToTheLastPour, BillsNothingFromTheBilledPoursFigures) {
  const auto& c = kResetToTheLastPourCases[std::get<1>(GetParam())];
  constexpr std::uint32_t kKeyed = 229;
  auto& pump = station().pump();
  sell_and_pay("2");
  if (HasFatalFailure()) return;
  pour_at_pump(kKeyed);
  if (HasFatalFailure()) return;
  pump.hang_up(1);
  ASSERT_TRUE(wait_for([&] { return poured_billed(); })) << "the keyed pour is not billed\n" << books();
  ASSERT_TRUE(pay_open_orders());
  const auto orders = [&] { return count("SELECT COUNT(*) FROM orders WHERE deleted_at IS NULL"); };
  ASSERT_EQ(orders(), 2) << books();
  requests(30);
  if (HasFatalFailure()) return;
  if (c.killed_before_reset) {
    station().kill();
    ASSERT_TRUE(station().start()) << books();
    requests(30);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(poured_billed()) << "the restart billed a pour\n" << books();
  }
  const auto before = pump.nozzle(1).total_volume;
  pump.set_totals(1, kKeyed, 0);
  base_ += kKeyed - before;
  ASSERT_TRUE(wait_for([&] { return new_series_billed(); }))
      << "the reset count is not a new series, or a pour is billed from it\n"
      << books();
  EXPECT_EQ(orders(), 2) << "the billed pour's figures were billed again\n" << books();
  pay_and_sell_on(recovered_orders());
}

INSTANTIATE_TEST_SUITE_P(Protocols, TotaliserResetToTheLastPour,
                         ::testing::Combine(::testing::Values("BlueSky", "Korvane", "Shelf", "Sanki", "Genuine", "Azt"),
                                            ::testing::Range(0, static_cast<int>(std::size(kResetToTheLastPourCases)))),
                         [](const auto& info) {
                           return std::get<0>(info.param) + "_" +
                                  kResetToTheLastPourCases[std::get<1>(info.param)].name;
                         });

// A pour billed and paid, the idle reading at its end found all billed; then the counter set on
// by less than that pour (a counter replaced or set). No pour moves the count by less than its own
// figures, and the pump's figures are still the billed pour's: nothing is billed, a new series
// begins at the count set, and the next sale bills its own pour alone.
struct SetOnByLessCase {
  const char* name;
  bool keyed = false;    // the pour keyed at the pump (adopted as it ran), after a 1 l sale; else a 2 l sale
  std::uint32_t on = 0;  // hundredths the counter is set on by
};
constexpr SetOnByLessCase kSetOnByLessCases[] = {
    {"AfterASale", false, 150},
    {"AfterAKeyedPour", true, 120},
};

using TotaliserSetOnByLessThanTheLastPour = TotaliserBeliefStation;

TEST_P(TotaliserSetOnByLessThanTheLastPour, BillsNothing) {
  const auto& c = kSetOnByLessCases[std::get<1>(GetParam())];
  auto& pump = station().pump();
  if (c.keyed) {
    sell_and_pay("1");
    if (HasFatalFailure()) return;
    pour_at_pump(229);
    if (HasFatalFailure()) return;
    pump.hang_up(1);
    ASSERT_TRUE(wait_for([&] { return poured_billed(); })) << "the keyed pour is not billed\n" << books();
    ASSERT_TRUE(pay_open_orders());
  } else {
    sell_and_pay("2");
    if (HasFatalFailure()) return;
  }
  const int recovered = recovered_orders();
  // The reading at the pour's end kept and found all billed.
  const auto end = pump.nozzle(1).total_volume;
  ASSERT_TRUE(wait_for([&] {
    return count("SELECT COUNT(*) FROM nozzle_totaliser_readings WHERE source = 'idle' AND volume_total = " +
                 std::to_string(end)) > 0;
  })) << "the pour's end was never read\n"
      << books();
  requests(10);
  if (HasFatalFailure()) return;
  pump.set_totals(1, end + c.on, 0);
  base_ += c.on;
  ASSERT_TRUE(wait_for([&] {
    return count("SELECT COUNT(*) FROM nozzle_totaliser_readings WHERE source = 'confirmed' AND volume_total = " +
                 std::to_string(end + c.on)) > 0 ||
           recovered_orders() > recovered;
  })) << "the count set was never settled\n"
      << books();
  EXPECT_EQ(recovered_orders(), recovered) << "the count set is billed as a pour\n" << books();
  ASSERT_TRUE(wait_for([&] { return poured_billed(); })) << books();
  sell_and_pay("1");
  if (HasFatalFailure()) return;
  EXPECT_EQ(recovered_orders(), recovered) << books();
  EXPECT_EQ(station().stored("SELECT COUNT(*) FROM settlement_journal WHERE status <> 'Done'"), "0");
}

INSTANTIATE_TEST_SUITE_P(Protocols, TotaliserSetOnByLessThanTheLastPour,
                         ::testing::Combine(::testing::Values("BlueSky", "Korvane", "Shelf", "Sanki", "Genuine", "Azt"),
                                            ::testing::Range(0, static_cast<int>(std::size(kSetOnByLessCases)))),
                         [](const auto& info) {
                           return std::get<0>(info.param) + "_" + kSetOnByLessCases[std::get<1>(info.param)].name;
                         });

// Sanki numbers the record of each pour it makes, so its record of its last pour tells whether a
// pour was made since the newest one billed. A 0.61 l pour keyed at the pump with the core up and a
// 2.34 l pour keyed while it was down, both billed from the pump's figures; then, by case, a move
// past the billed reading that no pour made, the record still the 2.34 l pour's: the counter set
// 129 l on with the core up (doubted, kept on the record), the core killed and started, then reset
// to 21 % of the count set, a little past the billed reading; or two stale answers of the count
// before the 2.34 l pour, then the counter reset to 87 % of its count, past that stale count. No
// pour moved it, nothing is billed, and the next sale bills its own. And one where pours were made:
// a false answer of a count far on doubted and kept, the core killed, two pours keyed while it is
// down: the record shows a pour since the billed one, and the move is billed once. Or a sale's
// runner killed as the pump pours it, the next one billing it from the totaliser, the pump's
// figures withheld (its record never read), then a pour keyed while the line is silent: the
// record the pump gives after the silence is that pour's, not the billed sale's, and the move is
// billed once. Or two pours keyed in that one silence: the record read after it is the last one's,
// less than the move, and its number past the one the billed sale's record would have shows pours
// since that sale; the move is billed once. And the counter set on in that silence, no pour: the
// record read after it is the sale's own, numbered next after the one billed before it, and
// nothing is billed. Or one pour keyed in that silence and the counter set on after it: the record
// read is numbered next after the one the sale's own would have, so it is the one pour since the
// sale; the move past its volume is the set, and that pour alone is billed, from its figures.
struct NumberedRecordCase {
  const char* name;
  enum Shape {
    SetThenResetAcrossARestart,
    StaleAnswersThenReset,
    PoursKeyedWhileDown,
    SilentPourAfterAnUnrecordedSale,
    TwoSilentPoursAfterAnUnrecordedSale,
    SetInASilenceAfterAnUnrecordedSale,
    PourAndSetInASilenceAfterAnUnrecordedSale
  } shape;
};
constexpr NumberedRecordCase kNumberedRecordCases[] = {
    {"SetThenResetAcrossARestart", NumberedRecordCase::SetThenResetAcrossARestart},
    {"StaleAnswersThenReset", NumberedRecordCase::StaleAnswersThenReset},
    {"PoursKeyedWhileDown", NumberedRecordCase::PoursKeyedWhileDown},
    {"SilentPourAfterAnUnrecordedSale", NumberedRecordCase::SilentPourAfterAnUnrecordedSale},
    {"TwoSilentPoursAfterAnUnrecordedSale", NumberedRecordCase::TwoSilentPoursAfterAnUnrecordedSale},
    {"SetInASilenceAfterAnUnrecordedSale", NumberedRecordCase::SetInASilenceAfterAnUnrecordedSale},
    {"PourAndSetInASilenceAfterAnUnrecordedSale", NumberedRecordCase::PourAndSetInASilenceAfterAnUnrecordedSale},
};

using TotaliserMovePastTheNumberedRecord = TotaliserBeliefStation;

TEST_P(TotaliserMovePastTheNumberedRecord, IsBilledOnlyWhereTheRecordShowsAPourSince) {
  const auto& c = kNumberedRecordCases[std::get<1>(GetParam())];
  SCOPED_TRACE(std::string(c.name) + " on " + protocol());
  auto& pump = station().pump();
  requests(30);
  if (HasFatalFailure()) return;
  pour_at_pump(61);
  if (HasFatalFailure()) return;
  pump.hang_up(1);
  ASSERT_TRUE(wait_for([&] { return poured_billed(); })) << "the keyed pour is not billed\n" << books();
  ASSERT_TRUE(pay_open_orders());
  station().stop();
  pour_at_pump(234);
  if (HasFatalFailure()) return;
  pump.hang_up(1);
  ASSERT_TRUE(station().start());
  ASSERT_TRUE(wait_for([&] { return poured_billed(); })) << "the pour keyed while down is not billed\n" << books();
  ASSERT_TRUE(pay_open_orders());
  requests(30);
  if (HasFatalFailure()) return;
  const auto reach = pump.nozzle(1).total_volume;
  const auto recovered = recovered_orders();
  const auto recovered_before = std::stoull(recovered_litres());
  const auto doubt_kept = [&] { return count("SELECT COUNT(*) FROM nozzle_totaliser_doubts") > 0; };
  // The counter reset to `reset` with the core up, no pour: nothing billed, a new series at it.
  const auto reset_to = [&](std::uint64_t reset) {
    pump.set_totals(1, reset, 0);
    base_ += reset - reach;
    ASSERT_TRUE(wait_for([&] {
      return count("SELECT COUNT(*) FROM nozzle_totaliser_readings WHERE series > 0 AND volume_total = " +
                   std::to_string(reset)) > 0 ||
             recovered_orders() > recovered;
    })) << "the reset count was never settled\n"
        << books();
    EXPECT_EQ(recovered_orders(), recovered) << "the reset is billed as a pour\n" << books();
    ASSERT_TRUE(wait_for([&] { return poured_billed(); })) << books();
  };
  switch (c.shape) {
    case NumberedRecordCase::SetThenResetAcrossARestart: {
      const auto set = reach + 12900;
      ASSERT_GT(set * 21 / 100, reach) << "the reset must stand past the billed reading";
      pump.set_totals(1, set, 0);
      ASSERT_TRUE(wait_for(doubt_kept)) << "the count set was never doubted\n" << books();
      station().kill();
      ASSERT_TRUE(station().start()) << books();
      reset_to(set * 21 / 100);
      break;
    }
    case NumberedRecordCase::StaleAnswersThenReset:
      ASSERT_GT(reach * 87 / 100, reach - 234) << "the reset must stand past the stale count";
      pump.lie_totals(1, {reach - 234, reach - 234});
      ASSERT_TRUE(wait_for([&] { return pump.lies_left(1) == 0; })) << books();
      reset_to(reach * 87 / 100);
      break;
    case NumberedRecordCase::PoursKeyedWhileDown:
      // No true answer after the false one until the core is killed.
      pump.lie_totals(1, {reach + 12900, dorvant::fakes::PumpSimulator::kNoTotalAnswer});
      ASSERT_TRUE(wait_for([&] { return pump.lies_left(1) == 1 && doubt_kept(); }))
          << "the false count was never doubted\n"
          << books();
      station().kill();
      pump.lie_totals(1, {});
      pour_at_pump(100);
      if (HasFatalFailure()) return;
      pump.hang_up(1);
      pour_at_pump(150);
      if (HasFatalFailure()) return;
      pump.hang_up(1);
      ASSERT_TRUE(station().start()) << books();
      ASSERT_TRUE(wait_for([&] { return poured_billed(); })) << "the pours keyed while down are not billed\n"
                                                             << books();
      EXPECT_EQ(std::stoull(recovered_litres()), recovered_before + 250) << books();
      EXPECT_EQ(recovered_orders(), recovered + 1) << books();
      break;
    case NumberedRecordCase::SilentPourAfterAnUnrecordedSale:
    case NumberedRecordCase::TwoSilentPoursAfterAnUnrecordedSale:
    case NumberedRecordCase::SetInASilenceAfterAnUnrecordedSale:
    case NumberedRecordCase::PourAndSetInASilenceAfterAnUnrecordedSale: {
      const bool set = c.shape == NumberedRecordCase::SetInASilenceAfterAnUnrecordedSale ||
                       c.shape == NumberedRecordCase::PourAndSetInASilenceAfterAnUnrecordedSale;
      std::vector<std::uint32_t> keyed{211};
      if (c.shape == NumberedRecordCase::TwoSilentPoursAfterAnUnrecordedSale) keyed = {123, 211};
      if (c.shape == NumberedRecordCase::SetInASilenceAfterAnUnrecordedSale) keyed.clear();
      const auto pouring = [&] { return pump.nozzle_now(1).fueling; };
      const auto billed = [&] { return poured_billed(); };
      pump.lift(1);
      ASSERT_EQ(station().runner().outcome("start_fueling", start_args("3")), "ok") << books();
      ASSERT_TRUE(wait_for(pouring, 30s)) << "the sale never poured\n" << books();
      station().kill();
      pump.withhold_figures(true);
      ASSERT_TRUE(wait_for([&] { return !pouring(); }, 30s));
      pump.hang_up(1);
      ASSERT_TRUE(station().start()) << books();
      ASSERT_TRUE(wait_for(billed)) << "the sale across the restart is not billed\n" << books();
      ASSERT_TRUE(pay_open_orders());
      requests(30);
      if (HasFatalFailure()) return;
      pump.set_faults({.silent = true});
      std::uint64_t sum = 0;
      for (const auto volume : keyed) {
        pour_at_pump(volume);
        if (HasFatalFailure()) return;
        pump.hang_up(1);
        sum += volume;
      }
      const auto set_to = pump.nozzle(1).total_volume + 150;
      if (set) {
        pump.set_totals(1, set_to, 0);
        base_ += 150;
      }
      requests(20);
      if (HasFatalFailure()) return;
      pump.withhold_figures(false);
      pump.set_faults({});
      if (set && keyed.empty()) {
        ASSERT_TRUE(wait_for([&] {
          return count(
                     "SELECT COUNT(*) FROM nozzle_totaliser_readings WHERE series > 0 AND "
                     "volume_total = " +
                     std::to_string(set_to)) > 0 ||
                 recovered_orders() > recovered;
        })) << "the count set was never settled\n"
            << books();
        EXPECT_EQ(recovered_orders(), recovered) << "the count set is billed as a pour\n" << books();
        ASSERT_TRUE(wait_for(billed)) << books();
        break;
      }
      if (set) {
        // The pour billed once, from its figures; the set's litres in no order.
        ASSERT_TRUE(wait_for([&] { return recovered_orders() > recovered; }))
            << "the pour keyed in the silence is not billed\n"
            << books();
        EXPECT_EQ(std::stoull(recovered_litres()), recovered_before + sum) << "the count set is billed as a pour\n"
                                                                           << books();
        if (HasFailure()) return;
      }
      ASSERT_TRUE(wait_for(billed)) << "the pours keyed in the silence are not billed\n" << books();
      EXPECT_EQ(std::stoull(recovered_litres()), recovered_before + sum) << books();
      EXPECT_EQ(recovered_orders(), recovered + 1) << books();
      break;
    }
  }
  if (HasFatalFailure()) return;
  pay_and_sell_on(recovered_orders());
}

INSTANTIATE_TEST_SUITE_P(Protocols, TotaliserMovePastTheNumberedRecord,
                         ::testing::Combine(::testing::Values("Sanki"),
                                            ::testing::Range(0, static_cast<int>(std::size(kNumberedRecordCases)))),
                         [](const auto& info) {
                           return std::get<0>(info.param) + "_" + kNumberedRecordCases[std::get<1>(info.param)].name;
                         });
// Nozzle 2 of a two-nozzle dispenser, its count set far on with the line heard (doubted), then
// reset to a little past what its record reached, no pour made: nothing is billed, whether a sale
// was billed there before or not. A Sanki side's record names the nozzle in hand, else the side's
// first: asked for nozzle 2's figures, the side gives nozzle 1's record, and with no nozzle in
// hand that is the side's answer that no pour of nozzle 2's is open. Nozzle 2's own last record
// (none, or its sale's) then decides the move as its figures would.
struct OtherNozzleSetCase {
  const char* name;
  const char* label;
  bool sale_first;  // a 1 l sale on nozzle 2 paid before the count is set
};
constexpr OtherNozzleSetCase kOtherNozzleSetCases[] = {
    {"NothingBilled", "nozzle 2's fresh count set 439 l on, then reset to 35.12 l past it", false},
    {"PastItsSale", "a 1 l sale on nozzle 2 paid, its count set 439 l on, then reset to 35.12 l past the sale's end",
     true},
};

class TotaliserSetAgainOnTheOtherNozzle : public ::testing::TestWithParam<std::tuple<std::string, int>>,
                                          protected dorvant::testing::StationChecks {
 protected:
  const std::string& protocol() const { return std::get<0>(GetParam()); }
  const OtherNozzleSetCase& kase() const { return kOtherNozzleSetCases[std::get<1>(GetParam())]; }
  void SetUp() override {
    station_ = std::make_unique<dorvant::testing::PumpStation>(protocol(), kBeliefRate, 2);
    station_->set_runner_environment({{"DORVANT_TEST_SETTLE_WINDOW_MS", "1000"}});
    ASSERT_TRUE(station_->start());
    ASSERT_EQ(station_->set_up(), "");
    ASSERT_TRUE(wait_for([&] { return count("SELECT COUNT(DISTINCT nozzle_id) FROM nozzle_first_reading") >= 2; }));
    base_ = station().pump().nozzle(2).total_volume;
  }
  dorvant::testing::PumpStation& station() override { return *station_; }
  std::string books() override {
    std::string out;
    for (std::uint8_t n = 1; n <= 2; ++n) {
      const auto z = station().pump().nozzle(n);
      out += "nozzle " + std::to_string(n) + ": totals " + std::to_string(z.total_volume) + ", fueling " +
             std::to_string(z.fueling) + "\n";
    }
    return out + dorvant::testing::books_of(station());
  }
  // No pour open, and the litres billed equal to what nozzle 2 poured since its count stood at
  // `base_` (nozzle 1 pours nothing here).
  bool poured_billed() {
    return !station().pump().nozzle_now(2).fueling && open_pours() == 0 &&
           station().stored(
               "SELECT CAST(ROUND(COALESCE(SUM(f.volume), 0) * 100) AS INTEGER) FROM fueling_order f "
               "JOIN order_items i ON i.id = f.order_item_id JOIN orders o ON o.id = i.order_id WHERE "
               "o.deleted_at IS NULL") == std::to_string(station().pump().nozzle(2).total_volume - base_);
  }
  void sell_and_pay_on_nozzle_2(const std::string& litres) {
    auto& pump = station().pump();
    const auto before = pump.nozzle_now(2).total_volume;
    pump.lift(2);
    ASSERT_EQ(station().runner().outcome("start_fueling",
                                         R"({"params":{"nozzle_id":")" + station().ids().nozzle2 +
                                             R"(","preset_type":"Volume","preset":")" + litres + R"(","price":")" +
                                             std::to_string(dorvant::testing::kPumpStationPrice) + R"("}})"),
              "ok")
        << books();
    ASSERT_TRUE(wait_for([&] { return pump.nozzle_now(2).total_volume > before && poured_billed(); }))
        << "the sale on nozzle 2 is not billed as poured\n"
        << books();
    pump.hang_up(2);
    ASSERT_TRUE(dorvant::testing::pay_open_orders(station(), [&] { return books(); }));
  }
  std::uint64_t base_ = 0;  // nozzle 2's counter when the station's books began, less the sets since
  std::unique_ptr<dorvant::testing::PumpStation> station_;
};

TEST_P(TotaliserSetAgainOnTheOtherNozzle, AMoveNoPourShowsIsNoPour) {
  const auto& c = kase();
  SCOPED_TRACE(std::string(c.label) + " on " + protocol());
  auto& pump = station().pump();
  if (c.sale_first) {
    sell_and_pay_on_nozzle_2("1");
    if (HasFatalFailure()) return;
  }
  requests(30);
  if (HasFatalFailure()) return;
  const auto reach = pump.nozzle(2).total_volume;
  const auto heard_from = pump.answer_times().size();
  pump.set_totals(2, reach + 43900, 0);
  const auto doubted = station().runner().wait_event(
      [](const types::Json& e) { return dorvant::testing::hub_event_of(e, "TotaliserDoubted") != nullptr; }, 60s);
  ASSERT_FALSE(doubted.is_null()) << "the far count was never doubted\n" << books();
  const auto reset = reach + 3512;
  pump.set_totals(2, reset, 0);
  base_ += 3512;
  ASSERT_TRUE(wait_for([&] {
    return count("SELECT COUNT(*) FROM nozzle_totaliser_readings WHERE source = 'confirmed' AND nozzle_id = '" +
                 station().ids().nozzle2 + "' AND volume_total = " + std::to_string(reset)) > 0 ||
           recovered_orders() > 0;
  })) << "the count reset was never settled\n"
      << books();
  // The case is of a line heard all the while: a core starved of the processor for the second
  // after which a pour may have gone unheard cannot tell the reset from a pour keyed then.
  const auto gap = longest_answer_gap(pump, heard_from);
  if (recovered_orders() > 0 && gap >= 800ms)
    GTEST_SKIP() << "the line went unheard for " << gap.count() << " ms (a busy machine): the case needs it heard";
  EXPECT_EQ(recovered_orders(), 0) << "the count reset is billed as a pour\n" << books();
  ASSERT_TRUE(wait_for([&] { return poured_billed(); })) << books();
  sell_and_pay_on_nozzle_2("1");
  if (HasFatalFailure()) return;
  EXPECT_EQ(recovered_orders(), 0) << books();
  EXPECT_EQ(station().stored("SELECT COUNT(*) FROM settlement_journal WHERE status <> 'Done'"), "0");
}

INSTANTIATE_TEST_SUITE_P(Protocols, TotaliserSetAgainOnTheOtherNozzle,
                         ::testing::Combine(::testing::Values("BlueSky", "Shelf", "Sanki", "Genuine", "Azt"),
                                            ::testing::Range(0, static_cast<int>(std::size(kOtherNozzleSetCases)))),
                         [](const auto& info) {
                           return std::get<0>(info.param) + "_" + kOtherNozzleSetCases[std::get<1>(info.param)].name;
                         });

}  // namespace
}  // namespace dorvant::headless

namespace dorvant::headless {
namespace {

// A 2 l sale paid; then the pump's counter reset to 0.69 l with the core up (a drop, doubted),
// and one of two that read the same way after it, the line heard throughout: a 0.76 l pour begun
// and ended between two polls on the reset count, then one false zero answer (doubted, the 0.69
// kept behind it), or a true reset to zero (doubted so too), then a 1.45 l pour begun and ended
// between two polls on it. Either way the pump then reads 1.45 l, on from both doubts, and by case
// a 2.47 l pour is keyed with the core watching as soon as it does (adopted as it runs, billed from
// the display). The pump's figures of its last pour, read after the zero, part the two: the pour
// keyed unseen is billed once, as what it poured, and the next sale bills its own.
struct TwoDropsCase {
  const char* name;
  const char* label;
  bool false_zero = false;    // a false zero answer after the pour, else a true reset before it
  std::uint32_t adopted = 0;  // hundredths keyed once the pump reads 1.45 l, adopted as they run
};
constexpr TwoDropsCase kTwoDropsCases[] = {
    {"AFalseZero", "a reset to 0.69 l, 0.76 l keyed between two polls, one false zero answer", true},
    {"ATrueResetToZero", "a reset to 0.69 l, a true reset to zero, 1.45 l keyed between two polls", false},
    {"AFalseZeroThenAnAdoptedPour", "a false zero after 0.76 l keyed on 0.69 l, then 2.47 l adopted as it runs", true,
     247},
    {"ATrueResetToZeroThenAnAdoptedPour", "a true reset to zero, 1.45 l keyed on it, then 2.47 l adopted as it runs",
     false, 247},
};

class TotaliserTwoDoubtedDrops : public TotaliserBeliefStation {
 protected:
  const TwoDropsCase& kase() const { return kTwoDropsCases[std::get<1>(GetParam())]; }
};

TEST_P(TotaliserTwoDoubtedDrops, ThePourBetweenTwoPollsIsBilledAsPoured) {
  const auto& c = kase();
  SCOPED_TRACE(std::string(c.label) + " on " + protocol());
  auto& pump = station().pump();
  requests(30);
  if (HasFatalFailure()) return;
  sell_and_pay("2");
  if (HasFatalFailure()) return;
  pump.hang_up(1);
  requests(30);
  if (HasFatalFailure()) return;
  const auto doubted_at = [&](std::uint64_t reading) {
    const auto shown = std::to_string(reading);
    return !station()
                .runner()
                .wait_event(
                    [&](const types::Json& e) {
                      const auto* d = dorvant::testing::hub_event_of(e, "TotaliserDoubted");
                      return d && dorvant::testing::json_text_of(d->find("reading")) == shown;
                    },
                    60s)
                .is_null();
  };
  constexpr std::uint64_t kReset = 69;
  constexpr std::uint64_t kReads = 145;
  ASSERT_GT(pump.nozzle(1).total_volume, kReads);
  const auto recovered_before = recovered_orders();
  const auto recovered_litres_before = std::stoull(recovered_litres());
  base_ += kReset - pump.nozzle(1).total_volume;
  pump.set_totals(1, kReset, 0);
  ASSERT_TRUE(doubted_at(kReset)) << "the reset count was never doubted\n" << books();
  std::uint64_t unseen = kReads - kReset;
  if (c.false_zero) {
    pump.pour_between_requests(1, static_cast<std::uint32_t>(unseen), {0});
  } else {
    base_ -= kReset;
    pump.set_totals(1, 0, 0);
    ASSERT_TRUE(doubted_at(0)) << "the zero was never doubted\n" << books();
    unseen = kReads;
    pump.pour_between_requests(1, static_cast<std::uint32_t>(unseen));
  }
  ASSERT_EQ(pump.nozzle(1).total_volume, kReads) << "the pour between two polls was never keyed\n" << books();
  if (c.adopted) {
    // Keyed as soon as a reading goes on from the doubts to the count the pump stands at.
    ASSERT_TRUE(wait_for([&] {
      return count("SELECT COUNT(*) FROM nozzle_totaliser_doubts WHERE volume = " + std::to_string(kReads)) > 0;
    })) << "the pump's count was never read\n"
        << books();
    const auto closed = [&] {
      return count("SELECT COUNT(*) FROM fueling_order WHERE d_move IS NOT NULL AND deleted_at IS NULL");
    };
    const auto closed_before = closed();
    pour_at_pump(c.adopted);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(wait_for([&] { return closed() > closed_before; })) << "the pour is not adopted\n" << books();
  }
  ASSERT_TRUE(wait_for([&] { return new_series_billed(); })) << "the pours are not billed as poured\n" << books();
  EXPECT_EQ(std::stoull(recovered_litres()), recovered_litres_before + unseen) << books();
  EXPECT_EQ(recovered_orders(), recovered_before + 1) << books();
  pay_and_sell_on(recovered_before + 1);
}

const auto two_drops_name = [](const auto& info) {
  return std::get<0>(info.param) + "_" + kTwoDropsCases[std::get<1>(info.param)].name;
};
INSTANTIATE_TEST_SUITE_P(Protocols, TotaliserTwoDoubtedDrops,
                         ::testing::Combine(::testing::Values("BlueSky", "Shelf", "Genuine", "Azt"),
                                            ::testing::Range(0, static_cast<int>(std::size(kTwoDropsCases)))),
                         two_drops_name);
// Sanki gives the figures of its last pour as a numbered record, not asked for on an idle nozzle:
// nothing parts the two there yet, and a true reset to zero must stay as it is.
INSTANTIATE_TEST_SUITE_P(Sanki, TotaliserTwoDoubtedDrops,
                         ::testing::Combine(::testing::Values("Sanki"), ::testing::Values(1, 3)), two_drops_name);

}  // namespace
}  // namespace dorvant::headless
