#pragma once
// Test support: pours end to end in the test process. One dispenser "d1" with nozzle "n1" (bus
// address 1) on a tank of AI-92 sold at 12500, its port on a pump simulator's line; the start of a
// fuelling, the serial link, the answer path and the stored order are all the program's own.
//
//   FuelingLinkStation link("Shelf");
//   link.pump.lift(1);
//   const auto order = link.start(records::PresetType::Volume, "2.5");
//   ASSERT_TRUE(link.wait_completed(order));
//   ASSERT_TRUE(link.restart());   // the core stops and starts again on the same data; the pump goes on
//   ASSERT_TRUE(link.restart([&] { link.pump.pour_at_pump(1, 150); }));   // ... and pours while it is down
//
// The station's clock keeps pace with the wall while a test waits; once the pump has stopped it
// moves a quarter second for every 25 ms of waiting, so a settle window ends within a second or
// two whatever the machine's load.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/billing_recovery.hpp"
#include "app/dispenser_startup.hpp"
#include "usecases/fuelling/fueling_response_support.hpp"
#include "usecases/fuelling/fueling_nozzle_state.hpp"
#include "usecases/fuelling/fueling_start.hpp"
#include "usecases/orders/order_close.hpp"
#include "usecases/orders/order_creation.hpp"
#include "usecases/orders/order_lists.hpp"
#include "usecases/usecases_log.hpp"
#include "fakes/pump_simulator.hpp"
#include "devices/dispenser_serial/port_addressing.hpp"
#include "devices/dispenser_serial/port_poll_task.hpp"
#include "devices/dispenser_serial/serial_receiver.hpp"
#include "repositories/fuelling/fueling_arming_repository.hpp"
#include "repositories/orders/settlement_journal_repository.hpp"
#include "src/station/station_fixture.hpp"
#include "support/decimal_text.hpp"
#include "support/log_lines.hpp"
#include "support/rows.hpp"
#include "shared/types/record_enum.hpp"

namespace dorvant::testing {

inline constexpr const char* kLinkStationStamp = "2026-01-01T00:00:00+00:00";
inline constexpr std::uint32_t kLinkStationPrice = 12500;

// The paces a test's pump is run at: answering at once, and as a real pump's controller does,
// looking at its line every 40 ms (SimFaults::read_pause).
using PumpPace = std::pair<std::string, std::chrono::milliseconds>;
inline std::vector<PumpPace> pump_paces() {
  using namespace std::chrono_literals;
  return {{"a pump that answers at once", 0ms}, {"a pump that reads its line every 40 ms", 40ms}};
}

class FuelingLinkStation {
 public:
  explicit FuelingLinkStation(const std::string& protocol, std::uint32_t rate = 1000)
      : pump_line(fakes::make_pump_simulator(protocol, {{1, kLinkStationPrice}}, rate)), pump(*pump_line) {
    rows::product("p1")
        .name("AI-92")
        .type("FuelLiquid")
        .bar_code("bc1")
        .article("a1")
        .price("12500", "Sale", rows::kPriceStart, "pr1")
        .insert(*station.store());
    rows::tank("t1", "p1").name("Tank").balance("10000").volume_max("20000").insert(*station.store());
    rows::port("port1", protocol, pump.port_path()).device("singleton").insert(*station.store());
    rows::dispenser("d1").name("Alpha").port("port1").device("singleton").insert(*station.store());
    rows::nozzle("n1", "d1").tank("t1").device("singleton").insert(*station.store());
    // The till has met the pump before, its price read then (a pump that can say it): no sale
    // waits for a read of it.
    const auto type = types::parse_enum_text<records::DispenserProtocolType>(protocol);
    if (type && usecases::reads_unset_price(*type)) {
      auto lease = station.store()->acquire();
      EXPECT_TRUE(lease && repositories::save_nozzle_set_price(database::Conn(lease->db()), "n1", kLinkStationPrice,
                                                               repositories::NozzlePriceSource::Read, true, false,
                                                               std::nullopt, station.clock().now_utc()));
    }
    ctx = std::make_shared<station::CommandContext>(station.context());
    station.app().state.manage(ctx);
    app::start_dispenser_link(station.app(), *station.store())(receiver_context());
  }
  ~FuelingLinkStation() { stop_link(); }
  FuelingLinkStation(const FuelingLinkStation&) = delete;
  FuelingLinkStation& operator=(const FuelingLinkStation&) = delete;

  // The core stops (its port and answer path end; what it kept in memory is gone) and starts
  // again on the same data, as the start-up does: the dispensers, the open orders with their
  // nozzle links and the pours to read back, the billing recovery, then the answer path.
  // `while_down` runs while no core polls the pump; `before_answers` once the port polls it again
  // and before the answer path takes its answers (they wait for it meanwhile). A fatal failure
  // in either (a wait that timed out) ends the restart there, and the result says so: the caller
  // ends its test (`ASSERT_TRUE(station.restart(...))`).
  [[nodiscard]] ::testing::AssertionResult restart(const std::function<void()>& while_down = {},
                                                   const std::function<void()>& before_answers = {}) {
    stop_link();
    if (while_down) while_down();
    if (::testing::Test::HasFatalFailure()) return ::testing::AssertionFailure() << "failed while the core was down";
    station.restart();
    ctx = std::make_shared<station::CommandContext>(station.context());
    station.app().state.manage(ctx);
    auto start_receiver = app::start_dispenser_link(station.app(), *station.store());
    auto orders = usecases::fetch_active_orders(*station.store(), ctx->clock().now_utc());
    if (!orders) return ::testing::AssertionFailure() << "open orders: " << types::fmt_app_error(orders.error());
    app::restore_fueling_links(*orders, ctx->dispensers());
    usecases::note_pours_to_recover(station.app(), *orders);
    ctx->active_orders().set(std::move(*orders));
    app::recover_contract_billing(*station.store(), repositories::table_hold_targets(), ctx->clock().now_utc());
    if (before_answers) before_answers();
    start_receiver(receiver_context());
    if (::testing::Test::HasFatalFailure()) return ::testing::AssertionFailure() << "failed before the answers";
    return ::testing::AssertionSuccess();
  }

  records::DispenserStartDTO request(records::PresetType type, const std::string& preset) const {
    records::DispenserStartDTO dto;
    dto.nozzle_id = "n1";
    dto.preset_type = type;
    dto.preset = dorvant::testing::dec(preset);
    dto.price = dorvant::testing::dec("12500");
    return dto;
  }
  // The new order's id, or the refusal's text.
  std::string start(const records::DispenserStartDTO& dto) {
    auto started = usecases::start_fueling_usecase(*ctx, dto, repositories::table_hold_targets());
    if (!started) return types::fmt_app_error(started.error());
    return *ctx->active_orders().copy().back().id;
  }
  std::string start(records::PresetType type, const std::string& preset) { return start(request(type, preset)); }

  // A fleet client "c1" with the signed contract "K", a volume quota "CP" of 100 l of the
  // product and the fuel card "card" (hardware id 000000FF).
  void add_fleet_card() {
    rows::client("c1").name("Fleet").login("fleet").password("x").insert(*station.store());
    rows::contract("K").named("K", "K").period(kLinkStationStamp, "2027-01-01T00:00:00+00:00").insert(*station.store());
    rows::contract_product("CP", "K", "p1").count("100").insert(*station.store());
    rows::card("card")
        .name("card")
        .client("c1")
        .hw_id("000000FF")
        .valid(kLinkStationStamp, "2027-01-01T00:00:00+00:00")
        .insert(*station.store());
  }
  // A volume pour on the fleet card and its quota.
  records::DispenserStartDTO fleet_request(const std::string& litres) const {
    auto dto = request(records::PresetType::Volume, litres);
    dto.card_id = "card";
    dto.contract_product_id = "CP";
    return dto;
  }
  // The card's state and the quota's reserve ("Ready 0").
  std::string fleet_holds() {
    return stored("SELECT state FROM cards WHERE id = 'card'") + " " +
           stored("SELECT CAST(ROUND(reserved * 100) AS INTEGER) FROM contract_products WHERE id = 'CP'");
  }

  // Waits for `done`, moving the station's clock as described above.
  [[nodiscard]] bool wait_until(const std::function<bool()>& done,
                                std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      const auto side = pump.nozzle(1);
      station.clock().advance(side.total_volume > 0 && !side.fueling ? std::chrono::milliseconds(250)
                                                                     : std::chrono::milliseconds(25));
    }
    return done();
  }
  // The pour of the order is completed (its fuelling line has `d_move`).
  bool completed(const std::string& order_id) {
    for (const auto& o : ctx->active_orders().copy()) {
      const auto* line = o.id == order_id ? usecases::fueling_line_of(o) : nullptr;
      if (line && line->fueling_order && line->fueling_order->d_move) return true;
    }
    return false;
  }
  [[nodiscard]] bool wait_completed(const std::string& order_id,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    return wait_until([&] { return completed(order_id); }, timeout);
  }
  // The till closes the order with one payment of its total ("ok" or the refusal's text).
  std::string pay(const std::string& order_id, records::PaymentType type = records::PaymentType::Cash,
                  const std::optional<std::string>& card_id = std::nullopt) {
    const usecases::CloseScope scope{*station.store(),
                                     ctx->clock().now_utc(),
                                     ctx->active_orders(),
                                     [](const std::string&) { return std::optional<usecases::NozzleDispenser>{}; },
                                     usecases::IncomeContext{},
                                     usecases::catalogue_line_pricing(),
                                     usecases::stored_product_balance(),
                                     repositories::table_hold_targets(),
                                     {}};
    records::PaymentDTO paid;
    paid.payment_type = type;
    paid.summ = dorvant::testing::dec(stored("SELECT summ FROM orders WHERE id = '" + order_id + "'"));
    paid.card_id = card_id;
    const auto closed = usecases::close_order(scope, {order_id, {paid}});
    return closed ? "ok" : types::fmt_app_error(closed.error());
  }
  // pay, once the till's list of open orders has taken in the pour's close: a payment before
  // that is refused as "order_has_active_fueling" and is made again (the refusal's text after
  // `timeout`).
  std::string pay_once_closed(const std::string& order_id, records::PaymentType type,
                              const std::optional<std::string>& card_id,
                              std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    std::string paid;
    (void)wait_until(
        [&] {
          paid = pay(order_id, type, card_id);
          return paid != "dispenser_error.order_has_active_fueling";
        },
        timeout);
    return paid;
  }
  std::string stored(const std::string& sql) { return station.text(sql); }
  // What the live orders billed, as "<hundredths of a litre> <amount>", against the pump's totals.
  std::string billed() {
    return stored(
        "SELECT CAST(ROUND(COALESCE(SUM(f.volume), 0) * 100) AS INTEGER) || ' ' || "
        "CAST(ROUND(COALESCE(SUM(f.amount), 0)) AS INTEGER) FROM fueling_order f JOIN order_items i ON i.id = "
        "f.order_item_id JOIN orders o ON o.id = i.order_id WHERE o.deleted_at IS NULL");
  }
  std::string pump_totals() {
    const auto n = pump.nozzle(1);
    return std::to_string(n.total_volume) + " " + std::to_string(n.total_amount);
  }
  std::optional<std::string> link() { return ctx->dispensers().get("d1")->nozzles.at(0).fueling_order_id; }
  // For a failure's message: the books against the pump, and the last lines the answer path and
  // the port task logged (warnings and the answer path's own steps).
  std::string story() {
    std::string out = "billed " + billed() + ", pump " + pump_totals() + "\nanswer path:";
    for (const auto& l : answer_lines_.lines()) out += "\n  " + l;
    out += "\nport:";
    for (const auto& l : port_lines_.lines()) out += "\n  " + l;
    return out;
  }

  std::unique_ptr<fakes::PumpSimulator> pump_line;
  fakes::PumpSimulator& pump;
  station::testing::Station station;
  std::shared_ptr<station::CommandContext> ctx;

 private:
  // The context this run's serial receiver holds (and keeps alive): it lets go of it once it has
  // handled the last answer of the stopped port.
  std::shared_ptr<station::CommandContext> receiver_context() {
    auto held = std::make_shared<std::shared_ptr<station::CommandContext>>(ctx);
    receiver_ = held;
    return {held, held->get()};
  }
  // Waits for this station's own port task and receiver, whatever other stations run beside it:
  // the core is down once its answer path has handled everything the pump told it.
  void stop_link() {
    if (auto slot = station.app().state.try_get<station::PortManagerSlot>()) slot->set(nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((dispenser_serial::live_port_tasks(pump.port_path()) != 0 || !receiver_.expired()) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(receiver_.expired()) << "the serial receiver of the stopped core still runs";
  }
  std::weak_ptr<std::shared_ptr<station::CommandContext>> receiver_;
  dorvant::testing::LogLines answer_lines_{usecases::kUsecasesTarget, 60};
  dorvant::testing::LogLines port_lines_{dispenser_serial::kPortManagerTarget, 30};
};

}  // namespace dorvant::testing
