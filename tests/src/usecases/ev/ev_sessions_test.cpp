#include "usecases/ev/ev_sessions.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "usecases/ev/ev_charging.hpp"
#include "usecases/ev/ev_order_lanes.hpp"
#include "usecases/ev/order_ev_recovery.hpp"
#include "usecases/orders/active_order_list.hpp"
#include "repositories/orders/order_item_repository.hpp"
#include "repositories/orders/order_manage_repository.hpp"
#include "repositories/orders/order_repository.hpp"
#include "repositories/orders/settlement_journal_repository.hpp"
#include "support/decimal_text.hpp"
#include "support/loopback_http.hpp"
#include "tests/src/usecases/ev/csms_transaction_json.hpp"
#include "tests/src/usecases/ev/ev_charge_till.hpp"
#include "tests/src/repositories/order_store_fixture.hpp"

namespace dorvant::usecases {
namespace {

using dorvant::testing::csms_transaction_json;
using dorvant::testing::dec;
using dorvant::testing::LoopbackHttpServer;
namespace ev = records::csms_event;

std::string ok(const std::string& body) { return LoopbackHttpServer::reply(200, "OK", body); }
std::string accepted() { return ok(R"({"success":true,"data":{"status":"Accepted"}})"); }

TEST_F(EvChargeTill, MeterValuesFollowTheOpenLineAndTheTotalCoversEveryLiveLine) {
  const auto order_id = open_charge(records::PresetType::Energy, "0");
  // A second live line on the same order (a coffee at 100).
  db_.put_product("p-cafe", "Coffee", "Goods", "100");
  {
    auto lease = db_.store().acquire();
    const database::Conn conn(lease->db());
    records::OrderItemEntity coffee;
    coffee.order_id = order_id;
    coffee.product = db_.nozzle_of("p-cafe").tank->product.value();
    coffee.price = dec("100");
    coffee.count = dec("1");
    coffee.cost = dec("100");
    ASSERT_TRUE(repositories::save_order_item(conn, coffee, clock_.now_utc()));
  }
  dispatch_csms_event(env_, ev::MeterValuesReceived{"CP 1", 2, std::nullopt, 12345.0, 7400.0, 55.9, order_id});
  EXPECT_EQ(dec(fo("volume")), dec("12.345"));
  EXPECT_EQ(dec(fo("amount")), dec("18517.5"));
  EXPECT_EQ(fo("soc_percent"), "55");
  EXPECT_EQ(fo("soc_start"), "55");
  EXPECT_EQ(db_.amount("orders", "summ", order_id), dec("18617.5")) << "the coffee stays in the total";

  // Power only: the energy, cost and state of charge stay as they were.
  dispatch_csms_event(env_,
                      ev::MeterValuesReceived{"CP 1", 2, std::nullopt, std::nullopt, 3000.0, std::nullopt, order_id});
  EXPECT_EQ(dec(fo("energy_kwh")), dec("12.345"));
  EXPECT_EQ(fo("soc_percent"), "55");
  EXPECT_EQ(dec(fo("power_kw")), dec("3"));
  EXPECT_EQ(db_.amount("orders", "summ", order_id), dec("18617.5"));
  EXPECT_EQ(find_active_order(*active_, order_id)->summ, dec("18617.5")) << "the till's entry follows";

  const auto names = event_names();
  EXPECT_NE(std::ranges::find(names, "ev_charging_update"), names.end());
  EXPECT_EQ(names.back(), "CsmsEvent") << "every event reaches the front end after its work";
}

TEST_F(EvChargeTill, TheStopBillsOnceAndLateOrRepeatedEventsChangeNothing) {
  const auto order_id = open_charge(records::PresetType::Energy, "0");
  const ev::TransactionStopped stop{"CP 1", 2, 77, 12.345, 18517.5, order_id};
  clock_.advance(std::chrono::seconds(90));
  dispatch_csms_event(env_, stop);
  EXPECT_EQ(dec(db_.text("SELECT cost FROM order_items")), dec("18517.50000"));
  EXPECT_EQ(fo("d_move || ' ' || updated_at"), "2026-06-01T08:01:30+00:00 2026-06-01T08:01:30+00:00")
      << "the charge ends at the station's time";
  const auto stopped_events = std::ranges::count(event_names(), std::string("ev_charging_stopped"));
  EXPECT_EQ(stopped_events, 1);

  // A meter value that arrives late, a repeated stop with other figures, a stop of another session.
  dispatch_csms_event(env_, ev::MeterValuesReceived{"CP 1", 2, std::nullopt, 99000.0, 1.0, 99.0, order_id});
  dispatch_csms_event(env_, ev::TransactionStopped{"CP 1", 2, 77, 50.0, std::nullopt, order_id});
  dispatch_csms_event(env_, ev::TransactionStopped{"CP 1", 2, 78, 50.0, std::nullopt, order_id});
  EXPECT_EQ(dec(fo("energy_kwh")), dec("12.345"));
  EXPECT_EQ(dec(fo("volume")), dec("12.345"));
  EXPECT_EQ(db_.amount("orders", "summ", order_id), dec("18517.5"));
  EXPECT_EQ(std::ranges::count(event_names(), std::string("ev_charging_stopped")), stopped_events);

  // A closed order is never rewritten, even with an open line.
  const auto second = open_charge(records::PresetType::Energy, "0", 90);
  db_.exec("UPDATE orders SET d_move = '2026-06-01T10:00:00+00:00' WHERE id = '" + second + "'");
  dispatch_csms_event(env_, ev::TransactionStopped{"CP 1", 2, 90, 5.0, std::nullopt, second});
  EXPECT_EQ(db_.amount("orders", "summ", second), dec("0"));
}

TEST_F(EvChargeTill, AStateOfChargePresetIsNeverAnEnergyLimit) {
  open_charge(records::PresetType::Soc, "80");
  EXPECT_EQ(fo("preset_soc"), "80");
  EXPECT_EQ(dec(fo("preset_volume")), dec("0"));
  const auto energy = ev_charge_limit(records::PresetType::Soc, dec("80"), dec("1500"));
  ASSERT_TRUE(energy);
  EXPECT_EQ(energy->first, "soc");
  const auto bought = ev_charge_limit(records::PresetType::Amount, dec("50000"), dec("2500"));
  ASSERT_TRUE(bought);
  EXPECT_EQ(bought->first, "energy");
  EXPECT_DOUBLE_EQ(bought->second, 20.0);
}

TEST_F(EvChargeTill, ReachingTheEnergyPresetAsksTheServiceToStopOnce) {
  LoopbackHttpServer server({accepted()});
  connect(server);
  const auto order_id = open_charge(records::PresetType::Energy, "20");
  const auto meter = [&](double wh) {
    dispatch_csms_event(env_, ev::MeterValuesReceived{"CP 1", 2, std::nullopt, wh, 7000.0, std::nullopt, order_id});
  };
  meter(19999.0);
  EXPECT_TRUE(server.requests().empty()) << "19.999 kWh is below the preset";
  meter(20000.0);
  ASSERT_EQ(server.requests().size(), 1U);
  EXPECT_EQ(server.requests()[0].method, "POST");
  EXPECT_EQ(server.requests()[0].path, "/api/v1/charge-points/CP%201/remote-stop");
  EXPECT_EQ(server.requests()[0].body, R"({"transaction_id":77})");
  EXPECT_EQ(server.requests()[0].authorization, "key-1");
}

TEST_F(EvChargeTill, AStartStoresTheOrderFirstAndARefusedStartCancelsIt) {
  struct StartCase {
    const char* name;
    std::vector<std::string> replies;
    bool started;
    const char* error;  // part of the failure text
  };
  const std::vector<StartCase> cases = {
      {"accepted", {accepted()}, true, ""},
      {"rejected",
       {ok(R"({"success":true,"data":{"status":"Rejected","message":"Connector busy"}})")},
       false,
       "Connector busy"},
      {"service down three times",
       {LoopbackHttpServer::reply(500, "Error", R"({"error":"db down"})")},
       false,
       "db down"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server(c.replies);
    connect(server);
    records::EvStartChargingDTO dto{"d-ev", "n1", records::PresetType::Energy, dec("20"), std::nullopt};
    auto order = start_ev_charging(env_, "till-1", dto);
    ASSERT_FALSE(server.requests().empty());
    const auto sent = server.requests()[0];
    EXPECT_EQ(sent.path, "/api/v1/charge-points/CP%201/remote-start");
    EXPECT_NE(sent.body.find(R"("id_tag":"DRVT_DEFAULT")"), std::string::npos) << sent.body;
    EXPECT_NE(sent.body.find(R"("connector_id":2)"), std::string::npos) << sent.body;
    EXPECT_NE(sent.body.find(R"("limit_type":"energy")"), std::string::npos) << sent.body;
    ASSERT_EQ(order.has_value(), c.started);
    if (c.started) {
      EXPECT_NE(sent.body.find(R"("external_order_id":")" + *order->id + "\""), std::string::npos);
      EXPECT_TRUE(find_active_order(*active_, *order->id));
      EXPECT_EQ(db_.cell("orders", "deleted_at IS NULL", *order->id), "1");
      EXPECT_EQ(server.requests().size(), 1U);
    } else {
      EXPECT_NE(types::fmt_app_error(order.error()).find(c.error), std::string::npos)
          << types::fmt_app_error(order.error());
      EXPECT_EQ(db_.number("SELECT COUNT(*) FROM orders WHERE deleted_at IS NULL AND d_move IS NULL AND summ = 0 "
                           "AND id NOT IN (SELECT order_id FROM order_items WHERE deleted_at IS NULL AND id IN "
                           "(SELECT order_item_id FROM fueling_order WHERE d_move IS NULL AND deleted_at IS NULL))"),
                0);
    }
  }
  EXPECT_EQ(active_->copy().size(), 1U) << "only the accepted start stays on the till";
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM orders WHERE deleted_at IS NULL"), 1);
}

TEST_F(EvChargeTill, AStopTriesThreeTimesThenForcesTheSessionToEnd) {
  const auto order_id = open_charge(records::PresetType::Energy, "20");
  const auto failure = LoopbackHttpServer::reply(500, "Error", R"({"error":"charger offline"})");
  LoopbackHttpServer server({failure, failure, failure, ok(R"({"success":true,"data":{"status":"Accepted"}})")});
  connect(server);
  ASSERT_TRUE(stop_ev_charging(env_, "d-ev"));
  const auto sent = server.requests();
  ASSERT_EQ(sent.size(), 4U);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sent[i].path, "/api/v1/charge-points/CP%201/remote-stop");
  EXPECT_EQ(sent[3].path, "/api/v1/transactions/77/force-stop");
  EXPECT_EQ(waits_.sleeps().size(), 2U) << "a wait before each repeat";
  EXPECT_EQ(db_.text("SELECT d_move IS NULL FROM fueling_order"), "1")
      << "billed only when the service reports the end";
  EXPECT_TRUE(find_active_order(*active_, order_id));
}

TEST_F(EvChargeTill, RecoveryReadsEveryPageBeforeTreatingASessionAsGone) {
  const auto order_id = open_charge(records::PresetType::Energy, "0");
  const auto page = [](int n, const std::string& items) {
    return ok(R"({"items":[)" + items + R"(],"total":2,"page":)" + std::to_string(n) +
              R"(,"limit":100,"total_pages":2})");
  };
  {
    // Page 1 holds another session; page 2 says 77 still runs: nothing changes.
    LoopbackHttpServer server({page(1, csms_transaction_json(12, R"(,"stopped_at":"2026-06-01T10:00:00Z")")),
                               page(2, csms_transaction_json(77))});
    recover_ev_sessions(env_, csms::CsmsClient::with_api_key(server.base_url(), "key-1"));
    ASSERT_EQ(server.requests().size(), 2U);
    EXPECT_EQ(server.requests()[1].path, "/api/v1/transactions?page=2&limit=100");
    EXPECT_EQ(fo("d_move IS NULL"), "1");
  }
  {
    // Found ended on page 2: billed with the service's energy.
    LoopbackHttpServer server(
        {page(1, csms_transaction_json(12)),
         page(2, csms_transaction_json(77, R"(,"stopped_at":"2026-06-01T10:00:00Z","energy_consumed_wh":12500)"))});
    recover_ev_sessions(env_, csms::CsmsClient::with_api_key(server.base_url(), "key-1"));
    EXPECT_EQ(fo("d_move IS NOT NULL"), "1");
    EXPECT_EQ(db_.amount("orders", "summ", order_id), dec("18750"));
  }
  {
    // Nothing open any more: the service is not asked.
    LoopbackHttpServer server({page(1, "")});
    recover_ev_sessions(env_, csms::CsmsClient::with_api_key(server.base_url(), "key-1"));
    EXPECT_TRUE(server.requests().empty());
  }
}

TEST_F(EvChargeTill, RecoveryBillsAnUnknownSessionWithTheEnergyTheLineHolds) {
  const auto order_id = open_charge(records::PresetType::Energy, "0");
  dispatch_csms_event(env_, ev::MeterValuesReceived{"CP 1", 2, std::nullopt, 4000.0, 1.0, std::nullopt, order_id});
  LoopbackHttpServer server({ok(R"({"items":[],"total":0,"page":1,"limit":100,"total_pages":1})")});
  recover_ev_sessions(env_, csms::CsmsClient::with_api_key(server.base_url(), "key-1"));
  EXPECT_EQ(fo("d_move IS NOT NULL"), "1");
  EXPECT_EQ(db_.amount("orders", "summ", order_id), dec("6000"));
}

// The recovery finished a charge on the till's own figures, the service listing no session of its
// transaction (its lists lagging behind a session that ran on). The service's own end, when it
// comes, bills every kWh it delivered at the line's price while the order is open, once: a repeat
// of it changes nothing, and an end after the order was closed leaves the closed order as it was
// paid (what the session delivered past it is billed on its own: the next test).
TEST_F(EvChargeTill, AChargeTheRecoveryFinishedOnItsOwnFiguresIsBilledAtTheServicesEnd) {
  struct Case {
    const char* name;
    std::optional<double> recorded_wh;  // the last meter value the till heard
    bool closed_first;                  // the order closed at the guess before the end came
    double delivered_kwh;               // the service's own end
    const char* billed;                 // the order's total after the end
  };
  std::int32_t transaction = 300;
  for (const Case& c : {Case{"nothing recorded", std::nullopt, false, 0.5, "750"},
                        Case{"a reading recorded", 4000.0, false, 5.0, "7500"},
                        Case{"closed at the guess", 4000.0, true, 5.0, "6000"}}) {
    SCOPED_TRACE(c.name);
    ++transaction;
    const auto order_id = guessed_charge(transaction, c.recorded_wh);
    EXPECT_EQ(db_.amount("orders", "summ", order_id), dec(c.recorded_wh ? "6000" : "0")) << "the guess is billed";
    if (c.closed_first)
      db_.exec("UPDATE orders SET d_move = '2026-06-01T10:00:00+00:00' WHERE id = '" + order_id + "'");
    clock_.advance(std::chrono::minutes(5));
    // The session ran on past what the till heard of.
    dispatch_csms_event(env_, ev::TransactionStopped{"CP 1", 2, transaction, c.delivered_kwh, std::nullopt, order_id});
    EXPECT_EQ(db_.amount("orders", "summ", order_id), dec(c.billed));
    dispatch_csms_event(env_, ev::TransactionStopped{"CP 1", 2, transaction, 9.0, std::nullopt, order_id});
    EXPECT_EQ(db_.amount("orders", "summ", order_id), dec(c.billed)) << "a repeat changes nothing";
    EXPECT_EQ(db_.text("SELECT COUNT(*) FROM fueling_order fo JOIN order_items i ON i.id = fo.order_item_id WHERE "
                       "i.order_id = '" +
                       order_id + "' AND fo.d_move IS NOT NULL"),
              "1");
  }
}

// An order closed (paid) at the recovery's guess before the service's own end came: the closed
// order keeps what it billed, and what the session delivered past it is billed once, as an order
// of its own at the line's price carrying the session's transaction, open on the till for its
// payment. The end repeated, with any figure, bills nothing more, nor does one heard again after
// a restart; an end at the billed figure bills nothing more; a figure that cannot be true is not
// taken and the guess waits for a sound one.
TEST_F(EvChargeTill, TheRestOfAChargeClosedAtTheRecoverysGuessIsBilledOnceOnItsOwn) {
  struct Case {
    const char* name;
    std::optional<double> recorded_wh;  // the last meter value the till heard (the guess)
    std::vector<double> ends_kwh;       // the service's ends as heard, the first ones unsound or equal
    const char* closed_summ;            // the closed order's total, as paid
    const char* rest_summ;              // the order of its own ("" when none is made)
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::int32_t transaction = 400;
  for (const Case& c : {Case{"the session ran on past the reading", 4000.0, {5.0}, "6000", "1500"},
                        Case{"nothing recorded, the session delivered", std::nullopt, {0.5}, "0", "750"},
                        Case{"an unsound figure first, then the service's own", 4000.0, {nan, 6.25}, "6000", "3375"},
                        Case{"below the reading, then the service's own", 4000.0, {3.0, 4.5}, "6000", "750"},
                        Case{"the end at the billed figure", 4000.0, {4.0, 7.0}, "6000", ""}}) {
    SCOPED_TRACE(c.name);
    ++transaction;
    const auto order_id = guessed_charge(transaction, c.recorded_wh);
    db_.exec("UPDATE orders SET d_move = '2026-06-01T10:00:00+00:00' WHERE id = '" + order_id + "'");
    remove_active_order(*active_, order_id);
    const auto orders_before = db_.number("SELECT COUNT(*) FROM orders");
    clock_.advance(std::chrono::minutes(5));
    const auto end = [&](double kwh) {
      dispatch_csms_event(env_, ev::TransactionStopped{"CP 1", 2, transaction, kwh, std::nullopt, order_id});
    };
    for (const double kwh : c.ends_kwh) end(kwh);
    // The session's lines: the closed one and the order of its own, if any.
    const auto rest_orders = "SELECT id FROM orders WHERE id <> '" + order_id +
                             "' AND id IN (SELECT i.order_id FROM order_items i JOIN fueling_order fo ON "
                             "fo.order_item_id = i.id WHERE fo.csms_transaction_id = " +
                             std::to_string(transaction) + ")";
    const auto books = [&] {
      return db_.text(
          "SELECT COUNT(*) || ' ' || CAST(ROUND(SUM(fo.volume) * 1000) AS INTEGER) || ' ' || "
          "CAST(ROUND(SUM(fo.amount) * 100) AS INTEGER) FROM fueling_order fo JOIN order_items i ON "
          "i.id = fo.order_item_id JOIN orders o ON o.id = i.order_id WHERE o.deleted_at IS NULL AND "
          "i.deleted_at IS NULL AND fo.d_move IS NOT NULL AND fo.csms_transaction_id = " +
          std::to_string(transaction));
    };
    EXPECT_EQ(db_.amount("orders", "summ", order_id), dec(c.closed_summ)) << "the closed order stays as it was paid";
    EXPECT_EQ(db_.number("SELECT COUNT(*) FROM ev_guessed_ends"), 0) << "the guess is forgotten";
    if (std::string(c.rest_summ).empty()) {
      EXPECT_EQ(db_.number("SELECT COUNT(*) FROM orders"), orders_before) << "nothing more is billed";
    } else {
      ASSERT_EQ(db_.number("SELECT COUNT(*) FROM orders"), orders_before + 1);
      const auto own = db_.text(rest_orders);
      ASSERT_FALSE(own.empty());
      EXPECT_EQ(db_.amount("orders", "summ", own), dec(c.rest_summ));
      EXPECT_EQ(db_.cell("orders", "d_move IS NULL AND deleted_at IS NULL", own), "1") << "open for its payment";
      EXPECT_NE(db_.cell("orders", "comment", own).find(order_id), std::string::npos) << "its comment names the order";
      const auto held = find_active_order(*active_, own);
      ASSERT_TRUE(held) << "the till shows it";
      EXPECT_EQ(held->summ, dec(c.rest_summ));
      const auto delivered_wh = static_cast<long>(std::lround(c.ends_kwh.back() * 1000));
      EXPECT_EQ(books(), "2 " + std::to_string(delivered_wh) + " " + std::to_string(delivered_wh * 150))
          << "every kWh delivered billed once at the line's price";
    }
    const auto after_first = books();
    const auto summ_after = db_.text("SELECT SUM(summ) FROM orders WHERE deleted_at IS NULL");
    // Repeated, larger and smaller, then heard again by a core started afresh.
    end(c.ends_kwh.back());
    end(c.ends_kwh.back() + 3.0);
    end(0.25);
    {
      auto restarted = env_;
      restarted.active = std::make_shared<station::ActiveOrders>();
      dispatch_csms_event(restarted,
                          ev::TransactionStopped{"CP 1", 2, transaction, c.ends_kwh.back(), std::nullopt, order_id});
      EXPECT_TRUE(restarted.active->copy().empty()) << "nothing new for the till after a restart";
    }
    EXPECT_EQ(books(), after_first) << "billed once";
    EXPECT_EQ(db_.text("SELECT SUM(summ) FROM orders WHERE deleted_at IS NULL"), summ_after);
    EXPECT_EQ(db_.number("SELECT COUNT(*) FROM orders"), orders_before + (std::string(c.rest_summ).empty() ? 0 : 1));
    // Settle the till for the next case: the order of its own is paid too.
    db_.exec("UPDATE orders SET d_move = '2026-06-01T10:00:00+00:00' WHERE d_move IS NULL");
    for (const auto& held : active_->copy()) remove_active_order(*active_, held.id.value_or(""));
  }
}

// The service's transaction list, one page.
std::string ev_listed_page(const std::string& items) {
  return ok(R"({"items":[)" + items + R"(],"total":1,"page":1,"limit":100,"total_pages":1})");
}

// The service's own end of a charge the recovery finished on the till's figures, its event lost
// (the stream down as the session ended): the next recovery asks the service about the session by
// its transaction and bills the end it lists as the event would, once, the order open or closed
// at the guess; a session still running on the service changes nothing, and once the end is
// taken the service is not asked about it again.
TEST_F(EvChargeTill, TheRecoveryFindsTheLostEndOfAChargeFinishedOnItsOwnFigures) {
  struct Case {
    const char* name;
    bool closed_first;       // the order closed at the guess before the recovery
    const char* listed;      // the session as the service lists it then
    const char* order_summ;  // the guessed order's total after the recovery
    const char* rest_summ;   // the order of its own ("" when none is made)
  };
  std::int32_t transaction = 500;
  for (const Case& c :
       {Case{"the order open", false, R"(,"stopped_at":"2026-06-01T10:00:00Z","energy_consumed_wh":5000)", "7500", ""},
        Case{"the order closed at the guess", true, R"(,"stopped_at":"2026-06-01T10:00:00Z","energy_consumed_wh":5000)",
             "6000", "1500"},
        Case{"the session still running", true, "", "6000", ""}}) {
    SCOPED_TRACE(c.name);
    ++transaction;
    const auto order_id = open_charge(records::PresetType::Energy, "0", transaction);
    dispatch_csms_event(env_, ev::MeterValuesReceived{"CP 1", 2, std::nullopt, 4000.0, 1.0, std::nullopt, order_id});
    {
      LoopbackHttpServer server({ev_listed_page("")});
      recover_ev_sessions(env_, csms::CsmsClient::with_api_key(server.base_url(), "key-1"));
    }
    ASSERT_EQ(db_.amount("orders", "summ", order_id), dec("6000")) << "the guess is billed";
    if (c.closed_first) {
      db_.exec("UPDATE orders SET d_move = '2026-06-01T10:00:00+00:00' WHERE id = '" + order_id + "'");
      remove_active_order(*active_, order_id);
    }
    const auto orders_before = db_.number("SELECT COUNT(*) FROM orders");
    clock_.advance(std::chrono::minutes(5));
    const bool ended = std::string(c.listed).find("stopped_at") != std::string::npos;
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "the recovery" : "the recovery again");
      LoopbackHttpServer server({ev_listed_page(csms_transaction_json(transaction, c.listed))});
      recover_ev_sessions(env_, csms::CsmsClient::with_api_key(server.base_url(), "key-1"));
      EXPECT_EQ(server.requests().size(), round == 0 || !ended ? 1U : 0U)
          << "asked about the session until its end is taken";
      EXPECT_EQ(db_.amount("orders", "summ", order_id), dec(c.order_summ));
      EXPECT_EQ(db_.number("SELECT COUNT(*) FROM orders"), orders_before + (*c.rest_summ ? 1 : 0));
      EXPECT_EQ(db_.number("SELECT COUNT(*) FROM ev_guessed_ends"), ended ? 0 : 1);
    }
    if (*c.rest_summ) {
      const auto own =
          db_.text("SELECT id FROM orders WHERE id <> '" + order_id +
                   "' AND d_move IS NULL AND deleted_at IS NULL AND instr(comment, '" + order_id + "') > 0");
      ASSERT_FALSE(own.empty());
      EXPECT_EQ(db_.amount("orders", "summ", own), dec(c.rest_summ));
      EXPECT_TRUE(find_active_order(*active_, own)) << "the till shows it for its payment";
    }
    // The live end heard late after all bills nothing more.
    const auto summ_after = db_.text("SELECT SUM(summ) FROM orders WHERE deleted_at IS NULL");
    if (ended) {
      dispatch_csms_event(env_, ev::TransactionStopped{"CP 1", 2, transaction, 5.0, std::nullopt, order_id});
      EXPECT_EQ(db_.text("SELECT SUM(summ) FROM orders WHERE deleted_at IS NULL"), summ_after);
    }
    db_.exec("UPDATE orders SET d_move = '2026-06-01T10:00:00+00:00' WHERE d_move IS NULL");
    for (const auto& held : active_->copy()) remove_active_order(*active_, held.id.value_or(""));
  }
}

// An order the recovery finished on its guess (the service's lists lagging), then deleted by the
// administrator (nothing was open on it any more), while the session ran on: the deleted order
// bills nothing, so the whole of what the service ended the session at is billed once as an order
// of its own at the line's price, open on the till for its payment, whether the end is heard live
// or only by the next recovery. A repeat, larger or smaller, or the end heard again after a
// restart bills nothing more; an end at nothing bills nothing.
TEST_F(EvChargeTill, TheChargeOfAnOrderDeletedAfterTheRecoverysGuessIsBilledOnceOnItsOwn) {
  struct Case {
    const char* name;
    std::optional<double> recorded_wh;  // the last meter value the till heard (the guess)
    double delivered_kwh;               // the service's own end
    bool heard_live;                    // the end's event heard, else only the recovery's list
    const char* own_summ;               // the order of its own ("" when none is made)
  };
  std::int32_t transaction = 600;
  for (const Case& c : {Case{"nothing recorded, the end heard", std::nullopt, 0.5, true, "750"},
                        Case{"a reading recorded, the end heard", 4000.0, 5.0, true, "7500"},
                        Case{"a reading recorded, the end listed", 4000.0, 5.0, false, "7500"},
                        Case{"the session ended at nothing", std::nullopt, 0.0, true, ""}}) {
    SCOPED_TRACE(c.name);
    ++transaction;
    const auto order_id = guessed_charge(transaction, c.recorded_wh);
    ASSERT_EQ(db_.text("SELECT COUNT(*) FROM fueling_order fo JOIN order_items i ON i.id = fo.order_item_id WHERE "
                       "i.order_id = '" +
                       order_id + "' AND fo.d_move IS NOT NULL"),
              "1")
        << "the guess finished the charge";
    auto gone = delete_order_unless_charging(db_.store(), *active_, order_id, repositories::table_hold_targets(), {},
                                             {}, clock_.now_utc(), {});
    ASSERT_TRUE(gone) << types::fmt_app_error(gone.error());
    ASSERT_EQ(db_.cell("orders", "deleted_at IS NOT NULL", order_id), "1");
    const auto orders_before = db_.number("SELECT COUNT(*) FROM orders");
    clock_.advance(std::chrono::minutes(5));
    const auto end = [&](double kwh) {
      dispatch_csms_event(env_, ev::TransactionStopped{"CP 1", 2, transaction, kwh, std::nullopt, order_id});
    };
    if (c.heard_live) {
      end(c.delivered_kwh);
    } else {
      LoopbackHttpServer server({ev_listed_page(
          csms_transaction_json(transaction, R"(,"stopped_at":"2026-06-01T10:00:00Z","energy_consumed_wh":)" +
                                                 std::to_string(static_cast<int>(c.delivered_kwh * 1000))))});
      recover_ev_sessions(env_, csms::CsmsClient::with_api_key(server.base_url(), "key-1"));
      EXPECT_EQ(server.requests().size(), 1U) << "the recovery asks about a deleted order's guess too";
    }
    const auto books = [&] {
      return db_.text(
          "SELECT COUNT(*) || ' ' || COALESCE(CAST(ROUND(SUM(fo.volume) * 1000) AS INTEGER), 0) || ' ' || "
          "COALESCE(CAST(ROUND(SUM(fo.amount) * 100) AS INTEGER), 0) FROM fueling_order fo JOIN order_items i ON "
          "i.id = fo.order_item_id JOIN orders o ON o.id = i.order_id WHERE o.deleted_at IS NULL AND "
          "i.deleted_at IS NULL AND fo.d_move IS NOT NULL AND fo.csms_transaction_id = " +
          std::to_string(transaction));
    };
    EXPECT_EQ(db_.number("SELECT COUNT(*) FROM ev_guessed_ends"), 0) << "the guess is forgotten";
    const auto delivered_wh = static_cast<long>(std::lround(c.delivered_kwh * 1000));
    if (*c.own_summ) {
      ASSERT_EQ(db_.number("SELECT COUNT(*) FROM orders"), orders_before + 1);
      const auto own =
          db_.text("SELECT id FROM orders WHERE id <> '" + order_id +
                   "' AND d_move IS NULL AND deleted_at IS NULL AND instr(comment, '" + order_id + "') > 0");
      ASSERT_FALSE(own.empty());
      EXPECT_EQ(db_.amount("orders", "summ", own), dec(c.own_summ));
      EXPECT_TRUE(find_active_order(*active_, own)) << "the till shows it for its payment";
      EXPECT_EQ(books(), "1 " + std::to_string(delivered_wh) + " " + std::to_string(delivered_wh * 150))
          << "every kWh delivered billed once at the line's price";
    } else {
      EXPECT_EQ(db_.number("SELECT COUNT(*) FROM orders"), orders_before) << "nothing is billed";
    }
    const auto after_first = books();
    const auto summ_after = db_.text("SELECT SUM(summ) FROM orders WHERE deleted_at IS NULL");
    end(c.delivered_kwh);
    end(c.delivered_kwh + 3.0);
    end(0.25);
    {
      auto restarted = env_;
      restarted.active = std::make_shared<station::ActiveOrders>();
      dispatch_csms_event(restarted,
                          ev::TransactionStopped{"CP 1", 2, transaction, c.delivered_kwh, std::nullopt, order_id});
      EXPECT_TRUE(restarted.active->copy().empty()) << "nothing new for the till after a restart";
    }
    EXPECT_EQ(books(), after_first) << "billed once";
    EXPECT_EQ(db_.text("SELECT SUM(summ) FROM orders WHERE deleted_at IS NULL"), summ_after);
    db_.exec("UPDATE orders SET d_move = '2026-06-01T10:00:00+00:00' WHERE d_move IS NULL");
    for (const auto& held : active_->copy()) remove_active_order(*active_, held.id.value_or(""));
  }
}

// A session begun for an order whose charge had ended at 0 kWh is billed on an order of its own,
// made and tied to the session in one write: a failure between the two (the core stopped, the
// file refused the tie) leaves no order behind that no session would reach, and the session's
// next events make the one order it is billed on, however often they come.
TEST_F(EvChargeTill, ASessionBegunAfterItsChargeEndedHasOneOrderOfItsOwnWhateverStopsBetween) {
  const auto order_id = open_charge(records::PresetType::Energy, "30", std::nullopt);
  const auto ended = end_unstarted_charge(db_.store(), *active_, env_.emit, order_id,
                                          EvChargeNotice{"ended_unstarted", {}, "no session"}, clock_.now_utc());
  ASSERT_TRUE(ended && *ended);
  const auto own_orders = [&] {
    return db_.number("SELECT COUNT(*) FROM orders WHERE id <> '" + order_id + "' AND instr(COALESCE(comment, ''), '" +
                      order_id + "') > 0");
  };
  const auto waiting = [&] { return db_.number("SELECT COUNT(*) FROM fueling_order WHERE d_move IS NULL"); };
  db_.exec(
      "CREATE TRIGGER tie_refused BEFORE UPDATE OF csms_transaction_id ON fueling_order WHEN "
      "NEW.csms_transaction_id = 901 BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
  dispatch_csms_event(env_, ev::TransactionStarted{"CP 1", 2, 901, order_id});
  EXPECT_EQ(own_orders(), 0) << "nothing is left of the write that failed";
  EXPECT_EQ(waiting(), 0) << "no charge waits for a session that went to none";
  EXPECT_EQ(active_->copy().size(), 1U) << "the till holds only the ended order";
  db_.exec("DROP TRIGGER tie_refused");

  dispatch_csms_event(env_, ev::TransactionStarted{"CP 1", 2, 901, order_id});
  dispatch_csms_event(env_, ev::TransactionStarted{"CP 1", 2, 901, order_id});
  ASSERT_EQ(own_orders(), 1);
  dispatch_csms_event(env_, ev::TransactionStopped{"CP 1", 2, 901, 1.5, std::nullopt, order_id});
  dispatch_csms_event(env_, ev::TransactionStopped{"CP 1", 2, 901, 1.5, std::nullopt, order_id});
  EXPECT_EQ(own_orders(), 1);
  EXPECT_EQ(waiting(), 0) << "every charge ended";
  EXPECT_EQ(db_.text("SELECT COUNT(*) || ' ' || CAST(ROUND(SUM(fo.volume) * 1000) AS INTEGER) || ' ' || "
                     "CAST(ROUND(SUM(fo.amount) * 100) AS INTEGER) FROM fueling_order fo WHERE fo.csms_transaction_id "
                     "= 901 AND fo.d_move IS NOT NULL"),
            "1 1500 225000")
      << "the session billed once at the line's price";
}

// A charge whose start the till never heard (its line has no transaction): an event naming the
// order, or the recovery finding the order's session by its id, ties the line to the session,
// which is then billed once at the till's price, however the end is heard and how often.
TEST_F(EvChargeTill, AChargeWhoseStartWasNeverHeardIsTiedByItsOrderAndBilledOnce) {
  const auto ended = [](const std::string& order, int wh) {
    return csms_transaction_json(77, R"(,"external_order_id":")" + order +
                                         R"(","stopped_at":"2026-06-01T10:00:00Z","energy_consumed_wh":)" +
                                         std::to_string(wh));
  };
  const auto running = [](const std::string& order) {
    return csms_transaction_json(77, R"(,"external_order_id":")" + order + R"(")");
  };
  struct UnheardCase {
    const char* name;
    // How the end reaches the till: the recovery's list (empty: none) and a live TransactionStopped.
    std::function<std::vector<std::string>(const std::string& order)> lists;
    bool stop_event;
    const char* summ;  // 12.345 kWh at 1500 by the event, 12.5 kWh by the list
  };
  const std::vector<UnheardCase> cases = {
      {"only the stop is heard", [](const std::string&) { return std::vector<std::string>{}; }, true, "18517.5"},
      {"the recovery finds it ended",
       [&](const std::string& order) { return std::vector<std::string>{ended(order, 12500)}; }, false, "18750"},
      {"the recovery finds it running, then the stop is heard",
       [&](const std::string& order) { return std::vector<std::string>{running(order)}; }, true, "18517.5"},
      {"the recovery finds it ended and the stop is heard too",
       [&](const std::string& order) { return std::vector<std::string>{ended(order, 12500)}; }, true, "18750"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto order_id = open_charge(records::PresetType::Energy, "0", std::nullopt);
    const auto fo_of = [&](const std::string& column) {
      return db_.text("SELECT " + column +
                      " FROM fueling_order WHERE order_item_id IN (SELECT id FROM order_items WHERE order_id = '" +
                      order_id + "')");
    };
    const auto stopped_before = std::ranges::count(event_names(), std::string("ev_charging_stopped"));
    for (const auto& listed : c.lists(order_id)) {
      LoopbackHttpServer server({ev_listed_page(listed)});
      recover_ev_sessions(env_, csms::CsmsClient::with_api_key(server.base_url(), "key-1"));
      EXPECT_EQ(server.requests().size(), 1U) << "the untied charge is looked up by its order";
      EXPECT_EQ(fo_of("csms_transaction_id"), "77") << "tied to the session the service lists for the order";
      const auto held = find_active_order(*active_, order_id);
      ASSERT_TRUE(held);
      EXPECT_EQ(held->items[0].fueling_order->csms_transaction_id, 77) << "the till's entry is tied too";
    }
    const ev::TransactionStopped stop{"CP 1", 2, 77, 12.345, std::nullopt, order_id};
    if (c.stop_event) dispatch_csms_event(env_, stop);
    EXPECT_EQ(fo_of("d_move IS NOT NULL"), "1");
    EXPECT_EQ(fo_of("csms_transaction_id"), "77");
    EXPECT_EQ(db_.amount("orders", "summ", order_id), dec(c.summ));
    EXPECT_EQ(find_active_order(*active_, order_id)->summ, dec(c.summ));

    // Heard again, another session's end, the recovery again: billed once.
    dispatch_csms_event(env_, stop);
    dispatch_csms_event(env_, ev::TransactionStopped{"CP 1", 2, 78, 40.0, std::nullopt, order_id});
    LoopbackHttpServer again({ev_listed_page(ended(order_id, 30000))});
    recover_ev_sessions(env_, csms::CsmsClient::with_api_key(again.base_url(), "key-1"));
    EXPECT_EQ(db_.amount("orders", "summ", order_id), dec(c.summ));
    EXPECT_EQ(std::ranges::count(event_names(), std::string("ev_charging_stopped")) - stopped_before, 1);
    remove_active_order(*active_, order_id);
  }
}

// The recovery looks an untied charge up only on an EV connector, and leaves it as it is while
// the service lists no session for its order (the start may still be on its way).
TEST_F(EvChargeTill, AnUntiedChargeWaitsUntilTheServiceListsItsSession) {
  const auto order_id = open_charge(records::PresetType::Energy, "0", std::nullopt);
  {
    LoopbackHttpServer server({ev_listed_page(csms_transaction_json(12, R"(,"external_order_id":"other")"))});
    recover_ev_sessions(env_, csms::CsmsClient::with_api_key(server.base_url(), "key-1"));
    EXPECT_EQ(server.requests().size(), 1U);
    EXPECT_EQ(fo("d_move IS NULL AND csms_transaction_id IS NULL"), "1");
  }
  // The same open line on a nozzle that is no EV connector is an ordinary pour: not asked about.
  nozzles_->with([](auto& index) { index.erase("n1"); });
  LoopbackHttpServer server({ev_listed_page("")});
  recover_ev_sessions(env_, csms::CsmsClient::with_api_key(server.base_url(), "key-1"));
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(fo("d_move IS NULL AND csms_transaction_id IS NULL"), "1");
  EXPECT_EQ(db_.amount("orders", "summ", order_id), dec("0"));
}

// The recovery and the live end of the same unheard session at once, many times over: one bill.
TEST_F(EvChargeTill, TheRecoveryAndTheLiveEndAtOnceBillOnce) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const auto order_id = open_charge(records::PresetType::Energy, "0", std::nullopt);
    const auto before = std::ranges::count(event_names(), std::string("ev_charging_stopped"));
    LoopbackHttpServer server({ev_listed_page(
        csms_transaction_json(77, R"(,"external_order_id":")" + order_id +
                                      R"(","stopped_at":"2026-06-01T10:00:00Z","energy_consumed_wh":12345)"))});
    const auto client = csms::CsmsClient::with_api_key(server.base_url(), "key-1");
    std::thread recovery([&] { recover_ev_sessions(env_, client); });
    std::thread live([&] {
      dispatch_csms_event(env_, ev::TransactionStopped{"CP 1", 2, 77, 12.345, std::nullopt, order_id});
    });
    recovery.join();
    live.join();
    EXPECT_EQ(db_.amount("orders", "summ", order_id), dec("18517.5"));
    EXPECT_EQ(db_.number("SELECT COUNT(*) FROM fueling_order WHERE d_move IS NOT NULL AND order_item_id IN (SELECT id "
                         "FROM order_items WHERE order_id = '" +
                         order_id + "')"),
              1);
    EXPECT_EQ(std::ranges::count(event_names(), std::string("ev_charging_stopped")) - before, 1);
    remove_active_order(*active_, order_id);
  }
}

TEST(EvOrderLanes, OneOrdersWorkRunsInArrivalOrderOneAtATime) {
  std::mutex threads_mutex;
  std::vector<std::thread> threads;
  EvOrderLanes lanes([&](EvOrderLanes::Job job) {
    std::lock_guard lock(threads_mutex);
    threads.emplace_back(std::move(job));
  });
  std::mutex seen_mutex;
  std::vector<int> seen_a;
  std::atomic<int> inside_a{0};
  std::atomic<bool> overlapped{false};
  for (int i = 0; i < 50; ++i) {
    lanes.post("order-a", [&, i] {
      if (inside_a.fetch_add(1) != 0) overlapped = true;
      {
        std::lock_guard lock(seen_mutex);
        seen_a.push_back(i);
      }
      std::this_thread::yield();
      inside_a.fetch_sub(1);
    });
    lanes.post("order-b", [] {});
  }
  int ran_inline = -1;
  lanes.run("order-a", [&] {
    std::lock_guard lock(seen_mutex);
    ran_inline = static_cast<int>(seen_a.size());
  });
  EXPECT_EQ(ran_inline, 50) << "run() waits for the order's earlier work";
  lanes.run("order-b", [] {});
  while (true) {
    std::vector<std::thread> started;
    {
      std::lock_guard lock(threads_mutex);
      started.swap(threads);
    }
    if (started.empty()) break;
    for (auto& t : started) t.join();
  }
  EXPECT_FALSE(overlapped);
  ASSERT_EQ(seen_a.size(), 50U);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(seen_a[static_cast<std::size_t>(i)], i);
}

TEST(EvSoc, AReadingIsTruncatedAndSaturated) {
  EXPECT_EQ(soc_percent_of(85.9), 85);
  EXPECT_EQ(soc_percent_of(1e12), 2147483647);
  EXPECT_EQ(soc_percent_of(-1e12), -2147483647 - 1);
  EXPECT_EQ(soc_percent_of(std::nan("")), 0);
}

}  // namespace
}  // namespace dorvant::usecases
