// The nozzle's record of totaliser readings survives its runner at every step: the headless
// runner ends itself with SIGKILL at a named point of the core (DORVANT_TEST_KILL_AT) while it
// arms and runs a sale, closes its pour and its order, or reads a pour nobody sold and makes the
// order that bills it; the pump simulator goes on, and a new runner on the same folder settles
// what it finds. After it: the books (every order's litres and money, recovered orders with
// them) equal the pump's totaliser movement and its money, the sale bills its own pour and a
// pour nobody sold is one recovered order, no hold is left (quota, card, journal), and a further
// restart bills nothing again; a pour nobody sold after that is recovered in turn, and the next
// sale bills its own pour alone.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <tuple>

#include "tools/support/kill_books.hpp"
#include "tools/support/pump_station.hpp"

namespace dorvant::headless {
namespace {

using namespace std::chrono_literals;
using dorvant::testing::PumpStation;

// What the killed runner is doing.
enum class TotaliserKillScene {
  Sale,               // a 4 l sale, started on it, its order then paid
  PumpPour,           // one pour keyed at the pump while no runner ran, found at its start
  PumpPours,          // two such pours: their sum is not the pump's last pour
  SaleAfterPumpPour,  // one such pour, and a sale started at once on the new runner
};
constexpr const char* kTotaliserKillSceneNames[] = {"Sale", "PumpPour", "PumpPours", "SaleAfterPumpPour"};

struct TotaliserKillCase {
  const char* point;  // the kill point's name in the core
  TotaliserKillScene scene;
  bool fleet_card = false;     // the sale is paid from a fleet quota, else in cash
  const char* then = nullptr;  // a point the runner after it is killed at in turn
};

constexpr TotaliserKillCase kTotaliserKillCases[] = {
    // The sale and its arming committed, its preset not yet sent.
    {"sale armed", TotaliserKillScene::Sale, true},
    // Its preset on its way to the pump.
    {"preset sent", TotaliserKillScene::Sale, false},
    // Mid-pour: the first running figures stored on the sale's line.
    {"pour figures stored", TotaliserKillScene::Sale, true},
    // The pour's end read, the line not yet closed.
    {"pour closing", TotaliserKillScene::Sale, false},
    // The line closed, the order not yet paid.
    {"pour closed", TotaliserKillScene::Sale, true},
    // The order's close and payment written, not committed.
    {"order closing", TotaliserKillScene::Sale, true},
    // The order's close committed, the till's list not yet told.
    {"order closed", TotaliserKillScene::Sale, false},
    // The pour nobody sold: its reading kept, nothing billed yet.
    {"totaliser reading kept", TotaliserKillScene::PumpPour},
    // Its order made (adopted from the pump's figures, or billed from the totaliser), whole: its
    // pour closed in the transaction that makes it.
    {"recovered order made", TotaliserKillScene::PumpPour},
    {"totaliser reading kept", TotaliserKillScene::PumpPours},
    {"recovered order made", TotaliserKillScene::PumpPours},
    {"totaliser reading kept", TotaliserKillScene::SaleAfterPumpPour},
    {"recovered order made", TotaliserKillScene::SaleAfterPumpPour},
    {"sale armed", TotaliserKillScene::SaleAfterPumpPour},
    // Killed again while the next runner settles what the first one left: the unpoured sale
    // removed with its holds, the pour finished while no runner ran closed on its sale, the
    // pour nobody sold made an order.
    {"sale armed", TotaliserKillScene::Sale, true, "unpoured sale removed"},
    {"pour figures stored", TotaliserKillScene::Sale, false, "pour closing"},
    {"totaliser reading kept", TotaliserKillScene::PumpPour, false, "recovered order made"},
};

constexpr std::uint32_t kTotaliserKillRate = 400;  // hundredths of a litre a second
constexpr const char* kTotaliserKillPreset = "4";  // litres
constexpr std::uint32_t kTotaliserKillPresetCounter = 400;
constexpr int kTotaliserKillQuota = 1000;

using TotaliserKillParam = std::tuple<std::string, std::size_t>;

// A station of one nozzle, its runner killed and started again, with the books of its sales and
// of the pours nobody sold.
template <class Param>
class TotaliserKillStation : public dorvant::testing::KillStationTest<Param> {
 protected:
  using dorvant::testing::KillStationTest<Param>::station;
  using dorvant::testing::KillStationTest<Param>::settled;
  using dorvant::testing::KillStationTest<Param>::books;
  using dorvant::testing::KillStationTest<Param>::pay_open_orders;
  using dorvant::testing::KillStationTest<Param>::wait_for;
  using dorvant::testing::KillStationTest<Param>::count;
  using dorvant::testing::KillStationTest<Param>::recovered_orders;

  void start_on(const std::string& protocol) { this->start_station(protocol, kTotaliserKillRate, kTotaliserKillQuota); }

  // Starts a sale on the nozzle; its command's id.
  std::string send_sale(bool fleet) {
    station().pump().lift(1);
    const std::string extra = fleet ? R"(,"card_id":"fleet-card","contract_product_id":"fleet-quota")" : "";
    return station().runner().send("start_fueling", station().preset_args("Volume", kTotaliserKillPreset, extra));
  }

  // One sale poured to its preset and paid: the pump's display and record now show it.
  void sell_and_pay() {
    const auto before = station().pump().nozzle_now(1).total_volume;
    const auto reply = station().runner().reply_to(send_sale(false));
    ASSERT_EQ(dorvant::testing::PumpRunner::outcome_of(reply), "ok");
    ASSERT_TRUE(dorvant::testing::sale_poured(
        station(), before, kTotaliserKillPresetCounter, [&] { return settled(); }, [&] { return books(); }));
    ASSERT_TRUE(pay_open_orders());
  }

  // A pour keyed at the pump of `volume` hundredths while no runner runs, to its end.
  void pour_at_pump(std::uint32_t volume) {
    auto& pump = station().pump();
    const auto before = pump.nozzle_now(1).total_volume;
    pump.pour_at_pump(1, volume, fakes::kUnwatchedPourRate);
    ASSERT_TRUE(wait_for([&] { return pump.nozzle_now(1).total_volume == before + volume; }, 30s));
  }

  int closed_pours() { return count("SELECT COUNT(*) FROM fueling_order WHERE d_move IS NOT NULL"); }
  int live_orders() { return count("SELECT COUNT(*) FROM orders WHERE deleted_at IS NULL"); }
  // Hundredths of a litre billed to the live orders not made for a pour nobody sold, one each.
  std::string sale_pours() {
    return station().stored(
        "SELECT COALESCE(group_concat(v, ' '), '') FROM (SELECT CAST(ROUND(f.volume * 100) AS INTEGER) AS v FROM "
        "fueling_order f JOIN order_items i ON i.id = f.order_item_id JOIN orders o ON o.id = i.order_id WHERE "
        "o.deleted_at IS NULL AND o.id NOT IN (SELECT order_id FROM recovered_pour_orders) ORDER BY f.rowid)");
  }
};

class TotaliserKill : public TotaliserKillStation<TotaliserKillParam> {
 protected:
  const std::string& protocol() const { return std::get<0>(GetParam()); }
  const TotaliserKillCase& kase() const { return kTotaliserKillCases[std::get<1>(GetParam())]; }

  void SetUp() override { start_on(protocol()); }
};

TEST_P(TotaliserKill, WhereverTheRunnerIsKilledEveryPourIsBilledOnce) {
  const auto& c = kase();
  SCOPED_TRACE(std::string("killed at \"") + c.point + (c.then ? std::string("\", then \"") + c.then : "") + "\", " +
               kTotaliserKillSceneNames[static_cast<int>(c.scene)]);
  auto& pump = station().pump();
  ASSERT_NO_FATAL_FAILURE(sell_and_pay());
  const int closed_before = closed_pours();

  // The pours nobody sold come while no runner runs.
  station().stop();
  if (c.scene == TotaliserKillScene::PumpPour || c.scene == TotaliserKillScene::SaleAfterPumpPour) {
    ASSERT_NO_FATAL_FAILURE(pour_at_pump(250));
  }
  if (c.scene == TotaliserKillScene::PumpPours) {
    ASSERT_NO_FATAL_FAILURE(pour_at_pump(150));
    ASSERT_NO_FATAL_FAILURE(pour_at_pump(100));
  }

  // A runner that ends itself at the point; a point of the start-up may end it before it is up.
  const bool up = station().start({{"DORVANT_TEST_KILL_AT", c.point}});
  bool sale = false;
  if (up && (c.scene == TotaliserKillScene::Sale || c.scene == TotaliserKillScene::SaleAfterPumpPour)) {
    send_sale(c.fleet_card);
    sale = true;
  }
  if (up && (std::string_view(c.point) == "order closing" || std::string_view(c.point) == "order closed")) {
    ASSERT_TRUE(wait_for([&] { return closed_pours() > closed_before; })) << books();
    const auto order = station().stored("SELECT id FROM orders WHERE deleted_at IS NULL AND d_move IS NULL");
    // Refused as "not yet" until the till's list takes in the closed pour; the killed runner
    // answers nothing.
    ASSERT_TRUE(wait_for([&] {
      return station().runner().outcome("close_active_order", dorvant::testing::close_args_of(station(), order)) !=
             "dispenser_error.order_has_active_fueling";
    })) << books();
  }
  ASSERT_TRUE(wait_for([&] { return station().runner().exited(); }))
      << "the runner never passed \"" << c.point << "\"\n"
      << books();
  station().kill();
  if (c.then) {
    ASSERT_TRUE(wait_for([&] { return !pump.nozzle_now(1).fueling; }, 30s));
    // Its start-up may reach the point before the runner is up: the wait below tells either way.
    static_cast<void>(station().start({{"DORVANT_TEST_KILL_AT", c.then}}));
    // What the first runner left may also be settled on a path without that point (a pour
    // adopted from the pump's figures, found with none, is removed and billed from the
    // totaliser instead): the books settled are as good as the runner's end.
    ASSERT_TRUE(wait_for([&] { return station().runner().exited() || settled(); }))
        << "the runner after the kill never passed \"" << c.then << "\"\n"
        << books();
    station().kill();
  }

  // The pump finishes on its own (or never started); the next runner finds what it left.
  ASSERT_TRUE(wait_for([&] { return !pump.nozzle_now(1).fueling; }, 30s));
  ASSERT_TRUE(station().start());
  ASSERT_TRUE(wait_for([&] { return settled(); })) << "the pump and the station disagree after the restart\n"
                                                   << books();
  ASSERT_TRUE(pay_open_orders());
  check_books();
  const bool pump_pour = c.scene != TotaliserKillScene::Sale;
  EXPECT_EQ(recovered_orders(), pump_pour ? 1 : 0) << "a pour nobody sold is one recovered order\n" << books();
  // The sales bill their own pours (the first one's, then the killed runner's): all of it, or
  // nothing when its preset never went to the pump (or the runner was killed before the sale).
  const auto full = std::to_string(kTotaliserKillPresetCounter);
  std::set<std::string> own{full + " " + full};
  if (!sale) {
    own = {full};
  } else if (c.scene == TotaliserKillScene::SaleAfterPumpPour) {
    own = {full, full + " 0", full + " " + full};
  } else if (std::string_view(c.point) == "sale armed") {
    own = {full, full + " 0"};
  } else if (std::string_view(c.point) == "preset sent") {
    // The preset may have gone out on the line or not.
    own = {full, full + " 0", full + " " + full};
  }
  EXPECT_TRUE(own.contains(sale_pours())) << "the sales' pours are not their own\n" << books();

  // Started again: nothing is billed again, no order is made.
  const auto books_then = billed();
  const int orders_then = live_orders();
  station().stop();
  ASSERT_TRUE(station().start());
  ASSERT_TRUE(dorvant::testing::wait_requests(station(), 60));
  EXPECT_EQ(billed(), books_then) << books();
  EXPECT_EQ(live_orders(), orders_then) << books();
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE deleted_at IS NULL AND d_move IS NULL"), 0) << books();
  check_books();

  // The record carries on: a pour nobody sold while no runner ran is one more recovered order,
  // and the next sale is armed past it and bills its own pour alone.
  const int recovered_then = recovered_orders();
  station().stop();
  ASSERT_NO_FATAL_FAILURE(pour_at_pump(120));
  ASSERT_TRUE(station().start());
  ASSERT_TRUE(wait_for([&] { return settled(); })) << "a pour nobody sold after the restarts is not billed\n"
                                                   << books();
  EXPECT_EQ(recovered_orders(), recovered_then + 1) << books();
  ASSERT_TRUE(pay_open_orders());
  ASSERT_NO_FATAL_FAILURE(sell_and_pay());
  EXPECT_EQ(station().stored(
                "SELECT CAST(ROUND(f.volume * 100) AS INTEGER) FROM fueling_order f JOIN order_items i ON i.id = "
                "f.order_item_id JOIN orders o ON o.id = i.order_id WHERE o.deleted_at IS NULL ORDER BY f.rowid DESC "
                "LIMIT 1"),
            full)
      << books();
  EXPECT_EQ(live_orders(), orders_then + 2) << books();
  check_books();
}

// A sale started on the nozzle while the new runner makes the order of the pour nobody sold (held
// just before that order is made), the runner killed once it is made: after the restart no pour
// is left open, the pour nobody sold is one recovered order, and the sale bills its own pour or
// nothing. Each sale and each pour nobody sold is one order the runner after a kill finds whole or
// not at all, never two open pours on one nozzle that no read-back can tell apart.
class FinishedPourAdoptionKill : public TotaliserKillStation<std::string> {
 protected:
  void SetUp() override { start_on(GetParam()); }
};

TEST_P(FinishedPourAdoptionKill, ASaleStartedAsAPourNobodySoldIsBilledLeavesNoPourOpen) {
  auto& pump = station().pump();
  ASSERT_NO_FATAL_FAILURE(sell_and_pay());
  station().stop();
  ASSERT_NO_FATAL_FAILURE(pour_at_pump(250));
  const auto release = station().folder() / "adoption-released";
  auto reached = release;
  reached += ".reached";
  ASSERT_TRUE(station().start({{"DORVANT_TEST_KILL_AT", "recovered order made"},
                               {"DORVANT_TEST_STALL_AT", "finished pour adopting"},
                               {"DORVANT_TEST_STALL_FILE", release.string()}}));
  ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(reached); }))
      << "the pour nobody sold never reached its adoption\n"
      << books();
  // Taken or refused: either way the restart must find one order for each.
  const auto outcome = dorvant::testing::PumpRunner::outcome_of(station().runner().reply_to(send_sale(false)));
  std::ofstream(release).put('\n');
  ASSERT_TRUE(wait_for([&] { return station().runner().exited(); })) << "the runner never made the recovered order\n"
                                                                     << books();
  station().kill();
  ASSERT_TRUE(wait_for([&] { return !pump.nozzle_now(1).fueling; }, 30s));
  ASSERT_TRUE(station().start());
  ASSERT_TRUE(wait_for([&] { return settled(); }))
      << "a pour is left open after the restart (the sale: " << outcome << ")\n"
      << books();
  ASSERT_TRUE(pay_open_orders());
  check_books();
  EXPECT_EQ(recovered_orders(), 1) << "a pour nobody sold is one recovered order\n" << books();
  const auto full = std::to_string(kTotaliserKillPresetCounter);
  EXPECT_TRUE((std::set<std::string>{full, full + " 0", full + " " + full}).contains(sale_pours()))
      << "the sales' pours are not their own\n"
      << books();
  // The next sale is armed past all of it and bills its own pour alone.
  const int orders_then = live_orders();
  ASSERT_NO_FATAL_FAILURE(sell_and_pay());
  EXPECT_EQ(live_orders(), orders_then + 1) << books();
  check_books();
}

INSTANTIATE_TEST_SUITE_P(Protocols, FinishedPourAdoptionKill,
                         ::testing::Values("BlueSky", "Shelf", "Sanki", "Genuine", "Azt"),
                         [](const auto& info) { return info.param; });

// An amount preset's pour killed while it runs (once figures of it were stored), once its final
// figures were read and before its close, or just after its close: the sale bills the pump's own
// amount for it, the amount the customer was shown, not its litres at the price.
class AmountPresetKill : public dorvant::testing::KillStationTest<std::tuple<std::string, std::string>> {
 protected:
  void SetUp() override { start_station(std::get<0>(GetParam()), kTotaliserKillRate, kTotaliserKillQuota); }
};

TEST_P(AmountPresetKill, TheSaleBillsThePumpsOwnAmount) {
  auto& pump = station().pump();
  station().stop();
  ASSERT_TRUE(station().start({{"DORVANT_TEST_KILL_AT", std::get<1>(GetParam())}}));
  pump.lift(1);
  station().runner().send("start_fueling", station().preset_args("Amount", "32300"));
  ASSERT_TRUE(wait_for([&] { return station().runner().exited(); }, 60s))
      << "the runner never passed \"" << std::get<1>(GetParam()) << "\"\n"
      << books();
  station().kill();
  // A pour closed before the kill is already billed at the pump's amount: the till may take its
  // payment at once, and the pump's record never corrects a paid pour.
  if (std::get<1>(GetParam()) == std::string("pour closed")) {
    EXPECT_EQ(station().stored("SELECT CAST(ROUND(amount) AS INTEGER) FROM fueling_order WHERE d_move IS NOT NULL"),
              "32300")
        << books();
  }
  ASSERT_TRUE(wait_for([&] { return !pump.nozzle_now(1).fueling; }, 30s));
  ASSERT_TRUE(station().start());
  ASSERT_TRUE(wait_for([&] { return settled(); }, 60s)) << "the pump and the station disagree after the restart\n"
                                                        << books();
  EXPECT_EQ(station().stored("SELECT CAST(ROUND(amount) AS INTEGER) FROM fueling_order"), "32300") << books();
  ASSERT_TRUE(pay_open_orders());
  check_books();
}

// An amount preset still pouring when its runner is killed, and still pouring when the next one
// comes up (the pump's flow held at 1 l until then): the new runner carries the pour on from the
// pump's own answers, and the sale is closed at the pump's amount for it, not at its litres at the
// price, also when the pump's first answer with its record is lost on the line (with or without
// the restart).
struct AmountPresetPouringCase {
  const char* protocol;
  std::size_t records_lost;  // answers with the pour's record lost as it ends (Azt)
  bool restart = true;       // the runner killed mid-pour and started again, else up throughout
  friend void PrintTo(const AmountPresetPouringCase& c, std::ostream* os) {
    *os << c.protocol << ", " << c.records_lost << " records lost" << (c.restart ? ", restarted" : "");
  }
};

class AmountPresetPouring : public dorvant::testing::KillStationTest<AmountPresetPouringCase> {
 protected:
  void SetUp() override { start_station(GetParam().protocol, kTotaliserKillRate, kTotaliserKillQuota); }
};

TEST_P(AmountPresetPouring, ASaleStillPouringAcrossARestartIsClosedAtThePumpsOwnAmount) {
  auto& pump = station().pump();
  station().stop();
  pump.hold_pour_at(1, 100);
  const bool restart = GetParam().restart;
  ASSERT_TRUE(restart ? station().start({{"DORVANT_TEST_KILL_AT", "pour figures stored"}}) : station().start());
  pump.lift(1);
  station().runner().send("start_fueling", station().preset_args("Amount", "32300"));
  ASSERT_TRUE(wait_for(
      [&] {
        return restart ? station().runner().exited()
                       : station().stored("SELECT COUNT(*) FROM fueling_order WHERE volume > 0") == "1";
      },
      60s))
      << "the runner never stored the pour's figures\n"
      << books();
  if (restart) {
    station().kill();
    ASSERT_TRUE(station().start());
  }
  ASSERT_TRUE(dorvant::testing::wait_requests(station(), 20, 30s)) << "the new runner does not poll the pump";
  ASSERT_TRUE(pump.nozzle_now(1).fueling) << "the pour ended before the new runner came up";
  pump.lose_records(GetParam().records_lost);
  pump.hold_pour_at(1, std::nullopt);
  // What the till is shown the moment the pour closes is what it takes payment for.
  ASSERT_TRUE(
      wait_for([&] { return station().stored("SELECT COUNT(*) FROM fueling_order WHERE d_move IS NULL") == "0"; }, 60s))
      << "the pour never closed\n"
      << books();
  EXPECT_EQ(station().stored("SELECT CAST(ROUND(amount) AS INTEGER) FROM fueling_order"), "32300") << books();
  ASSERT_TRUE(wait_for([&] { return settled(); }, 60s)) << "the pump and the station disagree after the restart\n"
                                                        << books();
  ASSERT_TRUE(pay_open_orders());
  check_books();
}

constexpr AmountPresetPouringCase kAmountPresetPouringCases[] = {
    {"BlueSky", 0}, {"Shelf", 0}, {"Sanki", 0}, {"Genuine", 0}, {"Azt", 0}, {"Azt", 1}, {"Azt", 1, false},
};

INSTANTIATE_TEST_SUITE_P(Protocols, AmountPresetPouring, ::testing::ValuesIn(kAmountPresetPouringCases),
                         [](const auto& info) {
                           return std::string(info.param.protocol) + (info.param.records_lost ? "_RecordLost" : "") +
                                  (info.param.restart ? "" : "_CoreUp");
                         });

// A sale killed as it pours, its pour ended while no runner ran, and the pump giving no record at
// all (every answer with one lost): the new runner reads the pour back, and its reading, the sale's
// litres at the line's price, closes it once the record has been asked for as often as any pour's.
// The record asked for when that reading came was never asked for again, and the sale stayed open.
class RestoredPourNoRecord : public TotaliserKillStation<std::string> {
 protected:
  void SetUp() override { start_on(GetParam()); }
};

TEST_P(RestoredPourNoRecord, TheReadingClosesTheSale) {
  auto& pump = station().pump();
  station().stop();
  pump.hold_pour_at(1, 100);
  ASSERT_TRUE(station().start({{"DORVANT_TEST_KILL_AT", "pour figures stored"}}));
  const auto before = pump.nozzle_now(1).total_volume;
  (void)send_sale(false);
  ASSERT_TRUE(wait_for([&] { return station().runner().exited(); }, 60s))
      << "the runner never stored the pour's figures\n"
      << books();
  station().kill();
  pump.lose_records(1000000);
  pump.hold_pour_at(1, std::nullopt);
  ASSERT_TRUE(wait_for([&] { return !pump.nozzle_now(1).fueling; }, 30s)) << books();
  ASSERT_EQ(pump.nozzle_now(1).total_volume - before, kTotaliserKillPresetCounter);
  ASSERT_TRUE(station().start());
  ASSERT_TRUE(
      wait_for([&] { return station().stored("SELECT COUNT(*) FROM fueling_order WHERE d_move IS NULL") == "0"; }, 60s))
      << "the pour never closed\n"
      << books();
  EXPECT_EQ(sale_pours(), std::to_string(kTotaliserKillPresetCounter)) << books();
  EXPECT_EQ(station().stored("SELECT CAST(ROUND(amount) AS INTEGER) FROM fueling_order"),
            std::to_string(kTotaliserKillPresetCounter * dorvant::testing::kPumpStationPrice / 100))
      << books();
  pump.lose_records(0);
  ASSERT_TRUE(wait_for([&] { return settled(); }, 60s)) << "the pump and the station disagree after the restart\n"
                                                        << books();
  ASSERT_TRUE(pay_open_orders());
  this->check_books();
}

// The pumps whose readings wait for their record.
INSTANTIATE_TEST_SUITE_P(Protocols, RestoredPourNoRecord, ::testing::Values("Azt", "Shelf"),
                         [](const auto& info) { return info.param; });

// "pour figures stored" as "PourFiguresStored".
std::string totaliser_kill_word(std::string_view point) {
  std::string word;
  bool upper = true;
  for (const char ch : point) {
    if (ch == ' ') {
      upper = true;
      continue;
    }
    word += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
    upper = false;
  }
  return word;
}

std::string totaliser_kill_name(const ::testing::TestParamInfo<TotaliserKillParam>& info) {
  const auto& c = kTotaliserKillCases[std::get<1>(info.param)];
  return std::get<0>(info.param) + "_" + kTotaliserKillSceneNames[static_cast<int>(c.scene)] + "_" +
         totaliser_kill_word(c.point) + (c.then ? "_Then" + totaliser_kill_word(c.then) : "");
}

INSTANTIATE_TEST_SUITE_P(Points, AmountPresetKill,
                         ::testing::Combine(::testing::Values("Azt"),
                                            ::testing::Values("pour closing", "pour closed", "pour figures stored")),
                         [](const auto& info) {
                           return std::get<0>(info.param) + "_" + totaliser_kill_word(std::get<1>(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(Points, TotaliserKill,
                         ::testing::Combine(::testing::Values("BlueSky", "Shelf", "Sanki", "Genuine", "Azt"),
                                            ::testing::Range<std::size_t>(0, std::size(kTotaliserKillCases))),
                         totaliser_kill_name);

}  // namespace
}  // namespace dorvant::headless
