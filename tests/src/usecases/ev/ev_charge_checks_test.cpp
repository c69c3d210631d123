// The charging service may answer late, never begin a session, or send figures that cannot be
// true; the till asks before it cancels, ends a charge that never began, and bills only figures
// that can be true, once: the books always equal the service's energy at the line's price.

#include "usecases/ev/ev_charge_checks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/csms_server.hpp"
#include "usecases/ev/ev_charging.hpp"
#include "usecases/ev/ev_sessions.hpp"
#include "usecases/orders/active_order_list.hpp"
#include "repositories/orders/order_item_repository.hpp"
#include "support/decimal_text.hpp"
#include "tests/src/usecases/ev/csms_transaction_json.hpp"
#include "tests/src/repositories/order_store_fixture.hpp"
#include "tests/src/usecases/ev/ev_charge_till.hpp"

namespace dorvant::usecases {
namespace {

using namespace std::chrono_literals;
using dorvant::testing::csms_transaction_json;
using dorvant::testing::dec;
namespace ev = records::csms_event;
namespace rows = dorvant::testing::rows;

constexpr const char* kStartAccepted = R"({"success":true,"data":{"status":"Accepted","message":null},"error":null})";
constexpr const char* kConnectorIdle = R"({"success":true,"data":null,"error":null})";

// The order id a remote start's body names.
std::string order_of_start(const std::string& body) {
  const std::string key = R"("external_order_id":")";
  const auto at = body.find(key);
  if (at == std::string::npos) return {};
  const auto from = at + key.size();
  return body.substr(from, body.find('"', from) - from);
}

// A session of the service under the order, connector 1 of "CP-1".
std::string session_of(int id, const std::string& order, const std::string& extra = "") {
  return csms_transaction_json(id, R"(,"external_order_id":")" + order + "\"" + extra);
}

// What the fake service does with the till's requests, as a test sets it.
struct ServiceScript {
  std::mutex mutex;
  int held_starts = 0;          // the first remote starts, answered too late (none: answered at once)
  bool takes_start = true;      // the first remote start begins a session (else nothing happens)
  bool answers_lookups = true;  // the connector's session can be read (else a gateway error)
  std::string taken_order;      // the order whose session runs on connector 1
  int starts = 0;
};

// The till's EV charger "d-ev" moved to charge point "CP-1" (connector 1 on nozzle "n1", 22 kW,
// 60 kWh for one charge), stored and in memory, against the fake charging service; a request to
// the service times out after 2 s.
class EvServiceTill : public EvChargeTill {
 protected:
  EvServiceTill() {
    rows::dispenser("d-ev").type("EvCharger").charge_point("CP-1").single_limit("60").insert(db_.store());
    rows::nozzle("n1", "d-ev").connector(1).power_kw(22).insert(db_.store());
    auto charger = *dispensers_->get("d-ev");
    charger.csms_charge_point_id = "CP-1";
    charger.max_single_volume = dec("60");
    auto& nozzle = charger.nozzles.front();
    nozzle.dispenser_id = "d-ev";
    nozzle.csms_connector_id = 1;
    nozzle.max_power_kw = 22;
    dispensers_->insert("d-ev", charger);
    connect(service_);
  }

  // The till's client on `service`, its requests cut off after 2 s.
  void connect(const fakes::CsmsServer& service) {
    csms_->store(std::make_shared<const csms::CsmsClient>(
                     csms::CsmsClient::with_api_key(service.base_url(), "key-1").with_request_limit(2s)),
                 nullptr);
  }
  const csms::CsmsClient& client() const { return *csms_->client(); }

  // The service follows `script`: remote starts, the connector's running session.
  static void follow(fakes::CsmsServer& service, ServiceScript& script) {
    service.route("POST", "/api/v1/charge-points/*/remote-start", [&script](const fakes::CsmsRequest& r) {
      std::lock_guard lock(script.mutex);
      ++script.starts;
      if (script.starts == 1 && script.takes_start) script.taken_order = order_of_start(r.body);
      if (script.starts <= script.held_starts) return fakes::CsmsAnswer{200, kStartAccepted, true};
      if (script.held_starts == 0) return fakes::CsmsAnswer{200, kStartAccepted};
      // A repeat of a start the service has already carried out, or of one it could not.
      const std::string refusal = script.taken_order.empty() ? "Connector unavailable" : "Connector is charging";
      return fakes::CsmsAnswer{
          200, R"({"success":true,"data":{"status":"Rejected","message":")" + refusal + R"("},"error":null})"};
    });
    service.route("GET", "/api/v1/charge-points/*/transactions/active", [&script](const fakes::CsmsRequest&) {
      std::lock_guard lock(script.mutex);
      if (!script.answers_lookups) return fakes::CsmsAnswer{502, "Bad Gateway"};
      if (script.taken_order.empty()) return fakes::CsmsAnswer{200, kConnectorIdle};
      return fakes::CsmsAnswer{200, R"({"success":true,"data":)" + session_of(501, script.taken_order) + "}"};
    });
  }

  records::EvStartChargingDTO start_args(const char* kwh = "30") const {
    return {"d-ev", "n1", records::PresetType::Energy, dec(kwh), std::nullopt};
  }
  // A charge started and accepted at once, its session `transaction` heard (none: not yet).
  std::string started_charge(std::optional<std::int32_t> transaction = 501) {
    auto order = start_ev_charging(env_, "till-1", start_args());
    EXPECT_TRUE(order) << (order ? "" : types::fmt_app_error(order.error()));
    if (!order) return "";
    if (transaction) dispatch_csms_event(env_, ev::TransactionStarted{"CP-1", 1, *transaction, *order->id});
    return *order->id;
  }

  std::string charge_of(const std::string& order, const std::string& column) {
    return db_.text("SELECT " + column +
                    " FROM fueling_order WHERE order_item_id IN (SELECT id FROM order_items WHERE order_id = '" +
                    order + "')");
  }
  // The order's books: its charge's energy and money, the line's cost and the order's total are
  // the service's energy × 1500 (plus what else the order sells), its charge billed once.
  void expect_books(const std::string& order, const char* kwh, const char* others = "0", bool finished = true) {
    const auto money = dec(kwh) * dec("1500");
    EXPECT_EQ(dec(charge_of(order, "volume")), dec(kwh));
    EXPECT_EQ(dec(charge_of(order, "amount")), money);
    EXPECT_EQ(dec(db_.text("SELECT cost FROM order_items WHERE order_id = '" + order +
                           "' AND id IN (SELECT order_item_id FROM fueling_order)")),
              money);
    EXPECT_EQ(db_.amount("orders", "summ", order), money + dec(others));
    EXPECT_EQ(charge_of(order, "d_move IS NOT NULL"), finished ? "1" : "0");
    if (const auto held = find_active_order(*active_, order)) {
      EXPECT_EQ(held->summ, money + dec(others)) << "the till's entry follows";
    }
  }
  std::vector<std::string> payloads(const std::string& name) {
    std::lock_guard lock(events_mutex_);
    std::vector<std::string> out;
    for (const auto& [event, payload] : events_)
      if (event == name) out.push_back(payload);
    return out;
  }
  bool noticed(const std::string& order, const std::string& words) {
    const auto all = payloads("ev_charging_notice");
    return std::ranges::any_of(
        all, [&](const auto& p) { return p.find(order) != std::string::npos && p.find(words) != std::string::npos; });
  }
  // A coffee at 5000 sold on the order too.
  void add_coffee(const std::string& order) {
    if (db_.number("SELECT COUNT(*) FROM products WHERE id = 'p-cafe'") == 0)
      db_.put_product("p-cafe", "Coffee", "Goods", "5000");
    auto lease = db_.store().acquire();
    records::OrderItemEntity coffee;
    coffee.order_id = order;
    coffee.product = db_.nozzle_of("p-cafe").tank->product.value();
    coffee.price = dec("5000");
    coffee.count = dec("1");
    coffee.cost = dec("5000");
    ASSERT_TRUE(repositories::save_order_item(database::Conn(lease->db()), coffee, clock_.now_utc()));
  }

  fakes::CsmsServer service_;
};

// The remote start's answer comes after the till's time-out: the service may have taken it. The
// till asks before it cancels: a session of the order on the connector keeps the order (the
// repeat the service refused because the connector charges under it changes nothing), no trace of
// one cancels it, and a service that cannot be asked leaves the order waiting for its session.
TEST_F(EvServiceTill, AStartAnsweredAfterTheTimeOutIsAskedAboutAndBilledOnce) {
  struct LateCase {
    const char* name;
    int held_starts;
    bool takes_start;
    bool answers_lookups;
    bool kept;
    const char* failure;  // part of the start's refusal ("" when it succeeds)
  };
  const std::vector<LateCase> cases = {
      {"taken after the time-out, the repeat refused as the connector charges", 1, true, true, true, ""},
      {"taken, every attempt timed out", 3, true, true, true, ""},
      {"not taken, the repeat refused", 1, false, true, false, "Connector unavailable"},
      {"taken, and the service cannot be asked", 1, true, false, true, "Заказ оставлен до ответа станции"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::CsmsServer service;
    ServiceScript script;
    script.held_starts = c.held_starts;
    script.takes_start = c.takes_start;
    script.answers_lookups = c.answers_lookups;
    follow(service, script);
    connect(service);
    const auto started = start_ev_charging(env_, "till-1", start_args());
    const auto order_id =
        order_of_start(service.requests_to("POST", "/api/v1/charge-points/CP-1/remote-start")[0].body);
    ASSERT_FALSE(order_id.empty());
    EXPECT_EQ(started.has_value(), c.failure[0] == '\0')
        << (started ? "started" : types::fmt_app_error(started.error()));
    if (!started) {
      EXPECT_NE(types::fmt_app_error(started.error()).find(c.failure), std::string::npos)
          << types::fmt_app_error(started.error());
    }
    EXPECT_EQ(db_.cell("orders", "deleted_at IS NULL", order_id), c.kept ? "1" : "0");
    EXPECT_EQ(find_active_order(*active_, order_id).has_value(), c.kept);
    if (!c.kept) {
      EXPECT_TRUE(service.requests_to("GET", "/api/v1/charge-points/CP-1/transactions/active").size() >= 1U)
          << "asked before it was cancelled";
      continue;
    }
    if (!c.answers_lookups) {
      EXPECT_EQ(charge_of(order_id, "csms_transaction_id IS NULL AND d_move IS NULL"), "1") << "still waiting";
      dispatch_csms_event(env_, ev::TransactionStarted{"CP-1", 1, 501, order_id});
    }
    EXPECT_EQ(charge_of(order_id, "csms_transaction_id"), "501");
    const ev::TransactionStopped stop{"CP-1", 1, 501, 12.345, std::nullopt, order_id};
    clock_.advance(1h);
    dispatch_csms_event(env_, stop);
    dispatch_csms_event(env_, stop);
    expect_books(order_id, "12.345");
    remove_active_order(*active_, order_id);
  }
}

// A charge whose session never begins (no car plugged in, the start lost) waits for it a while;
// once it has waited the till's bound and the service shows no session for its order, it ends at
// 0 kWh with the words why, so its order can be closed. A session that did begin is tied instead;
// a charge whose meter moved, or a service that cannot be asked, changes nothing.
TEST_F(EvServiceTill, AChargeWhoseSessionNeverBeginsEndsAtZeroOnceItHasWaited) {
  struct NeverCase {
    const char* name;
    bool runs_on_connector;  // the connector runs the order's session after all
    bool answers_lookups;
    bool metered;  // meter values came for the order (its start unheard)
    bool ended;
  };
  const std::vector<NeverCase> cases = {
      {"no session at the service", false, true, false, true},
      {"the connector runs the order's session", true, true, false, false},
      {"the service cannot be asked", false, false, false, false},
      {"meter values came, no session listed", false, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::CsmsServer service;
    ServiceScript script;
    script.takes_start = c.runs_on_connector;
    script.answers_lookups = c.answers_lookups;
    follow(service, script);
    connect(service);
    // The start is accepted at once and no TransactionStarted is heard.
    const auto order_id = started_charge(std::nullopt);
    ASSERT_FALSE(order_id.empty());
    if (c.metered) {
      clock_.advance(5min);
      dispatch_csms_event(env_, ev::MeterValuesReceived{"CP-1", 1, std::nullopt, 1500.0, 20000.0, 30.0, order_id});
    }
    recover_ev_sessions(env_, client());
    EXPECT_EQ(charge_of(order_id, "d_move IS NULL AND csms_transaction_id IS NULL"), "1") << "it may still begin";

    clock_.advance(kEvStartWait + 1min);
    recover_ev_sessions(env_, client());
    if (c.ended) {
      recover_ev_sessions(env_, client());
      expect_books(order_id, "0");
      EXPECT_TRUE(noticed(order_id, "Зарядка не началась"));
      // A start heard only now leaves the ended charge as it is.
      dispatch_csms_event(env_, ev::TransactionStarted{"CP-1", 1, 777, order_id});
      EXPECT_EQ(charge_of(order_id, "csms_transaction_id IS NULL"), "1");
      expect_books(order_id, "0");
    } else if (c.runs_on_connector) {
      EXPECT_EQ(charge_of(order_id, "csms_transaction_id || ' ' || (d_move IS NULL)"), "501 1");
      dispatch_csms_event(env_, ev::TransactionStopped{"CP-1", 1, 501, 3.5, std::nullopt, order_id});
      expect_books(order_id, "3.5");
    } else {
      EXPECT_EQ(charge_of(order_id, "d_move IS NULL AND csms_transaction_id IS NULL"), "1");
      EXPECT_FALSE(noticed(order_id, "Зарядка не началась"));
    }
    remove_active_order(*active_, order_id);
  }
}

// Figures that cannot be true (below zero, below the session's meter, more than the connector's
// 22 kW deliver in the session's time, more than the charger's 60 kWh for one charge) are neither
// billed nor shown: the order keeps what it had (its coffee too) and the operator reads why. A
// refused end holds the charge; the service's sound figure then bills it, once.
TEST_F(EvServiceTill, FiguresThatCannotBeTrueAreNotBilled) {
  struct FigureCase {
    const char* name;
    std::chrono::minutes since_start;  // how long the session has run when the figure comes
    std::optional<double> meter_wh;    // a meter value
    std::optional<double> end_kwh;     // else the session's end
    const char* words;
  };
  const std::vector<FigureCase> cases = {
      {"a negative meter value", 60min, -5000.0, std::nullopt, "отрицательный"},
      {"a meter value below the last", 60min, 4000.0, std::nullopt, "уменьшилось"},
      {"a meter value past the connector's power", 14min, 6000.0, std::nullopt, "мощностью 22"},
      {"a negative end", 60min, std::nullopt, -2.5, "отрицательный"},
      {"an end below the last meter value", 60min, std::nullopt, 4.0, "уменьшилось"},
      {"an end of a billion kWh", 60min, std::nullopt, 1e9, "мощностью 22"},
      {"an end past the charger's limit for one charge", 600min, std::nullopt, 80.0, "предела одной зарядки"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto order_id = started_charge(501);
    ASSERT_FALSE(order_id.empty());
    ASSERT_NO_FATAL_FAILURE(add_coffee(order_id));
    // 5 kWh in the first minutes: 22 kW deliver that in 14 minutes (13 and the minute's grace).
    clock_.advance(13min);
    dispatch_csms_event(env_, ev::MeterValuesReceived{"CP-1", 1, std::nullopt, 5000.0, 22000.0, 40.0, order_id});
    expect_books(order_id, "5", "5000", false);
    clock_.advance(c.since_start - 13min);

    if (c.meter_wh) {
      dispatch_csms_event(env_, ev::MeterValuesReceived{"CP-1", 1, std::nullopt, *c.meter_wh, 22000.0, 41.0, order_id});
    } else {
      dispatch_csms_event(env_, ev::TransactionStopped{"CP-1", 1, 501, *c.end_kwh, std::nullopt, order_id});
    }
    expect_books(order_id, "5", "5000", false);
    EXPECT_EQ(dec(charge_of(order_id, "energy_kwh")), dec("5"));
    EXPECT_TRUE(noticed(order_id, c.words)) << "the operator reads why";
    EXPECT_EQ(db_.number("SELECT COUNT(*) FROM ev_charge_holds WHERE order_id = '" + order_id + "'"),
              c.end_kwh ? 1 : 0);

    // The service's own, sound figure: the live end, else its list at the next connect.
    clock_.advance(1h);
    if (c.meter_wh) {
      dispatch_csms_event(env_, ev::TransactionStopped{"CP-1", 1, 501, 12.345, std::nullopt, order_id});
    } else {
      service_.set_transactions(
          {session_of(501, order_id, R"(,"stopped_at":"2026-06-01T12:00:00Z","energy_consumed_wh":12345)")});
      recover_ev_sessions(env_, client());
      recover_ev_sessions(env_, client());
    }
    expect_books(order_id, "12.345", "5000");
    remove_active_order(*active_, order_id);
  }
}

// A charge held after an end that could not be true waits for a Manager. The recovery's own
// guesses never end it: not the last recorded figure of a session the service no longer lists,
// nor 0 kWh for a charge whose start was never heard once it has waited. Only the service's own
// figure, checked again, bills it (above).
TEST_F(EvServiceTill, TheRecoveryNeverEndsAHeldChargeByAGuess) {
  struct HeldCase {
    const char* name;
    std::optional<std::int32_t> transaction;  // the session heard for the charge
    std::optional<double> meter_wh;           // its last sound reading
  };
  const std::vector<HeldCase> cases = {
      {"its session no longer listed by the service", 501, 5000.0},
      {"its start never heard, the wait for a session over", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The service answers every look-up: no session runs on the connector, none is listed.
    fakes::CsmsServer service;
    ServiceScript script;
    script.takes_start = false;
    follow(service, script);
    connect(service);
    const auto order_id = started_charge(c.transaction);
    ASSERT_FALSE(order_id.empty());
    clock_.advance(13min);
    if (c.meter_wh)
      dispatch_csms_event(env_, ev::MeterValuesReceived{"CP-1", 1, std::nullopt, *c.meter_wh, 22000.0, 40.0, order_id});
    dispatch_csms_event(env_, ev::TransactionStopped{"CP-1", 1, 501, -2.5, std::nullopt, order_id});
    ASSERT_EQ(db_.number("SELECT COUNT(*) FROM ev_charge_holds WHERE order_id = '" + order_id + "'"), 1);
    const char* kwh = c.meter_wh ? "5" : "0";

    clock_.advance(kEvStartWait + 1min);
    recover_ev_sessions(env_, client());
    recover_ev_sessions(env_, client());
    expect_books(order_id, kwh, "0", false);
    EXPECT_FALSE(noticed(order_id, "Зарядка не началась"));
    const auto held = held_ev_charges(db_.store());
    ASSERT_TRUE(held);
    EXPECT_TRUE(std::ranges::any_of(*held, [&](const auto& h) { return h.order_id == order_id; }))
        << "still held for a Manager";
    remove_active_order(*active_, order_id);
  }
}

// A start heard for an order whose charge is already billed, paid or tied to its own session is
// a repeat or a stray: it is logged and leaves the line, its session and its money as they are.
TEST_F(EvServiceTill, AStrayStartNeverChangesAChargeThatHasItsSession) {
  struct StrayCase {
    const char* name;
    bool billed;
    bool paid;
  };
  const std::vector<StrayCase> cases = {
      {"the charge billed and its order paid", true, true},
      {"the charge billed, its order open", true, false},
      {"the charge running under its session", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto order_id = started_charge(107);
    clock_.advance(1h);
    if (c.billed) dispatch_csms_event(env_, ev::TransactionStopped{"CP-1", 1, 107, 12.345, std::nullopt, order_id});
    if (c.paid) db_.exec("UPDATE orders SET d_move = '2026-06-01T10:00:00+00:00' WHERE id = '" + order_id + "'");
    const auto before = db_.text("SELECT updated_at FROM fueling_order WHERE csms_transaction_id = 107");

    dispatch_csms_event(env_, ev::TransactionStarted{"CP-1", 1, 5107, order_id});
    EXPECT_EQ(charge_of(order_id, "csms_transaction_id"), "107");
    EXPECT_EQ(db_.text("SELECT updated_at FROM fueling_order WHERE csms_transaction_id = 107"), before);
    const auto held = find_active_order(*active_, order_id);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->items[0].fueling_order->csms_transaction_id, 107) << "the till's entry keeps its session";
    if (!c.billed) dispatch_csms_event(env_, ev::TransactionStopped{"CP-1", 1, 107, 12.345, std::nullopt, order_id});
    expect_books(order_id, "12.345");
    remove_active_order(*active_, order_id);
  }
}

// A charger whose charge point id is empty names no charge point: the start is refused before
// anything is stored or sent.
TEST_F(EvServiceTill, AChargerWithoutAChargePointIsRefusedBeforeAnythingIsStored) {
  for (const char* id : {"", "CP-1"}) {
    SCOPED_TRACE(id);
    auto charger = *dispensers_->get("d-ev");
    charger.csms_charge_point_id = id;
    dispensers_->insert("d-ev", charger);
    const auto started = start_ev_charging(env_, "till-1", start_args());
    if (std::string(id).empty()) {
      ASSERT_FALSE(started);
      EXPECT_EQ(types::fmt_app_error(started.error()), "dispenser_error.EV charger has no CSMS charge point linked");
      EXPECT_EQ(db_.number("SELECT COUNT(*) FROM orders"), 0);
      EXPECT_TRUE(active_->copy().empty());
      EXPECT_TRUE(service_.requests().empty());
    } else {
      EXPECT_TRUE(started) << "the same charger with its charge point starts";
      EXPECT_EQ(service_.requests_to("POST", "/api/v1/charge-points/CP-1/remote-start").size(), 1U);
    }
  }
}

TEST(EvFigures, WhatASessionCanDeliver) {
  const auto began = repositories::testing::store_now();
  const EvFigureBounds bounds{22.0, dec("60")};
  struct FigureRow {
    double kwh;
    std::optional<double> recorded;
    std::chrono::minutes after;
    bool billed;
  };
  for (const auto& r : std::vector<FigureRow>{
           {0, std::nullopt, 0min, true},
           {0.36, std::nullopt, 0min, true},  // the grace minute at 22 kW: 0.366 kWh
           {0.4, std::nullopt, 0min, false},
           {21.99, 20.0, 59min, true},  // 22 kW × (59 + 1) min
           {22.01, 20.0, 59min, false},
           {60, std::nullopt, 600min, true},  // the charger's limit for one charge
           {60.01, std::nullopt, 600min, false},
           {12.3455, 12.3456, 60min, true},  // the meter's Wh against the end's kWh
           {12.3, 12.345, 60min, false},
           {-0.001, std::nullopt, 60min, false},
           {std::nan(""), std::nullopt, 60min, false},
       }) {
    SCOPED_TRACE(::testing::Message() << r.kwh << " kWh after " << r.after.count() << " min");
    EXPECT_EQ(!refused_ev_energy(r.kwh, r.recorded, bounds, began, began + r.after), r.billed);
  }
  EXPECT_FALSE(refused_ev_energy(1e6, std::nullopt, {}, began, began)) << "no bound known: only the meter's";
}

// A refusal goes to the screens as a code with its figures, worded there in the screen's language
// and number form; the log keeps the words.
TEST(EvFigures, ARefusalIsACodeWithItsFigures) {
  const auto began = repositories::testing::store_now();
  const EvFigureBounds bounds{22.0, dec("60")};
  using Figures = std::vector<std::pair<std::string, double>>;
  struct CodeRow {
    double kwh;
    std::optional<double> recorded;
    std::chrono::minutes after;
    std::string code;
    Figures figures;
  };
  for (const auto& r : std::vector<CodeRow>{
           {0.05, 0.37, 0min, "meter_decreased", {{"energy_kwh", 0.05}, {"recorded_kwh", 0.37}}},
           {-0.5, std::nullopt, 0min, "energy_negative", {{"energy_kwh", -0.5}}},
           {std::nan(""), std::nullopt, 0min, "energy_not_a_number", {}},
           {30, std::nullopt, 59min, "energy_above_power", {{"energy_kwh", 30}, {"power_kw", 22}, {"seconds", 3600}}},
           {61, std::nullopt, 600min, "energy_above_session_limit", {{"energy_kwh", 61}, {"limit_kwh", 60}}},
       }) {
    SCOPED_TRACE(r.code);
    const auto notice = ev_energy_refusal(r.kwh, r.recorded, bounds, began, began + r.after);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->code, r.code);
    EXPECT_EQ(notice->figures, r.figures);
    EXPECT_EQ(refused_ev_energy(r.kwh, r.recorded, bounds, began, began + r.after), notice->words);
  }
  EXPECT_EQ(ev_unstarted_charge_notice(true, kEvStartWait).code, "unstarted_connector_free");
  const auto waited = ev_unstarted_charge_notice(false, kEvStartWait);
  EXPECT_EQ(waited.code, "unstarted_after_wait");
  EXPECT_EQ(waited.figures, (Figures{{"minutes", 10}}));
  EXPECT_EQ(waited.words, ev_unstarted_notice(false, kEvStartWait));
}

// The words of a figure past the connector's power name the window the bound used (the session's
// time and the grace minute), to the second: what 22 kW deliver in it is less than the figure.
TEST(EvFigures, TheWordsNameTheWindowTheBoundUsed) {
  const auto began = repositories::testing::store_now();
  const EvFigureBounds bounds{22.0, std::nullopt};
  struct WordsRow {
    double kwh;
    std::chrono::seconds after;
    const char* window;
  };
  for (const auto& r : std::vector<WordsRow>{{0.5, 5s, "за 1 мин 5 с"},
                                             {0.5, 0s, "за 1 мин"},
                                             {5.2, 13min, "за 14 мин"},
                                             {5.4, std::chrono::seconds(13 * 60 + 30), "за 14 мин 30 с"}}) {
    SCOPED_TRACE(::testing::Message() << r.kwh << " kWh after " << r.after.count() << " s");
    const auto words = refused_ev_energy(r.kwh, std::nullopt, bounds, began, began + r.after);
    ASSERT_TRUE(words);
    EXPECT_EQ(*words, "Станция сообщила " + types::plain_double_text(r.kwh) +
                          " кВт·ч — больше, чем коннектор мощностью 22 кВт может отдать " + r.window);
    // The window's energy at 22 kW is below the figure, as the words say.
    const double window_hours = (static_cast<double>(r.after.count()) + 60.0) / 3600.0;
    EXPECT_LT(22.0 * window_hours, r.kwh);
  }
}

}  // namespace
}  // namespace dorvant::usecases
