// A pour keyed at the pump is adopted into an order of its own as it runs, and that order is
// closed at the pump's figures once the pour ends, whatever the station heard of it after the
// reading that found it: the line silent from that reading until the pour ended, and the first
// reads of the figures after it lost. And while the pour is being adopted, a sale started on the
// nozzle is refused as on a nozzle whose pour is open: the adoption never takes the nozzle from
// it, leaving the sale open and out of sight. Every protocol, on its pump simulator; the adoption
// is held at its point ("pour adopting", as a core starved of the processor there) while the
// sale is tried. A pour the station saw keyed at the pump (its start and its figures) but did not
// adopt, followed by stale totaliser answers, never arms the next sale at a reading short of that
// pour: the sale waits for a reading past it, and bills its own pour though its end went unheard.
// Nor does a pour keyed while the line was silent, which only the pump's figures of its last pour
// show, however short the silence, or made while the core was away (the figures kept from before
// it): the sale is armed past it, and the pour is one recovered order.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/support/kill_books.hpp"
#include "tools/support/pump_station.hpp"

namespace dorvant::headless {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kAdoptedPourRate = 200;   // hundredths of a litre a second
constexpr std::uint32_t kAdoptedPourKeyed = 600;  // hundredths keyed at the pump

class AdoptedPour : public dorvant::testing::KillStationTest<std::string> {
 protected:
  void SetUp() override { start_station(GetParam(), kAdoptedPourRate, 1000); }

  // The station's books once the keyed pour is billed (the pump's whole count): one order, paid, no
  // hold.
  void expect_keyed_pour_billed_once(const std::string& why) {
    ASSERT_TRUE(wait_for([&] { return settled(); })) << why << "\n" << books();
    EXPECT_EQ(station().stored("SELECT COUNT(*) FROM orders WHERE deleted_at IS NULL"), "1") << books();
    ASSERT_TRUE(pay_open_orders());
    check_books();
  }

  // A 2.4 l sale started with the nozzle down (its preset waits on the pump, nothing poured for
  // it), once armed or refused: its order's id (empty after a failure).
  std::string start_a_sale_left_down() {
    std::string sale;
    [&] {
      ASSERT_EQ(station().runner().outcome("start_fueling", station().preset_args("Volume", "2.4")), "ok") << books();
      sale = station().stored(
          "SELECT i.order_id FROM fueling_order f JOIN order_items i ON i.id = f.order_item_id WHERE f.d_move IS NULL");
      ASSERT_FALSE(sale.empty()) << books();
      ASSERT_TRUE(wait_for([&] {
        return station().stored("SELECT COUNT(*) FROM nozzle_totaliser_readings WHERE source = 'arming'") != "0" ||
               station().stored("SELECT COUNT(*) FROM orders WHERE id = '" + sale + "' AND deleted_at IS NULL") == "0";
      })) << "the sale was neither armed nor refused\n"
          << books();
    }();
    return sale;
  }

  // A pour of kAdoptedPourKeyed keyed at the pump, once the station has adopted it as it runs.
  void key_a_pour_and_see_it_adopted() {
    auto& pump = station().pump();
    pump.lift(1);
    pump.pour_at_pump(1, kAdoptedPourKeyed);
    ASSERT_TRUE(wait_for([&] {
      return station().stored("SELECT COUNT(*) FROM fueling_order WHERE d_move IS NULL AND volume > 0") == "1";
    })) << "the pour was never adopted\n"
        << books();
  }
  // A pour of `keyed` made at the pump while the station hears nothing of it (the line silent, or
  // the core away), from `before` on its totaliser; the nozzle hung up, and the totaliser's next
  // `stale` answers as it stood before the pour.
  void pour_unseen(std::uint64_t before, std::uint32_t keyed, std::size_t stale = 2) {
    auto& pump = station().pump();
    pump.lift(1);
    pump.pour_at_pump(1, keyed);
    ASSERT_TRUE(wait_for([&] {
      const auto n = pump.nozzle_now(1);
      return !n.fueling && n.total_volume >= before + keyed;
    })) << books();
    pump.hang_up(1);
    pump.lie_totals(1, std::vector<std::uint64_t>(stale, before));
  }
  // Then a sale of 2.4 l started with the nozzle down, the core stopped (or killed) and started
  // again: the sale bills nothing of the unseen pour.
  void sale_then_restart(std::uint32_t keyed, bool kill) {
    const auto sale = start_a_sale_left_down();
    if (HasFatalFailure()) return;
    if (kill) {
      station().kill();
    } else {
      station().stop();
    }
    ASSERT_TRUE(station().start()) << books();
    expect_sale_billed_nothing_of(sale, keyed, 240);
  }

  // After a restart with a sale armed on the nozzle and never poured (its nozzle down) and a pour of
  // `keyed` nobody sold before it: the books equal the pump's totaliser with the sale unpoured (let
  // go, or still open where the pump holds its preset of `preset`), the sale billed nothing of the
  // keyed pour, which is one recovered order.
  void expect_sale_billed_nothing_of(const std::string& sale, std::uint32_t keyed, std::uint32_t preset) {
    auto& pump = station().pump();
    const auto sale_open = [&] {
      return station().stored(
                 "SELECT COUNT(*) FROM fueling_order f JOIN order_items i ON i.id = f.order_item_id JOIN orders o ON "
                 "o.id = i.order_id WHERE f.d_move IS NULL AND o.deleted_at IS NULL AND o.id = '" +
                 sale + "'") != "0";
    };
    const auto sale_billed = [&] {
      return station().stored(
          "SELECT CAST(ROUND(COALESCE(SUM(f.volume), 0) * 100) AS INTEGER) FROM fueling_order f JOIN order_items i ON "
          "i.id = f.order_item_id JOIN orders o ON o.id = i.order_id WHERE o.deleted_at IS NULL AND o.id = '" +
          sale + "'");
    };
    const auto others_billed = [&] {
      return station().stored(
          "SELECT COUNT(*) || ' ' || CAST(ROUND(SUM(f.volume) * 100) AS INTEGER) FROM fueling_order f JOIN "
          "order_items i ON i.id = f.order_item_id JOIN orders o ON o.id = i.order_id WHERE o.deleted_at IS NULL AND "
          "f.volume > 0 AND o.id <> '" +
          sale + "'");
    };
    ASSERT_TRUE(wait_for([&] {
      return !pump.nozzle_now(1).fueling &&
             dorvant::testing::billed_of(station()) == dorvant::testing::pump_totals_of(station()) &&
             (!sale_open() || pump.nozzle_now(1).preset_volume == preset);
    })) << "the books never equal the pump's totaliser\n"
        << books();
    EXPECT_EQ(sale_billed(), "0") << "the sale bills the keyed pour\n" << books();
    EXPECT_EQ(others_billed(), "1 " + std::to_string(keyed)) << "the keyed pour is not one recovered order\n"
                                                             << books();
    // Lifted now, the pump pours the preset it holds: the sale's own pour, or (the sale let go in the
    // meantime) a pour nobody sold, billed once either way; or nothing, the pump disarmed as the
    // sale was let go before it began. The books settle before the pump begins as well: the wait is
    // for the pump to hold no preset any more (poured or disarmed), then for the books.
    if (sale_open()) {
      pump.lift(1);
      ASSERT_TRUE(wait_for([&] {
        const auto n = pump.nozzle_now(1);
        return n.preset_volume == 0 && n.preset_amount == 0 && settled();
      })) << "the pump still holds the preset, or the books never equal its totaliser\n"
          << books();
      const auto own = sale_billed();
      EXPECT_TRUE(own == std::to_string(preset) || own == "0") << books();
      const auto others = others_billed();
      if (own == std::to_string(preset)) {
        EXPECT_EQ(others, "1 " + std::to_string(keyed)) << books();
      } else {
        EXPECT_TRUE(others == "1 " + std::to_string(keyed) || others == "2 " + std::to_string(keyed + preset))
            << books();
      }
    }
    ASSERT_TRUE(pay_open_orders());
    check_books();
  }
};

using AdoptedPourUnheardEnd = AdoptedPour;

TEST_P(AdoptedPourUnheardEnd, ClosesAtThePumpsFiguresWhenItsEndWentUnheard) {
  auto& pump = station().pump();
  requests(30);  // the idle count read and kept
  if (HasFatalFailure()) return;
  // The station hears the one reading it adopts the pour from, then nothing until it has ended.
  pump.fall_silent_after_figures();
  key_a_pour_and_see_it_adopted();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(wait_for([&] { return !pump.nozzle_now(1).fueling; }, 30s)) << books();
  // The line answers again, the pump idle; the first reads of its figures go unanswered.
  pump.withhold_figures(true);
  pump.set_faults({});
  requests(40);
  if (HasFatalFailure()) return;
  pump.withhold_figures(false);
  expect_keyed_pour_billed_once("the adopted pour is not closed at the pump's figures");
}

// A pour keyed at the pump and ended by hanging the nozzle up as it runs, so no status shows it
// stopped with the nozzle out (Shelf shows a stopped pour's volume only then): it is closed at
// the pump's figures all the same.
TEST_P(AdoptedPour, APourEndedByHangingUpIsClosedAtThePumpsFigures) {
  auto& pump = station().pump();
  requests(30);
  if (HasFatalFailure()) return;
  key_a_pour_and_see_it_adopted();
  if (HasFatalFailure()) return;
  pump.hang_up(1);
  expect_keyed_pour_billed_once("the pour hung up as it ran is not closed at the pump's figures");
}

TEST_P(AdoptedPour, ASaleStartedWhileThePourIsAdoptedIsRefused) {
  auto& pump = station().pump();
  const auto release = station().folder() / "adoption-released";
  auto reached = release;
  reached += ".reached";
  station().stop();
  ASSERT_TRUE(
      station().start({{"DORVANT_TEST_STALL_AT", "pour adopting"}, {"DORVANT_TEST_STALL_FILE", release.string()}}));
  ASSERT_TRUE(station().wait_online()) << books();
  requests(30);
  if (HasFatalFailure()) return;
  pump.lift(1);
  pump.pour_at_pump(1, kAdoptedPourKeyed);
  ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(reached); })) << "the pour never reached its adoption\n"
                                                                          << books();
  // The adoption held before its order is made: a sale on the nozzle now is refused.
  const auto outcome = station().runner().outcome("start_fueling", station().preset_args("Volume", "4"));
  std::ofstream(release).put('\n');
  EXPECT_EQ(outcome, "dispenser_error.nozzle_has_open_fueling") << books();
  expect_keyed_pour_billed_once("the adopted pour is not closed, or the sale stays open");
}

using UnsoldPourStaleTotal = AdoptedPour;

// Less than the sale's 2 l: split from the sale's pour as an earlier one, it would be billed as the
// sale's.
constexpr std::uint32_t kUnsoldPourKeyed = 100;

TEST_P(UnsoldPourStaleTotal, TheNextSaleIsArmedPastThePourAndBillsItsOwn) {
  auto& pump = station().pump();
  requests(30);
  if (HasFatalFailure()) return;
  const auto before = pump.nozzle(1).total_volume;
  // The station sees the keyed pour begin, then hears nothing until it has ended: not adopted.
  pump.fall_silent_after_delivery();
  pump.lift(1);
  pump.pour_at_pump(1, kUnsoldPourKeyed);
  ASSERT_TRUE(wait_for([&] { return !pump.nozzle_now(1).fueling; }, 30s)) << books();
  // Its figures come when the line answers again; its totaliser twice as it stood before the pour.
  pump.lie_totals(1, {before, before});
  pump.set_faults({});
  ASSERT_TRUE(wait_for([&] { return pump.lies_left(1) == 0; })) << "the totaliser was never read\n" << books();
  // A sale at once; its pump seen pouring, then silent until the pour has ended.
  pump.hang_up(1);
  pump.lift(1);
  pump.fall_silent_after_delivery();
  ASSERT_EQ(station().runner().outcome("start_fueling", station().preset_args("Volume", "2")), "ok") << books();
  const auto sale = station().stored(
      "SELECT i.order_id FROM fueling_order f JOIN order_items i ON i.id = "
      "f.order_item_id WHERE f.d_move IS NULL");
  ASSERT_TRUE(wait_for([&] { return pump.nozzle_now(1).total_volume >= before + kUnsoldPourKeyed + 200; }, 60s))
      << "the sale never poured\n"
      << books();
  pump.set_faults({});
  ASSERT_TRUE(wait_for([&] { return settled(); })) << "the books never equal the pump's totaliser\n" << books();
  EXPECT_EQ(station().stored("SELECT CAST(ROUND(SUM(f.volume) * 100) AS INTEGER) FROM fueling_order f JOIN "
                             "order_items i ON i.id = f.order_item_id WHERE i.order_id = '" +
                             sale + "'"),
            "200")
      << "the sale bills another pour than its own\n"
      << books();
  ASSERT_TRUE(pay_open_orders());
  check_books();
}

using SilentPourStaleTotal = AdoptedPour;

// More than the line's second of silence takes at the simulator's rate: the station misses it whole.
constexpr std::uint32_t kSilentPourKeyed = 216;

// A pour keyed while the line is silent shows in nothing the station hears but the pump's figures
// of its last pour; the totaliser then answers twice as it stood before it (a count the record
// reached, so believable). A sale started as the line comes back is armed past that pour, never
// at the stale count: stopped at once and started again, the core bills the sale nothing of the
// keyed pour (nothing, or the pour the pump makes for it once the nozzle is lifted, where the pump
// still holds its preset), and that pour is one recovered order.
TEST_P(SilentPourStaleTotal, TheSaleAfterTheSilenceIsArmedPastTheKeyedPour) {
  auto& pump = station().pump();
  requests(30);  // the idle count read, found all billed, and the pump's last pour read with it
  if (HasFatalFailure()) return;
  const auto before = pump.nozzle(1).total_volume;
  pump.set_faults({.silent = true});
  pour_unseen(before, kSilentPourKeyed);
  if (HasFatalFailure()) return;
  pump.set_faults({});
  sale_then_restart(kSilentPourKeyed, false);
}

// The same pour made while the core was away (stopped, or started again in the line's silence):
// the first totaliser answers the core has are the count before it, which its record reached. The
// pump's figures of its last pour, kept from before, show it: the sale started at once is armed
// past it, and the core killed before it pours and started again bills the sale nothing of it.
class PourWhileAway : public AdoptedPour {
 protected:
  void pour_then_sale(bool silent_first) {
    auto& pump = station().pump();
    requests(30);  // the idle count read, found all billed, and the pump's last pour read with it
    if (HasFatalFailure()) return;
    ASSERT_TRUE(wait_for([&] { return station().stored("SELECT COUNT(*) FROM nozzle_last_pour_figures") != "0"; }))
        << "the pump's figures of its last pour were never kept\n"
        << books();
    const auto before = pump.nozzle(1).total_volume;
    if (silent_first) pump.set_faults({.silent = true});
    station().stop();
    pour_unseen(before, kSilentPourKeyed);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(station().start()) << books();
    pump.set_faults({});
    sale_then_restart(kSilentPourKeyed, true);
  }
};

TEST_P(PourWhileAway, TheSaleAfterAStopIsArmedPastIt) { pour_then_sale(false); }

TEST_P(PourWhileAway, TheSaleAfterAStartInTheSilenceIsArmedPastIt) { pour_then_sale(true); }

// A pour keyed and ended while the line is silent for less than its second (a few requests
// unanswered), at ten litres a second: nothing the station hears shows it but the pump's figures
// of its last pour. A sale started as the line answers again, or once the totaliser has answered
// twice as it stood before the pour (a count the record reached), is armed past that pour, never
// at the stale count: the core killed before the sale pours (its nozzle down) and started again,
// the sale is billed nothing of the keyed pour, and that pour is one recovered order.
class ShortSilencePour : public AdoptedPour {
 protected:
  void SetUp() override { start_station(GetParam(), kShortSilenceRate, 1000); }

  static constexpr std::uint32_t kShortSilenceRate = 1000;  // hundredths of a litre a second
  static constexpr std::uint32_t kShortSilenceKeyed = 85;

  enum class Keyed {
    InASilence,
    // Begun and ended between two requests on the line's regular cycle (a core polling slower
    // than the pour ran), no answer late or missing.
    BetweenTwoRequests,
    // Heard delivering (its flow held at nothing), then ended between two requests.
    ShownBegunEndedBetweenTwoRequests,
  };

  // The pour keyed as `keyed` says, then the totaliser's `stale` answers as it stood before the
  // pour; the sale of 2.4 l, armed, the core killed, started again, and the books.
  void sale_after_short_silence(std::size_t stale, Keyed keyed = Keyed::InASilence) {
    auto& pump = station().pump();
    ASSERT_TRUE(wait_for([&] { return station().stored("SELECT COUNT(*) FROM nozzle_first_reading") != "0"; }))
        << books();
    requests(30);  // the idle count read, found all billed, and the pump's last pour read with it
    if (HasFatalFailure()) return;
    const auto before = pump.nozzle(1).total_volume;
    if (keyed == Keyed::InASilence) {
      pump.set_faults({.silent = true});
      pour_unseen(before, kShortSilenceKeyed, stale);
      if (HasFatalFailure()) return;
      pump.set_faults({});
    } else if (keyed == Keyed::BetweenTwoRequests) {
      pump.pour_between_requests(1, kShortSilenceKeyed, std::vector<std::uint64_t>(stale, before));
    } else {
      pump.hold_pour_at(1, 0);
      pump.lift(1);
      pump.pour_at_pump(1, kShortSilenceKeyed);
      requests(20);  // its statuses and figures (nothing poured) read
      if (HasFatalFailure()) return;
      pump.end_pour_between_requests(1, kShortSilenceKeyed, std::vector<std::uint64_t>(stale, before));
    }
    if (stale > 0) {
      ASSERT_TRUE(wait_for([&] { return pump.lies_left(1) == 0; })) << "the totaliser was never read\n" << books();
    }
    sale_then_restart(kShortSilenceKeyed, true);
  }
};

TEST_P(ShortSilencePour, ASaleAsTheLineAnswersAgainIsArmedPastIt) { sale_after_short_silence(0); }

TEST_P(ShortSilencePour, TheStaleAnswersAfterItArmNoSale) { sale_after_short_silence(2); }

// No silence at all: the sale's start has the pump's figures of its last pour read before its
// preset goes, so it is never armed at the stale count.
TEST_P(ShortSilencePour, APourBetweenTwoRequestsArmsNoSaleAtTheStaleCount) {
  sale_after_short_silence(2, Keyed::BetweenTwoRequests);
}

// Nor where the station heard the pour begin and missed its end: the figures it read last are no
// longer the ones the count stands at, and the sale's start reads them again all the same.
TEST_P(ShortSilencePour, APourShownBegunThenEndedBetweenTwoRequestsArmsNoSaleAtTheStaleCount) {
  sale_after_short_silence(2, Keyed::ShownBegunEndedBetweenTwoRequests);
}

// A pour keyed at the pump while the line is silent, the totaliser answering stale after it (as it
// stood before the pour), so the next sale is armed at that count; the sale's preset unanswered.
// These pumps pour a sale only on the station's start, which goes once they acknowledge its
// preset: the totaliser past the arming before that is no pour of the sale's. It is one recovered
// order, and the sale is armed again past it (on Azt a preset not taken is answered as refused).
// And with the core killed as the sale's preset goes out, before its start: started again, the
// totaliser past the arming is no pour of the sale's either, and the pump, holding the preset,
// pours the sale's own once it has its start (Sanki and Azt; BlueSky lets the sale go). And with
// the core killed as the sale is armed, before its preset went, and a pour keyed while it is down
// and shown running as it starts again: no start went out for the sale, so the running pour is
// none of its own either (once the sale took it, billed at its line's price). So too with the
// core killed as the sale's preset is held for the count (the line silent, no arming kept): a
// preset goes only once its arming is kept, so no start went out for it either.
class PourBeforeTheStart : public AdoptedPour {
 protected:
  static constexpr std::uint32_t kKeyed = 139;
  static constexpr std::size_t kStale = 1000;  // stale answers until the sale is armed

  // The pour keyed while the line is silent, then the totaliser answering stale; `before` is its
  // count before the pour.
  void pour_then_stale_answers(std::uint64_t& before) {
    auto& pump = station().pump();
    ASSERT_TRUE(wait_for([&] { return station().stored("SELECT COUNT(*) FROM nozzle_first_reading") != "0"; }))
        << books();
    requests(30);
    if (HasFatalFailure()) return;
    before = pump.nozzle(1).total_volume;
    pump.set_faults({.silent = true});
    pour_unseen(before, kKeyed, kStale);
    if (HasFatalFailure()) return;
    pump.set_faults({});
    ASSERT_TRUE(wait_for([&] { return pump.lies_left(1) < kStale; })) << "the totaliser was never read\n" << books();
  }

  // A sale of 2.4 l left open as the core is killed before its preset went (armed, or `held` for
  // the count with no arming kept), a pour keyed at the pump while the core is down and held
  // running until the core, started again, has seen it: the sale bills nothing of it.
  void pour_shown_running_after_a_restart(bool held) {
    auto& pump = station().pump();
    ASSERT_TRUE(wait_for([&] { return station().stored("SELECT COUNT(*) FROM nozzle_first_reading") != "0"; }))
        << books();
    requests(30);
    if (HasFatalFailure()) return;
    if (held) {
      ASSERT_NO_FATAL_FAILURE(hold_a_sale_for_the_count_then_kill("2.4"));
    } else {
      ASSERT_NO_FATAL_FAILURE(arm_a_sale_then_kill("2.4"));
    }
    const auto sale = open_sale();
    ASSERT_FALSE(sale.empty()) << books();
    pump.lift(1);
    pump.hold_pour_at(1, kKeyed / 2);
    pump.pour_at_pump(1, kKeyed);
    ASSERT_TRUE(station().start()) << books();
    // The pump asked on and on with the pour running: the core has seen it.
    requests(30);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(pump.nozzle_now(1).fueling) << books();
    pump.hold_pour_at(1, std::nullopt);
    ASSERT_TRUE(wait_for([&] { return !pump.nozzle_now(1).fueling; })) << "the pump never poured\n" << books();
    pump.hang_up(1);
    expect_sale_billed_nothing_of(sale, kKeyed, 240);
  }
};

TEST_P(PourBeforeTheStart, AMovePastTheArmingBeforeThePumpHadThePresetIsNotTheSales) {
  if (GetParam() == "Azt") GTEST_SKIP() << "an Azt pump answers a preset it does not take as refused";
  auto& pump = station().pump();
  std::uint64_t before = 0;
  pour_then_stale_answers(before);
  if (HasFatalFailure()) return;
  pump.refuse_presets(true);
  const auto sale = start_a_sale_left_down();
  if (HasFatalFailure()) return;
  ASSERT_EQ(station().stored("SELECT volume_total FROM fueling_order_arming"), std::to_string(before)) << books();
  pump.lie_totals(1, {});
  expect_sale_billed_nothing_of(sale, kKeyed, 240);
}

TEST_P(PourBeforeTheStart, AMovePastTheArmingReadAfterARestartBeforeTheStartIsNotTheSales) {
  auto& pump = station().pump();
  std::uint64_t before = 0;
  pour_then_stale_answers(before);
  if (HasFatalFailure()) return;
  station().stop();
  ASSERT_TRUE(station().start({{"DORVANT_TEST_KILL_AT", "preset sent"}})) << books();
  const auto stale_left = pump.lies_left(1);
  ASSERT_TRUE(wait_for([&] { return pump.lies_left(1) < stale_left; })) << "the totaliser was never read\n" << books();
  (void)station().runner().send("start_fueling", station().preset_args("Volume", "2.4"));
  ASSERT_TRUE(wait_for([&] { return station().runner().exited(); })) << "the sale's preset never went out\n" << books();
  station().kill();
  ASSERT_EQ(station().stored("SELECT volume_total FROM fueling_order_arming"), std::to_string(before)) << books();
  const auto sale = station().stored(
      "SELECT i.order_id FROM fueling_order f JOIN order_items i ON i.id = f.order_item_id WHERE f.d_move IS NULL");
  ASSERT_FALSE(sale.empty()) << books();
  pump.lie_totals(1, {});
  ASSERT_TRUE(station().start()) << books();
  expect_sale_billed_nothing_of(sale, kKeyed, 240);
}

TEST_P(PourBeforeTheStart, APourShownRunningAfterARestartBeforeThePresetWentIsNotTheSales) {
  pour_shown_running_after_a_restart(false);
}

TEST_P(PourBeforeTheStart, APourShownRunningAfterARestartWithThePresetHeldForTheCountIsNotTheSales) {
  pour_shown_running_after_a_restart(true);
}

// Shelf and Genuine pour a preset they hold on the lift, with no start: a sale armed as the core
// was killed may have had its preset go and be poured so. A sale whose preset was held for the
// count as the core stopped (no arming kept) had none go, for a preset goes only once its arming
// is kept: the pump holds no preset of it, and a pour keyed while the core was down and shown
// running as it starts again is none of the sale's either.
using PresetHeldOnALiftPump = PourBeforeTheStart;

TEST_P(PresetHeldOnALiftPump, APourShownRunningAfterARestartWithThePresetHeldForTheCountIsNotTheSales) {
  pour_shown_running_after_a_restart(true);
}

// The pumps whose figures of its last pour are read on an idle nozzle (a Sanki record is a numbered
// transaction, read on its own rules; BlueSky gives them on its fuelling read).
// A pour keyed at the pump and billed (one recovered order, paid), then the line silent and a sale
// started in it: its preset waits for the totaliser and the pump's figures of its last pour. A
// status shows a delivery where none runs (an answer of the pump's from before, or spoiled on the
// line) while the preset waits. The pump cannot pour a sale before it has its preset: that
// delivery is not the sale's, and the figures the pump gives of its last pour, those of the keyed
// pour, billed already, are neither the sale's pour nor a new pour, whatever reads them again
// (the sale's own arming, a later check, a new series of the nozzle's record). The sale bills its
// own pour once the pump has its preset and the nozzle is lifted, and the keyed pour stays one
// recovered order.
class DeliveryShownWhileASaleWaits : public AdoptedPour {
 protected:
  static constexpr std::uint32_t kKeyed = 229;
  static constexpr std::uint32_t kSale = 110;

  // Hundredths billed to `order`, and the number and hundredths of the orders beside it.
  std::string billed_to(const std::string& order) {
    return station().stored(
        "SELECT CAST(ROUND(COALESCE(SUM(f.volume), 0) * 100) AS INTEGER) FROM fueling_order f JOIN order_items i ON "
        "i.id = f.order_item_id JOIN orders o ON o.id = i.order_id WHERE o.deleted_at IS NULL AND o.id = '" +
        order + "'");
  }
  std::string billed_beside(const std::string& order) {
    return station().stored(
        "SELECT COUNT(*) || ' ' || CAST(ROUND(COALESCE(SUM(f.volume), 0) * 100) AS INTEGER) FROM fueling_order f JOIN "
        "order_items i ON i.id = f.order_item_id JOIN orders o ON o.id = i.order_id WHERE o.deleted_at IS NULL AND "
        "f.volume > 0 AND o.id <> '" +
        order + "'");
  }

  // The sale, armed past a keyed pour that ended at `keyed_end`, poured on its preset at the lift.
  void pour_the_sale(std::uint64_t keyed_end) {
    auto& pump = station().pump();
    pump.lift(1);
    ASSERT_TRUE(wait_for([&] {
      const auto n = pump.nozzle_now(1);
      return !n.fueling && n.total_volume == keyed_end + kSale;
    })) << "the sale never poured\n"
        << books();
    pump.hang_up(1);
  }

  // The idle count read and kept, a pour of kKeyed keyed at the pump and billed (one recovered
  // order, paid), then the line silent and a sale of kSale started in the silence: its order's id
  // (empty after a failure), and `base` the totaliser before the keyed pour.
  std::string keyed_pour_billed_then_a_sale_in_a_silence(std::uint64_t& base) {
    std::string sale;
    [&] {
      auto& pump = station().pump();
      requests(30);  // the idle count read and kept
      if (HasFatalFailure()) return;
      base = pump.nozzle(1).total_volume;
      pump.lift(1);
      pump.pour_at_pump(1, kKeyed);
      ASSERT_TRUE(wait_for([&] { return settled(); })) << "the keyed pour is not billed\n" << books();
      ASSERT_TRUE(pay_open_orders());
      pump.set_faults({.silent = true});
      requests(40);  // the line's silence seen
      if (HasFatalFailure()) return;
      ASSERT_EQ(station().runner().outcome("start_fueling", station().preset_args("Volume", "1.1")), "ok") << books();
      sale = station().stored(
          "SELECT i.order_id FROM fueling_order f JOIN order_items i ON i.id = f.order_item_id WHERE f.d_move IS NULL");
      ASSERT_FALSE(sale.empty()) << books();
    }();
    return sale;
  }
};

TEST_P(DeliveryShownWhileASaleWaits, TheBilledPourIsNeitherTheSalesNorANewOne) {
  auto& pump = station().pump();
  std::uint64_t base = 0;
  const auto sale = keyed_pour_billed_then_a_sale_in_a_silence(base);
  if (HasFatalFailure()) return;
  pump.show_a_delivery_once();
  pump.set_faults({});
  ASSERT_TRUE(wait_for([&] { return settled() && pump.nozzle_now(1).total_volume == base + kKeyed + kSale; }))
      << "the sale never poured, or the books never equal the pump\n"
      << books();
  EXPECT_EQ(billed_to(sale), std::to_string(kSale)) << "the sale is not billed its own pour\n" << books();
  EXPECT_EQ(billed_beside(sale), "1 " + std::to_string(kKeyed)) << "the keyed pour is not one recovered order\n"
                                                                << books();
  ASSERT_TRUE(pay_open_orders());
  check_books();
}

// The same silence and waiting sale, with a real pour keyed at the pump in the silence instead:
// the line comes back with that pour running (the customer lifted the nozzle and keyed it with
// no preset from the till), its totaliser answering the count from before it until it ends. The
// pump began that pour without the sale's preset: it is billed on its own (a recovered order),
// or, where the pump takes the preset into the running pour and stops it there, as the sale's
// up to its preset. Never is the sale billed past its preset, nor the keyed pour's whole volume,
// and the books equal the pump's totaliser.
class PourKeyedWhileASaleWaits : public DeliveryShownWhileASaleWaits {
 protected:
  static constexpr std::uint32_t kKeyedInSilence = 150;

  // Hundredths billed on the nozzle in all.
  std::string billed_total() {
    return station().stored(
        "SELECT CAST(ROUND(COALESCE(SUM(f.volume), 0) * 100) AS INTEGER) FROM fueling_order f JOIN order_items i ON "
        "i.id = f.order_item_id JOIN orders o ON o.id = i.order_id WHERE o.deleted_at IS NULL");
  }
};

TEST_P(PourKeyedWhileASaleWaits, TheKeyedPourIsNotTheSales) {
  auto& pump = station().pump();
  std::uint64_t base = 0;
  const auto sale = keyed_pour_billed_then_a_sale_in_a_silence(base);
  if (HasFatalFailure()) return;
  pump.lift(1);
  pump.pour_at_pump(1, kKeyedInSilence);
  pump.set_faults({});
  ASSERT_TRUE(wait_for([&] {
    const auto n = pump.nozzle_now(1);
    return !n.fueling && n.total_volume > base + kKeyed;
  })) << "the keyed pour never ended\n"
      << books();
  pump.hang_up(1);
  const auto keyed_end = pump.nozzle_now(1).total_volume;
  ASSERT_TRUE(wait_for([&] { return billed_total() == std::to_string(keyed_end - base); }))
      << "the keyed pour is never billed\n"
      << books();
  if (station().stored("SELECT COUNT(*) FROM orders WHERE deleted_at IS NULL AND id = '" + sale + "'") == "1" &&
      billed_to(sale) == "0") {
    ASSERT_NO_FATAL_FAILURE(pour_the_sale(keyed_end));
  }
  ASSERT_TRUE(wait_for([&] { return settled(); })) << "the books never settle\n" << books();
  EXPECT_EQ(billed_total(), std::to_string(pump.nozzle_now(1).total_volume - base)) << books();
  EXPECT_LE(std::stoul(billed_to(sale)), kSale) << "the sale is billed past its preset\n" << books();
  EXPECT_NE(billed_to(sale), std::to_string(kKeyedInSilence)) << "the keyed pour is billed to the sale\n" << books();
  ASSERT_TRUE(pay_open_orders());
  check_books();
}

// The line heard throughout, a pour keyed at the pump just after the idle status that lets a
// sale's preset go, before the preset reaches the pump: the preset finds that pour running, and
// the pump answers it without taking it (nor stopping the pour there; Azt refuses it), pouring on
// past the preset to the keyed figures. These pumps pour a sale only on the till's start, which
// had not gone out when the pump showed that pour (on Sanki it follows the preset's
// acknowledgement by a short wait; on Azt none goes on a refusal until the pump shows the preset
// held): it is a pour of its own, one recovered order of the keyed figures, and the sale is
// billed what the pump measures after its preset (sent once more once that pour has ended, the
// nozzle lifted again), or, refused, is let go of unbilled with no hold left. Never is the sale
// billed past its preset, nor the keyed pour's volume, and the books equal the pump's totaliser.
class PourKeyedAsThePresetGoes : public DeliveryShownWhileASaleWaits {
 protected:
  static constexpr std::uint32_t kKeyedAsThePresetGoes = 150;

  // The money billed to `order`.
  std::string billed_amount_to(const std::string& order) {
    return station().stored(
        "SELECT CAST(ROUND(COALESCE(SUM(f.amount), 0)) AS INTEGER) FROM fueling_order f JOIN order_items i ON "
        "i.id = f.order_item_id JOIN orders o ON o.id = i.order_id WHERE o.deleted_at IS NULL AND o.id = '" +
        order + "'");
  }

  // A sale of kSale litres started (a `type` preset of `preset`) as a pour of kKeyedAsThePresetGoes
  // is keyed at the pump (shown only after the sale's start went out, where `shown_after_start`;
  // its figures withheld until it has ended, where `figures_withheld`): that pour is one
  // recovered order of its figures, and the sale is billed what the pump measured after its
  // preset (an amount preset: `preset_money`), or let go of unbilled; never past its preset, and
  // the books equal the pump's totaliser.
  void keyed_pour_is_not_the_sales(const std::string& type, const std::string& preset, bool shown_after_start,
                                   std::uint64_t preset_money = 0, bool figures_withheld = false) {
    auto& pump = station().pump();
    requests(30);  // the idle count read and kept
    if (HasFatalFailure()) return;
    const auto base = pump.nozzle(1).total_volume;
    pump.key_before_next_preset(1, kKeyedAsThePresetGoes, shown_after_start);
    pump.withhold_figures(figures_withheld);
    ASSERT_EQ(station().runner().outcome("start_fueling", station().preset_args(type, preset)), "ok") << books();
    const auto sale = station().stored(
        "SELECT i.order_id FROM fueling_order f JOIN order_items i ON i.id = f.order_item_id ORDER BY f.rowid DESC "
        "LIMIT 1");
    ASSERT_FALSE(sale.empty()) << books();
    const auto keyed_end = base + kKeyedAsThePresetGoes;
    ASSERT_TRUE(wait_for([&] { return pump.nozzle_now(1).total_volume >= keyed_end; })) << "the keyed pour never ran\n"
                                                                                        << books();
    pump.hang_up(1);
    pump.withhold_figures(false);
    ASSERT_TRUE(wait_for([&] { return billed_beside(sale) == "1 " + std::to_string(kKeyedAsThePresetGoes); }))
        << "the keyed pour is not one recovered order\n"
        << books();
    // Then the sale's preset goes once more and the pump holds it, or (Azt, which refused the
    // preset the pour met) the sale is let go of as refused, never poured.
    const auto gone = [&] {
      return station().stored("SELECT COUNT(*) FROM orders WHERE deleted_at IS NULL AND id = '" + sale + "'") == "0";
    };
    ASSERT_TRUE(wait_for([&] {
      const auto n = pump.nozzle_now(1);
      return gone() || n.preset_volume == kSale || (preset_money != 0 && n.preset_amount != 0);
    })) << "the sale's preset never went once more, nor was the sale let go of\n"
        << books();
    if (!gone()) {
      ASSERT_NO_FATAL_FAILURE(pour_the_sale(keyed_end));
    }
    ASSERT_TRUE(wait_for([&] { return settled(); })) << "the books never settle\n" << books();
    EXPECT_EQ(billed_to(sale), std::to_string(pump.nozzle_now(1).total_volume - keyed_end))
        << "the sale is not billed what the pump measured after its preset\n"
        << books();
    EXPECT_LE(std::stoul(billed_to(sale)), kSale) << "the sale is billed past its preset\n" << books();
    if (preset_money != 0) {
      EXPECT_LE(std::stoull(billed_amount_to(sale)), preset_money) << "the sale is billed past its preset\n" << books();
    }
    EXPECT_EQ(billed_beside(sale), "1 " + std::to_string(kKeyedAsThePresetGoes)) << books();
    ASSERT_TRUE(pay_open_orders());
    check_books();
  }
};

TEST_P(PourKeyedAsThePresetGoes, TheRunningPourIsNotTheSales) { keyed_pour_is_not_the_sales("Volume", "1.1", false); }

// On Sanki the start follows the preset's acknowledgement by a short wait, and a core starved of
// the processor may take in the first status that shows the keyed pour only after that start went
// out: the pour then looks the sale's. The pump stops a sale at its preset, so a pour whose figures
// pass it is none of the sale's: it is one recovered order, at the pump's own figures, and the
// sale is billed only what the pump measures after its preset (sent once more), never past it.
// A volume preset and an amount preset (1.1 l at the station's price), and the pump's figures
// withheld until that pour has ended (no reading of it heard: its record, past the preset, tells).
struct ShownAfterTheStart {
  const char* name;
  const char* type;
  const char* preset;
  std::uint64_t preset_money;  // of an amount preset; 0 for a volume one
  bool figures_withheld;
};
constexpr ShownAfterTheStart kShownAfterTheStart[] = {{"Volume", "Volume", "1.1", 0, false},
                                                      {"Amount", "Amount", "13750", 13750, false},
                                                      {"RecordOnly", "Volume", "1.1", 0, true}};

class PourKeyedShownAfterTheStart : public PourKeyedAsThePresetGoes {
 protected:
  void SetUp() override { start_station("Sanki", kAdoptedPourRate, 1000); }
};

TEST_P(PourKeyedShownAfterTheStart, PastThePresetIsNotTheSales) {
  const auto& c = *std::ranges::find_if(kShownAfterTheStart, [&](const auto& k) { return k.name == GetParam(); });
  keyed_pour_is_not_the_sales(c.type, c.preset, true, c.preset_money, c.figures_withheld);
}

// The core killed as the first figures of that pour are stored for the sale, the pump pouring on
// to its keyed end: started again, the pour's figures, past the sale's preset, are none of the
// sale's either. It is one recovered order, and the sale is billed nothing of it.
using PourKeyedShownAfterTheStartKilled = PourKeyedShownAfterTheStart;

TEST_P(PourKeyedShownAfterTheStartKilled, PastThePresetIsNotTheSales) {
  auto& pump = station().pump();
  requests(30);  // the idle count read and kept
  if (HasFatalFailure()) return;
  const auto keyed_end = pump.nozzle(1).total_volume + kKeyedAsThePresetGoes;
  station().stop();
  ASSERT_TRUE(station().start({{"DORVANT_TEST_KILL_AT", "pour figures stored"}})) << books();
  requests(30);  // the idle count read again
  if (HasFatalFailure()) return;
  pump.key_before_next_preset(1, kKeyedAsThePresetGoes, true);
  ASSERT_EQ(station().runner().outcome("start_fueling", station().preset_args(GetParam(), "1.1")), "ok") << books();
  ASSERT_TRUE(wait_for([&] { return station().runner().exited(); })) << "the pour's figures were never stored\n"
                                                                     << books();
  station().kill();
  const auto sale = station().stored(
      "SELECT i.order_id FROM fueling_order f JOIN order_items i ON i.id = f.order_item_id WHERE f.d_move IS NULL");
  ASSERT_FALSE(sale.empty()) << books();
  ASSERT_TRUE(wait_for([&] { return pump.nozzle_now(1).total_volume >= keyed_end; })) << "the keyed pour never ran\n"
                                                                                      << books();
  pump.hang_up(1);
  ASSERT_TRUE(station().start()) << books();
  ASSERT_TRUE(wait_for([&] { return billed_beside(sale) == "1 " + std::to_string(kKeyedAsThePresetGoes); }))
      << "the keyed pour is not one recovered order\n"
      << books();
  ASSERT_TRUE(wait_for([&] { return settled(); })) << "the books never settle\n" << books();
  EXPECT_EQ(billed_to(sale), "0") << "the sale bills the keyed pour\n" << books();
  ASSERT_TRUE(pay_open_orders());
  check_books();
}

// The line heard throughout, a sale's preset on the pump (acknowledged, the nozzle still down, so
// no start has gone out), and a status that reads as a pour running though nothing pours (an
// answer of the pump's from before, or one spoiled on the line). The pump pours a sale only on
// the till's start: that delivery is none of the sale's, and, the totaliser not moved, no pour at
// all. The sale is neither billed for it nor closed short at the display's figures of the last
// pour, nor left open: its preset goes once more, and it bills its own pour once the nozzle is
// lifted; nothing else is billed.
class FalseDeliveryBeforeTheStart : public DeliveryShownWhileASaleWaits {};

TEST_P(FalseDeliveryBeforeTheStart, IsNoPourAndTheSaleBillsItsOwn) {
  auto& pump = station().pump();
  requests(30);  // the idle count read and kept
  if (HasFatalFailure()) return;
  const auto base = pump.nozzle(1).total_volume;
  ASSERT_EQ(station().runner().outcome("start_fueling", station().preset_args("Volume", "1.1")), "ok") << books();
  const auto sale = station().stored(
      "SELECT i.order_id FROM fueling_order f JOIN order_items i ON i.id = f.order_item_id WHERE f.d_move IS NULL");
  ASSERT_FALSE(sale.empty()) << books();
  ASSERT_TRUE(wait_for([&] { return pump.nozzle_now(1).preset_volume == kSale; })) << "the preset never reached the "
                                                                                      "pump\n"
                                                                                   << books();
  requests(10);  // its acknowledgement handled
  if (HasFatalFailure()) return;
  pump.show_a_delivery_once();
  ASSERT_TRUE(wait_for([&] { return !pump.delivery_to_show(); })) << books();
  requests(30);  // the statuses after it, the figures and the totaliser read
  if (HasFatalFailure()) return;
  EXPECT_EQ(billed_to(sale), "0") << "the sale is billed for a delivery before its start\n" << books();
  ASSERT_EQ(station().stored("SELECT COUNT(*) FROM fueling_order f JOIN order_items i ON i.id = f.order_item_id "
                             "WHERE f.d_move IS NULL AND i.order_id = '" +
                             sale + "'"),
            "1")
      << "the sale is closed by a delivery before its start\n"
      << books();
  ASSERT_NO_FATAL_FAILURE(pour_the_sale(base));
  ASSERT_TRUE(wait_for([&] { return settled(); })) << "the books never settle\n" << books();
  EXPECT_EQ(billed_to(sale), std::to_string(kSale)) << "the sale is not billed its own pour\n" << books();
  EXPECT_EQ(billed_beside(sale), "0 0") << "a pour is billed beside the sale\n" << books();
  ASSERT_TRUE(pay_open_orders());
  check_books();
}

INSTANTIATE_TEST_SUITE_P(Protocols, SilentPourStaleTotal, ::testing::Values("Shelf", "Genuine", "Azt"),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Protocols, PourWhileAway, ::testing::Values("Shelf", "Genuine", "Azt"),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Protocols, PourBeforeTheStart, ::testing::Values("BlueSky", "Sanki", "Azt"),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Protocols, PresetHeldOnALiftPump, ::testing::Values("Shelf", "Genuine"),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Protocols, ShortSilencePour, ::testing::Values("Shelf", "Genuine", "Azt"),
                         [](const auto& info) { return info.param; });
// The station sees a pour begin only on these simulators' statuses (fall_silent_after_delivery).
INSTANTIATE_TEST_SUITE_P(Protocols, UnsoldPourStaleTotal, ::testing::Values("BlueSky", "Genuine"),
                         [](const auto& info) { return info.param; });
// Shelf gives a pour's volume with each status: the first status after the silence has its end.
INSTANTIATE_TEST_SUITE_P(Protocols, AdoptedPourUnheardEnd, ::testing::Values("BlueSky", "Sanki", "Genuine", "Azt"),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Protocols, DeliveryShownWhileASaleWaits, ::testing::Values("Azt"),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Protocols, PourKeyedWhileASaleWaits,
                         ::testing::Values("BlueSky", "Korvane", "Shelf", "Sanki", "Genuine", "Azt"),
                         [](const auto& info) { return info.param; });
// The simulator keys a pour before a preset on these pumps only (key_before_next_preset).
INSTANTIATE_TEST_SUITE_P(Protocols, PourKeyedAsThePresetGoes, ::testing::Values("BlueSky", "Korvane", "Sanki", "Azt"),
                         [](const auto& info) { return info.param; });
// The start follows the preset's acknowledgement by a wait on Sanki alone; the parameter names a
// case of kShownAfterTheStart.
INSTANTIATE_TEST_SUITE_P(Sanki, PourKeyedShownAfterTheStart, ::testing::Values("Volume", "Amount", "RecordOnly"),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Sanki, PourKeyedShownAfterTheStartKilled, ::testing::Values("Volume"),
                         [](const auto& info) { return info.param; });
// The start waits there for a status showing the nozzle lifted: one that reads as a delivery with
// the nozzle down comes before it.
INSTANTIATE_TEST_SUITE_P(Protocols, FalseDeliveryBeforeTheStart, ::testing::Values("BlueSky", "Korvane"),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Protocols, AdoptedPour, ::testing::Values("BlueSky", "Shelf", "Sanki", "Genuine", "Azt"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace dorvant::headless
