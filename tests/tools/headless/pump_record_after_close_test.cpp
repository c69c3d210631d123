// A sale's pour closed from the pump's running figures (Sanki, its record not answered), then a
// pour keyed at the pump in a silence, before the pump's record was read: the first record read
// is the keyed pour's, of fewer litres than the sale closed at. The sale keeps its own pour, and
// the keyed pour is billed once, as an order nobody sold: for a sale heard throughout, for one
// open across a restart, and with the runner killed between the close and the record.

#include <gtest/gtest.h>

#include <string>

#include "tools/support/kill_books.hpp"
#include "tools/support/pump_station.hpp"

namespace dorvant::headless {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kRecordAfterCloseRate = 400;  // hundredths of a litre a second
constexpr std::uint32_t kRecordAfterCloseSale = 490;
constexpr std::uint32_t kRecordAfterCloseKeyed = 123;
constexpr std::uint32_t kRecordAfterCloseHeld = 100;

struct RecordAfterCloseCase {
  const char* name;
  bool killed_while_pouring;        // the runner killed as the sale pours, started again before its end
  bool killed_after_close = false;  // the runner killed once the sale closed, down through the keyed pour
};

class RecordAfterClose : public dorvant::testing::KillStationTest<RecordAfterCloseCase> {
 protected:
  void SetUp() override { start_station("Sanki", kRecordAfterCloseRate, 1000); }
  std::string closed_volume(const std::string& order) {
    return stored(
        "SELECT CAST(ROUND(f.volume * 100) AS INTEGER) FROM fueling_order f JOIN order_items i ON i.id = "
        "f.order_item_id WHERE f.d_move IS NOT NULL AND i.order_id = '" +
        order + "'");
  }
};

TEST_P(RecordAfterClose, AKeyedPoursRecordReadFirstIsNotTheSales) {
  auto& pump = station().pump();
  requests(30);
  if (HasFatalFailure()) return;
  if (GetParam().killed_while_pouring) pump.hold_pour_at(1, kRecordAfterCloseHeld);
  pump.lift(1);
  ASSERT_EQ(station().runner().outcome("start_fueling", station().preset_args("Volume", "4.9")), "ok") << books();
  const auto sale = station().stored("SELECT id FROM orders WHERE deleted_at IS NULL AND d_move IS NULL");
  if (GetParam().killed_while_pouring) {
    ASSERT_TRUE(wait_for([&] { return pump.nozzle_now(1).fueling; }, 30s)) << "the pump never poured\n" << books();
    station().kill();
    ASSERT_TRUE(station().start()) << books();
    requests(20);
    if (HasFatalFailure()) return;
    pump.hold_pour_at(1, std::nullopt);
  }
  // The pump's record of the sale's pour never answered: its last fuelling read closes it.
  pump.lose_records(1000000);
  ASSERT_TRUE(wait_for([&] { return closed_volume(sale) == std::to_string(kRecordAfterCloseSale); }, 60s))
      << "the sale is not closed at its pour\n"
      << books();
  // Keyed on the nozzle still out, while the line says nothing.
  if (GetParam().killed_after_close) station().kill();
  pump.set_faults({.silent = true});
  const auto before = pump.nozzle_now(1).total_volume;
  pump.pour_at_pump(1, kRecordAfterCloseKeyed);
  ASSERT_TRUE(wait_for([&] { return pump.nozzle_now(1).total_volume >= before + kRecordAfterCloseKeyed; }, 30s))
      << books();
  ASSERT_TRUE(wait_for([&] { return !pump.nozzle_now(1).fueling; }, 30s)) << books();
  pump.hang_up(1);
  pump.lose_records(0);
  pump.set_faults({});
  if (GetParam().killed_after_close) {
    ASSERT_TRUE(station().start()) << books();
  }
  ASSERT_TRUE(wait_for([&] { return recovered_orders() == 1 && settled(); }, 60s))
      << "the keyed pour is not billed as an order nobody sold\n"
      << books();
  EXPECT_EQ(billed_to(sale), std::to_string(kRecordAfterCloseSale)) << "the sale is not billed its own pour\n"
                                                                    << books();
  ASSERT_TRUE(pay_open_orders());
  check_books();
}

INSTANTIATE_TEST_SUITE_P(Sanki, RecordAfterClose,
                         ::testing::Values(RecordAfterCloseCase{"HeardThroughout", false},
                                           RecordAfterCloseCase{"OpenAcrossARestart", true},
                                           RecordAfterCloseCase{"KilledAfterTheClose", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dorvant::headless
