// A pour open across a restart is closed once the pump is idle and answers, whatever the pump's
// totaliser says meanwhile: the pump's counter moved far from its count (set just below its wrap,
// or a counter replaced) and read and doubted, a pour keyed at the pump across it, adopted as it
// runs, and the runner killed while it pours. The next runner finds the pour open with a totaliser
// it does not believe: it closes the pour at the pump's figures, bills it once, and the next sale
// bills its own pour. So is one whose pump gives no totaliser after the restart: at its figures,
// or, given none either, from the totaliser once it answers again. Every protocol, on its pump
// simulator.

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "tools/support/kill_books.hpp"
#include "tools/support/pump_station.hpp"

namespace dorvant::headless {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kOpenPourRate = 400;   // hundredths of a litre a second
constexpr std::uint32_t kOpenPourKeyed = 600;  // hundredths keyed at the pump

// Where the pump's counter is set before the pour.
enum class OpenPourCount { BelowWrap, FarOn };
constexpr const char* kOpenPourCountNames[] = {"BelowWrap", "FarOn"};

std::uint64_t open_pour_wrap(const std::string& protocol) {
  if (protocol == "BlueSky") return 1'000'000'000'000ULL;
  if (protocol == "Shelf") return 1ULL << 32;
  return 10'000'000'000ULL;
}

class OpenPourDoubted : public dorvant::testing::KillStationTest<std::tuple<std::string, int>> {
 protected:
  const std::string& protocol() const { return std::get<0>(GetParam()); }
  OpenPourCount moved() const { return static_cast<OpenPourCount>(std::get<1>(GetParam())); }
  void SetUp() override { start_station(protocol(), kOpenPourRate, 1000); }

  std::string billed_volume() {
    return station().stored(
        "SELECT CAST(ROUND(COALESCE(SUM(f.volume), 0) * 100) AS INTEGER) FROM fueling_order f JOIN order_items i ON "
        "i.id = f.order_item_id JOIN orders o ON o.id = i.order_id WHERE o.deleted_at IS NULL");
  }
  // The pump idle, no pour open, `volume` hundredths billed.
  bool billed_as(std::uint64_t volume) {
    return !station().pump().nozzle_now(1).fueling && open_pours() == 0 && billed_volume() == std::to_string(volume);
  }
  // Hundredths billed to `order`.
  std::string order_billed(const std::string& order) {
    return station().stored(
        "SELECT CAST(ROUND(COALESCE(SUM(f.volume), 0) * 100) AS INTEGER) FROM fueling_order f JOIN order_items i ON "
        "i.id = f.order_item_id WHERE i.order_id = '" +
        order + "'");
  }
  // The runner killed while the pump pours, once it stored `litres` of the pour; the pump left to
  // end the pour with no runner.
  void kill_once_stored(const std::string& litres) {
    auto& pump = station().pump();
    ASSERT_TRUE(wait_for([&] { return pump.nozzle_now(1).fueling; }, 30s)) << "the pump never poured\n" << books();
    ASSERT_TRUE(wait_for([&] {
      return count("SELECT COUNT(*) FROM fueling_order WHERE d_move IS NULL AND volume >= " + litres) > 0 ||
             !pump.nozzle_now(1).fueling;
    })) << books();
    ASSERT_TRUE(pump.nozzle_now(1).fueling) << "the pour ended before the runner stored its figures\n" << books();
    station().kill();
  }
};

TEST_P(OpenPourDoubted, APourOpenAcrossARestartIsClosedWhileItsTotaliserIsDoubted) {
  SCOPED_TRACE(std::string(kOpenPourCountNames[std::get<1>(GetParam())]) + " on " + protocol());
  auto& pump = station().pump();
  // The first reading kept: the record's count before the move.
  requests(30);
  if (HasFatalFailure()) return;
  const auto now = pump.nozzle(1).total_volume;
  // Below its wrap by less than the pour: the pump's answer after it reads below the figures
  // the runner stored of the pour, a count its record cannot believe either.
  const auto total = moved() == OpenPourCount::BelowWrap ? open_pour_wrap(protocol()) - 500 : now + 45'300;
  pump.set_totals(1, total, 0);
  const auto doubted = station().runner().wait_event(
      [](const types::Json& e) { return dorvant::testing::hub_event_of(e, "TotaliserDoubted") != nullptr; }, 60s);
  ASSERT_FALSE(doubted.is_null()) << "the moved count was never read\n" << books();

  // Keyed at the pump, adopted as it pours; the runner killed once it stored 1.5 l of it.
  pump.lift(1);
  pump.pour_at_pump(1, kOpenPourKeyed);
  kill_once_stored("1.5");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(wait_for([&] { return !pump.nozzle_now(1).fueling; }, 30s)) << books();
  ASSERT_TRUE(station().start());

  ASSERT_TRUE(wait_for([&] { return billed_as(kOpenPourKeyed); }))
      << "the pour open across the restart is not closed at the pump's figures\n"
      << books();
  ASSERT_TRUE(pay_open_orders());
  // The record goes on from the moved count once it is confirmed (a sale before is refused for
  // want of a totaliser): the next sale bills its own pour.
  ASSERT_TRUE(wait_for([&] { return count("SELECT COUNT(*) FROM nozzle_totaliser_readings WHERE series > 0") > 0; }))
      << "the moved count is never confirmed\n"
      << books();
  pump.lift(1);
  ASSERT_EQ(station().runner().outcome("start_fueling", station().preset_args("Volume", "1")), "ok") << books();
  ASSERT_TRUE(wait_for([&] { return billed_as(kOpenPourKeyed + 100); })) << "the next sale is not billed\n" << books();
  ASSERT_TRUE(pay_open_orders());
  EXPECT_EQ(station().stored("SELECT COUNT(*) FROM settlement_journal WHERE status <> 'Done'"), "0");
}

INSTANTIATE_TEST_SUITE_P(Protocols, OpenPourDoubted,
                         ::testing::Combine(::testing::Values("BlueSky", "Shelf", "Sanki", "Genuine", "Azt"),
                                            ::testing::Range(0, 2)),
                         [](const auto& info) {
                           return std::get<0>(info.param) + "_" + kOpenPourCountNames[std::get<1>(info.param)];
                         });

using OpenPourUnread = OpenPourDoubted;

// A sale's runner killed while the pump pours it; the next runner finds the pump giving no
// totaliser at all (and, with the second figure, no figures of the pour either). Given its
// figures, the sale closes at them; given neither, it stays open, asked on, until the totaliser
// answers again and bills it from there: never released, never closed short, never left open.
TEST_P(OpenPourUnread, APourOpenAcrossARestartIsClosedWhenItsPumpGivesNoTotaliser) {
  const bool withheld = std::get<1>(GetParam()) != 0;
  SCOPED_TRACE(std::string(withheld ? "figures withheld" : "figures given") + " on " + protocol());
  auto& pump = station().pump();
  pump.lift(1);
  ASSERT_EQ(station().runner().outcome("start_fueling", station().preset_args("Volume", "8")), "ok") << books();
  const auto order = station().stored("SELECT id FROM orders WHERE deleted_at IS NULL AND d_move IS NULL");
  kill_once_stored("1");
  if (HasFatalFailure()) return;
  pump.lie_totals(1, {dorvant::fakes::PumpSimulator::kNoTotalAnswer});
  pump.withhold_figures(withheld);
  ASSERT_TRUE(wait_for([&] { return !pump.nozzle_now(1).fueling; }, 30s)) << books();
  ASSERT_TRUE(station().start());
  if (withheld) {
    // Long past every ask of a read-back: the sale stays, open, with the figures it had.
    requests(200);
    if (HasFatalFailure()) return;
    EXPECT_EQ(open_pours(), 1) << "the sale's pour was let go while its pump gave nothing\n" << books();
    pump.lie_totals(1, {});
  }
  ASSERT_TRUE(wait_for([&] { return billed_as(800); })) << "the pour open across the restart is not closed\n"
                                                        << books();
  pump.withhold_figures(false);
  pump.lie_totals(1, {});
  EXPECT_EQ(order_billed(order), "800") << "the sale bills its own pour\n" << books();
  ASSERT_TRUE(pay_open_orders());
  EXPECT_EQ(station().stored("SELECT COUNT(*) FROM settlement_journal WHERE status <> 'Done'"), "0");
}

INSTANTIATE_TEST_SUITE_P(FiguresGiven, OpenPourUnread,
                         ::testing::Combine(::testing::Values("BlueSky", "Shelf", "Sanki", "Genuine", "Azt"),
                                            ::testing::Values(0)),
                         [](const auto& info) { return std::get<0>(info.param); });
// Shelf gives a pour's volume with each status: its figures are never withheld alone.
INSTANTIATE_TEST_SUITE_P(FiguresWithheld, OpenPourUnread,
                         ::testing::Combine(::testing::Values("BlueSky", "Sanki", "Genuine", "Azt"),
                                            ::testing::Values(1)),
                         [](const auto& info) { return std::get<0>(info.param); });

}  // namespace
}  // namespace dorvant::headless
