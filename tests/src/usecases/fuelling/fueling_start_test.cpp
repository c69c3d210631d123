#include "usecases/fuelling/fueling_start.hpp"

#include <gtest/gtest.h>

#include <array>

#include "usecases/equipment/dispenser_command_dispatch.hpp"
#include "usecases/fuelling/fueling_nozzle_state.hpp"
#include "usecases/orders/order_close.hpp"
#include "usecases/orders/order_creation.hpp"
#include "usecases/orders/order_store_deletion.hpp"
#include "usecases/orders/order_store_fuelling.hpp"
#include "repositories/fuelling/fueling_arming_repository.hpp"
#include "repositories/orders/order_item_repository.hpp"
#include "repositories/orders/order_repository.hpp"
#include "station/dispenser_ops.hpp"
#include "station/port_manager.hpp"
#include "src/station/station_fixture.hpp"
#include "support/decimal_text.hpp"
#include "shared/types/clock.hpp"
#include "support/rows.hpp"

namespace dorvant::usecases {
namespace {

using dorvant::testing::dec;
using K = station::DispenserCommandKind;
using records::PresetType;
using types::Decimal;
namespace rows = dorvant::testing::rows;

constexpr const char* kStartStamp = "2026-01-01T00:00:00+00:00";
constexpr std::uint64_t kStartTotal = 123456;  // the pumps' volume totalisers

class StartSender final : public station::PortSender {
 public:
  bool send(const station::PortMessage& m) override {
    sent.push_back(m);
    return true;
  }
  std::vector<station::PortMessage> sent;
};

// The default protocol's limits (1..999999 hundredths) and an optional price rule.
class StartCodec final : public station::ProtocolCodec {
 public:
  std::optional<station::PresetLimits> preset_limits(std::uint8_t) const override {
    return station::PresetLimits{1, 999999};
  }
  std::optional<std::uint32_t> price_limit(std::uint8_t, std::uint32_t) const override { return price_rule; }
  std::optional<std::string> validate_preset(std::uint8_t, const station::DispenserCommand& c) const override {
    if (c.kind == K::PresetVolume && c.first > 900000) return "preset_volume_over_pump";
    return std::nullopt;
  }
  std::optional<std::uint32_t> price_rule;
};

// A BlueSky dispenser "d-1" with nozzle "n-1" (address 1) on a tank of AI-92 at 12.5, a Sanki
// neighbour is made on demand; a fleet contract "K" with a money limit, a quota and a card.
class FuelingStart : public ::testing::Test {
 protected:
  FuelingStart() : ctx_(station_.context()) {
    rows::product("p1")
        .name("AI-92")
        .type("FuelLiquid")
        .bar_code("bc1")
        .article("a1")
        .stamped(kStartStamp)
        .price("12.5", "Sale", rows::kPriceStart, "pr1")
        .insert(*station_.store());
    rows::client("c1").name("Fleet").login("fleet").password("x").stamped(kStartStamp).insert(*station_.store());
    contract("K", "1000", "900", "Active", "2027-01-01T00:00:00+00:00");
    quota("CP", "100", "90", "Volume");
    card("card", "Ready", "2027-01-01T00:00:00+00:00");

    auto pm = std::make_shared<station::DispenserPortManager>();
    pm->nozzle_routes["n-1"] = station::NozzleRoute{"COM1", sender_, 1};
    pm->nozzle_routes["n-2"] = station::NozzleRoute{"COM1", sender_, 2};
    pm->codecs["COM1"] = codec_;
    ctx_.port_manager().set(pm);
    put_dispenser(records::DispenserProtocolType::BlueSky);
  }
  void contract(const std::string& id, const std::string& limit, const std::string& spent, const std::string& status,
                const std::string& d_end) {
    station_.exec("DELETE FROM contracts WHERE id = '" + id + "'");
    auto row =
        rows::contract(id).named("K", "K").period("2026-01-01T00:00:00+00:00", d_end).spent(spent).status(status);
    if (!limit.empty()) row.limit_amount(limit);
    row.stamped(kStartStamp).insert(*station_.store());
  }
  void quota(const std::string& id, const std::string& count, const std::string& reserved, const std::string& type) {
    station_.exec("DELETE FROM contract_products WHERE id = '" + id + "'");
    rows::contract_product(id, "K", "p1")
        .count(count)
        .reserved(reserved)
        .limit_type(type)
        .stamped(kStartStamp)
        .insert(*station_.store());
  }
  void card(const std::string& id, const std::string& state, const std::string& d_end) {
    station_.exec("DELETE FROM cards WHERE id = '" + id + "'");
    rows::card(id)
        .name("card")
        .client("c1")
        .state(state)
        .valid("2026-01-01T00:00:00+00:00", d_end)
        .stamped(kStartStamp)
        .insert(*station_.store());
  }
  void put_dispenser(records::DispenserProtocolType protocol, std::optional<Decimal> max_single = std::nullopt) {
    records::DispenserEntity d;
    d.id = "d-1";
    d.port = records::DispenserPortEntity{};
    d.port->protocol = protocol;
    d.max_single_volume = max_single;
    auto lease = station_.store()->acquire();
    const auto product =
        *repositories::find_live_product(database::Conn(lease->db()), "p1", station_.clock().now_utc());
    for (std::uint8_t a : {1, 2}) {
      records::NozzleEntity n;
      n.id = "n-" + std::to_string(a);
      n.address = a;
      n.dispenser_id = "d-1";
      n.tank = records::TankEntity{};
      n.tank->product = *product;
      d.nozzles.push_back(n);
    }
    ctx_.dispensers().insert("d-1", d);
    ctx_.nozzle_index().with([](auto& index) {
      index["n-1"] = "d-1";
      index["n-2"] = "d-1";
    });
    // The pumps' totalisers are known and current: a start sends its preset at once.
    note_volume_total(ctx_, "n-1", kStartTotal, true);
    note_volume_total(ctx_, "n-2", kStartTotal, true);
    // The till has met the pumps before (their prices read then): no start waits for a read.
    fueling_nozzles(ctx_.app().state).with([](auto& nozzles) {
      nozzles["n-1"].price_read.known = true;
      nozzles["n-2"].price_read.known = true;
    });
  }
  records::DispenserStartDTO volume(std::string preset) {
    records::DispenserStartDTO dto;
    dto.nozzle_id = "n-1";
    dto.preset_type = PresetType::Volume;
    dto.preset = dec(preset);
    dto.price = dec("12.5");
    return dto;
  }
  std::string start(const records::DispenserStartDTO& dto) {
    auto started = start_fueling_usecase(ctx_, dto, repositories::table_hold_targets());
    return started ? "ok" : types::fmt_app_error(started.error());
  }
  std::string held() {
    return station_.text(
        "SELECT (SELECT state FROM cards WHERE id = 'card') || ' ' || (SELECT reserved FROM "
        "contract_products WHERE id = 'CP') || ' ' || (SELECT limit_reserved FROM contracts WHERE "
        "id = 'K')");
  }
  std::int64_t orders() { return std::stoll(station_.text("SELECT COUNT(*) FROM orders")); }

  station::testing::Station station_;
  station::CommandContext ctx_;
  std::shared_ptr<StartSender> sender_ = std::make_shared<StartSender>();
  std::shared_ptr<StartCodec> codec_ = std::make_shared<StartCodec>();
};

TEST_F(FuelingStart, AVolumeStartCreatesTheOrderBindsTheNozzleAndQueuesThePreset) {
  quota("CP", "1000", "90", "Volume");
  auto dto = volume("20.005");
  dto.card_id = "card";
  dto.contract_product_id = "CP";
  ASSERT_EQ(start(dto), "ok");
  EXPECT_EQ(sender_->sent, (std::vector<station::PortMessage>{{1, {K::PresetVolume, 2000, 1250}}}));
  const auto d = *ctx_.dispensers().get("d-1");
  const auto orders_now = ctx_.active_orders().copy();
  ASSERT_EQ(orders_now.size(), 1u);
  EXPECT_EQ(d.nozzles[0].fueling_order_id, orders_now[0].id);
  EXPECT_FALSE(d.nozzles[1].fueling_order_id.has_value());
  EXPECT_EQ(orders_now[0].contract_id, std::nullopt);  // only the quota was named
  // The quota holds the litres; the money limit is not touched; the card pours.
  EXPECT_EQ(held(), "Pour 110.005 0");
  const auto events = station_.desktop().events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].second.starts_with(R"({"ActiveOrder":{)")) << events[0].second;
  // The pump's totaliser at arming is stored with the pour.
  EXPECT_EQ(station_.text("SELECT volume_total || ' ' || nozzle_id FROM fueling_order_arming"), "123456 n-1");
  // The same nozzle cannot start again while its pour is open.
  EXPECT_EQ(start(volume("5")), "dispenser_error.nozzle_has_open_fueling");
}

// Where the till has set no price on a pump that can say its price, the price the pump would pour
// a sale at is not known until it has answered the read of it (not sent yet, or out): the start is
// refused before any order or hold is made and nothing goes to the pump. A price kept in the file
// (one a core before read or had accepted), or a pump that answered with none or left the read
// unanswered, lets it go on; so do a pump that cannot say its price and one whose presets carry
// the sale's price.
TEST_F(FuelingStart, ASaleWaitsUntilThePumpHasSaidThePriceItHolds) {
  enum class Known : std::uint8_t { Nothing, InTheFile, Untold };
  struct Case {
    const char* name;
    records::DispenserProtocolType protocol;
    Known known;
    const char* outcome;
  };
  using P = records::DispenserProtocolType;
  for (const auto& c : std::array<Case, 6>{{
           {"BlueSky, not said", P::BlueSky, Known::Nothing, "dispenser_error.nozzle_has_open_fueling"},
           {"Genuine, not said", P::Genuine, Known::Nothing, "dispenser_error.nozzle_has_open_fueling"},
           {"BlueSky, kept in the file", P::BlueSky, Known::InTheFile, "ok"},
           {"BlueSky, untold", P::BlueSky, Known::Untold, "ok"},
           {"Azt, cannot say it", P::Azt, Known::Nothing, "ok"},
           {"Shelf, presets carry it", P::Shelf, Known::Nothing, "ok"},
       }}) {
    SCOPED_TRACE(c.name);
    station_.exec("DELETE FROM nozzle_set_prices");
    put_dispenser(c.protocol);
    fueling_nozzles(ctx_.app().state).with([&](auto& nozzles) {
      nozzles["n-1"].price_read = PriceRead{};
      nozzles["n-1"].price_read.untold = c.known == Known::Untold;
    });
    if (c.known == Known::InTheFile) {
      auto lease = station_.store()->acquire();
      ASSERT_TRUE(repositories::save_nozzle_set_price(database::Conn(lease->db()), "n-1", 13,
                                                      repositories::NozzlePriceSource::Read, true, false, std::nullopt,
                                                      station_.clock().now_utc()));
    }
    sender_->sent.clear();
    const auto before = orders();
    EXPECT_EQ(start(volume("5")), c.outcome);
    const bool started = std::string(c.outcome) == "ok";
    EXPECT_EQ(orders(), before + (started ? 1 : 0));
    EXPECT_EQ(sender_->sent.empty(), !started);
    // The nozzle free again for the next case (put_dispenser makes the dispenser anew).
    ctx_.active_orders().set({});
  }
}

TEST_F(FuelingStart, WithoutACurrentTotaliserThePresetWaitsForIt) {
  // The pump delivered since its totaliser was read: the start asks for it and holds the preset.
  note_volume_total(ctx_, "n-1", kStartTotal, false);
  ASSERT_EQ(start(volume("5")), "ok");
  EXPECT_EQ(sender_->sent, (std::vector<station::PortMessage>{{1, {K::ReadTotal}}}));
  EXPECT_EQ(station_.text("SELECT COUNT(*) FROM fueling_order_arming"), "0");
  const auto held_back = fueling_nozzles(ctx_.app().state).with([](const auto& n) { return n.at("n-1").armed; });
  ASSERT_TRUE(held_back.has_value());
  EXPECT_EQ(held_back->held_preset, (station::DispenserCommand{K::PresetVolume, 500, 1250}));
}

// A price dated to start later prices the sale once its start has passed, though the nozzle's
// record was read before it (the record carries the product's prices).
TEST_F(FuelingStart, APriceDatedToStartLaterPricesTheSaleFromItsStart) {
  rows::Price("pr2", "p1")
      .value("13.75")
      .starts("2026-05-28T20:27:40+00:00")
      .stamped(kStartStamp)
      .insert(*station_.store());
  put_dispenser(records::DispenserProtocolType::BlueSky);
  station_.clock().advance(std::chrono::seconds(59));
  ASSERT_EQ(start(volume("2")), "ok");
  station_.clock().advance(std::chrono::seconds(1));
  auto second = volume("2");
  second.nozzle_id = "n-2";
  ASSERT_EQ(start(second), "ok");
  EXPECT_EQ(sender_->sent,
            (std::vector<station::PortMessage>{{1, {K::PresetVolume, 200, 1250}}, {2, {K::PresetVolume, 200, 1375}}}));
  EXPECT_EQ(station_.text("SELECT group_concat(price, ' ') FROM (SELECT price FROM order_items ORDER BY price)"),
            "12.5 13.75");
}

// A card used on two nozzles stays held while either of its orders is open: the first one to be
// paid or removed gives it back only once the other has closed too.
TEST_F(FuelingStart, ACardOnTwoNozzlesStaysHeldUntilBothOrdersClose) {
  struct EndCase {
    std::string label;
    bool paid;  // else the order is removed unpoured
  };
  for (const auto& c : std::vector<EndCase>{{"the orders paid", true}, {"the orders removed unpoured", false}}) {
    SCOPED_TRACE(c.label);
    station_.exec("UPDATE cards SET state = 'Ready' WHERE id = 'card'");
    ctx_.active_orders().set({});
    for (auto& nozzle : (*station::find_dispenser_by_nozzle(ctx_, "n-1"))->nozzles) nozzle.fueling_order_id.reset();
    std::vector<std::string> ids;
    for (const auto* nozzle : {"n-1", "n-2"}) {
      auto dto = volume("2");
      dto.nozzle_id = nozzle;
      dto.card_id = "card";
      ASSERT_EQ(start(dto), "ok") << nozzle;
      ids.push_back(*ctx_.active_orders().copy().back().id);
    }
    const auto end = [&](const std::string& id) {
      auto order = *repositories::find_order_by_id(*station_.store(), id, station_.clock().now_utc());
      if (!c.paid) {
        ASSERT_TRUE(delete_order_record(*station_.store(), order, repositories::table_hold_targets(),
                                        stored_product_balance(), station_.clock().now_utc()));
        return;
      }
      for (auto& line : order.items) {
        if (!line.fueling_order) continue;
        line.fueling_order->volume = dec("2");
        line.fueling_order->amount = dec("25");
      }
      const auto done = complete_fueling(*station_.store(), order, catalogue_line_pricing(), stored_product_balance(),
                                         station_.clock().now_utc());
      ASSERT_TRUE(done);
      ctx_.active_orders().with([&](auto& orders) {
        for (auto& o : orders) {
          if (o.id == id) o = *done;
        }
      });
      const CloseScope scope{*station_.store(),
                             station_.clock().now_utc(),
                             ctx_.active_orders(),
                             [](const std::string&) { return std::optional<NozzleDispenser>{}; },
                             IncomeContext{},
                             catalogue_line_pricing(),
                             stored_product_balance(),
                             repositories::table_hold_targets(),
                             {}};
      records::PaymentDTO paid;
      paid.payment_type = records::PaymentType::CashlessFuel;
      paid.card_id = "card";
      paid.summ = dec("25");
      const auto closed = close_order(scope, {id, {paid}});
      ASSERT_TRUE(closed) << types::fmt_app_error(closed.error());
    };
    ASSERT_NO_FATAL_FAILURE(end(ids[0]));
    EXPECT_EQ(station_.text("SELECT state FROM cards WHERE id = 'card'"), "Pour") << "the other order is still open";
    ASSERT_NO_FATAL_FAILURE(end(ids[1]));
    EXPECT_EQ(station_.text("SELECT state FROM cards WHERE id = 'card'"), "Ready");
  }
}

TEST_F(FuelingStart, TheCommandsStartNeedsAnOpenShift) {
  EXPECT_EQ(types::fmt_app_error(start_fueling(ctx_, volume("5"), repositories::table_hold_targets()).error()),
            "dispenser_error.shift_is_not_opened");
  EXPECT_EQ(orders(), 0);
  records::ShiftEntity shift;
  shift.id = "shift-1";
  ctx_.current_shift().set(shift);
  EXPECT_TRUE(start_fueling(ctx_, volume("5"), repositories::table_hold_targets()));
  EXPECT_EQ(orders(), 1);
}

// Holds, checks and the order are one transaction: an order that cannot be written takes every
// hold back with it.
TEST_F(FuelingStart, AnOrderThatCannotBeWrittenLeavesNoHold) {
  station_.exec(
      "CREATE TRIGGER refuse_fueling_order BEFORE INSERT ON fueling_order BEGIN SELECT RAISE(ABORT, 'disk full'); "
      "END");
  auto dto = volume("8");
  dto.contract_id = "K";
  dto.card_id = "card";
  EXPECT_NE(start(dto), "ok");
  EXPECT_EQ(held(), "Ready 90.0 0");
  EXPECT_EQ(orders(), 0);
  EXPECT_TRUE(sender_->sent.empty());
  EXPECT_TRUE(ctx_.active_orders().copy().empty());
}

TEST_F(FuelingStart, AnAmountPresetCarriesWholeMoneyAndHoldsTheContractLimit) {
  records::DispenserStartDTO dto = volume("50");
  dto.preset_type = PresetType::Amount;
  dto.contract_id = "K";
  ASSERT_EQ(start(dto), "ok");
  EXPECT_EQ(sender_->sent, (std::vector<station::PortMessage>{{1, {K::PresetAmount, 50, 1250}}}));
  EXPECT_EQ(held(), "Ready 90.0 50.0");
  EXPECT_EQ(ctx_.active_orders().copy()[0].contract_id, "K");
}

TEST_F(FuelingStart, RefusalsBeforeAndAfterTheHoldsLeaveNothingBehind) {
  struct StartRefusalCase {
    std::string label;
    std::function<void(records::DispenserStartDTO&)> request;
    std::function<void()> setup;
    std::string outcome;
  };
  const auto none = [] {};
  const std::vector<StartRefusalCase> cases{
      {"unknown nozzle", [](auto& r) { r.nozzle_id = "n-9"; }, none, "dispenser_error.Dispenser not found"},
      {"zero preset", [](auto& r) { r.preset = dec("0"); }, none, "validation_error.preset_invalid"},
      {"too large", [](auto& r) { r.preset = dec("42949672.96"); }, none, "validation_error.preset_too_large"},
      {"pump rule", [](auto& r) { r.preset = dec("9000.01"); }, none, "validation_error.preset_volume_over_pump"},
      {"draft contract", [](auto& r) { r.contract_id = "K"; },
       [&] { contract("K", "1000", "900", "Draft", "2027-01-01T00:00:00+00:00"); },
       "validation_error.contract_not_active"},
      {"expired contract", [](auto& r) { r.contract_id = "K"; },
       [&] { contract("K", "1000", "900", "Active", "2020-01-01T00:00:00+00:00"); },
       "validation_error.contract_expired"},
      {"blocked card", [](auto& r) { r.card_id = "card"; },
       [&] { card("card", "Blocked", "2027-01-01T00:00:00+00:00"); }, "validation_error.card_blocked"},
      {"expired card", [](auto& r) { r.card_id = "card"; }, [&] { card("card", "Ready", "2020-01-01T00:00:00+00:00"); },
       "validation_error.card_expired"},
      {"missing card", [](auto& r) { r.card_id = "card-x"; }, none, "db_data_not_found.card_not_found"},
      // After the card lock: the quota and the money limit refuse, and everything is given back.
      {"quota short",
       [](auto& r) {
         r.card_id = "card";
         r.contract_product_id = "CP";
         r.preset = dec("10.01");
       },
       none, "validation_error.contract_quota_exceeded: available=10, required=10.01"},
      {"limit short",
       [](auto& r) {
         r.card_id = "card";
         r.contract_id = "K";
         r.preset = dec("8.0008");  // 100.01 at 12.5
       },
       none, "validation_error.contract_quota_exceeded: available=100, required=100.01000"},
  };
  for (const auto& c : cases) {
    contract("K", "1000", "900", "Active", "2027-01-01T00:00:00+00:00");
    card("card", "Ready", "2027-01-01T00:00:00+00:00");
    c.setup();
    auto dto = volume("10");
    c.request(dto);
    EXPECT_EQ(start(dto), c.outcome) << c.label;
    EXPECT_EQ(orders(), 0) << c.label;
    EXPECT_TRUE(sender_->sent.empty()) << c.label;
    if (c.label == "quota short" || c.label == "limit short") {
      EXPECT_EQ(held(), "Ready 90.0 0") << c.label;
    }
  }
  // Equality passes: a hold that leaves nothing available is taken.
  auto exact = volume("8");
  exact.contract_id = "K";
  exact.card_id = "card";
  EXPECT_EQ(start(exact), "ok");
  EXPECT_EQ(held(), "Pour 90.0 100.0");
}

TEST_F(FuelingStart, CarLimitsCountTheirOwnProductAndDeletedOnesAreNotEnforced) {
  // Car "car-1" of contract K has already taken 10 l of AI-92 (125) and 100 l of another product.
  rows::car("car-1", "K").name("Car").stamped(kStartStamp).insert(*station_.store());
  auto taken = rows::order("taken").created_on("2026-05-01T00:00:00+00:00").moved("2026-05-01T00:00:00+00:00");
  taken.summ("1125").client("c1").car("car-1").stamped(kStartStamp);
  for (const auto& [line, product, count, cost] :
       std::vector<std::array<std::string, 4>>{{"t1", "p1", "10", "125"}, {"t2", "p-other", "100", "1000"}})
    taken.line(rows::line(line, "taken", product).count(count).price("1").cost(cost).stamped(kStartStamp));
  taken.insert(*station_.store());
  struct CarLimitCase {
    std::string label;
    std::string limit_type, product_id, value, deleted_at, d_end;
    std::string preset;
    std::string outcome;
  };
  const std::string live;
  const std::string year_end = "2026-12-31T00:00:00+00:00";
  const std::vector<CarLimitCase> cases{
      {"product volume fits", "LimitVolume", "p1", "25", live, year_end, "15", "ok"},
      {"product volume passed", "LimitVolume", "p1", "25", live, year_end, "15.01",
       "validation_error.limit_volume_exceeded"},
      {"every product counts", "LimitVolume", "", "25", live, year_end, "15", "validation_error.limit_volume_exceeded"},
      {"money fits", "LimitSumm", "p1", "312.5", live, year_end, "15", "ok"},
      {"money passed", "LimitSumm", "p1", "312.5", live, year_end, "15.01", "validation_error.limit_summ_exceeded"},
      {"deleted limit", "LimitVolume", "p1", "1", "2026-02-01T00:00:00+00:00", year_end, "15", "ok"},
      {"ended limit", "LimitVolume", "p1", "1", live, "2026-02-01T00:00:00+00:00", "15", "ok"},
  };
  for (const auto& c : cases) {
    station_.exec("DELETE FROM limits");
    auto limit = rows::limit("lim").card("card").car("car-1").kind(c.limit_type, "Total").value(std::stod(c.value));
    limit.period("2026-01-01T00:00:00+00:00", c.d_end).stamped(kStartStamp);
    if (!c.product_id.empty()) limit.product(c.product_id);
    if (!c.deleted_at.empty()) limit.deleted(c.deleted_at);
    limit.insert(*station_.store());
    card("card", "Ready", "2027-01-01T00:00:00+00:00");
    // The earlier cases' sales are gone: only the moved order counts.
    station_.exec("DELETE FROM fueling_order WHERE d_move IS NULL");
    station_.exec("DELETE FROM order_items WHERE order_id <> 'taken'");
    station_.exec("DELETE FROM orders WHERE id <> 'taken'");
    ctx_.active_orders().set({});
    put_dispenser(records::DispenserProtocolType::BlueSky);
    auto dto = volume(c.preset);
    dto.card_id = "card";
    dto.contract_car_id = "car-1";
    EXPECT_EQ(start(dto), c.outcome) << c.label;
    // A refusal gives the card back at once.
    EXPECT_EQ(station_.text("SELECT state FROM cards WHERE id = 'card'"), c.outcome == "ok" ? "Pour" : "Ready")
        << c.label;
  }
}

// A sale poured (or still pouring) for the car but not yet paid counts against its limits: a
// second start may not take what the first one holds.
TEST_F(FuelingStart, CarLimitsCountTheCarsOrdersNotYetPaid) {
  rows::car("car-1", "K").name("Car").stamped(kStartStamp).insert(*station_.store());
  rows::limit("lim")
      .car("car-1")
      .kind("LimitVolume", "Day")
      .product("p1")
      .period("2026-01-01T00:00:00+00:00", "2027-01-01T00:00:00+00:00")
      .value(5)
      .stamped(kStartStamp)
      .insert(*station_.store());
  const auto for_car = [](records::DispenserStartDTO dto, const std::string& nozzle) {
    dto.nozzle_id = nozzle;
    dto.contract_car_id = "car-1";
    return dto;
  };
  ASSERT_EQ(start(for_car(volume("4"), "n-1")), "ok");
  // Still pouring: its 4 l preset holds the limit.
  EXPECT_EQ(start(for_car(volume("2"), "n-2")), "validation_error.limit_volume_exceeded");
  // Poured and completed, not paid: its 4 l count.
  const auto first = ctx_.active_orders().copy().front();
  auto completed = first;
  for (auto& line : completed.items) {
    if (line.fueling_order) {
      line.fueling_order->volume = dec("4");
      line.fueling_order->amount = dec("50");
    }
  }
  ASSERT_TRUE(complete_fueling(*station_.store(), completed, catalogue_line_pricing(), stored_product_balance(),
                               types::SystemClock::instance().now_utc()));
  EXPECT_EQ(start(for_car(volume("2"), "n-2")), "validation_error.limit_volume_exceeded");
  EXPECT_EQ(start(for_car(volume("1"), "n-2")), "ok");
  EXPECT_EQ(orders(), 2);
}

TEST_F(FuelingStart, AFullTankTakesTheLeastOfEveryLimit) {
  struct FullTankCase {
    std::optional<std::string> max_single;
    std::optional<std::uint32_t> price_rule;
    bool on_contract;
    std::string outcome;  // the preset volume in pump units, or the refusal
  };
  const FullTankCase cases[] = {
      {"45.5", std::nullopt, false, "4550"},
      {"60", std::nullopt, true, "800"},  // the contract's 100 left at 12.5 is 8 litres
      {"100", 3000, false, "3000"},
      {std::nullopt, std::nullopt, false, "validation_error.full_tank_limit_not_set"},
      {"0.001", std::nullopt, false, "validation_error.full_tank_nothing_left"},
  };
  for (const auto& c : cases) {
    ctx_.active_orders().set({});
    sender_->sent.clear();
    put_dispenser(records::DispenserProtocolType::BlueSky,
                  c.max_single ? std::optional(dec(*c.max_single)) : std::nullopt);
    contract("K", "1000", "900", "Active", "2027-01-01T00:00:00+00:00");
    codec_->price_rule = c.price_rule;
    auto dto = volume("1");
    dto.full_tank = true;
    if (c.on_contract) dto.contract_id = "K";
    const auto got = start(dto);
    if (got != "ok") {
      EXPECT_EQ(got, c.outcome);
      continue;
    }
    ASSERT_EQ(sender_->sent.size(), 1u);
    EXPECT_EQ(std::to_string(sender_->sent[0].command.first), c.outcome);
  }
  EXPECT_EQ(full_tank_volume(std::nullopt, dec("10"), {}).error(),
            types::AppError::Validation("full_tank_max_unknown"));
  EXPECT_EQ(*full_tank_volume(station::PresetLimits{50, 999999}, dec("12.34"), {}), dec("12"));  // whole steps of 50
}

TEST_F(FuelingStart, ASankiStartTakesTheOtherNozzlesOrdersAway) {
  put_dispenser(records::DispenserProtocolType::Sanki);
  (**ctx_.dispensers().write("d-1")).nozzles[0].fueling_order_id = "old";
  auto dto = volume("10");
  dto.nozzle_id = "n-2";
  ASSERT_EQ(start(dto), "ok");
  const auto d = *ctx_.dispensers().get("d-1");
  EXPECT_FALSE(d.nozzles[0].fueling_order_id.has_value());
  EXPECT_TRUE(d.nozzles[1].fueling_order_id.has_value());
  EXPECT_EQ(sender_->sent, (std::vector<station::PortMessage>{{2, {K::PresetVolume, 1000, 1250}}}));
}

}  // namespace
}  // namespace dorvant::usecases
