// Pours end to end: the start of a fuelling, the serial link on a pseudo-terminal, a pump
// simulator of each protocol, the answer path and the stored order, all real.
#include <thread>

#include <gtest/gtest.h>

#include "usecases/usecases_log.hpp"
#include "src/app/fueling_link_station.hpp"
#include "support/log_lines.hpp"

namespace dorvant::app {
namespace {

using namespace std::chrono_literals;
using dorvant::testing::dec;

// The station of fueling_link_station.hpp on a simulator of the protocol under test.
class FuelingLink : public ::testing::TestWithParam<std::string> {
 protected:
  FuelingLink() : link(GetParam()), pump(link.pump), station(link.station), ctx(link.ctx) {}

  std::string start(records::PresetType type, const std::string& preset) { return link.start(type, preset); }
  bool wait_completed(const std::string& order_id) { return link.wait_completed(order_id); }
  std::string stored(const std::string& sql) { return station.text(sql); }

  dorvant::testing::FuelingLinkStation link;
  fakes::PumpSimulator& pump;
  station::testing::Station& station;
  std::shared_ptr<station::CommandContext>& ctx;
};

TEST_P(FuelingLink, PresetPoursCloseWithExactlyWhatThePumpMeasured) {
  struct LinkPresetCase {
    records::PresetType type;
    std::string preset;
    std::uint32_t pump_volume;  // hundredths of a litre the pump stops at
  };
  const auto c = GetParam() == "Genuine" || GetParam() == "Shelf"
                     ? LinkPresetCase{records::PresetType::Volume, "2.5", 250}
                     : LinkPresetCase{records::PresetType::Amount, "25000", 200};
  dorvant::testing::LogLines log(usecases::kUsecasesTarget, 400);
  pump.lift(1);
  const auto order_id = start(c.type, c.preset);
  ASSERT_EQ(order_id.size(), 36u) << order_id;
  if (!wait_completed(order_id)) {
    // What the fuelling path did says where the pour stopped.
    std::string lines;
    for (const auto& l : log.lines()) lines += l + "\n";
    FAIL() << "the pour stays at " << stored("SELECT volume || ' ' || amount FROM fueling_order") << ", pump "
           << pump.nozzle(1).total_volume << "; order live "
           << stored("SELECT deleted_at IS NULL FROM orders WHERE id = '" + order_id + "'") << "\n"
           << lines;
  }
  const auto nozzle = pump.nozzle(1);
  EXPECT_EQ(nozzle.total_volume, c.pump_volume);
  const auto litres = usecases::litres_of_counter(static_cast<std::uint32_t>(nozzle.total_volume));
  const auto money = usecases::money_of_counter(static_cast<std::uint32_t>(nozzle.total_amount));
  EXPECT_EQ(dec(stored("SELECT volume FROM fueling_order")), litres);
  EXPECT_EQ(dec(stored("SELECT amount FROM fueling_order")), money);
  EXPECT_EQ(dec(stored("SELECT count FROM order_items")), litres);
  EXPECT_EQ(stored("SELECT d_move IS NOT NULL FROM fueling_order"), "1");
  // The order stays open for the till; its nozzle keeps the link until then.
  EXPECT_EQ(stored("SELECT d_move IS NULL FROM orders"), "1");
  EXPECT_EQ(ctx->dispensers().get("d1")->nozzles.at(0).fueling_order_id, order_id);
}

TEST_P(FuelingLink, APumpSilentMidPourLosesNothingOnceItAnswersAgain) {
  pump.lift(1);
  const auto order_id = start(records::PresetType::Volume, "6");
  ASSERT_EQ(order_id.size(), 36u) << order_id;
  // Some litres reach the order, then the line goes quiet while the pump keeps pouring.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (stored("SELECT volume > 0 FROM fueling_order") != "1" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(stored("SELECT volume > 0 FROM fueling_order"), "1");
  pump.set_faults({.silent = true});
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(stored("SELECT d_move IS NULL FROM fueling_order"), "1");  // nothing is closed on a guess
  pump.set_faults({});
  ASSERT_TRUE(wait_completed(order_id));
  const auto nozzle = pump.nozzle(1);
  EXPECT_EQ(nozzle.total_volume, 600u);
  EXPECT_EQ(dec(stored("SELECT volume FROM fueling_order")), dec("6"));
  EXPECT_EQ(dec(stored("SELECT amount FROM fueling_order")),
            usecases::money_of_counter(static_cast<std::uint32_t>(nozzle.total_amount)));
}

TEST_P(FuelingLink, AFuelCardPourOnAContractQuotaIsHeldAndSettledExactly) {
  link.add_fleet_card();

  const auto dto = link.fleet_request("3");
  pump.lift(1);
  ASSERT_TRUE(usecases::start_fueling_usecase(*ctx, dto, repositories::table_hold_targets()));
  EXPECT_EQ(dec(stored("SELECT reserved FROM contract_products")), dec("3"));
  EXPECT_EQ(stored("SELECT state FROM cards"), "Pour");
  const auto order_id = *ctx->active_orders().copy().front().id;
  ASSERT_TRUE(wait_completed(order_id));
  EXPECT_EQ(pump.nozzle(1).total_volume, 300u);

  // The till closes the order with the fuel card's payment: the quota books exactly the poured
  // litres, the hold goes, the card is free again.
  ASSERT_EQ(link.pay(order_id, records::PaymentType::CashlessFuel, "card"), "ok");
  EXPECT_EQ(stored("SELECT state FROM cards"), "Ready");
  EXPECT_EQ(dec(stored("SELECT count FROM contract_products")), dec("97"));
  EXPECT_EQ(dec(stored("SELECT reserved FROM contract_products")), dec("0"));
  EXPECT_EQ(stored("SELECT COUNT(*) FROM settlement_journal"), "0");
}

INSTANTIATE_TEST_SUITE_P(Protocols, FuelingLink, ::testing::Values("BlueSky", "Shelf", "Sanki", "Genuine", "Azt"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace dorvant::app
