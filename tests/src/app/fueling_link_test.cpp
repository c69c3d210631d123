// Pours end to end: the start of a fuelling, the serial link on a pseudo-terminal, a pump
// simulator of each protocol, the answer path and the stored order, all real.
#include <thread>

#include <gtest/gtest.h>

#include "app/dispenser_startup.hpp"
#include "usecases/fuelling/fueling_response_support.hpp"
#include "usecases/orders/order_close.hpp"
#include "usecases/orders/order_creation.hpp"
#include "usecases/fuelling/fueling_start.hpp"
#include "fakes/pump_simulator.hpp"
#include "devices/dispenser_serial/port_poll_task.hpp"
#include "devices/dispenser_serial/serial_receiver.hpp"
#include "repositories/orders/settlement_journal_repository.hpp"
#include "src/station/station_fixture.hpp"
#include "support/decimal_text.hpp"

namespace dorvant::app {
namespace {

using namespace std::chrono_literals;
using dorvant::testing::dec;

constexpr const char* kLinkStamp = "2026-01-01T00:00:00+00:00";
constexpr std::uint32_t kLinkPrice = 12500;

// One dispenser "d1" with nozzle "n1" (bus address 1) on a tank of AI-92 at 12500, its port on
// the simulator's line; the serial link and its receiver run for the whole test.
class FuelingLink : public ::testing::TestWithParam<std::string> {
 protected:
  FuelingLink() : pump_line(fakes::make_pump_simulator(GetParam(), {{1, kLinkPrice}}, 1000)), pump(*pump_line) {
    const std::string stamps = "'dev', '" + std::string(kLinkStamp) + "', '" + kLinkStamp + "', NULL, 1";
    station.exec(
        "INSERT INTO products (id, name, short_name, product_type, unit_id, bar_code, article, balance, group_id, "
        "device_id, created_at, updated_at, deleted_at, version) VALUES ('p1', 'AI-92', 'AI-92', 'FuelLiquid', 'u1', "
        "'bc1', 'a1', '0', 'g1', " +
        stamps + ")");
    station.exec(
        "INSERT INTO prices (id, product_id, start_time, value, price_type, device_id, created_at, updated_at, "
        "deleted_at, version) VALUES ('pr1', 'p1', '2025-01-01T00:00:00+00:00', '12500', 'Sale', " +
        stamps + ")");
    station.exec(
        "INSERT INTO tanks (id, name, balance, volume_max, product_id, device_id, created_at, updated_at, deleted_at, "
        "version) VALUES ('t1', 'Tank', '10000', '20000', 'p1', " +
        stamps + ")");
    station.exec("INSERT INTO dispenser_ports (id, protocol, port_name, port_speed, device_id) VALUES ('port1', '" +
                 GetParam() + "', '" + pump.port_path() + "', 9600, 'singleton')");
    station.exec(
        "INSERT INTO dispensers (id, name, base_address, port_id, state, dispenser_type, device_id) VALUES ('d1', "
        "'Alpha', 1, 'port1', 'Active', 'FuelLiquid', 'singleton')");
    station.exec(
        "INSERT INTO nozzles (id, dispenser_id, address, tank_id, device_id) VALUES ('n1', 'd1', 1, 't1', "
        "'singleton')");
    ctx = std::make_shared<station::CommandContext>(station.context());
    station.app().state.manage(ctx);
    start_dispenser_link(station.app(), *station.store())(ctx);
  }
  ~FuelingLink() override {
    if (auto slot = station.app().state.try_get<station::PortManagerSlot>()) slot->set(nullptr);
    dispenser_serial::wait_port_tasks_stopped(3s);
    dispenser_serial::wait_serial_receivers_stopped(3s);
  }

  std::string start(records::PresetType type, const std::string& preset) {
    records::DispenserStartDTO dto;
    dto.nozzle_id = "n1";
    dto.preset_type = type;
    dto.preset = dec(preset);
    dto.price = dec("12500");
    auto started = usecases::start_fueling_usecase(*ctx, dto, repositories::table_hold_targets());
    if (!started) return types::fmt_app_error(started.error());
    return *ctx->active_orders().copy().front().id;
  }
  // Waits for the pour of the order to be completed. The station's clock keeps pace with the
  // wall until the pump has poured and stopped; then it moves a quarter second for every 25 ms
  // of waiting, so the settle window ends within a second or two. (Racing it from the start
  // let a loaded machine's slow line look like a pump that never answered.)
  bool wait_completed(const std::string& order_id, std::chrono::milliseconds timeout = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& o : ctx->active_orders().copy()) {
        const auto* line = o.id == order_id ? usecases::fueling_line_of(o) : nullptr;
        if (line && line->fueling_order && line->fueling_order->d_move) return true;
      }
      std::this_thread::sleep_for(25ms);
      const auto side = pump.nozzle(1);
      station.clock().advance(side.total_volume > 0 && !side.fueling ? 250ms : 25ms);
    }
    return false;
  }
  std::string stored(const std::string& sql) { return station.text(sql); }

  std::unique_ptr<fakes::PumpSimulator> pump_line;
  fakes::PumpSimulator& pump;
  station::testing::Station station;
  std::shared_ptr<station::CommandContext> ctx;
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
  pump.lift(1);
  const auto order_id = start(c.type, c.preset);
  ASSERT_EQ(order_id.size(), 36u) << order_id;
  ASSERT_TRUE(wait_completed(order_id)) << stored("SELECT volume || ' ' || amount FROM fueling_order");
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
  const auto deadline = std::chrono::steady_clock::now() + 10s;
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
  const std::string stamps = "'dev', '" + std::string(kLinkStamp) + "', '" + kLinkStamp + "', NULL, 1";
  station.exec(
      "INSERT INTO clients (id, client_type, name, name_short, login, password, device_id, created_at, updated_at, "
      "deleted_at, version) VALUES ('c1', 'Juridical', 'Fleet', 'Fleet', 'fleet', 'x', " +
      stamps + ")");
  station.exec(
      "INSERT INTO contracts (id, client_id, name, contract_name, d_begin, d_end, device_id, limit_amount, "
      "limit_reserved, limit_spent, contract_price, status, signed_at, created_at, updated_at, deleted_at, version) "
      "VALUES ('K', 'c1', 'K', 'K', '2026-01-01T00:00:00+00:00', '2027-01-01T00:00:00+00:00', 'dev', NULL, '0', '0', "
      "NULL, 'Active', NULL, '" +
      std::string(kLinkStamp) + "', '" + kLinkStamp + "', NULL, 1)");
  station.exec(
      "INSERT INTO contract_products (id, contract_id, product_id, article, count, reserved, limit_type, "
      "discount_id, device_id, created_at, updated_at, deleted_at, version) VALUES ('CP', 'K', 'p1', 1, '100', '0', "
      "'Volume', NULL, " +
      stamps + ")");
  station.exec(
      "INSERT INTO cards (id, client_id, contract_car_id, name, hw_id, balance, reserved, d_begin, d_end, state, "
      "comment, device_id, created_at, updated_at, deleted_at, version) VALUES ('card', 'c1', NULL, 'card', "
      "'000000FF', '0', '0', '2026-01-01T00:00:00+00:00', '2027-01-01T00:00:00+00:00', 'Ready', '', " +
      stamps + ")");

  records::DispenserStartDTO dto;
  dto.nozzle_id = "n1";
  dto.preset_type = records::PresetType::Volume;
  dto.preset = dec("3");
  dto.price = dec("12500");
  dto.card_id = "card";
  dto.contract_product_id = "CP";
  pump.lift(1);
  ASSERT_TRUE(usecases::start_fueling_usecase(*ctx, dto, repositories::table_hold_targets()));
  EXPECT_EQ(dec(stored("SELECT reserved FROM contract_products")), dec("3"));
  EXPECT_EQ(stored("SELECT state FROM cards"), "Pour");
  const auto order_id = *ctx->active_orders().copy().front().id;
  ASSERT_TRUE(wait_completed(order_id));
  EXPECT_EQ(pump.nozzle(1).total_volume, 300u);

  // The till closes the order with the fuel card's payment: the quota books exactly the poured
  // litres, the hold goes, the card is free again.
  const usecases::CloseScope scope{*station.store(),
                                   ctx->active_orders(),
                                   [](const std::string&) { return std::optional<usecases::NozzleDispenser>{}; },
                                   usecases::IncomeContext{},
                                   usecases::catalogue_line_pricing(),
                                   usecases::stored_product_balance(),
                                   repositories::table_hold_targets(),
                                   {}};
  records::PaymentDTO paid;
  paid.payment_type = records::PaymentType::CashlessFuel;
  paid.summ = dec(stored("SELECT summ FROM orders"));
  paid.card_id = "card";
  const auto closed = usecases::close_order(scope, {order_id, {paid}});
  ASSERT_TRUE(closed) << types::fmt_app_error(closed.error());
  EXPECT_EQ(stored("SELECT state FROM cards"), "Ready");
  EXPECT_EQ(dec(stored("SELECT count FROM contract_products")), dec("97"));
  EXPECT_EQ(dec(stored("SELECT reserved FROM contract_products")), dec("0"));
  EXPECT_EQ(stored("SELECT COUNT(*) FROM settlement_journal"), "0");
}

INSTANTIATE_TEST_SUITE_P(Protocols, FuelingLink, ::testing::Values("BlueSky", "Shelf", "Sanki", "Genuine", "Azt"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace dorvant::app
