// A sale whose pour the station never heard (the pump deaf from the start of the pour, the runner
// killed while it ran) is billed its own pour after the restart, though the pump's totaliser then
// answers stale, at the count the sale was armed at: its figures of the last pour show the pour
// since the arming, and the sale closes at them, exactly once, with no recovered order beside it.
// A sale the pump never poured is still let go: its figures are the last billed pour's. Every
// protocol, on its pump simulator.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "tools/support/kill_books.hpp"
#include "tools/support/pump_station.hpp"

namespace dorvant::headless {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kUnheardPourRate = 400;  // hundredths of a litre a second
constexpr std::uint32_t kUnheardPourHeld = 100;  // where the flow waits while the runner is killed

class UnheardPourStaleTotaliser : public dorvant::testing::KillStationTest<std::string> {
 protected:
  void SetUp() override { start_station(GetParam(), kUnheardPourRate, 1000); }

  // Orders ever made for a pour nobody sold, removed ones too.
  std::string recovered_rows() { return stored("SELECT COUNT(*) FROM recovered_pour_orders"); }
  // A sale of `litres` (`poured` hundredths) poured with the station hearing nothing of it: the
  // pump deaf from the pour's start, the runner killed while it ran, the pour ended with no runner.
  // Then the runner started again, the totaliser answering twice as it stood at the sale's arming.
  // The sale's id.
  std::string pour_unheard_then_restart(const std::string& litres, std::uint32_t poured) {
    auto& pump = station().pump();
    const auto armed = pump.nozzle(1).total_volume;
    pump.hold_pour_at(1, kUnheardPourHeld);
    pump.set_faults({.deaf_while_pouring = true});
    pump.lift(1);
    EXPECT_EQ(station().runner().outcome("start_fueling", station().preset_args("Volume", litres)), "ok") << books();
    const auto sale = station().stored("SELECT id FROM orders WHERE deleted_at IS NULL AND d_move IS NULL");
    EXPECT_TRUE(wait_for([&] { return pump.nozzle_now(1).fueling; }, 30s)) << "the pump never poured\n" << books();
    station().kill();
    EXPECT_EQ(stored("SELECT CAST(ROUND(COALESCE(SUM(volume), 0) * 100) AS INTEGER) FROM fueling_order"), "0")
        << "the runner heard the pour\n"
        << books();
    pump.hold_pour_at(1, std::nullopt);
    EXPECT_TRUE(wait_for([&] { return !pump.nozzle_now(1).fueling; }, 30s)) << books();
    EXPECT_EQ(pump.nozzle(1).total_volume, armed + poured) << books();
    pump.hang_up(1);
    pump.set_faults({});
    pump.lie_totals(1, {armed, armed});
    EXPECT_TRUE(station().start()) << books();
    return sale;
  }
  // A sale of `litres` armed and the runner killed before its preset went to the pump: the sale
  // the one open order, the pump never told of it.
  void arm_the_only_sale_then_kill(const std::string& litres) {
    ASSERT_NO_FATAL_FAILURE(arm_a_sale_then_kill(litres));
    ASSERT_EQ(stored("SELECT COUNT(*) FROM orders WHERE deleted_at IS NULL AND d_move IS NULL"), "1") << books();
  }
  // The runner started again, and the sale the pump never poured let go.
  void restart_until_the_sale_goes() {
    ASSERT_TRUE(station().start()) << books();
    ASSERT_NO_FATAL_FAILURE(wait_until_the_sale_goes());
  }
  void wait_until_the_sale_goes() {
    ASSERT_TRUE(wait_for([&] {
      return stored("SELECT COUNT(*) FROM orders WHERE deleted_at IS NULL AND d_move IS NULL") == "0";
    })) << "the sale the pump never poured stays\n"
        << books();
  }
};

TEST_P(UnheardPourStaleTotaliser, TheSaleIsBilledItsOwnPourOnce) {
  requests(30);  // the idle count read and kept
  if (HasFatalFailure()) return;
  const auto sale = pour_unheard_then_restart("3.3", 330);
  if (HasFailure()) return;
  ASSERT_TRUE(wait_for([&] { return settled(); })) << "the books never equal the pump's totaliser\n" << books();
  EXPECT_EQ(billed_to(sale), "330") << "the sale is not billed its own pour\n" << books();
  EXPECT_EQ(recovered_rows(), "0") << "the sale's pour became an order of its own\n" << books();
  EXPECT_EQ(stored("SELECT COUNT(*) FROM orders WHERE deleted_at IS NULL"), "1") << books();
  ASSERT_TRUE(pay_open_orders());
  check_books();
}

// A pour billed, then the next sale armed and the runner killed before its preset went to the
// pump: the pump's figures are the billed pour's, and the sale goes, unpoured.
TEST_P(UnheardPourStaleTotaliser, ASaleThePumpNeverPouredIsLetGo) {
  auto& pump = station().pump();
  requests(30);
  if (HasFatalFailure()) return;
  pump.lift(1);
  ASSERT_EQ(station().runner().outcome("start_fueling", station().preset_args("Volume", "2")), "ok") << books();
  ASSERT_TRUE(wait_for([&] { return settled(); })) << "the first sale is not billed\n" << books();
  ASSERT_TRUE(pay_open_orders());
  const auto armed = pump.nozzle(1).total_volume;
  arm_the_only_sale_then_kill("3");
  if (HasFatalFailure()) return;
  pump.lie_totals(1, {armed, armed});
  restart_until_the_sale_goes();
  if (HasFatalFailure()) return;
  EXPECT_EQ(recovered_rows(), "0") << books();
  EXPECT_TRUE(settled()) << books();
  check_books();
}

// Two pours keyed at the pump while the runner was down, billed once it came back (the pump's
// last pour, and what the totaliser stands past it, as pours nobody sold); then a sale armed and
// the runner killed before its preset went to the pump. The pump's figures of its last pour need
// not be the pour billed last on the nozzle, and the totaliser truly stands at the arming: the
// sale goes, unpoured, and nothing is billed twice. And so with the pump's answers late as the runner comes back, its
// figures of its last pour taken before its totaliser is read back: they show no pour past the arming until it is.
// Where the answers late past their window give neither its totaliser nor its figures, the sale stays, asked on (a
// pump's silence is no proof it never poured), and goes once they come in time.
class PoursWhileDown : public UnheardPourStaleTotaliser {
 protected:
  void sale_never_poured_is_let_go(std::chrono::milliseconds late) {
    auto& pump = station().pump();
    requests(30);
    if (HasFatalFailure()) return;
    station().kill();
    for (const std::uint32_t volume : {200u, 300u}) {
      const auto before = pump.nozzle(1).total_volume;
      pump.lift(1);
      pump.pour_at_pump(1, volume);
      ASSERT_TRUE(wait_for([&] { return pump.nozzle_now(1).total_volume >= before + volume; }, 30s)) << books();
      ASSERT_TRUE(wait_for([&] { return !pump.nozzle_now(1).fueling; }, 30s)) << books();
      pump.hang_up(1);
    }
    ASSERT_TRUE(station().start()) << books();
    ASSERT_TRUE(wait_for([&] { return settled(); })) << "the pours while down are not billed\n" << books();
    ASSERT_TRUE(pay_open_orders());
    const auto armed = pump.nozzle(1).total_volume;
    arm_the_only_sale_then_kill("3");
    if (HasFatalFailure()) return;
    ASSERT_EQ(pump.nozzle(1).total_volume, armed);
    pump.set_faults({.answer_delay = late});
    if (late > 0ms) {
      pump.set_pace(40ms);
      ASSERT_TRUE(station().start()) << books();
      requests(120);
      if (HasFatalFailure()) return;
      pump.set_faults({});
      pump.set_pace(0ms);
      wait_until_the_sale_goes();
    } else {
      restart_until_the_sale_goes();
    }
    if (HasFatalFailure()) return;
    pump.set_faults({});
    pump.set_pace(0ms);
    EXPECT_TRUE(settled()) << "a pour is billed twice\n" << books();
    check_books();
  }
};

TEST_P(PoursWhileDown, ASaleThePumpNeverPouredAfterThemIsLetGo) { sale_never_poured_is_let_go(0ms); }

TEST_P(PoursWhileDown, ASaleThePumpNeverPouredAfterThemIsLetGoWithAnswersLate) { sale_never_poured_is_let_go(190ms); }

INSTANTIATE_TEST_SUITE_P(Protocols, UnheardPourStaleTotaliser,
                         ::testing::Values("BlueSky", "Shelf", "Sanki", "Genuine", "Azt"),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Protocols, PoursWhileDown, ::testing::Values("BlueSky", "Shelf", "Sanki", "Genuine", "Azt"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace dorvant::headless
