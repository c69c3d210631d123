// The pump's figures of its last pour, read for a sale whose preset waits on them, with what the
// pump said after them left on the line unread: a pour keyed at the pump just after it gave them,
// begun and ended between two requests, shows only in answers the station cleared from the line,
// and the totaliser answers stale a while after it. The sale is never armed at the count the
// figures vouched for (the pump may have poured in the answers nobody read): the figures are read
// again, the pour is one recovered order, and the sale is billed its own pour. On Shelf the line
// answers a request behind all along, at a regular pace, and the held answers then come at once
// (the station reads the figures, the first of them, and clears the rest); on Genuine and Azt,
// whose answers are read only in their own request's window, the pump gives the figures again
// right behind them in the same write: the first frame is read, the rest counted unread.
// The protocols whose pumps give the figures of their last pour on an idle nozzle, on their
// simulators.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <tuple>

#include "tools/support/kill_books.hpp"
#include "tools/support/pump_station.hpp"

namespace dorvant::headless {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kUnreadRate = 1000;  // hundredths of a litre a second (twice the flow bound)
constexpr std::uint32_t kKeyedPour = 156;    // the pour keyed behind the figures
constexpr std::uint64_t kSalePreset = 200;   // the sale's 2 l

class UnreadAnswers : public dorvant::testing::KillStationTest<std::string> {
 protected:
  void SetUp() override { start_station(GetParam(), kUnreadRate, 1000); }

  // Hundredths billed to `order`, or (`others`) to every other order.
  std::string billed_to(const std::string& order, bool others) {
    return stored(
        "SELECT CAST(ROUND(COALESCE(SUM(f.volume), 0) * 100) AS INTEGER) FROM fueling_order f JOIN order_items i ON "
        "i.id = f.order_item_id JOIN orders o ON o.id = i.order_id WHERE o.deleted_at IS NULL AND i.order_id " +
        std::string(others ? "<>" : "=") + " '" + order + "'");
  }
};

TEST_P(UnreadAnswers, APourInAnswersClearedUnreadIsNotTheSales) {
  auto& pump = station().pump();
  // The idle nozzle's count and the figures of its last pour read and kept.
  ASSERT_TRUE(wait_for([&] {
    return stored("SELECT COUNT(*) FROM nozzle_first_reading") == "1" &&
           stored("SELECT COUNT(*) FROM nozzle_last_pour_figures") == "1";
  })) << "the idle nozzle's figures were never read\n"
      << books();
  // The figures the station asks for on its own asked and answered.
  requests(40);
  if (HasFatalFailure()) return;
  if (GetParam() == "Shelf") {
    // Every answer a request behind from now on: the first request goes unanswered (a silence the
    // station reads the figures again after), then the line's pace is regular again.
    pump.answer_behind(1);
    requests(40);
    if (HasFatalFailure()) return;
  }
  const auto before = pump.nozzle(1).total_volume;
  pump.pour_after_next_figures(1, kKeyedPour, {before, before});
  ASSERT_EQ(station().runner().outcome("start_fueling", station().preset_args("Volume", "2")), "ok") << books();
  const auto sale = stored(
      "SELECT i.order_id FROM fueling_order f JOIN order_items i ON i.id = f.order_item_id WHERE f.d_move IS NULL");
  ASSERT_FALSE(sale.empty()) << books();
  ASSERT_TRUE(wait_for([&] { return !pump.pour_after_figures_due(); })) << "the sale asked for no figures\n" << books();
  // The keyed pour billed, to whichever order; then the customer takes the nozzle for the sale.
  ASSERT_TRUE(wait_for([&] {
    return std::stoll(stored("SELECT CAST(ROUND(COALESCE(SUM(volume), 0) * 100) AS INTEGER) FROM fueling_order")) >=
           kKeyedPour;
  })) << "the keyed pour was never billed\n"
      << books();
  pump.lift(1);
  ASSERT_TRUE(wait_for([&] {
    const auto n = pump.nozzle_now(1);
    return n.total_volume >= before + kKeyedPour + kSalePreset && !n.fueling && settled();
  })) << "the books never equal the pump\n"
      << books();
  EXPECT_EQ(billed_to(sale, false), std::to_string(kSalePreset)) << "the sale is not billed its own pour\n" << books();
  EXPECT_EQ(billed_to(sale, true), std::to_string(kKeyedPour)) << "the keyed pour is not recovered\n" << books();
  EXPECT_EQ(stored("SELECT COUNT(*) FROM recovered_pour_orders"), "1") << books();
  ASSERT_TRUE(pay_open_orders());
  check_books();
}

INSTANTIATE_TEST_SUITE_P(Protocols, UnreadAnswers, ::testing::Values("Shelf", "Genuine", "Azt"),
                         [](const auto& info) { return info.param; });

// A line that gives one stray byte behind every answer (a transceiver's turnaround glitch, a pump
// that pads its answers): every answer leaves a byte unread, and that is the line, not answers
// nobody read. The frame is read past the byte, and a cash volume sale is armed, pours and is
// billed its own pour, the books equal to the pump.
using StrayByteLine = std::tuple<std::string, std::uint8_t>;

class StrayByteAfterAnswers : public dorvant::testing::KillStationTest<StrayByteLine> {
 protected:
  void SetUp() override { start_station(std::get<0>(GetParam()), 500, 1000); }
};

TEST_P(StrayByteAfterAnswers, ACashSaleIsArmedPoursAndIsBilledItsOwnPour) {
  auto& station = this->station();
  auto& pump = station.pump();
  pump.stray_byte_after_answers(true, std::get<1>(GetParam()));
  // The line answered a while with the byte behind every answer.
  requests(40);
  if (HasFatalFailure()) return;
  const auto before = pump.nozzle(1).total_volume;
  ASSERT_EQ(station.runner().outcome("start_fueling", station.preset_args("Volume", "2")), "ok") << books();
  const auto sale = station.stored(
      "SELECT i.order_id FROM fueling_order f JOIN order_items i ON i.id = f.order_item_id WHERE f.d_move IS NULL");
  ASSERT_FALSE(sale.empty()) << books();
  pump.lift(1);
  ASSERT_TRUE(dorvant::testing::sale_poured(
      station, before, kSalePreset, [this] { return settled(); }, [this] { return books(); }));
  EXPECT_EQ(station.stored("SELECT CAST(ROUND(COALESCE(SUM(f.volume), 0) * 100) AS INTEGER) FROM fueling_order f "
                           "JOIN order_items i ON i.id = f.order_item_id WHERE i.order_id = '" +
                           sale + "'"),
            std::to_string(kSalePreset))
      << "the sale is not billed its own pour\n"
      << books();
  EXPECT_EQ(billed(), pump_totals()) << books();
  ASSERT_TRUE(pay_open_orders());
  check_books();
}

INSTANTIATE_TEST_SUITE_P(Protocols, StrayByteAfterAnswers,
                         ::testing::Combine(::testing::Values("Shelf", "Genuine", "Azt", "Sanki", "BlueSky"),
                                            ::testing::Values(std::uint8_t{0x00}, std::uint8_t{0xFF})),
                         [](const auto& info) {
                           return std::get<0>(info.param) + (std::get<1>(info.param) == 0 ? "Zero" : "Ones");
                         });

}  // namespace
}  // namespace dorvant::headless
