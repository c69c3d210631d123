// Random schedules of a pump's faults played against the real core, one pump simulator per
// protocol: sales (volume or amount, cash or fleet card), pours keyed at the pump, the line
// silent for a while (with a pour ending or keyed in it), late answers, stale, zero, absurd or
// lagging totaliser answers, the runner killed at a named point or at a random moment, stopped,
// restarted with the line silent, the totaliser reset or set just below its wrap. After each
// schedule has settled (every paid pour closed and paid) and after one more restart: the books
// equal what the pump poured in litres, every sale billed its own pour or nothing, the pours
// nobody sold are billed once in recovered orders (never more of them than such pours), the money
// billed is those litres at the pump's one price, each order's total is its lines' amounts and
// what was paid for it, and no hold is left (quota, card, journal, a preset on the pump).
//
// Each protocol is its own test with a few seeds; scripts/explore.sh fuel plays more.

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/support/fault_schedule.hpp"
#include "tools/support/fuel_explore_scene.hpp"
#include "tools/support/kill_books.hpp"
#include "tools/support/pump_station.hpp"

namespace dorvant::headless {
namespace {

using namespace std::chrono_literals;
namespace explore = dorvant::testing::explore;
using dorvant::testing::PumpStation;

constexpr std::uint32_t kFuelExploreRate = 1000;  // hundredths of a litre a second
constexpr int kFuelExploreQuota = 1000;           // litres on the fleet card's quota

explore::Step fuel_explore_step(explore::Draw& d) {
  explore::Step s;
  switch (d.below(16)) {
    case 0:
    case 1:
    case 2: {
      s.kind = "sale";
      s.a = d.between(10, 50);  // tenths of a litre
      s.b = d.chance(1, 3);     // fleet card
      s.c = d.chance(1, 3);     // an amount preset
      s.words = std::string("a ") + (s.c ? "amount" : "volume") + " sale of " + std::to_string(s.a / 10) + "." +
                std::to_string(s.a % 10) + " l " + (s.b ? "on the fleet card" : "in cash");
      break;
    }
    case 3:
    case 4:
      s.kind = "pump pour";
      s.a = d.between(50, 300);
      s.words = "a pour of " + std::to_string(s.a) + " hundredths keyed at the pump";
      break;
    case 5:
      s.kind = "silence";
      s.a = d.between(10, 80);  // requests unanswered
      s.b = d.below(3);         // 0 at once, 1 until the pour ends, 2 with a pour keyed in it
      s.c = d.between(100, 300);
      s.words = "the line silent for " + std::to_string(s.a) + " requests" +
                (s.b == 1   ? " after the pour's end"
                 : s.b == 2 ? ", a pour of " + std::to_string(s.c) + " hundredths keyed in it"
                            : "");
      break;
    case 6:
      explore::draw_fuel_lie(d, s);
      s.words = "the totaliser answers " + explore::fuel_lie_words(s);
      break;
    case 7:
      return explore::draw_fuel_late(d);
    case 8:
      return explore::draw_fuel_kill_at(d);
    case 9:
    case 10:
      return explore::draw_fuel_kill(d);
    case 11:
      return explore::fuel_stop_step();
    case 12:
    case 13:
      return explore::draw_fuel_restart(d);
    case 14:
      // Down to a share of its count, or on by more than a pour's worth (a move of a few litres
      // up is a pour to any record).
      s.kind = "reset";
      s.b = d.chance(1, 2);
      s.a = s.b ? d.between(100, 500) : d.between(0, 90);
      s.words = s.b ? "the totaliser set " + std::to_string(s.a) + " l on, the core up"
                    : "the totaliser reset to " + std::to_string(s.a) + "% of its count, the core up";
      break;
    default:
      s.kind = "wrap";
      s.a = d.between(50, 250);
      s.words = "the totaliser set " + std::to_string(s.a) + " hundredths below its wrap, the core up";
      break;
  }
  return s;
}

explore::Schedule fuel_explore_schedule(explore::Draw& d) {
  explore::Schedule s;
  for (int i = 0, n = 4 + static_cast<int>(d.below(7)); i < n; ++i) s.push_back(fuel_explore_step(d));
  return s;
}

// One play: a fresh station on a fresh simulator, and what the test knows the pump did.
class FuelExploreScene : public explore::FuelSceneCore {
 public:
  explicit FuelExploreScene(const std::string& protocol) : FuelSceneCore(protocol, kFuelExploreRate, 1) {}

  // The station set up with a fleet card; an empty text, else what failed.
  std::string begin() {
    station_.set_runner_environment({{"DORVANT_TEST_SETTLE_WINDOW_MS", "1000"}});
    if (!station_.start()) return "the core did not start";
    if (auto failed = station_.set_up(); !failed.empty()) return failed;
    station_.add_fleet_card(std::to_string(kFuelExploreQuota));
    if (!read_at_start(1, 30s)) return "the core never read the nozzle's totaliser (or the figures of its last pour)";
    base_ = pump().nozzle(1).total_volume;
    return "";
  }

  void apply(const explore::Step& s) {
    reap();
    if (s.kind == "sale") return sale(s);
    if (s.kind == "pump pour") return pump_pour(static_cast<std::uint32_t>(s.a));
    if (s.kind == "silence") return silence(s);
    if (s.kind == "lie") return lie(1, s);
    if (s.kind == "late") return late(s);
    if (s.kind == "pace") return pace(s);
    if (s.kind == "kill at") return kill_at(explore::kFuelKillPoints[static_cast<std::size_t>(s.a)]);
    if (s.kind == "kill") return kill_after(static_cast<std::size_t>(s.a));
    if (s.kind == "stop") return station_.stop();
    if (s.kind == "restart") return restart(static_cast<std::size_t>(s.a));
    if (s.kind == "reset") {
      const auto now = pump().nozzle(1).total_volume;
      const auto a = static_cast<std::uint64_t>(s.a);
      return set_total(s.b ? now + a * 100 : now * a / 100);
    }
    if (s.kind == "wrap")
      return set_total(explore::fuel_totaliser_wrap(station_.protocol()) - static_cast<std::uint64_t>(s.a));
  }

  // Faults off, the core up, every pour closed and paid; then one more restart, and the books.
  explore::Verdict settle_and_check() {
    pump().set_faults({});
    pump().lie_totals(1, {});
    reap();
    if (!up() && !station_.start()) return explore::broke("the core starts", books());
    if (!wait([&] { return !pump().nozzle_now(1).fueling; }, 60s)) return explore::broke("the pump stops", books());
    if (auto v = settle(); !v.held) return v;
    const auto billed_then = billed();
    station_.stop();
    if (!station_.start()) return explore::broke("the core starts", books());
    const auto until = pump().request_count() + 60;
    if (!wait([&] { return pump().request_count() >= until; }, 60s))
      return explore::broke("the core polls the pump", books());
    if (auto v = settle(); !v.held) return v;
    if (billed() != billed_then)
      return explore::broke("a restart bills nothing", "billed " + billed_then + ", then " + billed() + "\n" + books());
    return check();
  }

 private:
  int open_pours() {
    return count(
        "SELECT COUNT(*) FROM fueling_order f JOIN order_items i ON i.id = f.order_item_id JOIN orders o ON o.id = "
        "i.order_id WHERE f.d_move IS NULL AND f.deleted_at IS NULL AND o.deleted_at IS NULL");
  }
  bool pump_armed() {
    const auto n = pump().nozzle(1);
    return n.preset_volume != 0 || n.preset_amount != 0 || n.fueling;
  }
  std::string billed() {
    return stored(
        "SELECT CAST(ROUND(COALESCE(SUM(f.volume), 0) * 100) AS INTEGER) FROM fueling_order f JOIN order_items i ON "
        "i.id = f.order_item_id JOIN orders o ON o.id = i.order_id WHERE o.deleted_at IS NULL");
  }
  std::uint64_t poured() { return pump().nozzle_now(1).total_volume - base_ + wrapped_; }
  std::string books() {
    return "poured " + std::to_string(poured()) + " (keyed " + std::to_string(keyed_) + ")\n" +
           dorvant::testing::books_of(station_);
  }

  explore::Verdict settle() {
    const bool settled = wait(
        [&] {
          reap();
          // A core that ended itself at a kill point while the books settle (a close passes the
          // pour's kill points too) is started again.
          if (!up() && !station_.start()) return false;
          pay_closed();
          return !pump().nozzle_now(1).fueling && open_pours() == 0 &&
                 count("SELECT COUNT(*) FROM orders WHERE deleted_at IS NULL AND d_move IS NULL") == 0 &&
                 billed() == std::to_string(poured());
        },
        45s);
    if (settled) return explore::held();
    if (open_pours() != 0) return explore::broke("every pour closes", books());
    if (billed() != std::to_string(poured())) return explore::broke("books equal the pump", books());
    return explore::broke("every order is paid", books());
  }

  explore::Verdict check() {
    // Each sale billed its own pour or none.
    for (const auto& [order, preset] : sales_) {
      const auto v = stored(
          "SELECT CAST(ROUND(COALESCE(SUM(f.volume), 0) * 100) AS INTEGER) FROM fueling_order f JOIN order_items i "
          "ON i.id = f.order_item_id JOIN orders o ON o.id = i.order_id WHERE o.deleted_at IS NULL AND o.id = '" +
          order + "'");
      if (v != "0" && v != std::to_string(preset))
        return explore::broke("a sale bills its own pour",
                              "order " + order + " of " + std::to_string(preset) + " billed " + v + "\n" + books());
    }
    // The orders no sale made: what the core made for pours nobody sold.
    std::string sold = "''";
    for (const auto& sale : sales_) sold += ", '" + sale.first + "'";
    const std::string unsold = "o.deleted_at IS NULL AND o.id NOT IN (" + sold + ")";
    const auto recovered = stored(
        "SELECT CAST(ROUND(COALESCE(SUM(f.volume), 0) * 100) AS INTEGER) FROM fueling_order f JOIN order_items i ON "
        "i.id = f.order_item_id JOIN orders o ON o.id = i.order_id WHERE " +
        unsold);
    if (recovered != std::to_string(keyed_))
      return explore::broke("the pours nobody sold are recovered",
                            "recovered " + recovered + " of " + std::to_string(keyed_) + "\n" + books());
    const int recovered_orders = count(
        "SELECT COUNT(DISTINCT o.id) FROM fueling_order f JOIN order_items i ON i.id = f.order_item_id JOIN orders o "
        "ON o.id = i.order_id WHERE f.volume > 0 AND " +
        unsold);
    if (recovered_orders > keyed_pours_)
      return explore::broke("a pour nobody sold is one recovered order",
                            std::to_string(recovered_orders) + " recovered orders for " + std::to_string(keyed_pours_) +
                                " pours\n" + books());
    const auto fleet = stored(
        "SELECT CAST(ROUND(COALESCE(SUM(f.volume), 0) * 100) AS INTEGER) FROM fueling_order f JOIN order_items i ON "
        "i.id = f.order_item_id JOIN orders o ON o.id = i.order_id WHERE o.deleted_at IS NULL AND "
        "f.contract_product_id = 'fleet-quota'");
    const bool no_hold = stored("SELECT COUNT(*) FROM settlement_journal WHERE status <> 'Done'") == "0" &&
                         stored("SELECT CAST(ROUND(count * 100) AS INTEGER) FROM contract_products") ==
                             std::to_string(kFuelExploreQuota * 100 - std::stoll(fleet)) &&
                         stored("SELECT CAST(ROUND(reserved * 100) AS INTEGER) FROM contract_products") == "0" &&
                         stored("SELECT state FROM cards") == "Ready" && !pump_armed();
    if (!no_hold)
      return explore::broke("no hold left",
                            "quota " + stored("SELECT count || ' reserved ' || reserved FROM contract_products") +
                                ", card " + stored("SELECT state FROM cards") + ", journal open " +
                                stored("SELECT COUNT(*) FROM settlement_journal WHERE status <> 'Done'") +
                                ", pump armed " + std::to_string(pump_armed()) + ", fleet poured " + fleet + "\n" +
                                books());
    // The price never changes here, so every litre billed is billed at it.
    const auto money = stored(
        "SELECT CAST(ROUND(COALESCE(SUM(f.amount), 0)) AS INTEGER) FROM fueling_order f JOIN order_items i ON i.id = "
        "f.order_item_id JOIN orders o ON o.id = i.order_id WHERE o.deleted_at IS NULL");
    if (money != std::to_string(std::stoll(billed()) * dorvant::testing::kPumpStationPrice / 100))
      return explore::broke("the money billed is the litres billed at the pump's price",
                            "billed " + money + " for " + billed() + "\n" + books());
    if (const auto off = dorvant::testing::order_off_its_lines(station_); !off.empty())
      return explore::broke("each order's total is its lines' amounts and what was paid", off + "\n" + books());
    return explore::held();
  }

  void sale(const explore::Step& s) {
    if (!up()) return;
    pay_closed();
    // A close may have met a kill point: the core is down then, and the sale is not made.
    if (!up() || open_pours() != 0 || pump_armed()) return;
    const auto litres = std::to_string(s.a / 10) + "." + std::to_string(s.a % 10);
    const std::string fleet = s.b ? R"(,"card_id":"fleet-card","contract_product_id":"fleet-quota")" : "";
    const auto preset = s.c ? std::to_string(s.a * dorvant::testing::kPumpStationPrice / 10) : litres;
    const auto last = stored("SELECT COALESCE(MAX(rowid), 0) FROM fueling_order");
    pump().lift(1);
    const auto reply = station_.runner().reply_to(
        station_.runner().send("start_fueling", station_.preset_args(s.c ? "Amount" : "Volume", preset, fleet)));
    // A sale the core was killed in may have been made all the same.
    const auto outcome = dorvant::testing::PumpRunner::outcome_of(reply);
    if (outcome != "ok" && outcome != "no answer") return;
    const auto order =
        stored("SELECT i.order_id FROM fueling_order f JOIN order_items i ON i.id = f.order_item_id WHERE f.rowid > " +
               last + " AND i.order_id NOT IN (SELECT order_id FROM recovered_pour_orders) ORDER BY f.rowid LIMIT 1");
    if (!order.empty()) sales_.emplace_back(order, static_cast<std::uint64_t>(s.a) * 10);
  }

  // Keyed on an idle pump no sale is on; waits for its end. A pour cut short (a stop the core sent
  // to take back the preset of a sale it let go of reaches the pump just after the pour began)
  // counts at what it poured: that too was poured with no sale on the pump.
  void pump_pour(std::uint32_t volume) {
    if (pump_armed() || open_pours() != 0) return;
    const auto before = pump().nozzle_now(1).total_volume;
    pump().lift(1);
    pump().pour_at_pump(1, volume);
    if (!wait([&] { return !pump().nozzle_now(1).fueling; }, 30s)) return;
    const auto poured = pump().nozzle_now(1).total_volume - before;
    if (poured == 0) return;
    keyed_ += poured;
    ++keyed_pours_;
  }

  void silence(const explore::Step& s) {
    pump().set_faults({.silent = true});
    if (s.b >= 1) wait([&] { return !pump().nozzle_now(1).fueling; }, 30s);
    if (s.b == 2) pump_pour(static_cast<std::uint32_t>(s.c));
    requests(static_cast<std::size_t>(s.a));
    pump().set_faults({});
  }

  // The totaliser set to `total` (a reset, a new counter, or near its wrap) while the core runs
  // and has billed every pour so far: a pour the core never read before its counter changed is
  // beyond what any record can tell. A count moved on by less than the least a reset step moves
  // it (100 l; a wrap step after another one may move it on by a few litres) is a pour to the
  // record (but for a move less than the last pour's figures once a reading showed its end:
  // TotaliserSetOnByLessThanTheLastPour): not played.
  void set_total(std::uint64_t total) {
    // Nor while the core runs to a kill point it has not reached: it may end at any moment, before
    // it reads the new count, and a count changed while it is down is beyond any record too.
    if (!up() || kill_pending_ || pump_armed() || open_pours() != 0) return;
    if (const auto now = pump().nozzle(1).total_volume; total > now && total - now < 100 * 100) return;
    if (!wait([&] { return billed() == std::to_string(poured()) || !up(); }, 30s) || !up()) return;
    if (pump_armed() || open_pours() != 0) return;
    const auto n = pump().nozzle(1);
    wrapped_ += n.total_volume - base_;
    base_ = total;
    pump().set_totals(1, total, total * dorvant::testing::kPumpStationPrice / 100);
    wait_counter_doubted(total);
  }

  std::uint64_t base_ = 0, wrapped_ = 0;  // what `poured` counts from
  std::uint64_t keyed_ = 0;               // hundredths poured at the pump, no sale on it
  int keyed_pours_ = 0;
  std::vector<std::pair<std::string, std::uint64_t>> sales_;  // order, its preset in hundredths
};

explore::Explorer fuel_explorer_of(const std::string& protocol, int turn, std::uint64_t first_seed = 1) {
  return explore::Explorer{"fuel",
                           // Each protocol draws its own schedules from a seed.
                           [turn](explore::Draw& d) {
                             for (int i = 0; i < turn; ++i) d.next();
                             auto schedule = fuel_explore_schedule(d);
                             explore::pace_from_environment(schedule);
                             return schedule;
                           },
                           [protocol](const explore::Schedule& schedule) {
                             FuelExploreScene scene(protocol);
                             if (auto failed = scene.begin(); !failed.empty())
                               return explore::broke("the station is set up", failed);
                             for (const auto& step : schedule) scene.apply(step);
                             auto verdict = scene.settle_and_check();
                             if (!verdict.held) scene.keep_logs();
                             return verdict;
                           },
                           2, first_seed};
}

// Seeds past the suite's own that still break, each on a fault not mended yet (scripts/explore.sh
// fuel --seed N):
// - Azt 20 (a sale killed twice, then a restart with the line silent, left its pour open),
//   BlueSky 3 (a hold left after a sale started after a kill at "order closed" on a nozzle whose
//   totaliser lied twice) and Azt 57 (books off the pump's totaliser) broke on some plays only, on
//   a busy machine. None broke again in 140 plays each, up to twelve at once on four cores with
//   as many busy loops beside them, nor Azt 20's schedule in 135 plays with its kill moved over 0
//   to 40 requests and the restart's silence over 10 to 60: a timing they broke on is not found
//   again.
// - Genuine 13, Shelf 15 and Sanki 17 held on every replay since they were listed: a timing they
//   broke on is not found again.
// - Sanki 20 (open, the known case below; 1 play of 4 beside busy processes, held on replay on
//   idle cores): the counter set 346 l on (doubted), a 0.98 l pour keyed and adopted as it ran at
//   the billed reading, then the counter reset to 10 % of the set count before any reading showed
//   that pour's end: the reset, 33.71 l past the billed reading, is billed as pours keyed unseen
//   before it (a move past a pour adopted at the billed reading whose end no reading shows is
//   billed; see Shelf 878). Sanki 2069 the same way (1 play of 150 in a sweep, held on replay): the
//   counter set 183 l on, restarts, a 1.68 l pour, the counter reset to 10 % of its count with the
//   core up, the core killed and started with the line silent: the reset billed as a 16.78 l
//   recovered pour. Left open: nothing the pump tells parts the reset from Shelf 878, a false
//   answer far off (in place of the set count) after pours keyed unseen before the adopted one,
//   whose arming at the billed reading then stands short of them. Both show the same readings
//   (the billed one, a count far off, the count past the adopted pour's end) and the same figures
//   (the adopted pour's own); a rule that takes the move for no pour loses 878's pours. Only a
//   reading at the adopted pour's end tells, and none came before the reset.
// - Sanki 63 (an explorer fault, held since): the counter moved 174 l on (doubted), then reset to
//   15 % of that while the core was away: the reset reads as a 26.1 l pour from the old count,
//   which no record of readings can tell from one. The explorer plays a counter set only with the
//   core up, and took a core started to be killed at a point it had not reached yet for one: it
//   ended there before it read the reset. No counter is set while such a kill is pending now, and
//   Sanki 63 and Azt 63 hold on replay.
// - BlueSky 77 (mended): a pour billed, then three answers of the count before it over the 5 s a
//   drop takes to be believed (a new series begins there), then the counter reset to 29 % of the
//   pour before any true answer came: the reset read as a 0.45 l pour in the new series. The
//   readings alone cannot tell it from one; the pump's last pour figures (still the billed 1.58 l
//   pour, more than the move) do, and are held against such a move now: a move less than the
//   pump's last pour, when that pour is the newest one billed and the move is measured from a
//   series begun after it (not one a confirmed count began past it: Genuine 559 below), is no
//   pour, and a new series begins at it (TotaliserResetAfterStaleDrop).
// - Genuine 100 (mended): two zero answers of a count still at 0 held back until a silence in
//   which a 2.16 l pour was keyed; the first answer after the silence (0, what the record
//   reached) was believed, a sale armed at it, and the core stopped at once: after the restart
//   the totaliser past the arming billed the keyed pour to the sale. No reading tells the lie (0
//   can be true); the pump's last pour figures, changed across the silence, do: they are read
//   after a silence before any reading there is current or an arming, and a reading short of the
//   pour they show since is stale (SilentPourStaleTotal; on Shelf and Azt too since Shelf 434:
//   answers late while a 1.93 l pour was keyed, answers lagging behind it, and the next sale armed
//   at the count before it billed that pour; across a restart too since Genuine 745, the figures
//   kept on the nozzle's record). Still open on Sanki, BlueSky and Korvane.
// - Shelf 242 (mended): the counter set 1.07 l below its wrap (doubted), a 2.80 l pour keyed in a
//   silence across the wrap, then one absurd answer: the false answer took the doubt's place, and
//   the reading after it was believed as a 1.73 l pour from the count before the set. A count
//   doubted past the reach is now taken up again by the readings that go on from it after one
//   doubted answer that did not agree took its place (TotaliserFalseAnswerAfterASet); across a
//   restart too since Genuine 255.
// - BlueSky 246 (mended): the counter set 355 l on (doubted), the core killed, 3.39 l keyed while
//   it was down, and the first answer after the restart a zero, the very count the record had
//   reached: it refuted the doubt, a sale was armed at it, and the readings after the sale took
//   the count for a new one, the keyed pours lost. A count doubted past the reach is now refuted
//   only by two readings in a row that the reach believes; the first changes nothing and arms no
//   sale (TotaliserDoubtKill FarOnStaleAnswer).
// - Genuine 255 (mended): the counter set 2.43 l below its wrap (doubted), a 1.44 l pour keyed
//   and adopted as it ran, one absurd answer (doubted in the set count's place), the core killed,
//   a 1.98 l pour keyed while it was down: the set count's doubt, behind the absurd one, was kept
//   in memory only, so after the restart the reading across the wrap (99) was held to the absurd
//   count alone, doubted as a new count and a new series begun there, the 1.98 l lost. The doubt
//   behind the kept one is kept on the record with it now and taken up with it after a restart,
//   and it stays behind while the readings agree with the newer doubt (two absurd answers in a
//   row hid it too) (TotaliserFalseAnswerAfterASet Killed, KilledAfterAnAdoptedPour,
//   TwoFalseAnswers). Still open: only one doubt is kept behind; two false answers of different
//   counts after the set still hide it.
// - Genuine 559 (mended): the counter set 233 l on (doubted), a 1.47 l pour keyed and adopted as
//   it ran (billed from the record's 0), two zero answers (doubted in the set count's place), the
//   core killed, 1.25 l keyed while it was down, then after the restart (the line silent a while)
//   a 2.18 l pour adopted as it ran before the totaliser answered. The readings went on from the
//   set count (taken up again from behind the zero's doubt) and confirmed it; the series began at
//   the set count plus the two pours billed while it was doubted (236.65 l), and the reading after
//   it (237.90 l), 1.25 l past and less than the newest pour's figures (2.18 l, armed in the series
//   before), was taken as no pour by the rule that mends BlueSky 77, and a new series begun there:
//   the 1.25 l lost. A series a confirmed count begins past the pours billed while it was doubted
//   is kept so on the record now (its first reading's source), and those pours are its own: the
//   move past it is billed, a restart between the two too (TotaliserFalseAnswerAfterASet
//   APourAdoptedAfterTheSilence, KilledThenAPourAdoptedAfterTheRestart; Shelf, Azt and BlueSky
//   lost it the same way, the 1.98 l keyed in a silence or while the core was down). Still open:
//   with the line heard through from the doubt to its confirmation, a move past such a series is
//   held to the pump's figures (a counter set twice, Sanki 290), so a pour begun and ended between
//   two polls there, then a pour adopted before the confirmation, would be taken as no pour; not
//   played.
// - BlueSky 284 (mended; broke once with the five protocols played side by side, held on every
//   replay since) and Shelf 305 (mended): a pour keyed at the pump went unseen (0.76 l; on Shelf
//   0.91 l, no status showing it, lagging answers of the count before it on either side and
//   answers late for a while, the line silent too in the full schedule, not in the one cut
//   down), and the next pour was armed short of the pump's count: a 2.35 l pour adopted as it
//   ran, armed at the billed reading; on Shelf a 4 l fleet sale armed at the lagging count. The
//   reading after that pour, past its end by the unseen pour and less than its figures, was taken
//   as no pour (the rule that mends BlueSky 77 above), and the unseen pour was lost. No silence
//   need come between, so no mark of the line heard at the arming would prove it. That rule now
//   holds only where the move is measured from a series begun after the newest billed pour closed
//   (the drop of BlueSky 77); measured from that pour's own end, the move is billed, the record
//   alone deciding, across a kill too, unless a reading the pump gave at that end is kept: then no
//   pour keyed unseen before that pour is in the move, and a move less than its figures is the
//   counter set on (TotaliserSetOnByLessThanTheLastPour). In 284 and 305 no reading showed the end. Nor is it taken for
//   a counter set twice (the rule that mends Sanki 290 below) when answers lagging behind the sale's pour were doubted
//   as a drop just before it: only a count doubted past the reach makes the reading after it suspect
//   (TotaliserUnheardPourBefore).
// - Shelf 341 (mended): the counter set 2.14 l below its wrap, confirmed, the line silent, then
//   two zero answers: a zero is 2.14 l past that count across the wrap, inside the flow bound, so
//   it was believed and billed as a 2.14 l recovered pour that nobody made (the pump's last pour
//   figures showed none). A reading believed only across the wrap is billed now only where those
//   figures show a pour the billed ones do not, as a move past a doubt heard through is (Sanki and
//   Shelf 290 below); else a new series begins at it (TotaliserAnswerAcrossTheWrap).
// - BlueSky 429 (mended): the counter set 1.69 l below its wrap (confirmed), reset
//   to 24 % of that (doubted as a drop), then set 0.70 l past the first set: the reading after the
//   doubted drop was believed as a 0.70 l pour and billed as a recovered order nobody poured. A
//   doubted drop then a reading past the reach is what a pour ended after lagging answers reads
//   as; a drop further below the reach than the nozzle could pour in the bound's time is no lag,
//   and the move after it is held to the pump's figures now, as after a count doubted past the
//   reach (TotaliserSetAgain ResetThenPast, on Sanki too now). As played, the
//   three counts all came before the first was confirmed: the set count, doubted, then the reset
//   doubted in its place, then the count set on, which went on from the set count and confirmed
//   it, the 0.70 l between billed as a pour keyed while the count was doubted. With the line heard
//   through, that move is held to the pump's figures now too (SetResetSetOn, every protocol); the
//   full schedule broke, the core restarted between the counts (a doubt taken up after a
//   restart is not one heard through, and a pour keyed while down is billed from its first
//   reading); it holds on every protocol in the replay since no counter set is played while a
//   kill point is pending (see Sanki 63).
// - Genuine 421 (mended): a 1.23 l pour keyed while the core was down (billed), the counter reset
//   to 47 % of its count with the core up (0.57 l, doubted as a drop), answers late, and a 1.99 l
//   pour keyed before the drop was confirmed: the reading after it (2.56 l) stood 1.33 l past the
//   count the record reached, inside the flow bound, so it refuted the drop and was billed as a
//   1.33 l pour from the reach, the 0.66 l of it below the reach lost. The readings alone cannot
//   tell it from a pour after answers lagging behind the last one; the pump's figures of its last
//   pour can: 1.99 l, more than the move and not the newest billed pour's, so that pour began
//   below the billed reading, on a counter set back before it. A new series now begins at the
//   reading less those figures, and the pour is billed whole from it. Where the pump showed that
//   pour before the reading (a delivery seen, or Genuine's figures read after a silence), a reading
//   short of it was taken as stale for ever and nothing was billed: one past the billed reading
//   that the pump answers again over the 5 s a doubted count takes is the count now, where no sale
//   waits for it. On Sanki the pour's numbered record, read before the totaliser moved and billed
//   to nobody, is taken as its figures when asked for again (TotaliserPourOnAResetCount, every
//   protocol: between two polls, in a silence, the core down). Still open: pours keyed between the
//   counter's drop and the last one show nowhere and are not billed; a sale waiting for the
//   totaliser at such a reading is not armed until the core restarts.
// - Genuine 493 (mended; BlueSky and Azt broke the same way): a 2.97 l pour keyed in a silence of
//   76 requests, a 2.18 l pour keyed at the pump after it and adopted as it ran (armed at the
//   billed reading, before the silence), and the totaliser answering three times behind that pour
//   (2.97 l, the count before it). The reading stood 0.79 l past the adopted pour's end and was
//   billed as a recovered pour at once; the true reading after it moved by exactly the adopted
//   pour's figures, taken for another pour of them, and billed again: the books equal the pump,
//   yet the first pour was two orders and the second pour's figures billed twice. A reading past a
//   pour adopted at the billed reading whose end no reading shows, the pump's figures of its last
//   pour that pour's own, may be the count before it: it is billed only once it stands as a
//   doubted count must to be confirmed, and the reading past a lagging one is billed whole from
//   the adopted pour's end (TotaliserUnheardPourBefore AdoptedPourLaggingAfter, every protocol).
// - Genuine 745 (mended) and BlueSky 745 (open): the totaliser answering behind the last pour, a
//   2.20 l pour keyed in a silence of 52 requests, the core restarted: its first readings are the
//   stale count the record reached, a 2.2 l sale is armed there and the core killed, and after
//   the next start the keyed pour is billed to that sale. The pump's figures of its last pour
//   read before the silence were kept only in memory, so the start could not hold the readings
//   to them. They are kept on the nozzle's record now (nozzle_last_pour_figures), and a core's
//   first answer from the pump has them read again and held against those, as after a silence
//   (PourWhileAway, on Genuine, Shelf and Azt). BlueSky gives its figures only on the fuelling
//   read, so no idle check reaches it.
// - BlueSky, Azt, Genuine and Shelf 878 (mended): a pour of 2.77 l keyed while the core was down,
//   the pump's first totaliser answers after the start an absurd count (doubted), then a 2.33 l
//   pour keyed and adopted as it ran before any true reading. The adopted pour was armed at the
//   billed reading, though the count stood 2.77 l past it; the true reading after it refuted the
//   doubt, was held to the pump's figures (a move believed while a count doubted past the reach
//   stood), and those figures were the adopted pour's own, the newest billed: taken for a counter
//   set twice, a new series began there and the 2.77 l was lost. A move past a pour adopted at the
//   billed reading whose end no reading shows is billed now (LastBilledPour::end_unread; on Sanki
//   the same through its numbered record): TotaliserPourWhileDown
//   APourWhileDownBeforeAnAdoptedPourIsBilledPastAnAbsurdAnswer, every protocol.
// - Azt 711 and 756 (mended): a sale armed, the pump's record of its last pour read before the
//   sale poured (vol 0) and held for the totaliser, whose reading went unanswered (answers 272 ms
//   late); the next reading came after the pour, past the arming, and made the held record the
//   sale's: the sale closed at 0 l and its pour was billed as an order nobody sold. A held record
//   is the sale's only where the move past the arming can be it (FuelingAnswers
//   AHeldRecordThatCannotBeTheMoveIsNotTheSalesPour).
// - Shelf 847 (held since the 878 mend, its cause not proven): answers late, a 2.26 l pour keyed,
//   the counter reset to 43 % with the core up, the core killed, 0.97 l keyed while it was down,
//   then a 2.90 l pour adopted: the books 0.97 l short, the adopted pour armed at the billed reading.
// - Azt 960 (mended on Genuine, Shelf and Azt): set 1.98 l below its wrap (confirmed), then 485 l
//   on (doubted), the core stopped and started, then set 1.70 l below the wrap: the 0.28 l past the
//   series' reach was billed as a pour nobody made. A doubt taken up after a restart was never one
//   heard through. Now the pump's figures of its last pour, read after a silence or a start and
//   equal to those read before it (kept on the record across a restart), vouch for the gap: the
//   doubt counts as heard, and the move after it is held to the figures. A doubt taken up before
//   the start's check has answered is held as heard until it does (TotaliserSetAgain
//   RestartBetween). On Sanki, BlueSky and Korvane, whose figures are not read idle, a move past
//   the reach believed after the start or a silence is held now to the figures the check of a move
//   past the billed pours reads there (the numbered record, the display), as a move past a doubt
//   heard through is: on Sanki with the newest billed pour's number only, on BlueSky and Korvane
//   only a move short of the figures or empty figures with none billed, and from a billed pour
//   only once a reading at its end is kept (its sale may have been armed at a stale answer short of
//   a pour keyed unseen before it) (RestartBetween, SilenceBetween, SetInASilence,
//   SetInTheStartsSilence; PourKeyedWhileDown bills the pour).
// - Sanki 928 (mended, every protocol): the counter set 128 l on (doubted), the core killed,
//   2.18 l and 2.42 l keyed while it was down, and after the start the true count (agreeing with
//   the doubt) then three answers lagging behind the last pour: the lagging answer took the
//   doubt's place, the count was confirmed at it, and the 2.18 l between the set count and it was
//   never billed. A reading behind the doubt's newest agreeing one and at or past its first is a
//   lagging answer now, which changes nothing (for up to kTotaliserConfirmTime of such readings
//   alone): TotaliserDoubtKill FarOnLaggingAnswers.
// - Sanki 945 (mended; the known case of a stale count on Sanki, whose idle records are read on
//   their own rules): answers 259 ms late, a 1.39 l pour keyed, then a 2.8 l sale: the sale was
//   armed at the count before the keyed pour and billed it, the totaliser past the arming read
//   after the pump acknowledged the preset and before the start went out. A pump that pours a
//   sale only on the station's start (all but Shelf and Genuine) cannot have poured for it before
//   then: the move is billed on its own and the sale armed again past it, and so it is in the
//   inquiry into a preset whose answer never came, and across a restart before the start went
//   out (fueling_order_start_sent keeps when it did): PourBeforeTheStart, Sanki, BlueSky, Azt.
// - Shelf 1135 (mended): answers late from the start (286 ms, then 170 ms), a 1.56 l
//   pour keyed, the core started, then a 4.5 l amount sale: the sale is armed at the count before
//   the keyed pour and billed it. The line's regular cycle had become the late answers' 170 ms,
//   and the pour (this pump pours 10 l/s, twice the default flow bound) began and ended inside
//   one cycle, while the simulator held its answer back: no status showed it, and the reading
//   from before it was current when the sale started. The answers after the pour came in a
//   burst, one just after the sale was armed at the old count: given in an exchange begun before
//   the sale's preset was handed to the port, it is no pour of the sale's on any pump now; the
//   move is billed on its own and the sale armed again past it (FuelingAnswers
//   AMoveInAnAnswerFromBeforeThePresetIsNotTheSales; each answer carries when its exchange
//   began). Where those answers were cleared from the line unread instead (a late answer is
//   dropped before the next request; 1 play of 3 beside busy processes, none on idle cores), the
//   figures the sale's preset waited on were the first of the burst, given before the pour, and
//   the next reading came after the preset: the sale was billed the keyed pour, its own pour a
//   recovered order. The port now counts the answer bytes it leaves unread (cleared before a
//   request, or read behind an answer's frame), and an answer after any is the first after a
//   silence: readings from before are not current and the figures are read again. Figures that
//   vouch for a held reading let the preset go only with the dispenser's next answer, once that
//   shows nothing left unread since them (UnreadAnswers.APourInAnswersClearedUnreadIsNotTheSales,
//   Shelf answering a request behind then all at once; on Genuine and Azt, whose answers are read
//   only in their own request's window, the figures with the pump's later word right behind
//   them in one write: the first frame is read, the rest counted unread, a follow-up exchange's
//   answer counted as any). A line that leaves a byte behind most answers (a turnaround glitch,
//   padding) would have been a silence on every answer, no sale ever armed: unread bytes are a
//   silence only while at most 3 of the dispenser's last 8 answers came after some, and a frame
//   is read past a byte behind it (StrayByteAfterAnswers, every protocol with a frame end).
// - Sanki 1160 and Sanki 1233 (the explorer fault of Sanki 63, held since): the counter set 209 l
//   on, the core restarted to be killed as the reading was kept, then the counter reset to 19 % of
//   its count, taken for one with the core up: the reset was billed as a 39.71 l pour nobody made.
//   In 1233 the core, started to be killed as the reading was kept, ended before it read a count
//   set 2.07 l below the wrap, and a 1.67 l pour keyed on it went into the new counter's series.
// - Azt 1185 (mended): a 1.94 l pour keyed in a silence, the counter reset to 41 % with the core
//   up, the core killed, 2.97 l keyed while it was down, and the core started with the line
//   silent: the second pour was billed 1.82 l, 1.15 l short. Its figures, which show it began
//   below the billed reading, were asked for before the pump's type was read (the type's first
//   read went unanswered in the silence, the next was due 5 s on), so no answer could be read,
//   and after three asks the move alone was billed. A number the link cannot read for want of
//   the type now has the type read at once, and the figures asked again are read
//   (PortLinkTest.AnAztNumberAnsweredBeforeThePumpsTypeHasTheTypeReadAtOnce).
// - Sanki 1367 (mended): the totaliser answering behind the last pour, the line silent, then a
//   0.85 l pour keyed at the pump at twice the default flow bound (it ends within one poll), a
//   2.4 l sale started at once and armed at the count from before it (the answer after the pour
//   lagged behind it), and the core restarted with the sale's preset on the pump, its start not
//   gone out: the pump's record of the keyed pour, no pour billed on the nozzle, came before the
//   totaliser, and the read-back took it for the sale's own and billed the sale 0.85 l. A pump
//   that pours a sale only on the till's start cannot have poured for a sale whose start never
//   went out: its figures are no pour of the sale's, the move past the arming is one recovered
//   order and the sale is armed past it (FuelingAnswers.AfterARestartAPourBeforeAnUnstartedSaleIsNotItsOwn).
// - BlueSky 2032 (held on replay since BlueSky 2206's mend; the known case of a pump that pours a
//   sale only on the till's start, whose idle figures are not read): the totaliser answering
//   behind the last pour, a 1.63 l pour keyed while the core was down, then a 1.8 l amount sale
//   armed at the stale count, its start sent, and the core killed: after the restart the pump's
//   figures (the keyed pour's, shown on the fuelling read) and the move past the arming agreed,
//   and the sale was billed 1.63 l; its own 1.8 l became a recovered order. Books equal the pump.
// - BlueSky 2206 and 2233 (mended; pumps whose idle figures are not read): a 1.52 l pour keyed
//   with answers late, then a 2.6 l sale armed at the stale count and the core killed as it
//   poured: the read-back split the move as the sale's pour first, billing the sale the keyed
//   1.52 l; and a 1.64 l pour keyed in a silence after a stale answer, then a 1.6 l fleet sale
//   armed at the stale count, its start sent, the core killed before the pump had it: billed
//   1.64 l. A last pour that ended at the sale's preset is the sale's own, the move before it a
//   recovered order; a last pour past the sale's preset, or of nothing, is none of the sale's, and
//   the move is billed on its own with the sale armed again past it
//   (TotaliserRecord.APourKeyedBeforeASaleArmedAtAStaleCountIsNotTheSales,
//   TotaliserRecord.APourPastASalesPresetBeforeItPouredIsNotTheSales; Shelf's display, cleared by
//   the sale's preset, read 0 there, and the sale was billed 1.6 l the pump never poured). One step
//   beyond, with the core running and the line silent after the stale arming (no seed played it):
//   the totaliser alone showed the 1.64 l move, taken as the sale's unheard pour, and the sale was
//   billed 1.64 l on a preset of 1.6 l on all but BlueSky. A move past what the preset lets the
//   pump pour has the figures held against it as after a silence now (the same test, "the line
//   silent").
// - Sanki 2180 (mended): the counter set 2.05 l below its wrap and doubted, the
//   core restarted, one zero answer, the core stopped before it confirmed that count, then a
//   1.49 l pour keyed while it was down: the first reading after the start (the doubted count and
//   the pour) was confirmed as a new series of its own, and the pour was never billed (the books 0
//   of 1.49 l). The zero, read across the wrap, had agreed with the set count (2.05 l on), and the
//   true readings, behind it, took the doubt's place. A reading behind a doubt's newest agreeing
//   one and at or past its first is a lagging answer across the wrap too now (see Sanki 928), and
//   once such readings have stood alone for kTotaliserConfirmTime behind a newest reading across
//   the wrap, on from the doubt's first reading by exactly the pump's figures of its last pour
//   read since the start (on Sanki its numbered record, the first this process reads; not the
//   newest billed pour's), the doubt goes on from that first reading with them and the pour is
//   billed from it, the move held to those figures (TotaliserDoubtKill BelowTheWrapZeroAnswer).
//   Without such figures they are taken as before, so the counter set on once more, nothing
//   keyed, bills nothing (BelowTheWrapZeroAnswerSetAgain, every protocol). Genuine and Shelf had
//   not read their figures since the start by then (no reading was believed, so no check asked for
//   them), and took the readings as before: a pump that gives its figures on an idle nozzle is
//   asked for them at that point now (three times at most, a reading apart), the doubt standing
//   until they come. BlueSky and Korvane, whose figures come on the fuelling read only, have the
//   display read for it at that point now (BelowTheWrapZeroAnswer on them too).
// - Sanki 3115 (mended, every protocol): the counter set 1.64 l below its wrap (doubted) on a
//   record that stood at 0, a 2.19 l pour keyed in a silence, the core killed, and after the start
//   the true count twice (agreeing with the doubt across the wrap), then two zero answers: the
//   reach, 0, believed each with no move, so the two refuted the doubt, it left the record, and
//   the next true reading was billed as a 0.55 l pour from 0; the 1.64 l before the wrap was lost.
//   A zero read across the wrap stands in the doubt's span, behind the count its readings went
//   on to: a reading at the very count the record reached is such a lagging answer too now (the
//   count before the set as well), and changes nothing for the time a doubt takes
//   (TotaliserDoubtKill BelowTheWrapAnswersAtTheReach).
// - Shelf 2117 (mended): the counter set 1.89 l below its wrap and confirmed as a new series with
//   answers late, the figures asked to decide what began it unanswered, then a 2.30 l pour keyed
//   in a silence: the reading past the series' count was kept as that series' beginning still to
//   decide, the figures decided it as no pour, and the pour was never billed
//   (FuelingIdlePump.APourPastANewSeriesStillToDecideIsBilled).
// - Shelf 2689 (mended): the counter set 115 l on with the core up (doubted), the line silent after
//   the pour's end, then reset to 53 % of its count with the core up: 60.95 l was billed as a
//   recovered pour nobody made. The silence left the doubt unheard, and the second reading that
//   refuted it came before the pump's figures of its last pour, read again after the silence, had
//   answered: not held to them, the move was billed once they came, though they were those read
//   before the silence. A reading believed past the reach while that check is still to answer is
//   held to the figures now (NozzleState::move_held_for_check): the same ones as before hold it as
//   a move past a doubt heard through (a new series begins at it, nothing billed); others show a
//   pour that ended in the silence and let the move be billed (TotaliserSetAgain SilenceBetween).
// - Shelf 2752 (mended; the books right): a 2.37 l pour keyed, the core restarted to be killed as
//   the pour's figures were stored, then a 3.5 l amount sale with the nozzle out and answers late
//   (248 ms, then 165 ms): the sale's preset went unanswered, was released as refused, and the
//   3.5 l the pump poured for it was adopted as a recovered order (in other plays, the sale's
//   0.06 l). The pump took every request and answered each late, in order: requests queued at it,
//   the line's cycle took the late answers' pace, and each answer read was to a request sent a
//   queue before, so the totaliser and the statuses read "after" the release was decided were the
//   pump's from before it took the preset; the Shelf index, the same on every request since the
//   last answer taken, cannot tell them apart. A preset whose answer never came, on a pump that
//   runs it on the lift (Shelf, Genuine), is released now only on the pump's own answer to a
//   totaliser read sent after its disarm (a stop, a zero preset) on a line drained before it
//   (quiet for kDrainQuiet: no answer to an older request still coming; DispenserResponse::own),
//   not past the arming; one past it proves the sale's pour. While none comes the order is kept,
//   the disarm and the read sent again (FuelingLateAnswers.APresetAnsweredPastItsWindowIsTheSalesPour,
//   "answers 248 ms late for a while"). A Genuine pump that never answers the zero preset kept
//   the order and its holds for ever that way: its own reads, three over 5 s not past the arming
//   with the nozzle hung up throughout, release it at 0 now, and a preset the pump kept pours as
//   an order nobody sold (FuelingDisarm.ASaleWhoseDisarmThePumpNeverAnswersEndsAtZeroWithItsHolds).
// - Azt 705 and Shelf 705 (mended): the counter reset to 47 % with the core up (of a count of 0: it
//   moved nothing), the core stopped, started with the line silent, then the counter set 194 l on:
//   the 194 l was billed as a pour nobody sold. The reading came 37 s after the record's newest
//   one, within what the nozzle could pour since: believed with no doubt, before the start's check
//   of the pump's figures had answered, and billed though those figures (vol 0, none billed) were
//   the ones kept from before the start. Held to them as in Shelf 2689 now (TotaliserSetAgain
//   SetInTheStartsSilence, and SetInASilence with the core up; on BlueSky, Korvane and Sanki since
//   Azt 960's note). Still open where the figures vouching for the gap are neither the newest
//   billed pour's nor empty with none billed (a pump whose record shows a pour from before the
//   till's first reading, or pours billed as one recovered order).
// - Sanki 290 and Shelf 290 (mended): the counter set 117 l on (doubted), then reset to 1 % of
//   that with the core up, a little past the count the record reached: the reading was believed
//   as a 5.65 l pour from it, though no status showed a pour and the pump's last pour figures
//   (vol 0; on Sanki its record numbered 0) showed none. A reading believed past the reach while a
//   count doubted past it stood, the line heard through, is billed only where those figures (on
//   Sanki the numbered record) show a pour the billed ones do not; else a new series begins at it
//   (TotaliserSetAgain). The same with the core down or the line silent between the two counts is
//   mended on Genuine, Shelf and Azt since (Azt 960, Shelf 2689). With a sale waiting for the
//   totaliser the reading was billed as a pour before the sale was armed at it (its preset's path
//   billed what the reading stood past the record without holding it to the figures): on Genuine,
//   Shelf and Azt the figures are read after such a reading now before the preset goes, and decide
//   the move as on an idle nozzle (TotaliserSetAgain SaleWaiting, SaleWaitingSilenceBetween); on
//   Sanki, BlueSky and Korvane, whose figures are not read idle, the numbered record or the display
//   is asked for that reading alone now. With the silence between, BlueSky and Korvane still bill
//   the move past the display's figures (they may be the last of pours keyed in it).
// - The suite's kill row TotaliserKill Azt_SaleAfterPumpPour_RecoveredOrderMade (mended; it broke
//   once in a fuel-set run on three loaded cores, and in none of some 380 plays beside busy loops
//   since): a pour keyed while the core was down, a sale started on the new core while the order
//   of that pour was being made, the core killed once that order was committed. The order was
//   made open and closed from the pump's figures after its commit, so the restart found two open
//   pours on the nozzle, read back the sale's alone (a nozzle carries one order's read-back) and
//   left the pour nobody sold open for ever. Such an order is made whole in one transaction now,
//   as the one billed from the totaliser always was (FinishedPourAdoptionKill, every protocol: the
//   sale started while the answer path is held just before that order is made).
// - Genuine 1 (a suite seed), on a heavily loaded machine only, three ways. Not seen again (none
//   in 280 plays, up to ten at once beside busy loops, nor in some 550 since, three at once on
//   three cores beside two busy loops a core and synced disk writes): a sale started while the
//   core was away and the count set near its wrap was doubted stays open unpoured after the
//   restart. Mended: a pour
//   keyed at the pump ended before the core could adopt it (it saw its start and its figures), the
//   totaliser then answered zero, the count before that pour, and the next sale was armed there;
//   its end unheard in a silence, the sale was billed the keyed pour and its own became a
//   recovered order. A reading short of a pour the pump showed with no sale on it since the billed
//   reading is stale now, never found all billed or an arming (UnsoldPourStaleTotal). Once in 280
//   plays: the 0.85 l pour keyed before the core's first totaliser reading of the nozzle, that
//   reading the first zero answer: a new pump's count to any record, the pump's figures of its last
//   pour (0.85 l) read after it as a pour before it; the sale was armed at 0, its preset unanswered
//   in the silence, the core killed, and after the restart the totaliser past the arming billed the
//   keyed pour to the sale. The explorer now plays its faults only once the core has kept its first
//   reading of the nozzle. Mended since, the same on a nozzle already read: a pour begun and ended
//   in a silence shorter than the line's second (kUnheardGap; 0.85 l in 5 unanswered requests), or
//   between two polls of a core starved that long, then the totaliser answering twice its count
//   before it (or the sale started as the line answered again, the reading from before the silence
//   still current): the sale was armed at that count and, killed before it poured, billed the keyed
//   pour after the restart. Any answer later than the dispenser's regular cycle by half a lost
//   answer's wait (kAnswerLostLag) now ends the currency of its readings as a silence of a second
//   does, and on Genuine, Shelf and Azt has the pump's figures of its last pour read before one is
//   current again (ShortSilencePour). A pour begun and ended between two answers closer than that
//   broke the suite's play once more in a fresh clone's run beside 30 busy loops on 15 cores (the
//   0.85 l pour keyed with the core up, the totaliser's zero answers its count before that pour,
//   the sale armed there billed it after a restart). Mended since: a sale's start on those pumps
//   has the figures read again before its preset goes, and the reading it would have been armed at
//   is held back for them (FuelingIdlePump.APourBetweenTwoAnswersIsNotTheNextSales;
//   ShortSilencePour.APourBetweenTwoRequestsArmsNoSaleAtTheStaleCount). It still broke the
//   suite's play the same way in 2 of 3 fresh clone's runs beside 30 busy loops after that mend
//   (the sale armed at 0, the zero answer, and billed the keyed pour). Mended since: the core
//   starved, one status showed the keyed pour begun (nothing poured yet) and its end fell between
//   two answers. The delivery shown left the figures read before it no longer fresh, so the sale's
//   start armed at the stale count without reading them again; and figures read idle after it,
//   unasked for a check, were held at the stale count as a pour it counted. The start now reads
//   them wherever figures were read before, and other figures, asked for or not, bound the count
//   past the ones before (FuelingIdlePump.APourBetweenTwoAnswersIsNotTheNextSales, the pour shown
//   begun; ShortSilencePour.APourShownBegunThenEndedBetweenTwoRequestsArmsNoSaleAtTheStaleCount).
//   It broke the suite's play the same way in 2 of 20 plays beside two busy loops a core and a
//   loop of synced disk writes on three cores after those mends (the sale billed the 0.85 l keyed
//   pour after the restart). Mended since: the core starved as the keyed pour ran, and the sale's
//   start came before it read the answers that show that pour, so the sale's preset waited for the
//   totaliser; the pour then shown counted for nothing (a sale was on the nozzle), and, on a
//   nozzle whose figures of its last pour had not been read yet, the zero answers armed the sale at
//   0. A pour shown while a sale's preset waits for the totaliser is nobody's sale's now (the pump
//   has not had the preset), and a reading short of it arms no sale
//   (FuelingIdlePump.APourShownWhileASalesPresetWaitsArmsItPastThatPour). It broke the suite's
//   play the same way once more in a fresh clone's run after that mend (the 2.6 l sale billed the
//   0.85 l keyed pour), not on replay (180 plays beside four busy loops a core since): the play
//   began its faults once the core had kept its first totaliser reading, and the keyed pour could
//   end before the core had first read the pump's figures of its last pour. Figures read first
//   have nothing to be held against: a pour they show may have ended before the first reading,
//   and the zero answers after it, that first reading's count, stand (a pump the till never knew
//   before). The explorers now begin their faults once the core has both (read_at_start). Still
//   open: a pour whose figures equal those of the pour before it, a pump that gives no figures
//   when asked then, and a pour shown running whose end and a pour after it fall in a silence
//   shorter than kUnheardGap.
// - Genuine 2 (a suite seed) broke on a heavily loaded machine, two ways, both mended: a pour keyed
//   at the pump, adopted from the one reading the core took of it before the line fell silent (the
//   core starved), stayed open at that figure, never read again once the pump stopped; and a sale
//   started while that pour was being adopted was linked to the nozzle, then put out of sight by
//   the adoption's link, open unpoured for ever (AdoptedPour tests).
// - Genuine 198 (mended): a sale's pour made while the line was silent, then the core restarted;
//   two stale totaliser answers (its count at the arming) released the sale as never poured, and
//   its own pour became a recovered order. The pump's figures of its last pour, a pour no sale was
//   billed, are read before such a release now, and bill the sale once the totaliser moves past
//   the arming: figures the totaliser at the arming denies wait until it moves or stands there 5 s
//   (figures of a pour billed before with others are not the sale's), and an order never armed
//   is released without them (UnheardPourStaleTotaliser).
// - Azt 3521 (open, the known case of pours keyed between a drop and the last pour): a 2.69 l
//   pour keyed, answers late, the counter reset to 71 % of its count with the core up (1.90 l,
//   doubted as a drop), the core stopped before the drop was believed, then 2.71 l and 2.69 l
//   keyed while it was down. After the start the reading (7.30 l) stood past the reach, inside the
//   flow bound, and refuted the drop: 4.61 l billed from the old count, 0.79 l short. The pump's
//   figures of its last pour (2.69 l) are less than that move, so nothing shows the pour began
//   below the billed reading; the readings alone cannot tell the drop and two pours from one pour
//   past an answer that was no count. Found in the sweep of seeds 3351-3550 (1 000 plays): the
//   only break, on Azt only, and again on replay (1 of 6 replays since, the same 0.79 l short; the
//   others read no drop before the stop). Left open: with the same 2.69 l pour billed, a false
//   answer of 1.90 l doubted, the core stopped, then 1.92 l and 2.69 l keyed, the core reads the
//   same (the doubt on the record, 7.30 l after the start, figures of 2.69 l, no record number on
//   Azt), and a series begun at the doubted count would bill it 0.79 l over.
// - Sanki 7332 (mended): a 2.20 l sale billed (record 1), the counter reset to 0.15 l with the
//   core up (doubted as a drop), the core killed, then 1.83 l and 1.50 l keyed while it was down.
//   After the start the reading (3.48 l) stood 1.28 l past the billed reading, refuting the doubt
//   taken up from the record, and less than the pump's last pour (record 3, 1.50 l), so that pour
//   was proven begun below it (at 1.98 l) and billed from a new series there; the 1.83 l keyed on
//   the reset count went unbilled. Found in the sweep of seeds 7300-7339 (the only break of 200
//   plays); 5 of 7 replays broke, 1 of 5 again before the mend, 0 of 15 after. The record skipped
//   (3 after 1) shows a pour made before that one since the newest billed, and the counter went
//   back before it: the drop refuted by that reading, nothing billed since, is where those pours
//   were keyed, so the series begins at the drop's count and its whole move is one recovered order
//   now; with no record skipped (a false answer taken for the drop and the counter set while the
//   core was away) the last pour alone is billed (TotaliserPoursOnAResetCount). A false answer
//   with pours keyed and the counter set while away bills those pours at the move from the false
//   count; a core killed after the reading refuted the drop and before the pump's record came
//   loses the drop (kept in memory only) and bills the last pour alone, as before.
// - Genuine 3895 (mended): the counter set 266 l on from 0 with the core up (doubted), the core
//   killed, a 0.73 l pour keyed while it was down, and the first two answers after the start zero,
//   the very count the record reached: the two refuted the doubt kept on the record, the next
//   reading was doubted as a count of its own, and the readings confirmed it as a series begun
//   past the 1.84 l pour adopted meanwhile, so the 0.73 l keyed on the set count was never billed.
//   Found in the sweep of seeds 3751-3900 (750 plays, its only break), on Genuine; with two stale
//   answers instead every protocol lost such a pour. A doubt the pump went unheard since (taken up
//   from the record, or across a silence) is refuted by readings at the very count the record
//   reached only once they have stood 5 s now (TotaliserDoubtKill FarOnTwoStaleAnswers).
// - Azt 3746 (mended): a 2.29 l pour keyed and billed as a recovered order, the line silent, then
//   a 1.1 l fleet sale started: its preset waited for the totaliser and the pump's figures of its
//   last pour. While it waited one status read as a pour running, though nothing poured (the pump
//   still held no preset), and the delivery was taken as the sale's pour shown: the keyed pour's
//   record, read while the preset waited, was remembered as the sale's own, and read again once
//   the preset went it closed the sale at 2.29 l. The record then reached 4.58 l, the true count
//   (2.29 l) was doubted and confirmed as a new series, and its first reading, equal to the
//   figures, was billed once more as a pour on a counter begun again at 0: one pour billed three
//   times. A delivery shown while a sale's preset waits is no pour of that sale's now, a record
//   read then is the pump's last pour's, never the sale's, and a new series' first reading is
//   billed from the figures only when they are not those of the pour billed last with no pour
//   shown since (DeliveryShownWhileASaleWaits.TheBilledPourIsNeitherTheSalesNorANewOne; the same
//   new series begun by a counter reset to exactly the last pour's figures,
//   TotaliserResetToTheLastPour, where it billed them again on Azt and Genuine). On BlueSky, whose
//   last pour's figures come on the fuelling read only, the display's figures a pour closed at are
//   kept as its record now, so a reset to them bills nothing there either; nor across a restart
//   now, the record of the newest billed pour kept on the nozzle's record with its order
//   (TotaliserResetToTheLastPour KilledBeforeTheReset, billed again before on Korvane, Shelf, Sanki
//   and Genuine). The same sale with a
//   real pour keyed in the silence, running as the line came back: on BlueSky the first answer (a
//   totaliser of the count before that pour) was taken as current on the idle status held from
//   before the silence, the preset went mid-pour and the sale was billed the 1.5 l pour on its
//   1.1 l preset; no reading is current after a silence now until a status given since shows the
//   nozzle idle (PourKeyedWhileASaleWaits.TheKeyedPourIsNotTheSales, every protocol). With the
//   line heard throughout and the pour keyed just after the idle status, before the preset reached
//   the pump (no seed played it), BlueSky and Korvane billed the keyed pour to the sale from the
//   display, past its preset: a pour shown before the sale's start went out is none of the sale's
//   now on these pumps, which pour a sale only on the till's start; once it has ended the totaliser
//   bills it as one recovered order (from the display's figures where they are the move), and the
//   sale's preset goes once more
//   (PourKeyedAsThePresetGoes.TheRunningPourIsNotTheSales). The same on Sanki and Azt (no seed
//   played it either) billed the keyed 1.5 l to the sale on its 1.1 l preset: on Sanki the pour
//   shown before the start (which follows the acknowledgement by 100 ms) was taken for the sale's
//   and closed from the pump's record; on Azt, which refuses a preset written while it pours, the
//   refusal's inquiry took the delivery for the preset taken late. These pumps also pour a sale
//   only on the till's start, and the same rule holds there now: the keyed pour is one recovered
//   order from the pump's record of it, and on Sanki the preset goes once more, on Azt the sale
//   is let go of as refused (the same test, Sanki and Azt). On Sanki a keyed pour the pump shows
//   only after that start went out (a status handled late; no seed played it either) was taken
//   for the sale's and billed from its record past the preset: figures past the preset are none
//   of the sale's now, and that pour is billed the same way, across a restart too
//   (PourKeyedShownAfterTheStart, PourKeyedShownAfterTheStartKilled). Still open: such a pour no
//   longer than the preset, which nothing the pump says tells from the sale's stopped short. A
//   status that reads as a delivery before the start with nothing poured is no pour on BlueSky
//   and Korvane: the sale is neither billed nor closed for it
//   (FalseDeliveryBeforeTheStart.IsNoPourAndTheSaleBillsItsOwn).
// - Sanki 8105 (mended): a 1.3 l fleet amount sale started and the core restarted 20 ms after, before
//   the sale's preset went; answers 117 ms late after the start. Nothing showed the sale poured, so
//   it was released and a zero preset sent to take its preset off (the pump took it, its answer
//   came too late and was lost). With no sale open a 2.40 l pour was keyed at the pump and adopted
//   as a pour nobody sold, and the zero preset, unanswered over kNozzleAnswerStatuses statuses,
//   went once more on a status that showed that pour running: the resend in
//   FuelingAnswerRun::still_armed_state goes on any status of the nozzle. The simulated Sanki pump
//   takes a preset written while it pours as the running pour's limit, so the pour never ended:
//   1204 l adopted as one order, its amount cut to the display's digits (5056125 for 15056125), the
//   books never settled ("the pump stops"). Cut down to the sale, the restart, the late answers and
//   the keyed pour (the schedule's first 6 steps). Found in the sweep of seeds 8070-8129 (the only
//   break of 1360 plays); of 30 replays since (one cut down), 8 broke the same way, those with the
//   runner's log read each showing the resend some 90 ms after the adoption. No preset goes to a
//   nozzle while its status shows a pour running now: only statuses with no pour running count
//   towards sending a zero preset again (the pour is the pump's own, and a zero preset after it
//   takes nothing off); a restart's left preset was taken off only on such a status already
//   (FuelingDisarm.AZeroPresetLostIsNotSentAgainWhileAPourRuns, which failed before: the keyed
//   pour's limit taken off, the pour never ended). Left open: a pour adopted past what the
//   display's amount can show is billed at the amount cut to its digits.
// - Shelf 8537 (open, the known case of Azt 3521 above; found with two busy
//   loops on the play's core): 1.63 l keyed in a silence, two false answers of zero, the counter
//   reset to 83 % of its count with the core up, the core stopped before the reset was believed,
//   0.74 l and 2.32 l keyed while it was down: the reading after the start stood past the old
//   count, the reset taken for a false answer, and the 2.78 l move from the old count billed in
//   place of the 3.06 l poured (0.28 l short).
// - Sanki 11270 (open, the known case of Azt 3521 above; 1 of 1 replays): a 2.46 l pour keyed
//   while the core was down (record 1, billed), the counter reset to 32 % of its count with the
//   core up (0.78 l, doubted as a drop), 2.02 l keyed in a silence (record 2), the core started,
//   answers lagging, then 1.58 l keyed and adopted at the billed reading (record 3). The reading
//   after the start stood 0.34 l past the reach and refuted the drop, and the move past the
//   adopted pour's end was billed as one recovered order of 0.34 l: 1.68 l short. The record
//   skipped (3 after 1) shows the pour keyed between, but not how much it was, and its figures
//   were never read before the next pour began; nothing proves a pour began below the reach (as
//   in Sanki 7332), and a false answer of 0.78 l then a 0.34 l pour reads the same.
// - Shelf 9037 (an explorer fault, held since): a 0.94 l pour keyed, then at once a 2.1 l fleet
//   sale, its preset held for the pump's figures of that pour; the core killed before the preset
//   went and started again. The read-back found nothing poured and let the sale go, its stop sent
//   just before the order left the till's list; the explorer, seeing no open pour and no preset
//   on the pump, keyed a 1.46 l pour then, and the stop, taken just after that pour began, ended
//   it at 0.04 l (0.03 l in another play). The core billed the 0.98 l as one order nobody sold,
//   the books equal to the pump; the explorer counted a keyed pour only once it reached its
//   volume (recovered 98 of 94). A keyed pour counts at what it poured now, on the fuel-pair
//   explorer too. 3 of 7 plays broke before (the sweep's, 2 of 6 replays), none of 8 since (2 of
//   them played the pour cut short).
// - Seeds 5000 on, swept one protocol a core on three idle cores: Genuine 5000-5159, Shelf
//   5000-5169, Azt 5000-5149, Sanki 5000-5189 and BlueSky 5000-5179 (850 plays): none broke.
// - Seeds 7000-7199 on all five protocols (1 000 plays, one play a core on three cores, each
//   order's total also held to its lines' amounts and what was paid): none broke.
// - Seeds 7000-7039 on Sanki again, once a move past a recovered pour whose numbered record the
//   pump still gives is held as a counter set or reset (the fuel-pair explorer's Sanki 1340): none
//   broke.
// - Seeds 7500-7699 on all five protocols (1 000 plays in runs of 40, one play a core on three
//   cores, the last runs beside a build on one of them): none broke.
// - Seeds 7900-7949 on all five protocols with two busy loops on each of the two cores a play ran
//   on (250 plays, on the core before the mends of the fuel-pair explorer's Sanki 1340, Genuine
//   1566 and Azt 1305's held write): none broke.
// - After the Sanki 7332 mend: 7332 replayed 15 times (4 played the drop read before the kill,
//   each billed whole), 3521 on Azt 3 times (1 broke, the open case above), seeds 3500-3539 on
//   Azt, 7300-7339 on Sanki and 7000-7019 on all five protocols (180 plays, one play at a time on
//   one core beside the suite's fuel set on three): none broke.
// - After the pours keyed on a doubted drop in silences were billed from its count where their
//   figures lead from it to the last one (the fuel-pair explorer's Azt 2951): seeds 9630-9669 on
//   Azt (40 plays, one core, beside the suite's fuel set on three): none broke. 3521 held on one
//   replay, which read no drop before the stop; that mend does not reach it (its pours were keyed
//   while the core was down, and a doubt taken up at a start holds no figures of silences).
// - Seeds 7700-7739 on all five protocols with two busy loops on each of the two cores a play ran
//   on (200 plays, the core before the Sanki 7332 mend); 7740-7799 on all five after it (300
//   plays, one play a core); 7800-7819 on all five once a start waits for a price write's outcome
//   and a write held beside a closed sale goes (100 plays): none broke.
// - Seeds 7950-8069 on all five protocols (600 plays, one play a core on three cores): none broke.
//   Then 8070-8169 on all five, 8170-8179 on BlueSky and Sanki, 8190-8229 on all five and
//   8230-8239 on all but Shelf (760 plays): Sanki 8105 broke (above), none else.
// - Seeds 8500-8519 on all five (100 plays, one play a core); 8520-8579 on all five and Genuine
//   8600-8629 with two busy loops on the play's core (330 plays): Shelf 8537 broke (above), none
//   else. Sanki 8100-8119 after the mend of Sanki 8105, and 8105 replayed on eight cores at once:
//   none broke (20 plays), and 8105 held on 19 replays (8 of 30 broke before).
// - Seeds 9000-9239 on all five protocols and 9240-9259 on BlueSky and Shelf (1 240 plays in runs
//   of 20, one play a core on three cores, 20 of the 62 runs with two busy loops on the play's
//   core): Shelf 9037 broke (an explorer fault, above), none else. Shelf 9120-9259 were played
//   after that mend (140 plays), and 9037 replayed 8 times: none broke.
// - Seeds 9500-9559 on all five protocols (300 plays, one play a core on five cores): Shelf 9505
//   broke, the case of Shelf 9037 (a 2.72 l pour keyed as a released sale's stop went, ended at
//   0.04 l, counted at its full volume), 7 of 21 replays before that mend, none of 9 after. Then
//   9560-9599 on Shelf, Azt, Genuine and BlueSky (160 plays): none broke.
// - Genuine 9618 (mended; found in a sweep over seeds 9600-9629 on Genuine, Sanki and BlueSky, its
//   only break, 2 of 7 plays, on the core before this round's price mends too): the core killed at
//   a pour's closing and started again, the line silent for 39 requests, 0.98 l and 1.95 l keyed at
//   the pump, the core stopped and killed twice more. The reading of 0.98 l past the billed count
//   of 0 began a series of its own there ("confirmed", as a counter set), and the 0.98 l was never
//   billed. Traced: the idle reading of 0.98 l came back after the silence, and the pump's figures
//   of its last pour asked for it were answered as the 1.95 l was keyed, so they were that pour's,
//   0 so far (a Genuine pump gives the running pour's figures). Empty figures with nothing billed
//   read as a pump that never poured, and the move was taken for a counter set. On Genuine such
//   figures hold a move as no pour now only once a status after them shows the nozzle idle; a
//   delivery shown first is that pour, adopted at the billed reading, and the move past it is
//   billed once it has ended (TotaliserSetAgain's Genuine_PourKeyedInASilenceThenAnother and
//   Genuine_PourKeyedWhileDownThenAnother, which failed before as this play did). The fuel-pair
//   explorer's Genuine 1372 was this case; its Sanki 2872 had a cause of its own. 9618 held on 12
//   replays after (4 with a busy loop on the play's core); seeds 9630-9669 on Genuine hold (40
//   plays, one play a core).
// - Seeds 9630-9669 on Sanki after the mend of the fuel-pair explorer's Sanki 2872 (40 plays, one
//   play a core on two cores, beside the fuel tests on the same cores): none broke.
// - Seeds 9630-9829 on BlueSky and Shelf on the tree before this round's mends (400 plays in runs
//   of 20, one core), and 9870-9929 on Genuine, Azt and Sanki on the tree of the Genuine and Azt
//   mends above (180 plays, one core): none broke.
// - Seeds 9930-10049 on Genuine and Azt, 9930-9989 on Shelf and BlueSky, and 5200-5839 on all five
//   in parts (Genuine 5200-5459 and 5600-5839, Azt 5200-5539, Shelf 5200-5379 and 5400-5639, Sanki
//   and BlueSky 5200-5399): 2 020 plays, two plays a core on three cores, one of them beside a busy
//   loop for the last hour. Only Shelf 5286 broke.
// - Shelf 5286 (mended; found beside a busy loop, then 1 of 2 replays broke before the mend): a
//   2.2 l fleet sale whose preset's answer came too late, then three totaliser answers lagging
//   behind the last pour. The pump had taken the preset and poured it; the inquiry stopped the
//   pump, and the totaliser read after the stop, on a drained line, answered the count from before
//   that pour: the sale was let go of as refused, and the 2.2 l found as a pour nobody sold. The
//   pump's figures of its last pour are asked for now before such a release, and a pour they show
//   since the arming keeps the sale while the totaliser is read again
//   (FuelingAnswers.AnUnansweredPresetIsNotReleasedOnATotaliserLaggingBehindItsPour in the use
//   cases' tests failed before the mend). It held on 9 replays after (2 beside a busy loop), and
//   seeds 5640-5839 on Shelf and 5460-5559 on Genuine after the mend (280 plays, one play a core
//   on three cores) broke nothing.
// - Seeds 5540-5999 and 6120-6299 on Azt, 5400-5699, 5840-5999 and 6120-6299 on Sanki, 5400-5719,
//   5840-5999 and 6120-6299 on BlueSky, 5840-5999, 6120-6299 and 8240-8399 on Genuine and Shelf
//   (2 940 plays, one play a core on fifteen cores, on the tree of the Shelf 5286 mend): only
//   Sanki 5690 broke.
// - Sanki 5690 (mended; 5 of 7 plays broke before, 3 of 3 on the tree of the mend's test): 2.41 l
//   keyed at the pump (adopted as it ran, closed on its record 1), the counter set 1.42 l below its
//   wrap with the core up (doubted), the core killed and started, a stale answer of the set count
//   less that pour (9999999617), then 1.63 l keyed past the wrap. The reading past the wrap (21)
//   went on from both doubted counts within the flow bound; it was taken from the newer one, a new
//   series begun at the stale count, and the move from it, 4.04 l, billed as pours nobody sold:
//   the 2.41 l, billed before the set, billed again. Such a reading is held now to the pump's
//   figures of its last pour (asked for first where the pump gives them idle), and the earlier
//   doubt is taken up again where they are the move from it alone
//   (TotaliserFalseAnswerAfterASet's KilledAfterAStaleAnswerOfTheSetCount and
//   AStaleAnswerOfTheSetCountThenASilence failed before the mend on all five protocols).
// - Seeds 6340-6499 and 8580-8699 on all five protocols (1 400 plays in runs of 40, two plays a
//   core on three cores, some beside the other explorers' sweeps or a build): only Sanki 6370
//   broke.
// - Sanki 6370 (mended; 3 of 3 plays broke before): 0.87 l keyed at the pump (adopted, record 1),
//   the counter reset to 52 % of its count with the core up (doubted as a drop), the line silent
//   for 26 requests, then 0.70 l keyed at the pump (record 2) and a 3.3 l sale started as it
//   ended, the reset still doubted. The sale's preset waited for the totaliser: its reading stood
//   0.28 l past the count the record reached (the drop refuted), and the record read for the sale
//   showed the 0.70 l pour, begun below the billed reading at the drop's count. Those figures,
//   neither the newest billed pour's nor empty, were not kept for the arming, so the move alone,
//   0.28 l, was billed and the sale armed past it: 0.42 l short. The arming now bills such a pour
//   whole from where it began, as an idle nozzle's reading does (pour_begun_below_billed), from
//   the record read for the sale or, on Sanki, one given while the preset waited before the
//   reading, where the ask after it brought only an empty record (the pump closes a record once
//   read): TotaliserPourOnAResetCount's LineUpThenASaleAtOnce failed so on Sanki before the mend
//   (1.99 l billed 0.93 l). It held on 3 replays after. On Genuine, Shelf and BlueSky the same row
//   broke beside busy loops (10 of 18 plays): the reading past the drop's reach came before any
//   record of the pour, and the sale was armed at it at once. Such a reading now waits for the
//   pump's figures asked for the sale on every pump (move_checked_at_arming), and the figures read
//   idle are kept for the arming as Sanki's record is; 18 of 18 plays held beside busy loops.
// - Seeds 6500-6819 on Sanki, BlueSky, Genuine and Shelf, and 6500-6579 and 6660-6819 on Azt (1 520
//   plays in runs of 20, two or three plays a core on three cores, on the tree of the Sanki 5690
//   mend): only Azt 6715 broke.
// - Azt 6715 (mended; it broke on the tree before the Sanki 5690 mend too): the counter set 2.14 l
//   below its wrap with the core up (doubted), one zero answer agreeing with it across the wrap,
//   then 0.91 l and 1.12 l keyed (the second in a silence). The readings stood behind the zero's
//   place, on from the set count by 2.03 l, more than the pump's last pour of 1.12 l: for want of
//   figures equal to the move they were taken as before and began a series of their own, and
//   neither pour was billed. A move from the set count of no less than figures of a pour nothing
//   billed explains now goes on from it, held to those figures (TotaliserDoubtKill's
//   BelowTheWrapZeroAnswerTwoPours failed before the mend on Shelf, Sanki, Genuine, Azt and
//   BlueSky). It held on 3 replays after.
// - Seeds 6820-6899 on all five (400 plays in runs of 20, one or two plays a core on fifteen
//   cores) on the tree of this round's last mends: none broke.
// - Seeds 10050-10349 on BlueSky, Shelf and Genuine and 10110-10349 on Sanki and Azt (1 380 plays
//   in runs of 30, two plays a core on three cores, on the tree of the Sanki 6370 mend), then
//   10350-10379 on all five beside a busy loop on each of the three cores (150 plays): none broke.
// - Seeds 10380-10579 on all five (1 000 plays in runs of 20, two plays a core on three cores,
//   beside the fuel tests, on the tree of the mend of a reading past a refuted drop), and replays
//   of Sanki 6370 (2), Azt 6715 and Sanki 5690, which held: only Shelf 10491 broke.
// - Shelf 10491 (open, the known case of pours keyed between a drop and the last pour, as Azt
//   3521 above; it breaks the same on the tree before that mend, 2 of 2 replays on each): a 2.31 l
//   pour keyed (adopted, billed), the core killed and started, the counter reset to 15 % of its
//   count with the core up (0.34 l, doubted as a drop), 2.00 l keyed in a silence of the line,
//   then 2.57 l keyed. No reading was taken between the drop and the 2.57 l pour: it was adopted
//   at the billed reading (2.31 l), and the reading after it (4.91 l) stood 0.03 l past its end
//   and refuted the drop, so 0.03 l was billed as a pour nobody sold and 1.97 l went unbilled. The
//   pump's figures of its last pour show the 2.57 l alone, and Shelf numbers no record: a false
//   answer of 0.34 l doubted, then the counter set 0.03 l on (or 0.03 l keyed) in the silence
//   before the 2.57 l, reads the same, and a series begun at the doubted count would bill it
//   1.97 l over.
// - Seeds 10580-10699 on all five on the tree of that mend (600 plays in runs of 40, two plays a
//   core on three cores), 10700-10729 on Azt, Sanki and BlueSky with the mend of a sale held for
//   the count as the core stopped (90 plays), 10700-10739 on Shelf and Genuine with its mend on
//   those pumps (80 plays), and 10730-10759 on all five on the tree of the mends of a zero answer
//   across the wrap (150 plays): none broke.
// - BlueSky 10826 (mended; 3 of 3 replays broke before, 3 of 3 held after): 1.54 l keyed in a
//   silence (billed as recovered), the counter reset to 45 % of its count with the core up (69,
//   doubted as a drop), the line silent, 0.76 l keyed as the silence ended (begun and ended
//   between two polls at the explorer's 10 l/s, no status showing it), one zero answer (doubted,
//   the 69 kept behind it), then the true 145 read with the line heard and 2.47 l adopted as it
//   ran, billed from the display. The readings went on from both doubts within the flow bound and
//   were taken from the zero: the series began at 247 (the zero and the pour billed since), and
//   the move past it, 1.45 l, was billed as pours keyed unseen, 0.69 l over (the series should
//   have begun at 69 + 247). A true reset to zero, then 1.45 l keyed between two polls after it,
//   gives the same readings and idle statuses, the line heard throughout; only the display's
//   figures part the two (0.76 l against 1.45 l), and the 2.47 l pour began 15 ms after the
//   reading that went on from both. The figures are now asked for as the zero is doubted behind
//   the 69 (the fuelling read here, the record where it is read idle), and a reading on from both
//   whose figures are a pour since the newest billed one and the move from the 69 alone takes the
//   69 up again. Sanki asks for no record idle, and such a pour still bills from the zero there.
// - Seeds 10760-10859 on BlueSky, 10760-10799 on Sanki and Genuine and 10760-10789 on Shelf and
//   Azt on the tree of that mend (240 plays in runs of 5, one or two plays a core on three cores,
//   beside the fuel tests): none broke.
// - Genuine 10901 (open, the known case of pours keyed between a drop and the last pour, as the
//   fuel-pair explorer's Azt 2951; it broke in a sweep beside some twenty other explorers on
//   fifteen cores, and 1 of 15 replays beside a busy loop on each of three cores): the counter set
//   2.20 l below its wrap, 1.03 l keyed (adopted, billed; the set believed at 9999999883), then
//   set 2.00 l below its wrap with the core up, read and doubted as a drop of 0.83 l, then 2.06 l
//   and 2.49 l keyed in silences back to back with no answer between them. The first reading after
//   them stood 3.72 l past the billed count, the pump's figures of its last pour showing the
//   2.49 l alone: the move was billed as one recovered order and the drop's 0.83 l went unbilled.
//   A false answer of the drop's count, then the counter set 1.23 l on in the silence, reads alike.
// - Shelf 11702 (open, not reproduced: 0 of 17 replays, 8 of them beside two busy loops on the
//   play's core): "every pour closes" after a 1.77 l pour keyed and adopted, the core restarted to
//   be killed as a preset went, the counter set 0.59 l below its wrap with the core up, and
//   silences after the pour's end and at the start: the pour was billed (the books equal the pump)
//   and its order left open at 0.
// - Seeds 10760-11899 on all five but 11660-11699 on BlueSky, Sanki and Azt and 11460-11499 on
//   Shelf and Genuine (5 500 plays, some twenty explorers at once on fifteen cores, most on the
//   tree before the mend of BlueSky 10826) broke on BlueSky 10826, Genuine 10901, Sanki 11270 and
//   Shelf 11702 only.
// - Sanki 12721 and 12795 (mended; each broke in a sweep and in every replay run two at once on
//   two busy cores, in none run alone): a sale's pour closed from its last fuelling read, its
//   record answered late, then a pour keyed at the pump in the late answers before any record was
//   read (1.23 l after a 4.90 l sale, 0.75 l after a 3.90 l one). The first record read, the keyed
//   pour's, corrected the sale's close to its own figures, and the sale's pour was then billed as
//   one recovered order: the books equal the pump, the sale billed a pour that was not its own. A
//   pour never shows less at its end than while it ran, so a record of fewer litres than the
//   figures its pour closed at is a later pour's (FuelingAnswerRun::record_short_of_shown_close;
//   RecordAfterClose.AKeyedPoursRecordReadFirstIsNotTheSales, which failed before on both rows:
//   the sale heard throughout, and open across a restart as in 12721).
// - Azt 13144 (mended; 2 of 3 replays broke run two at once on two busy cores, and 2 of 4 with the
//   runner's log on): a 2.02 l pour keyed (adopted, billed), the counter set 2.48 l below its wrap
//   (doubted past the reach), a stale answer of the set count less that pour (doubted, the set
//   count kept behind it), then the set count read again after a silence long enough for the move
//   up to it (the sale's wait, on a busy machine): the reading went on from both doubts, the
//   pump's figures were that billed pour's and told neither apart, and the series began at the
//   stale answer, billing the 2.02 l once more as a recovered order. A reading back at the very
//   count doubted behind, the move from the newer doubt the newest billed pour's volume and no
//   figures of a later pour, takes the earlier doubt up again (fueling_answer_belief.cpp;
//   TotaliserFalseAnswerAfterASet's rows AStaleAnswerOfTheSetCount...WithNoPour and ...ThenASale
//   InASilence, which failed before on BlueSky, Shelf and Genuine, and the killed row on Sanki as
//   well). After the mend 13144 held on 8 replays four at once on two cores.
// - Seeds 12000-13199 on all five and 11660-11699 on BlueSky, Sanki and Azt (6 120 plays, some
//   twenty explorers at once on fifteen cores, on the tree before the mend of Sanki 12721) broke
//   on Sanki 12721 and 12795 and Azt 13144 only; Sanki 13200-13599 after it, none.
// - Seeds 13200-13899 and 14200-14899 on Azt and Shelf, 13200-13799 and 14200-14799 on Genuine,
//   13600-14199 and 14600-15249 on Sanki, 13200-13799 on BlueSky (5 850 plays, some twenty
//   explorers at once on fifteen cores, on the tree before the mend of Azt 13144): none broke.
//   With the pump simulator slowed by 40 ms after each read of its line (a local patch, as last
//   time), seeds 51-90 on Shelf, Sanki, Genuine and Azt after the mend (160 plays): none broke.
// - Seeds 15500-15749 on Shelf, Genuine, Azt and BlueSky and 15500-15799 on Sanki (1 300 plays,
//   twelve explorers at once on fifteen cores, on the tree before the fuel-pair explorer's Azt
//   4562 was mended), then 15800-16049 on Azt, BlueSky, Sanki and Shelf and 15800-15999 on
//   Genuine after it (1 200 plays): none broke. With the pump simulator slowed: seeds 51-90 on
//   BlueSky before it (40 plays), none; 91-120 on Azt and Shelf after it (60 plays), Shelf 109
//   (open, 1 of 1 replay slowed): an amount sale of 1.9 l on the fleet card whose preset's answer
//   never came (answers 278 ms late) was disarmed with a stop before its release; the pump had
//   taken the preset and begun the pour, and the stop cut it at 0.4 l, which the sale was billed.
//   No money was lost; the customer's pour was.
// - Seeds 16050-16524 on Azt, 16050-16499 on Shelf, 16050-16474 on Sanki, 16050-16374 on Genuine,
//   16050-16449 on BlueSky (some 2 100 plays, up to twelve explorers at once on fifteen cores):
//   none broke. Then, after the fuel-pair explorer's Azt 78 and 98 were mended, 16525-16824 on Azt,
//   16500-16774 on Shelf, 16475-16724 on Sanki, 16375-16624 on Genuine and 16450-16724 on BlueSky:
//   BlueSky 16538 (mended; FuelExplorerFound below). After its mend, 16825-16874 on Azt,
//   16775-16874 on Shelf, 16725-16799 on Sanki, 16725-16824 on BlueSky and 16625-16699 on Genuine:
//   none. With the pump slowed (--pace 40): seeds 121-630 on Azt, 121-510 on Shelf and 91-450 on
//   Genuine: Genuine 275 and Shelf 275 (mended; each broke on its replay before, though Genuine
//   held on one replay the session before): a 1.93 l pour keyed in a silence, a kill, then 1.00 l
//   and 1.87 l keyed at once. The pump's figures of its last pour, asked after an idle status,
//   were the 1.87 l pour's running figures (1.08 l), more than the 1.00 l move past the billed
//   reading: that pour read as one begun below the billed reading on a counter set back, and the
//   new series begun there billed 0.08 l over. Such figures now show a counter set back only once
//   a status after them shows no pour running and the totaliser read after it still stands there
//   (begun_below_awaits_idle in fueling_answer_unbilled.cpp; TotaliserSetAgain's Genuine
//   PourKeyedInASilenceThenAnotherShown, which failed before: 1.08 l billed for the 0.98 l pour).
//   Each held on 2 of 2 slowed replays after.
// - Slowed (--pace 40), seeds 631-770 on Azt, 511-640 on Shelf, 451-580 on Genuine, 91-230 on
//   Sanki and 91-220 on BlueSky: Azt 746 (mended; broke on 4 of 9 replays slowed, with the runner's
//   log on or off, and held on 6 of 6 after): a pour keyed at the pump, adopted as it ran, the
//   core restarted, answers 194 ms late. The read-back of the pour open across the restart asked
//   for its record in vain, its reading came and asked for the record once more, and that answer
//   was lost too: nothing read the pour again, and it stayed open for good, its total 0. A pour
//   whose reading waits for its record is now read again on every status, as one the pump has
//   shown (unread_pour_order in fueling_answer_status.cpp; RestoredPourNoRecord, which failed
//   before on Azt and Shelf).
//   After the mend, slowed: seeds 771-930 on Azt, 641-790 on Shelf, 581-720 on Genuine, 231-380
//   on Sanki and 221-370 on BlueSky; at the pump's own pace 16875-17064 on Azt and Shelf: none
//   broke (those plays ran on the tree before the mend).
// - Slowed, seeds 1171-1360 on Shelf, 1311-1520 on Azt and 1111-1290 on Genuine: Shelf 1178
//   (mended; broke on each replay before, held after): two pours keyed while the core was down,
//   billed as one pour nobody sold of 1.73 l, the pump's record the last of them (0.99 l). A sale
//   armed after them was open across a restart, and the record came before the totaliser was
//   read back: not the last pour billed, it was taken for the sale's own, and 0.99 l billed
//   twice. Figures before the read-back are now doubted until the totaliser decides
//   (restored_pour_shown's total_unread; AfterARestartFiguresBeforeTheTotaliserWaitForIt, which
//   failed before). Played with answers late past their window, the doubt's fallback (figures
//   believed after ten statuses with no reading) billed them again: a totaliser that denied the
//   figures is now asked until a reading decides (PourRecovery::doubt_denied;
//   PoursWhileDown...WithAnswersLate, whose Shelf row failed before).
//   After both mends, slowed: seeds 1521-1820 on Azt, 1361-1660 on Shelf, 1291-1580 on Genuine
//   and 791-1090 on Sanki; at the pump's own pace, before them, 16800-17069 on Sanki and
//   16825-17094 on BlueSky: none broke.
// - Slowed, seeds 1941-2040 on Azt, 1821-1940 on Shelf, 1581-1840 on Genuine, 1171-1460 on Sanki
//   and 881-1160 on BlueSky: Azt 1997 (mended; broke on each replay before, held after): a
//   1.6 l sale's start went out and the core was killed; started again with answers 250 ms and
//   160 ms late, the pump gave no totaliser and no record to the read-back (late past their
//   window, or dropped while its type was unread). After the figures' asks the sale was released
//   as never poured, and its pour then adopted as one nobody sold, off the fleet card. A pump
//   that answered neither now releases nothing: the read-back begins again
//   (PourRecovery::total_answered; AfterARestartAPumpThatAnswersNothingReleasesNothing, which
//   failed before). Open: Genuine 1581, a sale armed at a stale count after a pour keyed unheard,
//   the core stopped as its preset went (not delivered, the port closed): the restored read-back
//   billed the sale the keyed pour; Sanki 1185 and BlueSky 893, resets unseen with the core up
//   (the class of Shelf 198); BlueSky 1106, a sale armed at a zero answer equal to the reach
//   after a pour keyed unheard (a sale armed at a stale count, as the README says).
// - Slowed, seeds 1971-2530 on Shelf, 2061-2590 on Azt, 1861-2410 on Genuine, 1771-2340 on Sanki
//   and 1191-1710 on BlueSky, and at the pump's own pace 17070-17689 on Sanki: Shelf 2094
//   (mended; broke on each replay before, held after): a 0.59 l pour keyed and billed from its
//   record, the counter reset to 1 % of it (0, the count that pour began at) with the core up,
//   doubted, the core killed and 1.99 l keyed while it was down. The pour began where the newest
//   billed pour was armed, and was taken for the rest of that pour, billed from the totaliser
//   before its record came: 1.40 l billed. A reset seen at that count now makes it another pour,
//   billed whole (pour_begun_below_billed's reset_there; TotaliserPourOnAResetCount's
//   ToTheSalesArmingWhileDown, which failed before on all five). Shelf 1982 (mended; broke on 6
//   of 12 replays beside busy loops before, none of 12 after): a 3.3 l amount sale whose preset's
//   answer came late; the statuses read while the pump was asked what it did with it were older
//   than the pour it had begun, and the stop sent as the preset's disarm cut the pour at 0.40 l
//   (billed as poured; Shelf 109's class). The stop now goes only on the pump's own status, asked
//   on a drained line, showing no pour (PourRecovery::idle_check_sent;
//   AShelfStopGoesOnlyOnThePumpsOwnStatusShowingNoPour, which failed before).
TEST(FuelExplorer, BlueSky) { explore::expect_holds(fuel_explorer_of("BlueSky", 0)); }
TEST(FuelExplorer, Shelf) { explore::expect_holds(fuel_explorer_of("Shelf", 1)); }
TEST(FuelExplorer, Sanki) { explore::expect_holds(fuel_explorer_of("Sanki", 2)); }
TEST(FuelExplorer, Genuine) { explore::expect_holds(fuel_explorer_of("Genuine", 3)); }
TEST(FuelExplorer, Azt) { explore::expect_holds(fuel_explorer_of("Azt", 4)); }

// Seeds past the suite's own that found a fault since mended, played as they were found. BlueSky
// 16538 (3 of 3 plays broke before the mend, at the simulator's own pace): a pour of 1.61 l keyed
// while the core was down; a sale after the restart, its preset held for the totaliser, was
// refused for want of one, and the totaliser's answer that came meanwhile, 1.61 l past the billed
// reading, stood as current; the next sale was armed at it, the keyed pour never billed.
TEST(FuelExplorerFound, BlueSky16538) {
  auto explorer = fuel_explorer_of("BlueSky", 0, 16538);
  explorer.schedules = 1;
  explore::expect_holds(explorer);
}

}  // namespace
}  // namespace dorvant::headless
