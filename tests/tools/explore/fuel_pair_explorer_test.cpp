// Random schedules of a two-nozzle pump's faults and price changes played against the real core,
// one pump simulator per protocol: nozzles 1 and 2 on one dispenser and one tank, sales on either
// nozzle or on both at once, pours keyed at the pump on either, the line silent or late, lying
// totalisers, kills at named points or at a random moment, stops and restarts, counter resets,
// sets and wraps on either nozzle, and the sale price changed at the till: with the core up (the
// new price saved to start now and written to both nozzles), or while it is down (saved to start
// a moment ahead, the core stopped past that moment, pours keyed meanwhile at the pump's old
// price, then the core started and the new price written to the nozzles).
//
// After each schedule has settled (every paid pour closed and paid) and after one more restart,
// per nozzle: the books equal what that nozzle poured; every sale billed its own pour on its own
// nozzle or nothing; the pours nobody sold are billed once on the nozzle that poured them, in no
// more recovered orders than such pours; no hold is left; the money billed equals what the
// pump charged on that nozzle (its amount totaliser's movement); and each order's total is its
// lines' amounts and what was paid for it.
//
// The money rule. The simulator charges a pour at its own unit price (volume x price, or an
// amount preset's amount where the pour stopped at it), and that price changes only when the till
// writes one (write_price; on Shelf every preset carries the sale's price as well). The till bills
// a sale with the pump's own amount where the pump gives one, else its volume at the line's price,
// and prices a pour no sale explains at what the pump poured at (the price the till last set
// there). So the rule checked is that every pour is billed at the price the pump poured it at:
// per nozzle, the amounts billed add up to the pump's amount totaliser's movement. The explorer
// writes a new price to the pump only while neither nozzle pours or holds a preset, as a pump takes
// a price only idle, so no pour has two prices; and while the till is down past a price's start the
// pump keeps the price written before, which is the price those keyed pours are charged at, and
// must be billed at, though the till's own price has moved on. Every price is a whole hundred of
// units, so volume x price / 100 is whole and no rounding rule stands between the two.
//
// Each protocol is its own test with a seed or two; scripts/explore.sh fuel-pair plays more. Its
// schedules are its own: the one-nozzle fuel explorer's are drawn as they always were.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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

constexpr std::uint32_t kPairRate = 1000;  // hundredths of a litre a second
constexpr int kPairQuota = 1000;           // litres on the fleet card's quota

std::string pair_litres(std::int64_t tenths) { return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10); }

std::string pair_sale_words(std::int64_t tenths, bool fleet, bool amount) {
  return std::string("a ") + (amount ? "amount" : "volume") + " sale of " + pair_litres(tenths) + " l " +
         (fleet ? "on the fleet card" : "in cash");
}

// The wall time `at` as the price form sends it (whole seconds, UTC).
std::string pair_time_text(std::chrono::system_clock::time_point at) {
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm parts{};
  gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

explore::Step pair_explore_step(explore::Draw& d) {
  explore::Step s;
  const auto nozzle = [&] { return d.between(1, 2); };
  switch (d.below(18)) {
    case 0:
    case 1: {
      s.kind = "sale";
      s.a = d.between(10, 50);                                    // tenths of a litre
      s.b = (d.chance(1, 3) ? 1 : 0) | (d.chance(1, 3) ? 2 : 0);  // 1: fleet card, 2: an amount preset
      s.c = nozzle();
      s.words = pair_sale_words(s.a, s.b & 1, s.b & 2) + " on nozzle " + std::to_string(s.c);
      break;
    }
    case 2: {
      s.kind = "both sales";
      s.a = d.between(10, 50);  // nozzle 1's, tenths
      s.b = d.between(10, 50);  // nozzle 2's
      // 1, 2: nozzle 1's fleet card, amount preset; 4, 8: nozzle 2's
      s.c = (d.chance(1, 3) ? 1 : 0) | (d.chance(1, 3) ? 2 : 0) | (d.chance(1, 3) ? 4 : 0) | (d.chance(1, 3) ? 8 : 0);
      s.words = "at once, " + pair_sale_words(s.a, s.c & 1, s.c & 2) + " on nozzle 1 and " +
                pair_sale_words(s.b, s.c & 4, s.c & 8) + " on nozzle 2";
      break;
    }
    case 3:
    case 4:
      s.kind = "pump pour";
      s.a = d.between(50, 300);
      s.c = nozzle();
      s.words = "a pour of " + std::to_string(s.a) + " hundredths keyed at nozzle " + std::to_string(s.c);
      break;
    case 5:
      s.kind = "silence";
      s.a = d.between(10, 80);  // requests unanswered
      s.b = d.below(3);         // 0 at once, 1 until the pours end, 2 with a pour keyed in it
      s.c = d.between(100, 300) * 10 + nozzle();
      s.words = "the line silent for " + std::to_string(s.a) + " requests" +
                (s.b == 1   ? " after the pours' end"
                 : s.b == 2 ? ", a pour of " + std::to_string(s.c / 10) + " hundredths keyed at nozzle " +
                                  std::to_string(s.c % 10) + " in it"
                            : "");
      break;
    case 6:
      explore::draw_fuel_lie(d, s);
      s.c = nozzle();
      s.words = "nozzle " + std::to_string(s.c) + "'s totaliser answers " + explore::fuel_lie_words(s);
      break;
    case 7:
      return explore::draw_fuel_late(d);
    case 8:
      return explore::draw_fuel_kill_at(d);
    case 9:
      return explore::draw_fuel_kill(d);
    case 10:
      return explore::fuel_stop_step();
    case 11:
    case 12:
      return explore::draw_fuel_restart(d);
    case 13:
      s.kind = "reset";
      s.b = d.chance(1, 2);
      s.a = s.b ? d.between(100, 500) : d.between(0, 90);
      s.c = nozzle();
      s.words = "nozzle " + std::to_string(s.c) + "'s totaliser " +
                (s.b ? "set " + std::to_string(s.a) + " l on, the core up"
                     : "reset to " + std::to_string(s.a) + "% of its count, the core up");
      break;
    case 14:
      s.kind = "price";
      s.a = d.between(110, 140);  // hundreds of units a litre
      s.words = "the sale price changed to " + std::to_string(s.a * 100) + " now, the core up";
      break;
    case 15:
    case 16:
      s.kind = "price while down";
      s.a = d.between(110, 140);
      s.b = d.below(4);  // pours keyed while down: 1 nozzle 1, 2 nozzle 2, 3 both
      s.c = d.between(100, 300);
      s.words =
          "the sale price changed to " + std::to_string(s.a * 100) + " from a moment ahead, the core stopped past it" +
          (s.b == 0   ? ""
           : s.b == 3 ? ", a pour of " + std::to_string(s.c) + " hundredths keyed at each nozzle"
                      : ", a pour of " + std::to_string(s.c) + " hundredths keyed at nozzle " + std::to_string(s.b)) +
          ", the core started";
      break;
    default:
      s.kind = "wrap";
      s.a = d.between(50, 250);
      s.c = nozzle();
      s.words = "nozzle " + std::to_string(s.c) + "'s totaliser set " + std::to_string(s.a) +
                " hundredths below its wrap, the core up";
      break;
  }
  return s;
}

explore::Schedule pair_explore_schedule(explore::Draw& d) {
  explore::Schedule s;
  for (int i = 0, n = 4 + static_cast<int>(d.below(7)); i < n; ++i) s.push_back(pair_explore_step(d));
  return s;
}

// A sale the explorer made: its order, its nozzle, and the volume its pump pours for it.
struct PairSale {
  std::string order;
  std::uint8_t nozzle = 1;
  std::uint64_t preset = 0;  // hundredths
};

// One play: a fresh station of two nozzles on a fresh simulator, and what the test knows the
// pump did on each.
class FuelPairScene : public explore::FuelSceneCore {
 public:
  explicit FuelPairScene(const std::string& protocol) : FuelSceneCore(protocol, kPairRate, 2) {}

  std::string begin() {
    station_.set_runner_environment({{"DORVANT_TEST_SETTLE_WINDOW_MS", "1000"}});
    if (!station_.start()) return "the core did not start";
    if (auto failed = station_.set_up(); !failed.empty()) return failed;
    station_.add_fleet_card(std::to_string(kPairQuota));
    if (!read_at_start(2, 60s))
      return "the core never read both nozzles' totalisers (or the figures of their last pours)";
    for (std::uint8_t n = 1; n <= 2; ++n) {
      const auto z = pump().nozzle(n);
      at(n).base = z.total_volume;
      at(n).amount_base = z.total_amount;
    }
    return "";
  }

  void apply(const explore::Step& s) {
    reap();
    const auto n = static_cast<std::uint8_t>(s.c);
    if (s.kind == "sale") return sale(n, s.a, s.b & 1, s.b & 2);
    if (s.kind == "both sales") return both_sales(s);
    if (s.kind == "pump pour") return pump_pour(n, static_cast<std::uint32_t>(s.a));
    if (s.kind == "silence") return silence(s);
    if (s.kind == "lie") return lie(n, s);
    if (s.kind == "late") return late(s);
    if (s.kind == "pace") return pace(s);
    if (s.kind == "kill at") return kill_at(explore::kFuelKillPoints[static_cast<std::size_t>(s.a)]);
    if (s.kind == "kill") return kill_after(static_cast<std::size_t>(s.a));
    if (s.kind == "stop") return station_.stop();
    if (s.kind == "restart") return restart(static_cast<std::size_t>(s.a));
    if (s.kind == "reset") {
      const auto now = pump().nozzle(n).total_volume;
      const auto a = static_cast<std::uint64_t>(s.a);
      return set_total(n, s.b ? now + a * 100 : now * a / 100);
    }
    if (s.kind == "wrap")
      return set_total(n, explore::fuel_totaliser_wrap(station_.protocol()) - static_cast<std::uint64_t>(s.a));
    if (s.kind == "price") return price_now(static_cast<std::uint32_t>(s.a * 100));
    if (s.kind == "price while down") return price_while_down(s);
  }

  explore::Verdict settle_and_check() {
    pump().set_faults({});
    pump().lie_totals(1, {});
    pump().lie_totals(2, {});
    reap();
    if (!up() && !station_.start()) return explore::broke("the core starts", books());
    if (!wait([&] { return !pump().nozzle_now(1).fueling && !pump().nozzle_now(2).fueling; }, 60s))
      return explore::broke("the pump stops", books());
    if (auto v = settle(); !v.held) return v;
    const auto billed_then = billed(1) + "/" + billed(2);
    station_.stop();
    if (!station_.start()) return explore::broke("the core starts", books());
    const auto until = pump().request_count() + 60;
    if (!wait([&] { return pump().request_count() >= until; }, 60s))
      return explore::broke("the core polls the pump", books());
    if (auto v = settle(); !v.held) return v;
    if (billed(1) + "/" + billed(2) != billed_then)
      return explore::broke("a restart bills nothing",
                            "billed " + billed_then + ", then " + billed(1) + "/" + billed(2) + "\n" + books());
    return check();
  }

 private:
  // What the test knows of one nozzle.
  struct Tally {
    std::uint64_t base = 0, wrapped = 0;                // what `poured` counts from
    std::uint64_t amount_base = 0, amount_wrapped = 0;  // what `charged` counts from
    std::uint64_t keyed = 0;                            // hundredths poured at the pump, no sale on it
    int keyed_pours = 0;
  };
  Tally& at(std::uint8_t n) { return tally_[n == 2 ? 1 : 0]; }
  const std::string& nozzle_id(std::uint8_t n) const { return n == 2 ? station_.ids().nozzle2 : station_.ids().nozzle; }
  static constexpr const char* kLive =
      " FROM fueling_order f JOIN order_items i ON i.id = f.order_item_id JOIN orders o ON o.id = i.order_id WHERE "
      "o.deleted_at IS NULL";
  std::string on_nozzle(std::uint8_t n) const { return " AND f.nozzle_id = '" + nozzle_id(n) + "'"; }

  // Open pours, on one nozzle or (0) on either.
  int open_pours(std::uint8_t n = 0) {
    return count(std::string("SELECT COUNT(*)") + kLive + " AND f.d_move IS NULL AND f.deleted_at IS NULL" +
                 (n ? on_nozzle(n) : ""));
  }
  bool pump_armed(std::uint8_t n) {
    const auto z = pump().nozzle(n);
    return z.preset_volume != 0 || z.preset_amount != 0 || z.fueling;
  }
  bool idle() { return !pump_armed(1) && !pump_armed(2) && open_pours() == 0; }
  // Hundredths of a litre, and whole units of money, billed on the nozzle.
  std::string billed(std::uint8_t n) {
    return stored(std::string("SELECT CAST(ROUND(COALESCE(SUM(f.volume), 0) * 100) AS INTEGER)") + kLive +
                  on_nozzle(n));
  }
  std::string billed_money(std::uint8_t n) {
    return stored(std::string("SELECT CAST(ROUND(COALESCE(SUM(f.amount), 0)) AS INTEGER)") + kLive + on_nozzle(n));
  }
  std::uint64_t poured(std::uint8_t n) { return pump().nozzle_now(n).total_volume - at(n).base + at(n).wrapped; }
  std::uint64_t charged(std::uint8_t n) {
    return pump().nozzle_now(n).total_amount - at(n).amount_base + at(n).amount_wrapped;
  }
  bool books_equal_pump() { return billed(1) == std::to_string(poured(1)) && billed(2) == std::to_string(poured(2)); }
  std::string books() {
    std::string out;
    for (std::uint8_t n = 1; n <= 2; ++n) {
      const auto z = pump().nozzle(n);
      out += "nozzle " + std::to_string(n) + ": poured " + std::to_string(poured(n)) + " (keyed " +
             std::to_string(at(n).keyed) + "), charged " + std::to_string(charged(n)) + " at " +
             std::to_string(z.price) + ", billed " + billed(n) + " for " + billed_money(n) + "; pump fueling " +
             std::to_string(z.fueling) + ", totals " + std::to_string(z.total_volume) + " " +
             std::to_string(z.total_amount) + ", preset " + std::to_string(z.preset_volume) + "/" +
             std::to_string(z.preset_amount) + "\n";
    }
    return out + "till price " + std::to_string(price_) + "\npours: " +
           stored(
               "SELECT group_concat(CASE WHEN f.nozzle_id = '" + nozzle_id(1) + "' THEN 'n1' WHEN f.nozzle_id = '" +
               nozzle_id(2) +
               "' THEN 'n2' ELSE '?' END || ' ' || coalesce(f.d_move, '-') || ' ' || f.volume || ' ' || f.amount || "
               "' @' || coalesce(f.unit_price, '-') || coalesce(' ' || o.deleted_at, '') || CASE WHEN o.id IN "
               "(SELECT order_id FROM recovered_pour_orders) THEN ' recovered' ELSE '' END, '; ') FROM fueling_order "
               "f JOIN order_items i ON i.id = f.order_item_id JOIN orders o ON o.id = i.order_id") +
           "\nreadings: " +
           stored("SELECT group_concat(CASE WHEN nozzle_id = '" + nozzle_id(1) +
                  "' THEN 'n1' ELSE 'n2' END || ' ' || series || ':' || volume_total || ' ' || source, '; ') FROM "
                  "nozzle_totaliser_readings");
  }

  explore::Verdict settle() {
    const bool settled = wait(
        [&] {
          reap();
          if (!up() && !station_.start()) return false;
          pay_closed();
          return !pump().nozzle_now(1).fueling && !pump().nozzle_now(2).fueling && open_pours() == 0 &&
                 count("SELECT COUNT(*) FROM orders WHERE deleted_at IS NULL AND d_move IS NULL") == 0 &&
                 books_equal_pump();
        },
        45s);
    if (settled) return explore::held();
    if (open_pours() != 0) return explore::broke("every pour closes", books());
    if (!books_equal_pump()) return explore::broke("books equal the pump per nozzle", books());
    return explore::broke("every order is paid", books());
  }

  explore::Verdict check() {
    // Each sale billed its own pour, on its own nozzle, or none.
    for (const auto& sale : sales_) {
      const auto where = std::string(kLive) + " AND o.id = '" + sale.order + "'";
      const auto v = stored("SELECT CAST(ROUND(COALESCE(SUM(f.volume), 0) * 100) AS INTEGER)" + where);
      const auto elsewhere = count("SELECT COUNT(*)" + where + " AND CAST(ROUND(f.volume * 100) AS INTEGER) > 0 AND " +
                                   "f.nozzle_id <> '" + nozzle_id(sale.nozzle) + "'");
      if ((v != "0" && v != std::to_string(sale.preset)) || elsewhere != 0)
        return explore::broke("a sale bills its own pour",
                              "order " + sale.order + " of " + std::to_string(sale.preset) + " on nozzle " +
                                  std::to_string(sale.nozzle) + " billed " + v +
                                  (elsewhere ? " on the other nozzle" : "") + "\n" + books());
    }
    std::string sold = "''";
    for (const auto& sale : sales_) sold += ", '" + sale.order + "'";
    const std::string unsold = std::string(kLive) + " AND o.id NOT IN (" + sold + ")";
    for (std::uint8_t n = 1; n <= 2; ++n) {
      const auto recovered =
          stored("SELECT CAST(ROUND(COALESCE(SUM(f.volume), 0) * 100) AS INTEGER)" + unsold + on_nozzle(n));
      if (recovered != std::to_string(at(n).keyed))
        return explore::broke("the pours nobody sold are recovered on their nozzle",
                              "nozzle " + std::to_string(n) + " recovered " + recovered + " of " +
                                  std::to_string(at(n).keyed) + "\n" + books());
      const int orders = count("SELECT COUNT(DISTINCT o.id)" + unsold + on_nozzle(n) + " AND f.volume > 0");
      if (orders > at(n).keyed_pours)
        return explore::broke("a pour nobody sold is one recovered order",
                              "nozzle " + std::to_string(n) + ": " + std::to_string(orders) + " recovered orders for " +
                                  std::to_string(at(n).keyed_pours) + " pours\n" + books());
    }
    const auto fleet = stored(std::string("SELECT CAST(ROUND(COALESCE(SUM(f.volume), 0) * 100) AS INTEGER)") + kLive +
                              " AND f.contract_product_id = 'fleet-quota'");
    const bool no_hold = stored("SELECT COUNT(*) FROM settlement_journal WHERE status <> 'Done'") == "0" &&
                         stored("SELECT CAST(ROUND(count * 100) AS INTEGER) FROM contract_products") ==
                             std::to_string(kPairQuota * 100 - std::stoll(fleet)) &&
                         stored("SELECT CAST(ROUND(reserved * 100) AS INTEGER) FROM contract_products") == "0" &&
                         stored("SELECT state FROM cards") == "Ready" && !pump_armed(1) && !pump_armed(2);
    if (!no_hold)
      return explore::broke("no hold left",
                            "quota " + stored("SELECT count || ' reserved ' || reserved FROM contract_products") +
                                ", card " + stored("SELECT state FROM cards") + ", journal open " +
                                stored("SELECT COUNT(*) FROM settlement_journal WHERE status <> 'Done'") +
                                ", pumps armed " + std::to_string(pump_armed(1)) + "/" + std::to_string(pump_armed(2)) +
                                ", fleet poured " + fleet + "\n" + books());
    // Every pour billed at the price the pump poured it at (see the money rule above).
    for (std::uint8_t n = 1; n <= 2; ++n)
      if (billed_money(n) != std::to_string(charged(n)))
        return explore::broke("the money billed equals the pump's charge per nozzle",
                              "nozzle " + std::to_string(n) + " billed " + billed_money(n) + ", the pump charged " +
                                  std::to_string(charged(n)) + "\n" + books());
    if (const auto off = dorvant::testing::order_off_its_lines(station_); !off.empty())
      return explore::broke("each order's total is its lines' amounts and what was paid", off + "\n" + books());
    return explore::held();
  }

  std::string sale_args(std::uint8_t n, std::int64_t tenths, bool fleet, bool amount) {
    const auto preset = amount ? std::to_string(tenths * price_ / 10) : pair_litres(tenths);
    return R"({"params":{"nozzle_id":")" + nozzle_id(n) + R"(","preset_type":")" + (amount ? "Amount" : "Volume") +
           R"(","preset":")" + preset + R"(","price":")" + std::to_string(price_) + R"(")" +
           (fleet ? R"(,"card_id":"fleet-card","contract_product_id":"fleet-quota")" : "") + "}}";
  }
  // The order a sale started on the nozzle made, past fueling_order row `last`; empty for none.
  std::string sale_order(std::uint8_t n, const std::string& last) {
    return stored(
        "SELECT i.order_id FROM fueling_order f JOIN order_items i ON i.id = f.order_item_id WHERE f.rowid > " + last +
        on_nozzle(n) + " AND i.order_id NOT IN (SELECT order_id FROM recovered_pour_orders) ORDER BY f.rowid LIMIT 1");
  }
  // What the pump pours for the sale: the preset's volume, or the amount at the pump's price. A
  // Shelf preset carries the sale's price, and the pump pours it at that one, whatever price it
  // held before (a write to the nozzle held back meanwhile).
  std::uint64_t pours_for(std::uint8_t n, std::int64_t tenths, bool amount) {
    const auto price = pump().nozzle(n).price;
    if (!amount || price == 0 || station_.protocol() == "Shelf") return static_cast<std::uint64_t>(tenths) * 10;
    return static_cast<std::uint64_t>(tenths) * price_ * 10 / price;
  }
  bool free_for_a_sale(std::uint8_t n) { return open_pours(n) == 0 && !pump_armed(n); }
  // Nozzles 1 and 2 on one dispenser (a Sanki side, a Shelf dispenser): one of them out at a time.
  bool shared_dispenser() const { return station_.ids().dispenser2 == station_.ids().dispenser; }
  // Nozzle n taken in hand; on a shared dispenser the other one is hung up first, and while it
  // pours, holds a preset or its pour is open, n is not taken (false).
  bool take(std::uint8_t n) {
    if (shared_dispenser()) {
      const std::uint8_t other = n == 1 ? 2 : 1;
      if (!free_for_a_sale(other)) return false;
      pump().hang_up(other);
    }
    pump().lift(n);
    return true;
  }
  std::string last_row() { return stored("SELECT COALESCE(MAX(rowid), 0) FROM fueling_order"); }

  void sale(std::uint8_t n, std::int64_t tenths, bool fleet, bool amount) {
    if (!up()) return;
    pay_closed();
    if (!up() || !free_for_a_sale(n)) return;
    const auto last = last_row();
    const auto expected = pours_for(n, tenths, amount);
    if (!take(n)) return;
    const auto reply =
        station_.runner().reply_to(station_.runner().send("start_fueling", sale_args(n, tenths, fleet, amount)));
    const auto outcome = dorvant::testing::PumpRunner::outcome_of(reply);
    if (outcome != "ok" && outcome != "no answer") return;
    if (const auto order = sale_order(n, last); !order.empty()) sales_.push_back({order, n, expected});
  }

  void both_sales(const explore::Step& s) {
    if (!up()) return;
    pay_closed();
    if (!up() || !free_for_a_sale(1) || !free_for_a_sale(2)) return;
    const auto last = last_row();
    const auto one = pours_for(1, s.a, s.c & 2), two = pours_for(2, s.b, s.c & 8);
    // Both started in one go; on a shared dispenser the customer takes nozzle 2 once nozzle 1's
    // pour has ended and been closed.
    if (!take(1)) return;
    if (!shared_dispenser()) pump().lift(2);
    auto& r = station_.runner();
    const auto first = r.send("start_fueling", sale_args(1, s.a, s.c & 1, s.c & 2));
    const auto second = r.send("start_fueling", sale_args(2, s.b, s.c & 4, s.c & 8));
    const auto first_outcome = dorvant::testing::PumpRunner::outcome_of(r.reply_to(first));
    const auto second_outcome = dorvant::testing::PumpRunner::outcome_of(r.reply_to(second));
    // Nozzle 1 hung up once its pour is closed (or, never poured, after a while: the customer
    // gives up on it), and nozzle 2 taken. With the core down the pump still ends nozzle 1's pour
    // at its preset: the customer waits for that end, not for a till that is not there.
    if (shared_dispenser()) {
      static_cast<void>(wait(
          [&] {
            reap();
            return !pump().nozzle_now(1).fueling && (!up() || open_pours(1) == 0);
          },
          30s));
      if (!pump().nozzle_now(1).fueling) {
        pump().hang_up(1);
        pump().lift(2);
      }
    }
    if (first_outcome == "ok" || first_outcome == "no answer")
      if (const auto order = sale_order(1, last); !order.empty()) sales_.push_back({order, 1, one});
    if (second_outcome == "ok" || second_outcome == "no answer")
      if (const auto order = sale_order(2, last); !order.empty()) sales_.push_back({order, 2, two});
  }

  void pump_pour(std::uint8_t n, std::uint32_t volume) {
    if (pump_armed(n) || open_pours(n) != 0) return;
    const auto before = pump().nozzle_now(n).total_volume;
    if (!take(n)) return;
    pump().pour_at_pump(n, volume);
    // A pour cut short (a stop for a sale let go of, come just after it began) counts at what it
    // poured.
    if (!wait([&] { return !pump().nozzle_now(n).fueling; }, 30s)) return;
    const auto poured = pump().nozzle_now(n).total_volume - before;
    if (poured == 0) return;
    at(n).keyed += poured;
    ++at(n).keyed_pours;
  }

  void silence(const explore::Step& s) {
    pump().set_faults({.silent = true});
    if (s.b >= 1) wait([&] { return !pump().nozzle_now(1).fueling && !pump().nozzle_now(2).fueling; }, 30s);
    if (s.b == 2) pump_pour(static_cast<std::uint8_t>(s.c % 10), static_cast<std::uint32_t>(s.c / 10));
    requests(static_cast<std::size_t>(s.a));
    pump().set_faults({});
  }

  // As the one-nozzle explorer's: a counter changed while the core runs and has billed every pour.
  void set_total(std::uint8_t n, std::uint64_t total) {
    if (!up() || kill_pending_ || !idle()) return;
    if (const auto now = pump().nozzle(n).total_volume; total > now && total - now < 100 * 100) return;
    if (!wait([&] { return books_equal_pump() || !up(); }, 30s) || !up()) return;
    if (!idle()) return;
    const auto z = pump().nozzle(n);
    at(n).wrapped += z.total_volume - at(n).base;
    at(n).amount_wrapped += z.total_amount - at(n).amount_base;
    at(n).base = total;
    at(n).amount_base = total * z.price / 100;
    pump().set_totals(n, total, at(n).amount_base);
    wait_counter_doubted(total);
  }

  // The till's sale price saved to start at `starts`; true when the till took it.
  bool save_price(std::uint32_t price, const std::string& starts) {
    return station_.runner().outcome("save_price", R"({"params":{"product_id":")" + station_.ids().product +
                                                       R"(","price_type":"Sale","value":")" + std::to_string(price) +
                                                       R"(","start_time":")" + starts + R"("}})") == "ok";
  }
  // The price written to both nozzles through the till's command, as the staff put a new price on
  // the pumps; waits until the pump has it (a core killed or starved meanwhile: the steps after it
  // say what follows).
  void write_price(std::uint32_t price) {
    for (std::uint8_t n = 1; n <= 2 && up(); ++n)
      static_cast<void>(station_.runner().outcome("write_price", R"({"params":{"nozzle_id":")" + nozzle_id(n) +
                                                                     R"(","price":)" + std::to_string(price) + "}}"));
    static_cast<void>(wait(
        [&] {
          reap();
          return !up() || (pump().nozzle(1).price == price && pump().nozzle(2).price == price);
        },
        30s));
  }
  // No pour running, no preset held, none open: a pump takes a price only idle.
  bool wait_idle() {
    return wait(
               [&] {
                 reap();
                 return !up() || idle();
               },
               30s) &&
           up();
  }

  void price_now(std::uint32_t price) {
    if (!up() || kill_pending_ || !wait_idle()) return;
    if (!save_price(price, pair_time_text(std::chrono::system_clock::now()))) return;
    price_ = price;
    write_price(price);
  }

  void price_while_down(const explore::Step& s) {
    if (!up() || kill_pending_ || !wait_idle()) return;
    const auto price = static_cast<std::uint32_t>(s.a * 100);
    // Whole seconds: the moment is the next second but one.
    const auto starts = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now()) + 2s;
    if (!save_price(price, pair_time_text(starts))) return;
    station_.stop();
    // The wall clock past the price's start, the core down.
    static_cast<void>(wait([&] { return std::chrono::system_clock::now() > starts; }, 30s));
    if (s.b & 1) pump_pour(1, static_cast<std::uint32_t>(s.c));
    if (s.b & 2) pump_pour(2, static_cast<std::uint32_t>(s.c));
    price_ = price;
    // A start that fails is the settle's to find.
    if (!station_.start()) return;
    write_price(price);
  }

  std::array<Tally, 2> tally_{};
  std::uint32_t price_ = dorvant::testing::kPumpStationPrice;  // the till's sale price
  std::vector<PairSale> sales_;
};

explore::Explorer fuel_pair_explorer_of(const std::string& protocol, int turn, int seeds, std::uint64_t first_seed) {
  return explore::Explorer{"fuel-pair",
                           [turn](explore::Draw& d) {
                             for (int i = 0; i < turn; ++i) d.next();
                             auto schedule = pair_explore_schedule(d);
                             explore::pace_from_environment(schedule);
                             return schedule;
                           },
                           [protocol](const explore::Schedule& schedule) {
                             FuelPairScene scene(protocol);
                             if (auto failed = scene.begin(); !failed.empty()) {
                               scene.keep_logs();
                               return explore::broke("the station is set up", failed);
                             }
                             for (const auto& step : schedule) scene.apply(step);
                             auto verdict = scene.settle_and_check();
                             if (!verdict.held) scene.keep_logs();
                             return verdict;
                           },
                           seeds, first_seed};
}

// The suite plays seeds 1 and 2 on every protocol but Sanki, seeds 3 and 4 there (Sanki 2 was an
// open case below; it holds on replay now). Swept again over seeds 500 to 515 on every protocol
// once price writes waited for the count: none broke. Seeds that still break, each on a fault not mended yet
// (scripts/explore.sh fuel-pair --seed N); swept over seeds 1 to 40 on every protocol, those of the shared dispenser
// played again once the explorer took one nozzle at a time there:
// - The money of a pour no sale explains (mended: Sanki 27, Shelf 27, then Shelf 3 and 15, Azt
//   4). Such a pour was priced at the price of the newest sale armed on its nozzle, else at the
//   catalogue's price when its order was made, not at a price the till wrote to the pump since
//   (write_price): on Sanki 27 and Shelf 27 a 1.88 l pour keyed at nozzle 2 while the core was
//   down at the pump's 12500, the core started and 13900 written, then 2.41 l keyed with the core
//   up, the 1.88 l billed at 13900. The till now keeps per nozzle the price it last set on the
//   pump (a price write the pump accepted in its own window, or the pump's answer to a price
//   read; nozzle_set_prices) and bills such a pour at it, on Shelf at a sale's armed since (its
//   preset carried the price). A price accepted after a start before the core read the count is
//   pending: the pours found past the reading billed before it are billed at the price set before
//   (where the till set none, the sale price when it read that count) until a current reading
//   settles it (TotaliserRecord.APourKeyedAfterAPriceWriteIsBilledAtThePricePumpHolds,
//   PoursKeyedBeforeAPriceWrittenAtTheStartAreBilledAtThePriceBefore). Sanki 27 holds (four plays,
//   three of them side by side), Shelf 27 holds. Then, all one case (mended): pours keyed on both
//   sides of such a pending write, with no reading of the nozzle's count between them (the core
//   stopped again before it read it), were one interval, billed at the price before the write.
//   Shelf 3: nozzle 2's 2.48 l keyed while down at the sale's 12500 and 1.04 l at the 12700
//   written at the start between (nozzle 2's totaliser answered zero, and the core stopped before
//   it believed a count), billed as 3.52 l at 12500 (208 short, as before). Shelf 15: nozzle 2's
//   2.07 l at 12500 and 2.5 l at the 13700 written between (nozzle 2 never read in that time),
//   billed as 4.57 l at 12500 (3000 short). Azt 4: nozzle 1's 1.88 l at the 13500 written before
//   and 1.77 l at the 12100 written between (a counter set near its wrap held the readings back;
//   12900 written at the next start), billed as 3.65 l at 13500 (2478 over; 288 over at the
//   catalogue's 12900 before). Nothing tells where the first pour ended. The till now holds a
//   price write back until it knows the nozzle's count (write_nozzle_price), the pump keeping its
//   price meanwhile, so such pours are at one price; and only the pump's own answer to a write
//   decides it: one left unanswered, or answered by what may be another request's late answer
//   (Shelf, Genuine, Azt), is asked after (its price read; on Azt the write again), the pours
//   found meanwhile waiting (TotaliserRecord.APriceWrittenBeforeTheCountIsReadWaitsForIt,
//   APriceWriteLeftUnansweredIsAskedAfter, PriceWriteWindow). Shelf 3 and 15 and Azt 4 hold on
//   replay. Then (mended): the unknown outcome lived in memory only, so a core killed after a
//   write went and before its answer came billed the pours found past the reading at the price
//   before, though the pump had taken the write; and while an outcome was unknown, a pour the
//   pump showed running was adopted, and the move a sale waiting for the totaliser billed before
//   its arming, at the price kept before. A write is kept as out in the station's file before its
//   bytes go (nozzle_price_writes), taken up at the start as an unknown outcome, and every pour
//   on the nozzle waits for the pump's answer
//   (TotaliserRecord.APriceWriteOutWhenTheCoreStopsIsAskedAfterTheStart,
//   APourRunningWhileAPriceWritesOutcomeIsUnknownWaitsForIt). Shelf 3 and 15, Azt 4 and 723 and
//   Sanki 718 hold on replay after it, and 20 schedules from seed 900 on each protocol break
//   nothing. Then (mended) on Azt, which cannot say its price: the write sent again to ask was
//   taken then, so a pour keyed while a write the pump never heard was out (lost on the line, or
//   the core stopped before its bytes went) was billed at the written price. The write goes
//   again only while the till knows the count, and a pour found past the reading since settles it
//   first by the pump's record (its amount the volume at the written price, or at the one
//   before: never heard, not sent again); figures that tell neither leave it to the write sent
//   again, still open there (the same TotaliserRecord tests, their rows of a write lost on the
//   line now run on Azt too). Azt 4 and 723 hold on replay after it, and 20 schedules from seed
//   1100 break nothing.
// - Two sales at once on the two nozzles of one Sanki side (mended; Sanki 10, 14, 28, 29 and 39
//   hold on replay): both were taken, and the second start bound its sale to the side in place of
//   the first (clear_other_nozzle_orders), still open, which no answer reached again: never
//   started (its preset, held for a doubted totaliser, never went), released or read back, it
//   stayed open unpoured with its holds. And a sale open across a restart (Sanki 10: the core
//   killed as its preset went) heard no status of its own once nozzle 2 was taken, since a Sanki
//   side's status names the nozzle in hand. A Sanki side takes one sale at a time now: a start
//   while another nozzle's sale is open there is refused ("side_has_open_fueling") before any
//   hold; and a status of the nozzle in hand that shows nothing running or held there reads back
//   the side's one open sale while nothing proves it poured (PumpSideSales, PumpSideSalesAtRestart
//   in tests/tools/headless/pump_side_sales_test.cpp). The same two starts on a Shelf dispenser
//   were both taken and each poured its own. A sale open across a restart whose pour is proven
//   waited there on, open with its holds, while another nozzle stayed in hand: it is billed on
//   those statuses now from its own nozzle's totaliser, two readings in a row that agree, at most
//   its preset, never from the side's figures, the nozzle in hand's (PumpSideSalesAtRestart
//   ASalePouredAcrossARestartIsBilledWhileTheOtherNozzleIsInHand). Still open: a pour keyed on
//   the sale's own nozzle while the core was away, after the sale's pour stopped short of its
//   preset, is billed to the sale up to that preset.
// - Sanki 37 (mended; found once the above was mended, as nozzle 2's sale is refused there and
//   the next step keys a pour at nozzle 2 in its place): a Sanki side's status names the nozzle in
//   hand (none while both hang up), and a nozzle's idle totaliser was read on its own statuses
//   only, so with nozzle 1 in hand nozzle 2's totaliser was never read: 2.4 l keyed at nozzle 2
//   in a silence before a kill, nozzle 1 taken while the core was down, were never billed. The
//   side's idle statuses read the totalisers of the nozzles not in hand too now
//   (ShelfNozzlePairUnsold Sanki_UnheardNozzleOneHeldOut, Sanki_CoreDown). Sanki 2 below lost its
//   pour the same way (its nozzle 2 taken last while the core was down); its volumes hold now,
//   and it broke on the money case above only (mended: it holds on replay).
// - Shelf 6 (open, held on replay, also beside busy loops once the mend above was in): a sale
//   started on nozzle 2 while nozzle 1 of the same dispenser poured a sale, nozzle 2 taken once
//   that pour was closed: the sale on nozzle 2 was closed at 0 l, the pump kept its preset, and
//   the 3.1 l it then poured for it was adopted as a pour nobody sold (books and money equal the
//   pump; the sale's own pour is billed in another order). Not found again: a sale on nozzle 2
//   started while nozzle 1's pour runs, or just after it stopped, bills its own pour
//   (ShelfNozzlePairSales); the idle statuses of nozzle 2 no longer overwrite nozzle 1's state
//   once an answer of nozzle 2 made it the nozzle that answered last, which may have been it.
// - Shelf 37, 4 and 3 (mended): pours keyed at both nozzles of one Shelf dispenser while the core
//   was down (nozzle 1 hung up before nozzle 2 was taken): after the start only nozzle 1's were
//   billed, nozzle 2's (1.31 l; 1.88 l; 2.48 l and 1.04 l) never. Each nozzle of a Shelf dispenser
//   answers on its own address, and an idle status of a nozzle other than the one that answered
//   last was dropped whole, its totaliser never asked; any answer (a totaliser read) made its
//   nozzle that one, so the nozzle read first kept it, and the other was never read again. An
//   idle nozzle's status now asks its totaliser when due (take_nozzle_status), and it is the
//   dispenser's state only while no other nozzle of it is in use by its own last status
//   (ShelfNozzlePairUnsold in tests/tools/headless/pump_shelf_pair_test.cpp). The same cause kept
//   nozzle 2's first reading from being taken on a loaded machine, so the Shelf play broke at "the
//   station is set up" and was left out of the suite: it plays again. Replayed, 37 and 4 hold
//   (idle and beside busy loops); 3 broke on the money case above (208 short; mended), and once
//   beside nine busy loops on another fault, mended since: nozzle 1 billed 0.72 l over, its 3.0 l
//   sale (of two started at once, one per nozzle) closed at 0.72 l and its whole pour billed again
//   as a recovered 3.0 l order. Nozzle 2's status, armed with its own sale's preset, was taken for
//   the dispenser's while nozzle 1 poured, so nozzle 1's next reading looked like the end of its
//   pour and the record asked for then, mid-way, closed the sale; such a status waits now while
//   another nozzle delivers (take_nozzle_status; PumpSideSales, and for the order of answers
//   FuelingAnswers.AShelfPourClosesOnThePumpsRecord).
// - Sanki 2 (mended: volumes, see Sanki 37; its money was the case above): nozzle 1's counter
//   set 277 l on with the core up (doubted), the core stopped before the count was confirmed, a
//   1.35 l pour keyed at nozzle 1 while it was down, nozzle 2 taken last. It holds since the
//   price writes wait for the count and the Sanki read-back on another nozzle's statuses was
//   mended (seeds 1 to 40 swept on Sanki, every one held, on idle cores).
// - Shelf 1021 (mended; found in a sweep over seeds 1000 to 1024): the core restarted to be killed
//   at "preset sent", then at once a 2.4 l volume sale on the fleet card on nozzle 1 and a 3.0 l
//   amount sale in cash on nozzle 2, the customer hanging nozzle 1 up and taking nozzle 2 while the
//   core was down. Both orders were open across the restart, nozzle 1's armed, its preset never on
//   the pump. Nozzle 2's sale was read back and released at 0; nozzle 1's heard nothing: with
//   nozzle 2 out of its holder, each idle status of nozzle 1 was taken for its totaliser alone
//   (take_nozzle_status), never for the read-back, so the sale stayed open at 0 with the card's
//   lock and the quota's reserve while nozzle 2 stayed in hand. A sale open across a restart is
//   read back on its own nozzle's idle statuses now whichever nozzle is in hand: poured, it is
//   billed; nothing poured and no preset of it on the pump, it is released at 0 with its holds
//   (PumpSideSalesAtKill in tests/tools/headless/pump_side_sales_test.cpp, on every protocol, the
//   core killed with the first sale armed or as its preset went). Still open: when the pump took
//   nozzle 1's preset before the kill (seen once on a loaded machine), the sale waits for that
//   nozzle's lift, which may still pour it; taken again, it pours its own, but while nozzle 2
//   stays in hand it stays open with its holds and the preset on the pump.
// - Shelf 36 (open): the counter set 0.53 l below its wrap, 2.58 l keyed across it while the core
//   was down: 0.53 l lost, the one-nozzle explorer's known case of a pour keyed across the wrap
//   unseen; the second nozzle and the price play no part in it.
// - BlueSky 1053 (mended; found in a sweep over seeds 1025 to 1054 on every protocol, and 1055 to
//   1114 on Azt and Shelf, where nothing else broke): nozzle 1's totaliser to answer zero once,
//   then the price changed to 12600 while the core was down, 1.29 l keyed at nozzle 1 meanwhile at
//   the pump's 12500, the core started and 12600 written. The first answer after the start was the
//   false zero, the count before that pour, and the write went at it: the 2.32 l keyed at 12600
//   after it and the 1.29 l before it were one interval past the reading the write was sent at,
//   recovered as 3.61 l at 12600 (129 over). A count read after a start or a silence is now the
//   count a price goes at only once it stands: one count answered three times in a row over 5 s
//   since the line came back (count_stands; TotaliserRecord
//   APriceWriteAsTheLineComesBackWaitsForTheCountToStand, one or two stale answers after a start,
//   one after a silence). On BlueSky, Korvane and Sanki the pour before the write was billed at
//   the new price (recovered from the totaliser, or adopted from the display's figures at the
//   pump's amount, its order's total at the new price); Shelf, Genuine and Azt read the pump's
//   figures of its last pour first and held. It holds on replay, and BlueSky 1025 to 1084 hold
//   after it. Still open: a stale count that the totaliser answers for longer than that.
// - Sanki 1070 (mended; found in a sweep over seeds 1055 to 1084 after the mend above, Genuine's
//   same seeds holding): nozzle 2's counter set 323 l on with the core up (doubted), 1.31 l keyed
//   there in a silence, the price changed to 13500 while the core was down and 1.63 l keyed at
//   each nozzle meanwhile, the pump at its 12500 (the till never wrote a price to nozzle 2). After
//   the start the set was confirmed (a new series at 32300) and the 2.94 l past it recovered at
//   13500 (2940 over): a pour past a reading on a nozzle the till set no price on is priced at the
//   sale price when that reading was taken, and the new series' first reading is kept at the
//   moment the set is confirmed, past the new price's start, not when the pump first answered that
//   count. Cut down: the set, the silence with its pour, the price while down. Such a reading is
//   taken for its time as the reading before it now (find_nozzle_reading_taken_at; TotaliserRecord
//   APourPastACounterSetConfirmedAfterTheStartIsBilledAtThePumpsPrice, where the order's total
//   had been at the new price on every protocol). It holds on replay.
// - Azt 1305 (mended; found in a sweep over seeds 1300 to 1399 on every protocol, where only it,
//   Sanki 1340 and Genuine 1372 below broke): two sales at once, nozzle 1's pour closed by the
//   pump's record just as the price changed to 12400 with the core up; the write to nozzle 1 was
//   held back (the count not yet read) and the explorer's wait for it ran out, so the next sale,
//   3.3 l on nozzle 1, was started at the till's 12400 while the pump still held 12500. The pour's
//   amount was the pump's 41250, the order's total 3.3 l at 12400 (40920), and 40920 was paid: the
//   books and the pump's charge agreed, the order was paid 330 short of its pour. A sale started
//   while a write to its nozzle is held back is priced at the price the pump holds now (the price
//   the till last set there, else the sale price when it took the nozzle's newest reading; Shelf
//   presets carry the sale's price and pour at it), and the write stays held until that sale is
//   billed (HeldPriceSale in tests/tools/headless/pump_held_price_test.cpp, every protocol, a volume
//   and an amount preset). It broke on both plays before, and holds on three replays. The write to
//   nozzle 1 never went in that play either (nozzle 1 kept 12500 to the end, its later write of
//   13300 held as well): after a pour closed by the pump's record as the write came, nothing made
//   the nozzle's count current again until a sale asked for the pump's figures, so its sales went
//   on at the old price. The wait for nozzle 2's write, on a drained line, was a silence to nozzle
//   1, and the pump's figures read after it were never asked beside a closed sale waiting for its
//   payment. They are asked there now while a price write is held for the nozzle, once the sale's
//   own record was taken (TotaliserRecord APriceWriteHeldBesideAClosedSaleGoesWithoutASale, Shelf
//   and Azt, which failed on both before). Asked there on every reading, as first tried, they were
//   kept for a start to hold its first figures against: a pour keyed while the core was away was
//   found past them, the first sale's preset held for a reading past it, and a pump answering its
//   totaliser stale for long had that sale refused for want of a totaliser (TotaliserRecord's
//   Shelf cases APourKeyedBeforeASaleArmedAtAStaleCountIsNotTheSales and
//   APourPastASalesPresetBeforeItPouredIsNotTheSales, 9 of 12 plays with a busy loop on every
//   core; 24 of 24 held so after). Both writes to nozzle 1 go on three replays now. A Genuine
//   sale, closed from the pump's display figures with no record of it, kept a write held beside
//   it until it was paid (Genuine 1468's later write of 12200 to nozzle 1 was still held so when
//   its play ended, and is on replay of the core before the mend): the figures are asked beside
//   such a sale too now while a write is held there, and are the sale's only when they are those
//   it was billed at; others are a pour keyed after it, billed on its own, never the sale's
//   (TotaliserRecord APriceWriteHeldBesideAClosedSaleGoesWithoutASale, its Genuine case failing
//   before; with a 1.5 l pour keyed in the silence, on every protocol: the figures taken for the
//   sale's own, as the ask alone would take them, billed the sale at that pour's). Genuine 1468's
//   write of 12200 to nozzle 1 goes on replay now. A Shelf or Azt sale closed from its reading
//   once its record was asked for in vain kept the write held beside it until it was paid, the
//   same way (no seed shows it; TotaliserRecord APriceWriteHeldBesideAClosedSaleGoesWithoutASale,
//   its cases with the sale's record lost, failed on Shelf and Azt before): the figures are
//   asked beside such a sale too now while a write is held there, the sale then closed for good
//   at its reading, and a record given after is its own only when it carries the figures it was
//   billed at, never taken to correct it. Azt 1305 and Genuine 1468 hold on replay after it
//   (four and three), every held write to either nozzle going.
// - Sanki 1340 (mended; found in the same sweep, broke on both plays): 1.97 l keyed at each nozzle
//   while the core was down (recovered), nozzle 2's counter set 129 l on with the core up (13097,
//   doubted), the core killed and started, then nozzle 2's counter reset to 21 % of that (2750)
//   with the core up. The 2750 readings refuted the doubt, and the move, held to the pump's figures
//   after the start, found the numbered record still the 1.97 l pour's, billed last; yet the 25.53
//   l from 1.97 l to 27.5 l were billed as pours nobody sold (303807 at 11900, 25.53 l over). After
//   the line went unheard a move from the newest billed pour was held only where a reading at that
//   pour's end was kept after its arming, and a recovered order's end is the reading that found it,
//   kept just before its arming. That reading counts as its end read now (find_nozzle_last_pour):
//   while the record is still the newest billed pour's, the move is a counter set or reset
//   (TotaliserMovePastTheNumberedRecord in tests/tools/headless/totaliser_belief_test.cpp, which
//   failed before the mend). It holds on 3 replays after it, and seeds 1300 to 1339 on Sanki hold
//   (40 plays). Its cut-down to the set and the reset of nozzle 2 alone (no pour ever made there)
//   breaks on the case of Sanki 1651 below: 27.09 l over, the side answering nozzle 1's empty
//   record to the asks for nozzle 2's.
// - Genuine 1372 (mended; found once in the same sweep with every core busy, held on seven replays
//   since, broke on 1 of 11 with a busy loop on the play's core): 1.78 l keyed at each nozzle while
//   the core was down, the core started; nozzle 1's was recovered, nozzle 2's never billed: its
//   record took 1.78 l as the count and began a new series there (confirmed, as a counter set),
//   1.78 l lost on nozzle 2. Traced: the pump's figures of nozzle 2's last pour, asked once its
//   reading of 1.78 l came, were answered as the next pour (1.48 l) was keyed there: that pour's, 0
//   so far, read as a pump that never poured with nothing billed. The case of the fuel explorer's
//   Genuine 9618, mended there (empty Genuine figures hold a move as no pour only once a status
//   after them shows the nozzle idle). It held on 5 replays after; seeds 2990-3029 on Genuine hold
//   (40 plays, one play a core).
// - Azt 1449 (mended; found in a sweep over seeds 1440 to 1454 on Azt, its only break, on 4 of 6
//   replays before): no sale; answers late for a while (155 and 273 ms), and the status that ends
//   a pour keyed at nozzle 1 made the core ask for the pump's record of it. A totals answer come
//   late was read against that request: its leading digits as the volume, its middle ones as the
//   amount, a pour of 0 l for 1 060 000 adopted and billed on nozzle 1. A transaction answer of a
//   totals answer's length (two numbers of 8 to 12 digits, longer than any transaction's two
//   fields) is another request's answer now, and gives none (AztTest.StatusAndTheTransactionCycle).
//   It held on 6 replays after.
// - Genuine 1468 (mended by the held-price rule of Azt 1305 above; found in a sweep over seeds 1460
//   to 1499 on Genuine, its only break): the price changed to 11800 with the core up, the write to
//   nozzle 2 held back, then a 3.8 l sale there: line 47500 (the pump's, at 12500), order 44840
//   (at 11800), paid 44840. It broke on 3 of 3 replays before the mend, held on 4 after.
// - Sanki 1651 (open; found in a sweep over seeds 1640 to 1669 on Sanki, its only break, on every
//   replay): 0.61 l keyed at nozzle 1, then 2.34 l at each nozzle while the core was down
//   (recovered), nozzle 2 left in hand; two stale answers of nozzle 1's count before that pour
//   (0.61 l), then its counter reset to 87 % of its count (2.56 l) with the core up. The stale
//   count, with the readings going on from it, began a new series at 0.61 l, and the move past it
//   to 2.56 l was billed as a pour nobody sold (1.95 l over). Not the case of Sanki 1340: nozzle
//   1's record was never read. A Sanki side answers the record of the nozzle in hand (nozzle 2's
//   2.34 l, billed), and after three asks answered so the core takes nozzle 1 for a nozzle whose
//   pump gives no figures and bills its move from the totaliser. The same move on one nozzle, its
//   record read, is no pour (TotaliserMovePastTheNumberedRecord Sanki_StaleAnswersThenReset).
//   Left open: nothing the side tells while another nozzle is in hand says whether nozzle 1 poured,
//   and waiting for its own record would keep a pour keyed there unbilled for as long as the other
//   stays in hand. It breaks on 3 of 3 replays after the Sanki 1340 mend, the same 1.95 l, and is
//   the only break of seeds 1640 to 1669 on Sanki again; replayed after the mends of Genuine 1566
//   and Azt 1305, it broke once more the same. Weighed and not built: taking a move made while
//   the line was heard and another nozzle was in hand throughout for no pour. Cut down, 1651 is
//   2.34 l keyed at each nozzle while the core was down, then stale answers and the reset with
//   the core up; the same pours with the stale answers read first after the start read exactly
//   so (nozzle 2 in hand, the line heard from the stale reading on), yet the move to the true
//   count is nozzle 1's real 2.34 l, which today's core bills once. A reading after a start or a
//   silence may be stale, so "heard throughout" cannot begin at it.
// - Genuine 1566 (mended; found in a sweep over seeds 1520 to 1599 on Genuine, its only break,
//   Sanki 1700 to 1759 holding): nozzle 2's counter set 483 l on with the core up (48300,
//   doubted), a 1.56 l pour keyed there with the core up, adopted as it ran and billed, answers
//   late, then two stale answers of 48300 (the count before that pour) and the core stopped and
//   started, 1.01 l keyed while it was down. The stale answers confirmed the doubt, and the new
//   series began at them, though the pour billed since the count was first read stood past it:
//   the next true reading, 48557, billed 2.57 l as a pour nobody sold, the 1.56 l twice (19500
//   over). A series confirmed by readings short of the pours begun and billed since its count
//   was first read begins past those pours now, nothing believed from such a reading (a sale
//   armed before, its pour across the counter's new start, is still bounded by the readings'
//   move) (TotaliserStaleAfterAdopted in tests/tools/headless/totaliser_belief_test.cpp, every
//   protocol, the core watching throughout or started again between). It broke on every play
//   before (3 of 3), held on 5 replays after.
// - Shelf 1465 (an explorer fault, mended; found in a sweep over seeds 1445 to 1499 on Shelf,
//   its only break, BlueSky 1460 to 1499 and Azt 1475 to 1499 holding): nozzle 1's totaliser
//   answered a wild count twice, the price changed to 13800, the write to nozzle 1 held back
//   (its count not known) and the explorer's wait for it ran out, then an amount sale of 13800
//   there. The preset carried the sale's 13800 and the pump poured 1.0 l at it, billed and paid
//   so, but the explorer had counted on 1.1 l: the amount at the 12500 the pump held before the
//   sale. A Shelf preset sets the price the pump pours at, so the explorer takes the sale's
//   price there. It broke on 2 of 2 plays with the explorer as before, held on 2 replays after.
// - A sale started while a price write to its nozzle was out, the pump's answer to it not had
//   (mended; found reading the held-price rule of Azt 1305 above, no seed shows it): the write
//   lost on the line and the pump's price not read yet, the sale was priced at the catalogue's new
//   13000 and its preset went at once while the pump poured at its 12500 (2 l: order 26000, its
//   pour's amount the pump's 25000; an amount of 26000: order 27040, pour 26000), with the core
//   running and with it started again over the write its file kept out. Such a start is refused
//   now ("nozzle_has_open_fueling") until the pump has told what it did with the write; a Shelf
//   preset carries the sale's price and starts as before (OutPriceSale in
//   tests/tools/headless/pump_held_price_test.cpp, every protocol, a volume and an amount preset:
//   the ten cases off Shelf failed before the mend). Azt 1305, Genuine 1468 and Shelf 1465 hold
//   on replay after it, and seeds 1340 to 1379 on Genuine and on Azt (80 plays, part of them
//   beside a build on the same cores) break nothing.
// - A sale started after a price write the pump did not take (mended; found reading the rule
//   above, shown by TotaliserRecord.APriceWriteOutWhenTheCoreStopsIsAskedAfterTheStart on Sanki,
//   its order at 12500 and the pump's amount at 13500): the pump kept the price it had, and every
//   sale there went at the catalogue's price until the staff wrote it again; so too after a
//   write held back that a core stopped before it went. A sale is priced at the price the till
//   last set on the pump (its accepted or read price) wherever that is known, whether or not a
//   write is held back; with none known, at the catalogue's (UntakenPriceSale in
//   tests/tools/headless/pump_held_price_test.cpp, the protocols off Shelf, a volume and an
//   amount preset, a write lost on the line and one the stopped core never sent: the eighteen
//   cases off Shelf failed before the mend). Azt 1305, Genuine 1468 and Shelf 1465 hold on replay
//   after it, and seeds 1380 to 1399 on Genuine, Azt and Sanki (60 plays) break nothing.
// - A sale on a nozzle whose pump price the till never set (mended; found reading the rule
//   above, no seed shows it: the explorer writes every price it saves): no write made there, the
//   catalogue's price changed, the sale was priced at the catalogue's new 13000 while the pump
//   poured at the 12500 it kept (2 l: order 26000, its pour's amount the pump's 25000; an amount
//   of 26000: order 27040, pour 26000). On the pumps that can say their price the till now reads
//   it as it first meets a nozzle it has set none on, and keeps the answer as one the pump gave;
//   no write goes there while that read is out (UnsetPriceSale in
//   tests/tools/headless/pump_held_price_test.cpp, BlueSky, Korvane, Sanki and Genuine, met fresh
//   and after the change, a volume and an amount preset: the sixteen cases failed before the
//   mend). Azt cannot say its price and is left as it was, as is a sale started before the
//   pump's answer to the read. Azt 1305, Genuine 1468 and Shelf 1465 hold on replay after it
//   (twice each), and seeds 2100 to 2119 on Azt and 2100 to 2109 on Genuine, Sanki and BlueSky
//   (50 plays, part of them beside the fuel tests on the same cores) break nothing.
// - A sale started before the pump had said its price, and a sale on Azt where no write was ever
//   taken (mended; found reading the rule above, no seed shows it): with the read not sent yet
//   (the core started in the line's silence) or out, the sale went at the catalogue's new 13000
//   while the pump poured at its 12500; on Azt, which cannot say its price, every such sale did.
//   Such a start is refused now ("nozzle_has_open_fueling") until the pump has answered the
//   read, or the read is given up; on Azt the record of a sale the pump poured tells the price,
//   kept where exactly one price comes to its amount for its volume and the pour was not stopped
//   at its amount preset (UnsetPriceSale and ToldPriceSale in
//   tests/tools/headless/pump_held_price_test.cpp: the eight cases started before the read and
//   the two Azt cases after a sale and the 1 l record failed before the mend). Azt 1305 holds
//   on replay after it (twice), and seeds 2800 to 2849 on Azt and on Genuine (100 plays, one
//   play a core, beside the fuel tests on the same cores) break nothing.
// - Swept with nothing else breaking: Shelf 1445 to 1599 (Shelf 1465 above aside), BlueSky
//   1460 to 1599, Azt 1475 to 1599, Genuine 1520 to 1699 (Genuine 1566 above aside), Sanki 1560
//   to 1599 and 1670 to 1759, and all five 1800 to 1879. Seeds 1800 to 1839 were played with
//   Genuine's core after the mend of 1566, the others' before it; BlueSky, Azt and Shelf 1500 to
//   1599, Genuine 1600 to 1699, Sanki 1560 to 1599 and 1670 to 1699, and all five 1840 to 1879
//   (670 plays, one to a core, three at once) with the core after the mends of Sanki 1340,
//   Genuine 1566 and Azt 1305's first half (its price rule): none broke.
//   Then BlueSky and Shelf 2020 to 2239, Azt 2020 to 2244 and Sanki 2020 to 2119 (765 plays, one
//   play a core on three cores, with the core after every mend above): none broke.
// - Seeds 1900 to 1939 on all five, with two busy loops on each of the two cores a play ran on
//   (200 plays, on the core before the mends of Sanki 1340, Genuine 1566 and Azt 1305's held
//   write): none broke.
//   Genuine 1372 above, replayed 16 times so, held on every one.
// - Azt and Shelf 1300 to 1339 after the mend of Azt 1305's held write (80 plays, one play a core
//   on three cores): none broke.
// - Seeds 1940 to 1959 on all five and Genuine 1960 to 1979, with two busy loops on each of the
//   two cores a play ran on (120 plays, the core before the mends of Azt 1305's held write and of
//   the price of a sale while a write is out); 1980 to 1999 on all five and Sanki and Genuine 2000
//   to 2019 after those two (140 plays, one play a core): none broke.
// - Genuine 2159 (mended; found in a sweep over seeds 2120 to 2159 on Genuine after the mend of
//   the write held beside a Genuine sale, its only break; it broke the same on the core before
//   that mend): the core killed, 2.31 l keyed at nozzle 2 while it was down (the pump at its
//   12500), the core started and the sale price changed to 14000 at once, its start the whole
//   second before it was saved; the writes of it held back (the counts not read yet). Nozzle 2's
//   first reading had been kept in that second, before the save, and the pour, adopted from the
//   pump's figures (28875), was priced at the sale price in effect when that reading was taken,
//   14000: its order's total 2.31 l at 14000 (32340), paid so, its line the pump's 28875 (3465
//   over). A price took effect no sooner than its save, so a reading taken in the very second a
//   whole-second price started, before it was saved, is now under the price before it
//   (price_when_read): the pour is billed at 12500, its order's total its line's. Held on three
//   replays, and Genuine 2120 to 2159 after the mend (40 plays, one core) broke none.
// - Genuine 2120 to 2159 after the mend of the write held beside a Genuine sale (40 plays, one
//   core): only Genuine 2159 above broke.
// - Shelf and Azt 2850 to 2899 after the mend of the write held beside a sale closed from its
//   reading (100 plays, one play a core on three cores, beside the fuel tests on the same cores):
//   none broke.
// - BlueSky 2680 (mended; found in a sweep over seeds 2680 to 2699 on BlueSky with two busy loops
//   on its core, its only break; it held on 2 replays on an idle core before the mend): the price
//   changed to 13600 with the core up, then to 12600 while the core was down, 1.92 l keyed at each
//   nozzle meanwhile, the core started and 12600 written. A 4.1 l cash sale on nozzle 2 was started
//   18 ms after the write to nozzle 2 went, as the pump's answer came: the answer path had let go
//   of the write in memory (take_price_write) and not yet kept the pump's new price in its own
//   transaction (keep_set_price), so the start saw no write out and priced the sale at the 13600
//   the till last set there while the pump poured at 12600: order 55760, line 51660 (the pump's),
//   paid 55760 (4100 over). A start asks the station's file whenever memory shows no write out
//   now, and the write leaves the file only in the transaction that keeps what the pump told, so
//   it is refused until that is kept (price_write_outcome_unknown; SettlingPriceSale in
//   tests/tools/headless/pump_held_price_test.cpp, BlueSky, Korvane, Sanki, Genuine and Azt, a
//   volume and an amount preset, the answer held between the two: the ten cases failed before the
//   mend, the order at 12500, the pour at 13000). It held on 3 replays after the mend, and
//   BlueSky 2740 to 2779 after it (40 plays, one play a core, beside the fuel tests on the same
//   cores) broke nothing.
// - Sanki 2689 (open, the case of Sanki 1651 above; found in a sweep over seeds 2680 to 2699 on
//   Sanki, its only break, on 2 of 2 replays): nozzle 1's totaliser answered zero twice after its
//   3.6 l sale (doubted), nozzle 2's 1.1 l keyed in a silence (recovered), then nozzle 1's counter
//   reset to 15 % of its count (0.54 l) with the core up. The reset was believed, its new series
//   begun at the false zero, and the move to 0.54 l billed as a pour nobody sold (6750 at 12500,
//   0.54 l over): the side answered nozzle 2's record to three asks for nozzle 1's, and the core
//   took nozzle 1 for a nozzle whose pump gives no figures.
// - Seeds 2540 to 2719 on BlueSky, Genuine and Azt, 2540 to 2739 on Sanki and 2540 to 2699 on
//   Shelf (900 plays, one play a core on three cores, 14 of the 44 runs of 20 with two busy loops
//   on the play's core, the core before the mend of BlueSky 2680): only BlueSky 2680 and Sanki
//   2689 above broke.
// - Genuine 2950 (found once in a sweep over seeds 2950 to 2979 on Genuine after this round's
//   price mends, held on 16 replays since; likely the case of BlueSky 2680 above, found on a
//   build before its mend): the core started with the line silent, the price changed to 13400
//   from a moment ahead, the core stopped past it and started, and an amount sale on nozzle 2
//   priced at the 12500 before: the pump poured 3.6 l at 13400 (48240), the order's total stayed
//   45000 and was paid so (3240 short).
// - Sanki 2872 (mended; found in a sweep over seeds 2850 to 2889 on Sanki, on the core before
//   this round's price mends; it broke on 3 of 3 replays before the mend): 0.61 l keyed at nozzle
//   2, the core restarted and killed as it made the recovered order, answers late, two sales at
//   once, a price change across a stop, then 2.11 l keyed at nozzle 2 in a silence: the reading
//   past it began a series of its own ("confirmed", as a counter set), and the 2.11 l was never
//   billed. The recovered order had been closed from the pump's figures, its record never read
//   (nozzle 1 in hand, the side answering nozzle 1's): the first record of nozzle 2 read after the
//   silence, the 2.11 l pour's (its number 2), was taken for the billed 0.61 l pour's
//   (note_unclaimed_record), and the move held to the figures after the silence was taken for a
//   counter set (on_billed_record_again). A record of another volume than the newest billed
//   pour's whose volume is the whole move is a pour since it now, billed from its figures
//   (TotaliserMovePastTheNumberedRecord's SilentPourAfterAnUnrecordedSale in
//   tests/tools/headless/totaliser_belief_test.cpp failed before the mend, the move to the 2.11 l
//   pour's end begun as a series, nothing billed). It held on 3 replays after the mend (one a
//   core, three at once), and seeds 2850 to 2889 and 2990 to 3029 on Sanki after it (80 plays,
//   one play a core on three cores, beside the fuel tests on the same cores) broke nothing.
//   Two pours keyed in that one silence were still lost so: the record read after it was the
//   last one's, less than the move, and the move was taken for a counter set
//   (TotaliserMovePastTheNumberedRecord's TwoSilentPoursAfterAnUnrecordedSale failed before the
//   mend, the move of 3.34 l begun as a series, nothing billed). The record kept for the pour
//   billed before the one closed without its record numbers that one's own next, where that one is
//   a sale or a pour seen as it ran; a record of another volume numbered two or more past it is a
//   later pour's (record_numbered_past_closed_pour), never taken for the closed one's, and the move
//   goes on to its figures, billed once from the totaliser (a counter set in that silence, the
//   record the sale's own, bills nothing: SetInASilenceAfterAnUnrecordedSale). After that mend
//   Sanki 2872 held on 2 replays (one a core, both at once, beside the fuel tests), and seeds
//   3110 to 3199 on Sanki (90 plays) and the fuel explorer's Sanki 9930 to 9989 (60 plays), one
//   play a core on three cores beside the fuel tests, broke nothing.
//   One pour keyed in that silence with the counter set on in it too was billed past the pour:
//   its record, numbered two past the kept one, was a later pour's, and the whole move was billed
//   as pours keyed unseen, the set's litres with them (TotaliserMovePastTheNumberedRecord's
//   PourAndSetInASilenceAfterAnUnrecordedSale failed before the mend, the move of 3.61 l billed
//   for the 2.11 l pour, 1.50 l over). The pump numbers each pour it ends (an empty one too) and
//   no set, and the closed pour took the number between: a record numbered exactly two past the
//   kept one leaves none for another pour, so where a reading of the closed pour's end is kept
//   that pour alone is billed, from its figures, and a new series begins where it began
//   (pour_alone_past_closed_pour); numbered further on, the move is billed as before. After that
//   mend Sanki 2872 held on 2 replays (one a core, both at once, beside the fuel tests), and seeds
//   3200 to 3259 on Sanki (60 plays) and the fuel explorer's Sanki 10050 to 10109 (60 plays), one
//   play a core on three cores beside the fuel tests, broke nothing.
// - Seeds 2800 to 2849 on Sanki and BlueSky (100 plays, one core); 2900 to 2939 on Shelf, Azt and
//   Genuine and 2950 to 2989 on Shelf after the mend of the write held beside a Shelf or Azt sale
//   closed from its reading (160 plays, one play a core); 2850 to 2889 on Sanki (40 plays, Sanki
//   2872 broke); 2950 to 2979 on Genuine, BlueSky and Azt on the tree of this round's mends (90
//   plays, Genuine 2950 and Azt 2951 broke): none else broke.
// - Azt 2951 (open; the same with the line heard between the two pours, mended): nozzle 1's
//   counter reset to 19 % of its count with the core up (0.43 l, doubted as a drop), after a stop
//   across a price change, then 1.60 l and 2.28 l keyed there in two silences. The two run back to
//   back, one silence to the core: after it the reading (4.31 l) stood past the billed 2.30 l by
//   less than the pump's last pour (2.28 l), so that pour was proven begun at 2.03 l, a new series
//   begun there and the 2.28 l billed; the 1.60 l went unbilled. Only the last pour's figures were
//   read, and a counter set again to 2.03 l in the silence reads the same, so the move from the
//   drop's count is not billed (3 of 3 replays after the mend broke so, 1.60 l short). With the
//   line heard between the pours, the figures of the first, read after its silence, lead from the
//   drop's count to where the last one began, and both are billed from that count now
//   (TotaliserPourOnAResetCount, AfterAPourHeardInASilence: 0.60 l unbilled on Azt before; it
//   held on Genuine and Shelf before too, where the drop was confirmed before the second silence).
// - After that mend: Azt 2951 replayed 3 times (each broke as above, 1.60 l short), and seeds
//   2990 to 3029 on Azt (40 plays, one core, beside the suite's fuel set on three): none broke.
// - Shelf 2 (an explorer fault, mended): on a loaded machine the core had not read both nozzles'
//   totalisers within the 30 s the explorer gave it; it waits 60 s now.
// - Azt 3030 (mended; it broke on this tree and the one before): 0.65 l keyed at nozzle 2 (the
//   pump at 12500, no price ever set there), then the sale price changed to 11000 with the core
//   up, its start the whole second it was saved in. The core saw the pour running 30 ms after the
//   change and took it up as a pour nobody sold at the catalogue's 11000, the newest price then;
//   its record closed it at the pump's 8125, outside a hundredth of a litre's worth of 0.65 l at
//   11000, so its order's total stayed 7150 (paid so), its line 8125. A pour seen running past
//   the billed reading, with no price set on the nozzle nor an order armed there, is at the sale
//   price in effect when that reading was taken now, as one found past it (price_as_when_read;
//   KeyedBeforeAPriceChange in tests/tools/headless/pump_held_price_test.cpp, 0.65 l billed
//   8450 for the pump's 8125 before the mend). It held on 3 replays after the mend, and seeds
//   3110 to 3139 on Azt after it (30 plays, one core, beside the fuel tests on the other two)
//   broke nothing.
// - Beside Azt 3030 (mended; found by a test, no play broke on it): the same pour, with no price
//   ever set on the nozzle, past a sale armed there after the change and let go of unpoured (the
//   core killed before its preset went): the sale's arming read the count again under the new
//   price, and the pour was taken up at that sale's 13000, 8450 for the pump's 8125 at 12500.
//   With no price set, an order armed after the till first read the count a pour began past is
//   passed over (its preset gave the pump no price, but on Shelf), and that first reading's time
//   prices it (KeyedBeforeAPriceChange's `Azt_65_SaleLetGo` and `Azt_65_SaleLetGo_WhileDown`).
//   Seeds 3140 to 3199 on Azt after it (60 plays, one core, beside the fuel tests on the three)
//   broke nothing.
// - Beside Azt 3030 again (mended; found by a test, no play broke on it): the same pour keyed
//   while the core was down with that sale still open (armed, the core killed before its preset
//   went), seen running as the core started again. The read-back let go of the sale on the
//   pump's delivery and carried it on as its owner: the pour was the sale's, its order's total
//   0.65 l at its 13000, 8450, its line the pump's 8125. No start went out for it (the file keeps
//   each start before it goes), and a pump that pours a sale only on the start cannot pour for
//   it: the delivery is none of the sale's, billed on its own once it ends, at 12500 as above,
//   and the sale read back as before (KeyedBeforeAPriceChange's `Azt_65_SaleOpen`, and
//   PourBeforeTheStart's `APourShownRunningAfterARestartBeforeThePresetWentIsNotTheSales` on
//   BlueSky, Sanki and Azt in tests/tools/headless/pump_adopted_pour_test.cpp). Seeds 3200 to
//   3259 on Azt after it, and the fuel explorer's Azt 10050 to 10109 (120 plays, one core each,
//   beside the fuel tests on the three), broke nothing. Still open: a sale whose preset was held
//   for the count as the core stopped (no arming kept) owns such a pour all the same.
// - Seeds 2990 to 3109 on BlueSky and Shelf on the tree before this round's mends (240 plays in
//   runs of 20, one core), and 3070 to 3109 on Genuine and Azt on the tree of the Genuine 1372
//   and Azt 2951 mends (80 plays, one core): none broke.
// - Seeds 3110 to 3169 on Genuine, BlueSky and Shelf, 3030 to 3069 on Genuine and 2890 to 2989
//   on Sanki (320 plays in runs of 15 or 20, one play a core on three cores), then 3160 to 3169
//   on Genuine, BlueSky and Shelf with a busy loop on each play's core (30 plays), and 3030 to
//   3039 on Genuine, 2890 to 2899 on Sanki and 3110 to 3119 on BlueSky with two (30 plays):
//   none broke.
// - Shelf 3194 (mended; found in a sweep over seeds 3190 to 3209 on Shelf, its only break, on 3
//   of 3 plays): nozzle 1's counter set 2.13 l below its wrap with the core up (confirmed, a new
//   series), the core killed, nozzle 1's totaliser to answer zero twice, the core started with the
//   line silent, the line silent again, then the price changed to 13300 while the core was down
//   and 1.24 l keyed at nozzle 1 meanwhile (at the 11100 the pump held). The zeros came as the
//   core started after that pour: a zero read across the wrap of the set count stands 2.13 l past
//   it, inside the flow bound, and was believed, its move held to the pump's figures of its last
//   pour (the fuel explorer's Shelf 341); they showed the 1.24 l pour, none billed there, and the
//   whole move to the zero's place was billed as pours keyed while the core was down: 2.13 l at
//   11100 (23643) for the pump's 1.24 l (13764). The true reading after it, short of that order's
//   end, began a new series (0.89 l and 9879 over). Cut down to those steps (a pour keyed at
//   nozzle 2 while the core was down, before the kill, still among them). Two more ways to the
//   same loss were found beside it: the zeros read before the core stopped and not yet decided by
//   the figures (the zero's reading was kept on the nozzle's record at once), or found no pour by
//   them (a series begun at the zero's place): either way the reading after the start, short of
//   it, began a new series and the 1.24 l was never billed. A move believed only across the wrap
//   that the figures do not make whole is billed from the totaliser only once it stands (a false
//   answer does not, and the true reading after it bills the pour from its figures); such a
//   reading is kept on the record only once the figures have decided it, a move they show was none
//   beginning a series marked as begun across the wrap; and a reading short of such a series'
//   place, on from the count the series before reached, takes that count up again. The pour keyed
//   while the core was down is billed once, whole, on each way (TotaliserAnswerAcrossTheWrap's
//   `ZeroAnswerAfterTheStart`, `ZeroAnswerHeldThenKilled` and `ZeroAnswersThenStopped` in
//   tests/tools/headless/totaliser_belief_test.cpp, on every protocol; before the mend the first
//   billed 2.14 l for the 1.24 l, the other two billed nothing). It held on 4 replays after the
//   mend, and seeds 3300 to 3339 on Shelf (40 plays, one play a core, beside the fuel tests on the
//   three) broke nothing.
// - Seeds 3170 to 3289 on Genuine, BlueSky and Shelf, and 3070 to 3109 on Azt again (played on
//   an older tree before), 400 plays in runs of 20, one play a core on three cores (Shelf 3210 to
//   3229 partly beside a replay of 3194 on its core): only Shelf 3194 above broke.
// - Seeds 3290 to 3299 on all five (50 plays, one play a core) on the tree of this round's last
//   mends (Sanki 6370 among them): none broke.
// - Seeds 3300 to 3359 on BlueSky, Genuine and Sanki and 3320 to 3359 on Azt on the same tree
//   (220 plays in runs of 10, one play a core on three cores): only Azt 3351 and Sanki 3351 below
//   broke.
// - Azt 3351 and Sanki 3351 (open, the case of Azt 2951 above; found in that sweep, 3 of 3 plays
//   on each): a 1.84 l pour keyed at nozzle 2 while the core was down (recovered), then nozzle 2's
//   counter reset to 69 % of its count with the core up (1.26 l, doubted as a drop), 2.26 l keyed
//   there in a silence, and 2.68 l keyed as soon as the line was heard again, seen running before
//   any answer after the silence gave the first pour's figures or count. That pour was adopted at
//   the billed reading (1.84 l), the reading after it stood 1.68 l past its end, and that move was
//   billed as pours keyed unseen: the 2.26 l billed as 1.68 l (the drop's 0.58 l short, 7018 at
//   12100). To the core the two pours are back to back, as in one silence: a false answer of
//   1.26 l, then 1.68 l and 2.68 l keyed, gives the same readings, the same figures of the last
//   pour and on Sanki the same record numbers, so nothing places the first pour on the drop's
//   count.
// - Seeds 3340 to 3359 on Shelf and 3360 to 3379 on Genuine (40 plays in runs of 5, one play a
//   core on three cores, on the tree of the mend of a reading past a refuted drop): only Shelf
//   3351 broke.
// - Shelf 3351 (open, the seed of Azt 3351 and Sanki 3351 above on Shelf, the known case of pours
//   keyed between a drop and the last pour, as the fuel explorer's Azt 3521 and Shelf 10491; it
//   breaks the same on the tree before that mend, 2 of 2 replays on each): 1.84 l keyed at nozzle 2
//   across a price change with the core down (billed as recovered), its counter reset to 69 % of
//   its count with the core up (1.26 l, doubted as a drop), 2.26 l keyed in a silence of the line,
//   then 2.68 l keyed. No reading was taken between the drop and the 2.68 l pour: it was adopted at
//   the billed reading (1.84 l), and the reading after it (6.20 l) refuted the drop, so 1.68 l was
//   billed as pours nobody sold and 0.58 l of the 2.26 l (the drop) went unbilled (in the sweep's
//   play a sale on nozzle 2 was then armed at 6.20 l, the same 1.68 l billed). The pump's figures
//   of its last pour show the 2.68 l alone: a false answer of 1.26 l doubted, then the counter set
//   1.68 l on in the silence, reads alike.
// - Seeds 3360 to 3419 on Sanki and BlueSky and 3380 to 3409 on Genuine on the tree of the mend
//   of a reading past a refuted drop (150 plays in runs of 15, one play a core), 3360 to 3389 on
//   Azt with the mend of a sale held for the count as the core stopped (30 plays), and Shelf 3194
//   twice and 3360 to 3379 on Shelf on the tree of the mends of a zero answer across the wrap (22
//   plays): none broke.
// - Shelf 3380 (mended; it broke in a sweep beside some twenty other explorers on fifteen cores,
//   not on an idle replay, and 5 of 15 replays beside a busy loop on each of three cores): 0.51 l
//   keyed at nozzle 1, adopted as it ran, then nozzle 1 hung up and nozzle 2 taken for a sale
//   (refused: its count set near the wrap was doubted) before any status of nozzle 1 showed the
//   pour's end. With nozzle 2 out of its holder every status of nozzle 1 was its own, not the
//   dispenser's, and only those read the figures of a pour that ended unread: the adopted pour
//   stayed open, billed but never closed, for as long as nozzle 2 stayed in hand (every step after
//   it waited for the pumps to be idle). Such a status now asks for the pour's record, which
//   closes it (ShelfNozzlePair.AnAdoptedPourEndedUnseenClosesWithTheOtherNozzleInHand failed so
//   before the mend). After it, 15 of 15 replays beside the busy loops held, and seeds 3381 to
//   3392 on Shelf (12 plays, one play a core on three cores): none broke.
// - Shelf 3718 (an explorer fault, mended; it broke on every play, 1 of 1 replay here): a 3.5 l
//   sale on nozzle 1 and a 4.4 l sale on nozzle 2 started at once, the core started to be killed
//   at "pour figures stored" and killed so while nozzle 1 poured. Both presets had gone; the
//   explorer's wait for nozzle 1's pour to close ended on the core being down while nozzle 1 still
//   poured, so nozzle 1 was never hung up nor nozzle 2 taken, and no step after it could take
//   nozzle 2 (its sale open, nozzle 1 in hand). The core started again, closed nozzle 1's 3.5 l
//   from the pump's record and sent the start of nozzle 2's preset, which the pump held: a Shelf
//   dispenser pours a preset only once its nozzle is out, and nozzle 2 stayed in its holder to
//   the end, its sale open at nothing. The core held it rightly (a preset the pump holds waits
//   for the customer). With the core down the pump still ends nozzle 1's pour at its preset, so
//   the explorer now waits for that end before it hangs nozzle 1 up and takes nozzle 2. It held
//   on 3 of 3 replays after, and seeds 3719 to 3732 on Shelf and 3718 to 3727 on Sanki (24
//   plays, one play a core on three cores) broke nothing. Not the case of a sale started while a count near the wrap
//   was doubted (the fuel explorer's Genuine 1): nozzle 2's set near its wrap came with the core down and was never
//   made.
// - Seeds 3750 to 4049 on all five (1 500 plays in runs of 50, some twenty explorers at once on
//   fifteen cores): none broke.
// - Shelf 4101 (mended; it broke in a sweep beside some twenty other explorers, and on 2 of 2
//   replays): nozzle 2's counter set 0.72 l below its wrap (confirmed), then 2.22 l below it with
//   the core up (a drop, doubted), the core stopped, 1.21 l keyed at nozzle 2 while it was down,
//   and after the start two absurd answers, then the pump's count: the absurd answer took the
//   drop's place, and the reading after it, which went on from the drop by just the pump's
//   figures of that pour, took the absurd answer's. The series began at it and the pour was lost.
//   Such a reading now takes the drop up again, the pump's figures asked for first where none
//   were read (fueling_answer_belief.cpp; TotaliserDoubtKill's row HalfDownThenAbsurdAnswers
//   failed so before on all six protocols). After the mend it held on 2 of 2 replays.
// - Sanki 4142 (open, 2 of 2 replays): nozzle 2's counter set 191 l on and then reset to 8 % of
//   that (15.28 l past the count its record reached), the line heard throughout: the move, held to
//   the pump's figures, was billed as a recovered pour. A Sanki side answers a record of its
//   active nozzle only, else of its first: nozzle 2's figures are never given idle, and a move
//   held to figures that never come is billed from the totaliser, as on any pump that gives none
//   (the known case of Sanki 1340 and 1651 above).
// - Seeds 4050-4324 on Azt and Shelf, 4050-4299 on Genuine, 4050-4449 on Sanki and BlueSky
//   (1 600 plays, some twenty explorers at once on fifteen cores, on the tree before the mend of
//   Shelf 4101): Shelf 4101 and Sanki 4142 broke (above), none else.
// - Azt 59 with the pump simulator slowed by 40 ms after each read of its line (mended; 1 of 1
//   replay slowed, none of 2 at the simulator's own pace): a price change started while the core
//   was stopped, its write held back until the till read the count, and the core stopped again
//   before it went; a 1.42 l pour keyed at nozzle 2 meanwhile was adopted past a reading first
//   taken after that price started, priced at it (13200) though the pump still held 12500. The
//   pour's line held the pump's 177.50, its order's total 187.44, and 187.44 was paid. A pour
//   nobody sold whose figures do not come to the pump's amount at the price the rules give is now
//   at the one catalogue price that does (adopt_finished_pour; HeldWritePour, which failed so on
//   Azt, the pumps that say their price holding it before as after). Seeds 51-65 on Azt and
//   Genuine so slowed (30 plays): none else.
// - Azt 4562 (mended; 1 of 2 replays before, none of 4 after): a sale on nozzle 2 whose preset went
//   into a silence, pours keyed at nozzle 1, then answers 180 ms late. An Azt answer names no
//   pump, and nozzle 1's totaliser (2.76 l), come late in the window of nozzle 2's totaliser read
//   as the sale was looked into, was taken for nozzle 2's: the move past the sale's arming was
//   billed as a pour nobody sold, nozzle 2 never having poured. After a request left unanswered an
//   Azt line now waits for 200 ms of quiet before the next request to another pump (SerialLink;
//   SerialExchangeTest.ALateAnswerOnALineWhoseAnswersNameNoPumpIsNotTakenForTheNextRequests).
// - Seeds 4530-4629 on Azt, 4530-4604 on Genuine, 4530-4654 on Shelf, 4530-4679 on Sanki and
//   BlueSky (600 plays, twelve explorers at once on fifteen cores, on the tree before the mend of
//   Azt 4562): only Azt 4562 broke. After it: 4630-4774 on Azt, 4700-4824 on BlueSky, 4700-4849
//   on Sanki, 4700-4774 on Genuine and Shelf (570 plays), none.
// - With the pump simulator slowed by 40 ms after each read of its line: seeds 51-65 on Shelf,
//   Sanki and BlueSky before the mend of Azt 4562 (45 plays), none; after it, 66-80 on Genuine
//   (15 plays), none, and 66-85 on Azt (20 plays), Azt 78 (below).
// - Azt 78 with the pump simulator slowed (mended; 3 of 3 replays slowed before, none of 2 after):
//   a price change while the core was stopped, its write held back until the count was read; a
//   1.34 l pour keyed at nozzle 1 was found past a reading first taken after the change while the
//   write was still held, its record dropped (a sale armed there had not had its preset yet), so
//   it was billed from the totaliser at the sale price when that reading was taken (13500, 18090)
//   where the pump, still at 12500, charged 16750; a sale started there in the same stretch was
//   at 12500. A pour no sale explains, on a nozzle the till has set no price on, is now at the
//   price a sale started then is at while a write is held back there (adoption_request;
//   HeldWritePour's Azt WrittenAgain, which failed so: two pours keyed while down, the write made
//   again after the restart and held).
// - Azt 98 with the pump simulator slowed (mended; 2 of 2 replays slowed before, none of 2 after):
//   a price change while the core was stopped, no write made; the first sale on nozzle 2 after it
//   was at the catalogue's 13500, the pump still at 12500. Its record, 3.2 l for 40000, told the
//   pump's price and was kept for the sales after it, but the sale itself kept its 13500: its line
//   the pump's 40000, its order's total 43200, paid so. The sale whose record tells the price is
//   now billed at it (price_sale_as_told; UnsetPriceSale's Azt Volume Fresh, which failed so).
//   Azt 126 so slowed was the same, the other way: the catalogue's 11800 under the pump's 12500,
//   2.4 l billed 28320 for the pump's 30000.
// - Sanki 136 and 148 with the pump simulator slowed (a fault of the simulator; 2 of 2 and 1 of 1
//   replays slowed before, none after): a sale refused for want of a totaliser had its preset
//   taken off the pump by a zero preset, which came just as a pour keyed at the pump began. The
//   Sanki simulator took it as the running pour's limit, so that pour ran on with none (900 l and
//   more, billed as they ran, as one pour nobody sold). The other simulators answer a preset that
//   meets a running pour without taking it, as a pump runs a pour on the limit it began with; the
//   Sanki one now does too.
// - With the pump slowed (--pace 40, what the local patch became), after the mends above: seeds
//   146-220 on Azt, 151-235 on Genuine, 171-320 on Shelf, 206-405 on Sanki and 66-170 on BlueSky.
//   Azt 147 and 183 (mended; each broke on its replay before, and held on its replay after): a
//   pour nobody sold, no price set and no write held, found past a reading first taken after a
//   change, was at the catalogue's price then (0.81 l at 13900 for the pump's 12500), though a
//   pour nobody sold before it was adopted from its record at 12500. That record's price, the one
//   it tells and the catalogue's it was billed at, is now kept as one the pump gave
//   (price_told_by_unsold_pour; KeyedAfterAChange, which failed before on Azt: 1.42 l at 13000).
//   Azt 181 (mended; broke on its replay before, held after): an amount sale of 38850 at the
//   catalogue's 11100, the pump at 12500 pouring 3.10 l for it, billed 34410. A pour stopped at
//   its amount preset tells no one price; of the catalogue's prices only 12500 stops it at 3.10 l,
//   and the sale is now billed at it, its total the pump's 38850 (price_stopped_at_preset;
//   UnsetPriceSale's Azt Amount Fresh, which failed before: 27040 for 26000).
//   Open: Azt 148 (a set below the wrap among lagging answers, 4.33 l billed past the pour) and
//   Shelf 198 (a reset among lagging answers, 0.89 l short).
// - Slowed, seeds 261-300 on Azt, 276-315 on Genuine, 381-450 on Shelf, 496-600 on Sanki and
//   216-260 on BlueSky, and 4825-4894 on Azt at the pump's own pace (on the tree before the three
//   mends above): Sanki 591 (open; broke on its replay after the mends too): late answers,
//   totaliser answers lagging behind the last pour, 1.47 l and 1.77 l keyed at nozzle 2, then a
//   2.5 l sale there armed at a lagging count from before them. Before its own pour began, the
//   totaliser stood 3.24 l past its arming, past its preset, and the last pour's record split the
//   move: the sale billed the first 1.47 l, and its own 2.5 l was adopted as a pour nobody sold.
//   The books equal the pump's; a sale armed at a stale count, as the README says. And Genuine
//   363 (open): a set below the wrap, then three answers lagging behind the last pour, slowed so
//   they span the 5 s that confirm a count, taken for a new series: 2.50 l billed over, as Azt 148.
// - Sanki 591, mended later (broke on each replay before, held after): the reading 3.24 l past
//   the arming came from an exchange begun after the sale's start was handed to the port and
//   before it went out, behind the commands handed before it, so the move was taken as possibly
//   the sale's. Each answer now carries how long its line had carried no start
//   (DispenserResponse::no_start_for), and a move in an answer from before the start went out is
//   billed on its own (start_may_have_reached; AMoveInAnAnswerFromBeforeTheStartWentOutIsNotTheSales,
//   which failed before on Sanki and Azt).
//   Slowed, seeds 881-1030 on Sanki, 656-755 on Shelf, and 4850-4959 on Genuine at the pump's own
//   pace: Sanki 981 (open, the class of Azt 2951 the README names): nozzle 1's totaliser reset
//   to 72 % with the core up, unseen, then 2.19 l keyed in a silence and 2.37 l after it. The
//   reading after them stands past the count before the reset, so the move from it reads as
//   pours: 1.18 l short. At the pump's own pace, seeds 4960-5044 on Genuine: Genuine 5004
//   (mended; broke on each replay before, held after): a set 1.14 l below the wrap, pours keyed
//   across it and billed, then a stale answer of the set count, doubted as a count set past the
//   reach (it stands past the reach's place within the width), and the core restarted with
//   2.32 l keyed while it was down. The readings after the restart went on from it across the
//   wrap and confirmed it: a new series began at it (past the pour billed since), and 4.86 l was
//   billed. A count the record's series read through before the wrap is now behind the reach,
//   a drop the readings refute (past_reach's read_through; AStaleAnswerFromBeforeItBeginsNoSeries,
//   which failed before on all five).
//   Genuine 5069 (mended later; broke on each replay before, held after): a set 1.60 l below the
//   wrap, a zero answer the confirming reading of it (read across the wrap, 1.60 l on), and a
//   4.7 l sale waiting for its count armed at the zero's place, its figures showing no pour. The
//   sale's pour took the record 1.60 l past the pump; the true reading after 1.53 l keyed while
//   the core was down stood short of it and began a new series, 1.53 l unbilled. The move to a
//   confirming reading across the wrap is now held as any move across it, and a sale's preset
//   waits until a move no pour made across the wrap stands (held_move_without_a_pour;
//   AZeroAnswerIsNoArmingOfTheSaleWaitingOnIt, which failed before on BlueSky, Sanki and Azt).
//   After the Sanki 591 mend, slowed: seeds 1031-1230 on Sanki, 756-950 on Shelf and 421-515 on
//   Azt; at the pump's own pace 4960-5144 on Genuine. Sanki 1214 (open; broke on 2 of 11 replays,
//   under load): 1.23 l keyed at nozzle 2, then a 3.7 l sale there, answers 129 ms late. The
//   keyed pour's record and a reading past the arming came after the sale's start went out, and
//   the sale was billed the keyed pour, its own adopted as a pour nobody sold.
// - At the pump's own pace, seeds 4825-5114 on Sanki: Sanki 4966 (mended; broke on each replay
//   before, held after): nozzle 2's counter set 439 l on with the core up (doubted), then reset
//   to 8 % of that, no pour made. Its figures were asked three times; the side answered each with
//   nozzle 1's record (a Sanki side's record is the nozzle in hand's, else its first's), dropped
//   for nozzle 2, and the move was billed from the totaliser as a 35.12 l pour nobody sold. That
//   answer, given while no nozzle was in hand, now says no pour of nozzle 2's is open, and its own
//   last record decides the move held past the doubt (side_record_stands_for;
//   TotaliserSetAgainOnTheOtherNozzle, which failed before on Sanki). After that mend, Sanki 5404
//   (open): a stale zero answer of nozzle 1 (doubted), then its counter reset to 0.16 l with the
//   core up; the readings going on from the zero began a series there, and the move to 0.16 l was
//   billed as a pour, the pump's record asked three times while the side named nozzle 2 (the
//   class of the README's two drops read the same way, with the record unread beside the nozzle
//   in hand).
TEST(FuelPairExplorer, BlueSky) { explore::expect_holds(fuel_pair_explorer_of("BlueSky", 0, 2, 1)); }
TEST(FuelPairExplorer, Shelf) { explore::expect_holds(fuel_pair_explorer_of("Shelf", 1, 2, 1)); }
TEST(FuelPairExplorer, Sanki) { explore::expect_holds(fuel_pair_explorer_of("Sanki", 2, 2, 3)); }
TEST(FuelPairExplorer, Genuine) { explore::expect_holds(fuel_pair_explorer_of("Genuine", 3, 2, 1)); }
TEST(FuelPairExplorer, Azt) { explore::expect_holds(fuel_pair_explorer_of("Azt", 4, 2, 1)); }

}  // namespace
}  // namespace dorvant::headless
