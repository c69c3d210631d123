// Money faults of a pour, end to end on every protocol's simulator: a restart must not bill the
// previous sale again, a pour after a paid sale is not lost, a preset the pump did not take never
// becomes a pour, late answers and a pour no status showed (the line silent while it ran) do not
// leave it at 0 l, and the pump's own amount is the sale's.
// Every case ends with the station having billed exactly what the pump's totals say it poured.
#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "usecases/fuelling/fueling_close.hpp"
#include "usecases/fuelling/fueling_nozzle_state.hpp"
#include "usecases/fuelling/fueling_response.hpp"
#include "usecases/usecases_log.hpp"
#include "src/app/fueling_link_station.hpp"
#include "src/station/log_capture.hpp"

namespace dorvant::app {
namespace {

using namespace std::chrono_literals;
using dorvant::testing::FuelingLinkStation;

// Pumps that run an accepted preset on the lift by themselves.
bool pours_preset_on_lift(const std::string& protocol) { return protocol == "Shelf" || protocol == "Genuine"; }

class FuelingFaults : public ::testing::TestWithParam<std::string> {
 protected:
  FuelingFaults() : link(GetParam()), pump(link.pump) {}

  // One sale poured to its preset and paid in cash: the pump's display and record now show it. Its
  // own pour: the pump's count grown by the sale's litres and the books equal to it; a sale
  // released unpoured (refused, or its pump disarmed) is named as such, never waited for.
  void sell_and_pay(const std::string& litres) {
    const auto before = pump.nozzle_now(1).total_volume;
    const auto id = link.start(records::PresetType::Volume, litres);
    ASSERT_EQ(id.size(), 36u) << id;
    ASSERT_TRUE(link.wait_until([&] { return link.completed(id) || !live(id); })) << link.story();
    ASSERT_TRUE(live(id)) << "the sale was released unpoured\n" << link.story();
    ASSERT_TRUE(link.wait_until([&] { return settled(); })) << link.story();
    ASSERT_EQ(pump.nozzle(1).total_volume, before + static_cast<std::uint64_t>(std::llround(std::stod(litres) * 100)))
        << "the sale's own pour\n"
        << link.story();
    ASSERT_EQ(link.pay(id), "ok");
  }
  bool live(const std::string& order_id) {
    return link.stored("SELECT deleted_at IS NULL FROM orders WHERE id = '" + order_id + "'") == "1";
  }
  bool open_pours() { return link.stored("SELECT COUNT(*) FROM fueling_order WHERE d_move IS NULL") != "0"; }
  // No pour open in the station, the pump idle and everything it poured billed.
  bool settled() {
    const auto n = pump.nozzle_now(1);
    return !n.fueling && !open_pours() && link.billed() == link.pump_totals();
  }
  // The "HubEvent" payloads of a variant emitted so far.
  std::vector<std::string> hub_events(const std::string& variant) {
    std::vector<std::string> out;
    for (const auto& [name, payload] : link.station.desktop().events()) {
      if (name == "HubEvent" && payload.starts_with("{\"" + variant + "\"")) out.push_back(payload);
    }
    return out;
  }
  FuelingLinkStation link;
  fakes::PumpSimulator& pump;
};

// Each case on a station of its own, stopped and started again.
class FuelingRestarts : public ::testing::TestWithParam<std::string> {};

// Each case on a station of its own, with a pump paced for it.
class FuelingUnheardPours : public ::testing::TestWithParam<std::string> {};

// No fuelling line of a live order is open.
bool live_pours_closed(FuelingLinkStation& station) {
  return station.stored(
             "SELECT COUNT(*) FROM fueling_order f JOIN order_items i ON i.id = f.order_item_id JOIN orders o ON "
             "o.id = i.order_id WHERE f.d_move IS NULL AND o.deleted_at IS NULL") == "0";
}

// The "HubEvent" payloads of a variant the station's desktop was sent so far.
std::vector<std::string> station_hub_events(FuelingLinkStation& station, const std::string& variant) {
  std::vector<std::string> out;
  for (const auto& [name, payload] : station.station.desktop().events()) {
    if (name == "HubEvent" && payload.starts_with("{\"" + variant + "\"")) out.push_back(payload);
  }
  return out;
}

TEST_P(FuelingRestarts, ARestoredOrderNeverTakesThePreviousSalesFigures) {
  struct RestoredOrderCase {
    std::string label;
    bool preset_reached_pump;  // else the core stopped before the preset was sent
    bool unseen = false;       // the previous sale began and ended between two polls
  };
  const std::vector<RestoredOrderCase> cases{
      {"the core stopped before the preset reached the pump", false},
      {"the pump holds the preset, nozzle down", true},
      {"the previous sale poured between two polls, the core stopped before the next preset went", false, true}};
  // A pump that shows a finished pour until its record is read (Sanki, Azt) closes a pour it never
  // showed running; 1000 litres a second end a 2-litre pour before the next poll.
  const bool shows_finished = GetParam() == "Sanki" || GetParam() == "Azt";
  for (const auto& c : cases) {
    if (c.unseen && !shows_finished) continue;
    SCOPED_TRACE(c.label);
    FuelingLinkStation station(GetParam(), c.unseen ? 100000 : 1000);
    auto& line = station.pump;
    line.lift(1);
    const auto previous = station.start(records::PresetType::Volume, "2");
    ASSERT_TRUE(station.wait_completed(previous)) << station.story();
    ASSERT_EQ(station.pay(previous), "ok");
    line.hang_up(1);
    station::testing::LogCapture log(usecases::kUsecasesTarget);
    if (!c.preset_reached_pump) line.set_faults({.silent = true});
    const auto next = station.start(records::PresetType::Volume, "3");
    ASSERT_EQ(next.size(), 36u) << next;
    if (c.preset_reached_pump) {
      ASSERT_TRUE(station.wait_until([&] {
        const auto n = line.nozzle(1);
        return n.preset_volume != 0 || n.preset_amount != 0;
      }));
    }
    ASSERT_TRUE(station.restart());
    line.set_faults({});
    // The restored order is released, or kept for the preset the pump still holds; either way
    // the previous sale stays billed once.
    const auto recovering = [&] {
      const auto left = usecases::pours_to_recover(*station.ctx);
      return std::ranges::find(left, next) != left.end();
    };
    ASSERT_TRUE(station.wait_until([&] { return !recovering(); }, 30s));
    // Out of that list, the order is released (the pump read once more and disarmed first, the
    // deletion written, then the nozzle lets go of it) or kept on its nozzle with the start the
    // stopped station never sent. The wait is for either end, told by its line in the log: the
    // order is linked from the restore until the release lets go of it, so a link alone is no end.
    const auto deleted = [&] {
      return station.stored("SELECT deleted_at IS NOT NULL FROM orders WHERE id = '" + next + "'") == "1";
    };
    const auto logged = [&](const std::string& text) {
      const auto lines = log.lines();
      return std::ranges::find(lines, text) != lines.end();
    };
    const auto released_line = "warning order " + next + " released: its pump never poured before the restart (addr=1)";
    const auto started_line =
        "warning pump holds the preset of order " + next + " from before the restart (addr=1): sending start";
    std::string end_state;
    ASSERT_TRUE(station.wait_until(
        [&] {
          if (logged(released_line) && deleted() && station.link() != next) {
            end_state = "released";
          } else if (logged(started_line) && !deleted() && station.link() == next) {
            end_state = "kept";
          }
          return !end_state.empty();
        },
        30s))
        << "neither released nor kept on its nozzle; deleted " << deleted() << ", linked " << (station.link() == next)
        << "\n"
        << [&] {
             std::string lines;
             for (const auto& l : log.lines()) lines += "  " + l + "\n";
             return lines;
           }();
    EXPECT_EQ(station.billed(), station.pump_totals()) << end_state;
    EXPECT_EQ(station.pump_totals(), "200 25000");
    if (end_state == "released" && pours_preset_on_lift(GetParam())) {
      EXPECT_TRUE(station.wait_until([&] { return line.nozzle(1).preset_volume == 0; }, 10s))
          << "a released order leaves its pump armed";
    }
    if (end_state == "kept") {
      // The line answers on: the order stays on its nozzle, its previous sale billed once.
      const auto until = line.request_count() + 30;
      ASSERT_TRUE(station.wait_until([&] { return line.request_count() >= until; }, 60s));
      EXPECT_EQ(station.link(), next);
      EXPECT_FALSE(deleted());
      EXPECT_EQ(station.billed(), station.pump_totals());
    }
  }
}

// A pour begun at the pump's keypad after a sale is adopted as an order of its own and billed at
// what the pump delivered, whether the sale was paid (its order left the till) or still waits for
// its payment with its pour closed (its order still on the nozzle), and whether a status showed
// the pump delivering or the whole pour began and ended between two polls.
TEST_P(FuelingUnheardPours, APourStartedAtThePumpAfterAPaidSaleIsAdopted) {
  struct AfterSaleCase {
    std::string label;
    bool paid;
    bool unheard = false;  // the line silent from the start of the pour to its end
  };
  const std::vector<AfterSaleCase> cases{
      {"the sale paid", true},
      {"the sale closed and waiting for its payment", false},
      {"the sale closed and waiting for its payment, the pour begun and ended between two polls", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Unheard, the pour is found by the totaliser alone: a fast pump keeps the case short.
    FuelingLinkStation station(GetParam(), c.unheard ? 100000 : 1000);
    station.pump.lift(1);
    const auto sale = station.start(records::PresetType::Volume, "2");
    ASSERT_EQ(sale.size(), 36u) << sale;
    ASSERT_TRUE(station.wait_completed(sale)) << station.story();
    if (c.paid) {
      ASSERT_EQ(station.pay(sale), "ok");
    }
    if (c.unheard) station.pump.set_faults({.silent = true});
    station.pump.pour_at_pump(1, 150);
    if (c.unheard) {
      ASSERT_TRUE(station.wait_until([&] { return !station.pump.nozzle_now(1).fueling; }, 30s));
      station.pump.set_faults({});
    }
    const auto billed_once = [&] {
      return station.stored("SELECT COUNT(*) FROM fueling_order WHERE d_move IS NOT NULL") == "2" &&
             !station.pump.nozzle_now(1).fueling && live_pours_closed(station) &&
             station.billed() == station.pump_totals();
    };
    ASSERT_TRUE(station.wait_until(billed_once, 60s))
        << "billed " << station.billed() << ", pump " << station.pump_totals();
    if (c.unheard) {
      // The line goes on answering, the totaliser read again and again: nothing is billed twice.
      const auto until = station.pump.request_count() + 60;
      ASSERT_TRUE(station.wait_until([&] { return station.pump.request_count() >= until; }, 60s));
      EXPECT_TRUE(billed_once()) << "billed " << station.billed() << ", pump " << station.pump_totals();
      EXPECT_EQ(station_hub_events(station, "PourRecovered").size(), 1u);
    }
    EXPECT_EQ(station.pump_totals(), "350 43750");
    EXPECT_EQ(station.stored("SELECT COUNT(*) FROM orders WHERE deleted_at IS NULL"), "2");
    EXPECT_EQ(station.stored("SELECT CAST(ROUND(volume * 100) AS INTEGER) FROM fueling_order f JOIN order_items i ON "
                             "i.id = f.order_item_id WHERE i.order_id <> '" +
                             sale + "'"),
              "150");
    EXPECT_EQ(station.stored("SELECT CAST(ROUND(volume * 100) AS INTEGER) FROM fueling_order f JOIN order_items i ON "
                             "i.id = f.order_item_id WHERE i.order_id = '" +
                             sale + "'"),
              "200")
        << "the sale keeps its own pour";
  }
}

// A pour begun and ended at the pump while the station hears nothing of it (the line silent, or
// the core down) is found afterwards and billed once, from the pump's own figures, as an open
// order for the till; the pour is over before the core hears the pump again, whatever the load.
TEST_P(FuelingFaults, APourTheStationDidNotHearIsBilledOnceFromThePumpsFigures) {
  pump.lift(1);
  ASSERT_NO_FATAL_FAILURE(sell_and_pay("2"));
  struct UnheardPourCase {
    std::string label;
    bool core_down;  // else the line is silent while the pump pours
    std::uint32_t volume;
  };
  const std::vector<UnheardPourCase> cases{{"the line silent while the pump pours", false, 150},
                                           {"the core down while the pump pours", true, 120}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto orders_before = std::stoi(link.stored("SELECT COUNT(*) FROM orders"));
    const auto pour_unheard = [&] {
      pump.pour_at_pump(1, c.volume, fakes::kUnwatchedPourRate);
      ASSERT_TRUE(link.wait_until([&] { return !pump.nozzle_now(1).fueling; }, 30s));
    };
    if (c.core_down) {
      ASSERT_TRUE(link.restart(pour_unheard));
    } else {
      pump.set_faults({.silent = true});
      pour_unheard();
      pump.set_faults({});
      if (HasFatalFailure()) return;
    }
    const auto new_orders = [&] { return std::stoi(link.stored("SELECT COUNT(*) FROM orders")) - orders_before; };
    ASSERT_TRUE(link.wait_until([&] { return new_orders() == 1 && settled(); }, 60s))
        << "billed " << link.billed() << ", pump " << link.pump_totals();
    // The line goes on answering: the pour stays billed once.
    const auto until = pump.request_count() + 60;
    ASSERT_TRUE(link.wait_until([&] { return pump.request_count() >= until; }, 60s));
    EXPECT_EQ(new_orders(), 1);
    EXPECT_EQ(link.billed(), link.pump_totals());
    const auto adopted = link.stored("SELECT id FROM orders ORDER BY rowid DESC LIMIT 1");
    EXPECT_EQ(link.stored("SELECT CAST(ROUND(volume * 100) AS INTEGER) FROM fueling_order f JOIN order_items i ON "
                          "i.id = f.order_item_id WHERE i.order_id = '" +
                          adopted + "'"),
              std::to_string(c.volume));
    EXPECT_TRUE(link.completed(adopted)) << "the till holds it as an open order to be paid";
    EXPECT_EQ(link.pay(adopted), "ok");
  }
}

// What the pump still shows of a sale (its display, its record, its totaliser) never becomes a
// new order, nor changes the sale: neither while it waits for its payment on the nozzle (its pour
// closed, the totaliser read against it) nor once it is paid, neither while the line was silent
// nor after a restart, even with the pump reporting that sale's transaction as not closed.
TEST_P(FuelingFaults, APaidSaleIsNeverBilledAgain) {
  pump.lift(1);
  const auto sale = link.start(records::PresetType::Volume, "2");
  ASSERT_EQ(sale.size(), 36u) << sale;
  ASSERT_TRUE(link.wait_completed(sale)) << link.story();
  struct PaidSaleCase {
    std::string label;
    bool paid;         // else the sale waits for its payment, its order on the nozzle
    bool restart;      // else the line falls silent for a while
    bool record_open;  // without a restart, in place of the silence
  };
  const std::vector<PaidSaleCase> cases{
      {"the sale waiting for its payment, the pump reporting its record again", false, false, true},
      {"the line silent for a while", true, false, false},
      {"a restart", true, true, false},
      {"a restart, the pump still reporting the sale's record", true, true, true}};
  bool paid = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.paid && !std::exchange(paid, true)) {
      ASSERT_EQ(link.pay(sale), "ok");
    }
    station::testing::LogCapture log(usecases::kUsecasesTarget);
    if (c.restart) {
      ASSERT_TRUE(link.restart([&] {
        if (c.record_open) pump.reopen_last_transaction(1);
      }));
      // A pump with a finished status has its record read again by itself.
      if (c.record_open && (GetParam() == "Sanki" || GetParam() == "Azt")) {
        ASSERT_TRUE(link.wait_until([&] {
          return std::ranges::any_of(log.lines(),
                                     [](const auto& l) { return l.starts_with("warning transaction data dropped"); });
        })) << "the sale's record was not read after the restart";
      }
    } else if (c.record_open) {
      pump.reopen_last_transaction(1);
    } else {
      pump.set_faults({.silent = true});
      const auto silent_until = pump.request_count() + 20;
      ASSERT_TRUE(link.wait_until([&] { return pump.request_count() >= silent_until; }, 30s));
      pump.set_faults({});
    }
    const auto until = pump.request_count() + 80;
    ASSERT_TRUE(link.wait_until([&] { return pump.request_count() >= until; }, 60s));
    EXPECT_EQ(link.stored("SELECT COUNT(*) FROM orders"), "1");
    EXPECT_EQ(link.billed(), link.pump_totals());
    EXPECT_EQ(link.pump_totals(), "200 25000");
    if (!c.paid) {
      EXPECT_TRUE(link.completed(sale)) << "the sale waits for its payment";
    }
  }
}

TEST_P(FuelingFaults, APresetThePumpDidNotTakeIsRefusedAndReleasedWithItsHolds) {
  link.add_fleet_card();
  pump.refuse_presets(true);
  pump.start_without_preset(true);  // a default-protocol pump started without its preset pours freely
  pump.lift(1);
  dorvant::testing::LogLines log(usecases::kUsecasesTarget, 400);
  const auto order = link.start(link.fleet_request("3"));
  ASSERT_EQ(order.size(), 36u) << order;
  EXPECT_EQ(link.fleet_holds(), "Pour 300");
  if (GetParam() == "Genuine") {
    // A Genuine pump that answers no preset answers its disarm (a zero preset) neither: whether it
    // took it off is unknown, and with the nozzle lifted (a pump that kept the preset would pour
    // it) the order and its holds stay, the disarm sent again, until the pump accepts one.
    const auto disarms = [&] {
      return std::ranges::count_if(log.lines(),
                                   [](const auto& l) { return l.find("zero preset") != std::string::npos; });
    };
    ASSERT_TRUE(link.wait_until([&] { return disarms() >= 3; }, 60s)) << link.story();
    EXPECT_TRUE(live(order)) << "released on a disarm the pump never answered";
    EXPECT_EQ(link.fleet_holds(), "Pour 300");
    pump.refuse_presets(false);
  }
  ASSERT_TRUE(link.wait_until([&] { return !live(order); }, 30s)) << "the order stays open at 0 l";
  EXPECT_EQ(pump.nozzle_now(1).total_volume, 0u) << "a pour began without its preset";
  EXPECT_EQ(link.fleet_holds(), "Ready 0");
  ASSERT_TRUE(link.wait_until([&] { return !hub_events("FuelingStartRefused").empty(); }, 10s));
  EXPECT_NE(hub_events("FuelingStartRefused").back().find(order), std::string::npos)
      << hub_events("FuelingStartRefused").back();
  EXPECT_EQ(link.link(), std::nullopt);
}

// Every answer comes late, past the link's wait, from mid-pour until well after the pump stopped;
// then the pump answers in time again: at once, or some tens of milliseconds after each request
// as a real pump does (its controller looking at the line every 40 ms). On the latter, the answer
// the pump gives after a late one lands in the window of the next request unless the line is
// brought back in step (the next request goes out within the cycle's pause, before the pump has
// answered its own): the pour must be read all the same and billed as the pump counted it.
TEST_P(FuelingFaults, LateAnswersAtTheEndOfAPourDoNotLeaveItUnread) {
  for (const auto& [label, read_pause] : dorvant::testing::pump_paces()) {
    SCOPED_TRACE(label);
    FuelingLinkStation station(GetParam());
    auto& pump = station.pump;
    dorvant::testing::LogLines log(usecases::kUsecasesTarget, 400);
    dorvant::testing::LogLines ctx_log(station::kCtxTarget, 400);
    pump.set_faults({.read_pause = read_pause});
    pump.lift(1);
    const auto order = station.start(records::PresetType::Volume, "2.5");
    ASSERT_EQ(order.size(), 36u) << order;
    ASSERT_TRUE(station.wait_until([&] { return pump.nozzle_now(1).fueling; }, 30s));
    pump.set_faults({.answer_delay = 150ms, .read_pause = read_pause});
    // The pour's end shows in the totaliser (its "finished" flag lasts only until the link closes
    // it).
    ASSERT_TRUE(station.wait_until([&] { return pump.nozzle_now(1).total_volume > 0; }, 30s));
    const auto until = pump.request_count() + 25;
    ASSERT_TRUE(station.wait_until([&] { return pump.request_count() >= until; }, 30s));
    pump.set_faults({.read_pause = read_pause});
    if (!station.wait_completed(order, 60s)) {
      std::string lines;
      for (const auto& l : log.lines()) lines += l + "\n";
      for (const auto& l : ctx_log.lines()) lines += "ctx " + l + "\n";
      ADD_FAILURE() << "the pour stays at " << station.billed() << "\n" << lines << station.story();
      continue;
    }
    EXPECT_EQ(station.billed(), station.pump_totals());
    EXPECT_EQ(station.pump_totals(), "250 31250");
  }
}

// An order's pour the station did not hear while it ran: no status shows the pump delivering. A
// pump that accepted the start, or a totaliser past the one stored at arming, says the pour is the
// order's.
TEST_P(FuelingUnheardPours, AnOrdersPourNoStatusShowedIsBilledOnce) {
  struct UnheardCase {
    std::string label;
    std::uint32_t rate;       // hundredths of a litre a second
    bool deaf_while_pouring;  // no answer from the request that began the pour to its end
    bool lift_late = false;   // the preset waits on the pump through several totaliser reads
    bool after_sale = false;  // a paid 2-litre sale before it: the display showed that one
  };
  const std::vector<UnheardCase> cases{
      {"begun and ended between two polls (1000 l/s)", 100000, false},
      {"the pump silent from the start of the pour to its end", 1000, true},
      {"the pump silent while it pours, the nozzle lifted long after the start", 1000, true, true},
      {"the pump silent while it pours, after a paid sale on the nozzle", 1000, true, false, true},
  };
  // Sanki and Azt pumps are started once, when they acknowledge the preset: the nozzle is out first.
  const bool starts_on_ack = GetParam() == "Sanki" || GetParam() == "Azt";
  for (const auto& c : cases) {
    if (c.lift_late && starts_on_ack) continue;
    SCOPED_TRACE(c.label);
    FuelingLinkStation station(GetParam(), c.rate);
    if (c.after_sale) {
      station.pump.lift(1);
      const auto paid = station.start(records::PresetType::Volume, "2");
      ASSERT_TRUE(station.wait_completed(paid)) << station.story();
      ASSERT_EQ(station.pay(paid), "ok");
    }
    station.pump.set_faults({.deaf_while_pouring = c.deaf_while_pouring});
    if (!c.lift_late) station.pump.lift(1);
    const auto order = station.start(records::PresetType::Volume, "2.5");
    ASSERT_EQ(order.size(), 36u) << order;
    if (c.lift_late) {
      const auto until = station.pump.request_count() + 60;
      ASSERT_TRUE(station.wait_until([&] { return station.pump.request_count() >= until; }, 60s));
      EXPECT_EQ(station.billed(), "0 0") << "the waiting order took figures before its pour";
      station.pump.lift(1);
    }
    const std::uint64_t before = c.after_sale ? 200 : 0;
    ASSERT_TRUE(station.wait_until([&] { return station.pump.nozzle_now(1).total_volume > before; }, 30s))
        << "the pump never poured\n"
        << station.story();
    station.pump.set_faults({});
    ASSERT_TRUE(station.wait_completed(order, 60s)) << station.story();
    EXPECT_EQ(station.billed(), station.pump_totals());
    EXPECT_EQ(station.pump_totals(), c.after_sale ? "450 56250" : "250 31250");
    EXPECT_EQ(station.stored("SELECT COUNT(*) FROM orders"), c.after_sale ? "2" : "1");
  }
}

// Pours the pump makes by itself while the core is down, on a nozzle that never sold through the
// till or one after another after a paid sale, are billed when the core is back: what the
// totaliser stands past the billed pours becomes one open order on the nozzle, marked as found by
// the totaliser, and the operator is told. A restart, the line answering on and a later sale
// never bill it again.
TEST_P(FuelingUnheardPours, PoursAtThePumpWhileTheCoreIsDownAreBilledOnce) {
  struct DownPoursCase {
    std::string label;
    bool paid_sale_first;
    std::vector<std::uint32_t> pours;  // hundredths of a litre, one after the other
  };
  const std::vector<DownPoursCase> cases{{"a nozzle that never sold through the till", false, {250}},
                                         {"two pours in a row after a paid sale", true, {150, 200}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FuelingLinkStation station(GetParam());
    auto& pump = station.pump;
    pump.lift(1);
    if (c.paid_sale_first) {
      const auto paid = station.start(records::PresetType::Volume, "2");
      ASSERT_TRUE(station.wait_completed(paid)) << station.story();
      ASSERT_EQ(station.pay(paid), "ok");
    } else {
      // The till has read the idle nozzle's totaliser: what the pump pours after it is the till's.
      ASSERT_TRUE(
          station.wait_until([&] { return station.stored("SELECT COUNT(*) FROM nozzle_first_reading") == "1"; }));
    }
    const auto count_orders = [&] { return std::stoi(station.stored("SELECT COUNT(*) FROM orders")); };
    const int before = count_orders();
    std::uint32_t poured = 0;
    ASSERT_TRUE(station.restart([&] {
      for (const auto volume : c.pours) {
        const auto total = pump.nozzle_now(1).total_volume;
        pump.pour_at_pump(1, volume, fakes::kUnwatchedPourRate);
        ASSERT_TRUE(station.wait_until([&] { return pump.nozzle_now(1).total_volume > total; }, 30s));
        poured += volume;
      }
    }));
    const auto settled = [&] {
      return !pump.nozzle_now(1).fueling && live_pours_closed(station) && station.billed() == station.pump_totals();
    };
    ASSERT_TRUE(station.wait_until([&] { return count_orders() == before + 1 && settled(); }, 60s))
        << "billed " << station.billed() << ", pump " << station.pump_totals();
    const auto found = station.stored("SELECT id FROM orders ORDER BY rowid DESC LIMIT 1");
    EXPECT_EQ(station.stored("SELECT CAST(ROUND(volume * 100) AS INTEGER) FROM fueling_order f JOIN order_items i ON "
                             "i.id = f.order_item_id WHERE i.order_id = '" +
                             found + "'"),
              std::to_string(poured));
    EXPECT_EQ(station.stored("SELECT comment FROM orders WHERE id = '" + found + "'"),
              std::string(usecases::kRecoveredPourNote));
    ASSERT_TRUE(station.wait_completed(found, 10s)) << "the till holds it as an open order to be paid";
    const auto told = station_hub_events(station, "PourRecovered");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(found), std::string::npos) << told[0];

    // Stopped and started again, the line answering on: the pours stay billed once.
    ASSERT_TRUE(station.restart());
    const auto until = pump.request_count() + 60;
    ASSERT_TRUE(station.wait_until([&] { return pump.request_count() >= until; }, 60s));
    EXPECT_EQ(count_orders(), before + 1);
    EXPECT_EQ(station.billed(), station.pump_totals());
    // The next sale's pour is its own: billed once, never found again by the totaliser.
    ASSERT_EQ(station.pay(found), "ok");
    const auto total_before = pump.nozzle_now(1).total_volume;
    const auto next = station.start(records::PresetType::Volume, "1");
    ASSERT_EQ(next.size(), 36u) << next;
    ASSERT_TRUE(
        station.wait_until([&] { return pump.nozzle_now(1).total_volume == total_before + 100 && settled(); }, 60s))
        << "billed " << station.billed() << ", pump " << station.pump_totals();
    EXPECT_EQ(station.stored("SELECT COUNT(*) FROM orders WHERE comment = '" +
                             std::string(usecases::kRecoveredPourNote) + "'"),
              "1");
    EXPECT_EQ(station_hub_events(station, "PourRecovered").size(), 1u);
  }
}

// A Genuine pump refuses the zero preset that takes the preset of an order the till let go of
// off it: the till warns, tells the operator the nozzle is still authorised and shows it so,
// never idle; the pour the pump then makes on the lift is billed, for no order.
TEST(FuelingDisarm, ARefusedZeroPresetLeavesTheNozzleShownAuthorised) {
  struct RefusedDisarmCase {
    std::string label;
    bool restart;  // else the till closes the unpoured sale
  };
  for (const auto& c : std::vector<RefusedDisarmCase>{{"the till aborts the sale", false},
                                                      {"the sale is released after a restart", true}}) {
    SCOPED_TRACE(c.label);
    FuelingLinkStation station("Genuine");
    auto& pump = station.pump;
    station.add_fleet_card();
    const auto order = station.start(station.fleet_request("3"));
    ASSERT_EQ(order.size(), 36u) << order;
    ASSERT_TRUE(station.wait_until([&] { return pump.nozzle(1).preset_volume == 300; }, 30s));
    pump.refuse_zero_presets(true);
    station::testing::LogCapture log(usecases::kUsecasesTarget);
    if (c.restart) {
      ASSERT_TRUE(station.restart());
    } else {
      const auto closed = usecases::close_fueling(*station.ctx, order);
      ASSERT_TRUE(closed) << types::fmt_app_error(closed.error());
    }
    ASSERT_TRUE(station.wait_until([&] { return !station_hub_events(station, "NozzleStillAuthorized").empty(); }, 30s));
    const auto told = station_hub_events(station, "NozzleStillAuthorized").front();
    EXPECT_NE(told.find("\"n1\""), std::string::npos) << told;
    EXPECT_NE(told.find(order), std::string::npos) << told;
    const auto warned = "warning pump refused the zero preset that takes the preset of order " + order +
                        " off it (addr=1, nozzle=n1, code=0x0B): the nozzle stays authorised and pours that preset on "
                        "its next lift";
    EXPECT_EQ(std::ranges::count(log.lines(), warned), 1);
    // Statuses go on: the nozzle is shown authorised, to the till and to the page.
    const auto until = pump.request_count() + 30;
    ASSERT_TRUE(station.wait_until([&] { return pump.request_count() >= until; }, 60s));
    EXPECT_EQ(pump.nozzle(1).preset_volume, 300u) << "the pump kept the preset";
    EXPECT_TRUE(station.ctx->dispensers().get("d1")->fueling_state.authorized);
    std::string last_state;
    for (const auto& e : station_hub_events(station, "DispenserSerial")) {
      if (e.find("DispenserState") != std::string::npos) last_state = e;
    }
    EXPECT_NE(last_state.find("\"authorized\":true"), std::string::npos) << last_state;
    // The lift pours the kept preset: billed, as a pour without an order.
    pump.lift(1);
    ASSERT_TRUE(station.wait_until(
        [&] {
          return !pump.nozzle_now(1).fueling && pump.nozzle(1).total_volume == 300 && live_pours_closed(station) &&
                 station.billed() == station.pump_totals();
        },
        60s))
        << "billed " << station.billed() << ", pump " << station.pump_totals();
    EXPECT_FALSE(station.ctx->dispensers().get("d1")->fueling_state.authorized);
  }
}

// A zero preset that takes the preset of a sale released after a restart off a Sanki pump, lost
// on the line: it goes again once the line has answered a few statuses, but never while the
// nozzle pours (a pour keyed at the pump, its flow held), as the pump takes a preset written
// mid-pour for the running pour's limit, and a zero one would leave that pour without any. The
// pour ends at its own volume and is billed once, as a pour nobody sold.
TEST(FuelingDisarm, AZeroPresetLostIsNotSentAgainWhileAPourRuns) {
  FuelingLinkStation station("Sanki");
  auto& pump = station.pump;
  const auto order = station.start(records::PresetType::Volume, "3");
  ASSERT_EQ(order.size(), 36u) << order;
  ASSERT_TRUE(station.wait_until([&] { return pump.nozzle(1).preset_volume == 300; }, 30s)) << station.story();
  // Until the pour below, presets are lost on the line: neither taken nor answered.
  pump.refuse_presets(true);
  station::testing::LogCapture log(usecases::kUsecasesTarget);
  ASSERT_TRUE(station.restart());
  const auto disarmed = "info pump of order " + order + " disarmed (addr=1): zero preset";
  ASSERT_TRUE(station.wait_until([&] { return std::ranges::count(log.lines(), disarmed) > 0; }, 60s))
      << station.story();
  // The zero preset is logged as it is queued: it reaches the pump, and is lost there, within the
  // next few requests, before the line falls silent.
  const auto lost = pump.request_count() + 4;
  ASSERT_TRUE(station.wait_until([&] { return pump.request_count() >= lost; }, 60s)) << station.story();
  // The customer keys 2.5 l at the pump in a short silence; its flow stops at 1.2 l and the
  // nozzle delivers on: every status from here on shows the pour running.
  pump.set_faults({.silent = true});
  pump.lift(1);
  pump.hold_pour_at(1, 120);
  pump.pour_at_pump(1, 250);
  // The line back, and presets taken again as the pump takes them while it pours.
  pump.refuse_presets(false);
  pump.set_faults({});
  const auto until = pump.request_count() + 60;
  ASSERT_TRUE(station.wait_until([&] { return pump.request_count() >= until; }, 60s)) << station.story();
  ASSERT_TRUE(pump.nozzle_now(1).fueling) << station.story();
  EXPECT_EQ(pump.nozzle(1).preset_volume, 250u) << "a preset went to the nozzle while it poured\n" << station.story();
  pump.hold_pour_at(1, std::nullopt);
  ASSERT_TRUE(station.wait_until([&] { return !pump.nozzle_now(1).fueling; }, 60s)) << "the pour never ended\n"
                                                                                    << station.story();
  pump.hang_up(1);
  ASSERT_TRUE(
      station.wait_until([&] { return live_pours_closed(station) && station.billed() == station.pump_totals(); }, 60s))
      << "billed " << station.billed() << ", pump " << station.pump_totals() << "\n"
      << station.story();
  EXPECT_EQ(pump.nozzle(1).total_volume, 250u);
  EXPECT_EQ(station.stored("SELECT deleted_at IS NULL FROM orders WHERE id = '" + order + "'"), "0")
      << "the released sale was billed the pour\n"
      << station.story();
  EXPECT_EQ(station.stored("SELECT COUNT(*) FROM orders WHERE deleted_at IS NULL"), "1") << station.story();
}

// A Genuine pump that never answers a zero preset, the sale's own preset gone unanswered too (the
// pump took it or not), the nozzle hung up: nothing the pump says accepts the disarm, and the sale
// would stay, with its card's lock and its quota's reserve, until the staff closed it. Once the
// pump's own answers show the nozzle hung up and its totaliser at the arming over a settled span,
// the sale ends at 0 and gives its holds back. A pump that kept the preset pours it on the next
// lift: billed once, as a pour nobody sold, never to the sale or its card. Lifted before that
// release, the nozzle pours the preset for the sale, which bills it.
TEST(FuelingDisarm, ASaleWhoseDisarmThePumpNeverAnswersEndsAtZeroWithItsHolds) {
  struct UnansweredDisarmCase {
    std::string label;
    bool preset_taken;  // the pump took the sale's preset, unanswered; else it took none
    bool zero_ignored;  // zero presets neither taken nor answered: the pump keeps the preset
    bool lift_before;   // the customer lifts the nozzle once the disarm went, before a release
    bool late = false;  // the sale's preset answered late, past the link's wait, in place of never
  };
  const std::vector<UnansweredDisarmCase> cases{
      {"no preset taken, none answered", false, false, false},
      {"the sale's preset taken, then taken off by a zero preset, none answered", true, false, false},
      {"the sale's preset taken and kept, zero presets ignored", true, true, false},
      {"the sale's preset taken and kept, zero presets ignored, the nozzle lifted before a release", true, true, true},
      {"the sale's preset answered 248 ms late and kept, zero presets ignored", true, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FuelingLinkStation station("Genuine");
    auto& pump = station.pump;
    station.add_fleet_card();
    ASSERT_TRUE(
        station.wait_until([&] { return station.stored("SELECT COUNT(*) FROM nozzle_first_reading") == "1"; }, 30s));
    if (c.late) {
      pump.set_faults({.answer_delay = 248ms});
    } else if (c.preset_taken) {
      pump.leave_presets_unanswered(true);
    } else {
      pump.refuse_presets(true);
    }
    pump.ignore_zero_presets(c.zero_ignored);
    station::testing::LogCapture log(usecases::kUsecasesTarget);
    const auto order = station.start(station.fleet_request("3"));
    ASSERT_EQ(order.size(), 36u) << order;
    EXPECT_EQ(station.fleet_holds(), "Pour 300");
    if (c.late) {
      const auto until = pump.request_count() + 12;
      ASSERT_TRUE(station.wait_until([&] { return pump.request_count() >= until; }, 60s));
      pump.set_faults({});
      // Late by the pump's clock, the answer may still be read within the link's wait when the
      // core's own thread waited as long (a busy machine): the preset is then acknowledged, and the
      // sale waits for its lift as any other, with nothing to release.
      const auto unacknowledged = "warning pump did not acknowledge the preset of order " + order +
                                  " (addr=1): its start is unconfirmed, the pump is asked whether it took it";
      bool acknowledged = false;
      ASSERT_TRUE(station.wait_until(
          [&] {
            acknowledged = usecases::fueling_nozzles(station.ctx->app().state).with([&](const auto& nozzles) {
              const auto it = nozzles.find("n1");
              return it != nozzles.end() && it->second.armed && it->second.armed->order_id == order &&
                     it->second.armed->preset_acknowledged;
            });
            return acknowledged || std::ranges::count(log.lines(), unacknowledged) > 0;
          },
          60s))
          << station.story();
      if (acknowledged) continue;
    }
    const auto live = [&] {
      return station.stored("SELECT deleted_at IS NULL FROM orders WHERE id = '" + order + "'") == "1";
    };
    const auto open_settlements = [&] {
      return station.stored("SELECT COUNT(*) FROM settlement_journal WHERE status <> 'Done'");
    };
    if (c.lift_before) {
      const auto disarmed = "info pump of order " + order + " disarmed (addr=1): zero preset";
      ASSERT_TRUE(station.wait_until([&] { return std::ranges::count(log.lines(), disarmed) > 0; }, 60s))
          << station.story();
      pump.lift(1);
      ASSERT_TRUE(station.wait_until([&] { return station.completed(order) && !pump.nozzle_now(1).fueling; }, 60s))
          << "the sale's pour is not billed to it\n"
          << station.story();
      EXPECT_EQ(pump.nozzle(1).total_volume, 300u);
      ASSERT_TRUE(station.wait_until([&] { return station.billed() == station.pump_totals(); }, 30s))
          << station.story();
      EXPECT_EQ(station.pay_once_closed(order, records::PaymentType::CashlessFuel, "card"), "ok");
      EXPECT_EQ(station.fleet_holds(), "Ready 0");
      EXPECT_EQ(station.stored("SELECT CAST(ROUND(count * 100) AS INTEGER) FROM contract_products WHERE id = 'CP'"),
                "9700");
      continue;
    }
    ASSERT_TRUE(station.wait_until([&] { return !live(); }, 60s))
        << "the sale and its holds stay on a disarm the pump never answers\n"
        << station.story();
    EXPECT_EQ(station.fleet_holds(), "Ready 0");
    EXPECT_EQ(open_settlements(), "0");
    EXPECT_EQ(pump.nozzle(1).preset_volume, c.zero_ignored ? 300u : 0u) << "the preset on the pump";
    EXPECT_EQ(pump.nozzle(1).total_volume, 0u) << "released while the pump poured";
    // The customer lifts the nozzle: a preset kept on the pump pours, a pour nobody sold.
    pump.lift(1);
    if (c.zero_ignored) {
      ASSERT_TRUE(station.wait_until(
          [&] {
            return !pump.nozzle_now(1).fueling && pump.nozzle(1).total_volume == 300 && live_pours_closed(station) &&
                   station.billed() == station.pump_totals();
          },
          60s))
          << station.story();
      EXPECT_EQ(station.stored("SELECT COUNT(*) FROM orders WHERE deleted_at IS NULL AND id <> '" + order + "'"), "1")
          << "the pour is one order nobody sold";
    } else {
      const auto until = pump.request_count() + 30;
      ASSERT_TRUE(station.wait_until([&] { return pump.request_count() >= until; }, 60s));
      EXPECT_EQ(pump.nozzle(1).total_volume, 0u);
      EXPECT_EQ(station.billed(), "0 0");
    }
    EXPECT_FALSE(live());
    EXPECT_EQ(station.stored("SELECT COUNT(*) FROM fueling_order WHERE card_id IS NOT NULL AND volume > 0"), "0")
        << "a pour billed to the card";
    EXPECT_EQ(station.fleet_holds(), "Ready 0");
    EXPECT_EQ(station.stored("SELECT CAST(ROUND(count * 100) AS INTEGER) FROM contract_products WHERE id = 'CP'"),
              "10000");
  }
}

TEST_P(FuelingFaults, AnAmountPresetIsSoldAtThePumpsAmount) {
  pump.lift(1);
  const auto order = link.start(records::PresetType::Amount, "32300");
  ASSERT_EQ(order.size(), 36u) << order;
  ASSERT_TRUE(link.wait_completed(order)) << link.story();
  // The pump stops at 2.58 l and sells them for the preset's 32300 (2.58 × 12500 is 32250).
  ASSERT_TRUE(link.wait_until([&] { return settled(); }, 30s))
      << "billed " << link.billed() << ", pump " << link.pump_totals();
  EXPECT_EQ(link.pump_totals(), "258 32300");
  EXPECT_EQ(link.stored("SELECT CAST(summ AS INTEGER) FROM orders"), "32300");
}

INSTANTIATE_TEST_SUITE_P(Protocols, FuelingFaults,
                         ::testing::Values("BlueSky", "Korvane", "Shelf", "Sanki", "Genuine", "Azt"),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Protocols, FuelingUnheardPours,
                         ::testing::Values("BlueSky", "Korvane", "Shelf", "Sanki", "Genuine", "Azt"),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Protocols, FuelingRestarts, ::testing::Values("BlueSky", "Shelf", "Sanki", "Genuine", "Azt"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace dorvant::app
