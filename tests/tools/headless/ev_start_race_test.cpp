// A charge whose session may still begin is never ended at 0 kWh, and a session that begins for a
// till order after all is billed: the operator's close and stop wait (with words) while the till's
// own start has no answer; a repeat of a start refused "Preparing" keeps the order for the session
// that follows; the 10-minute rule (its clock run fast) leaves a charge whose connector is taken up
// waiting; and a session that begins for an order whose charge was ended at 0 is billed as an order
// of its own. In every case the books hold the service's energy × the line's price, once.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>

#include "tools/support/ev_station.hpp"

namespace dorvant::headless {
namespace {

using namespace std::chrono_literals;
using dorvant::testing::ev_meter_event;
using dorvant::testing::ev_started_event;
using dorvant::testing::ev_stopped_event;
using dorvant::testing::EvStation;
using dorvant::testing::json_text_of;
using dorvant::testing::kEvStationTransaction;

constexpr const char* kStartRemotePath = "/api/v1/charge-points/CP-1/remote-start";
constexpr const char* kStartWaitWords =
    "dispenser_error.Станция ещё не ответила на запуск зарядки: дождитесь её ответа, затем остановите зарядку или "
    "закройте заказ";

// The charger's connector as the service shows it, and no running session listed on it.
struct RaceConnector {
  std::mutex mutex;
  std::string status = "Available";

  void set(const std::string& to) {
    std::lock_guard lock(mutex);
    status = to;
  }
  void serve(fakes::CsmsServer& csms) {
    csms.answer("GET", "/api/v1/charge-points/*/transactions/active", 200, R"({"success":true,"data":null})");
    csms.route("GET", "/api/v1/charge-points/CP-1", [this](const fakes::CsmsRequest&) {
      std::lock_guard lock(mutex);
      return fakes::CsmsAnswer{200, R"({"success":true,"data":{"id":"CP-1","identity":"CP-1","status":"Available",)"
                                    R"("is_online":true,"connectors":[{"id":1,"connector_id":1,"status":")" +
                                        status + R"("}]}})"};
    });
  }
};

// Every charging line of the books, live orders only: "<Wh> <amount × 100>" per line, by order.
std::string race_books(const EvStation& station) {
  return station.stored(
      "SELECT group_concat(CAST(ROUND(fo.volume * 1000) AS INTEGER) || ' ' || CAST(ROUND(fo.amount * 100) AS "
      "INTEGER), '; ') FROM fueling_order fo JOIN order_items i ON i.id = fo.order_item_id JOIN orders o ON o.id = "
      "i.order_id WHERE o.deleted_at IS NULL AND i.deleted_at IS NULL AND fo.d_move IS NOT NULL AND fo.volume > 0");
}

// The session begins and ends with 1.5 kWh; the till has billed it (on whichever order).
bool race_session_billed(EvStation& station, fakes::CsmsServer& csms, const std::string& order) {
  csms.push(ev_started_event(order));
  csms.push(ev_meter_event(order, 1000));
  csms.push(ev_stopped_event(order, "1.5"));
  return station.wait_until([&] {
    return station.stored("SELECT COUNT(*) FROM fueling_order WHERE d_move IS NOT NULL AND csms_transaction_id = " +
                          std::to_string(kEvStationTransaction)) == "1";
  });
}

// A charge started (its order), or "" when the start was refused.
std::string race_start(EvStation& station) {
  const auto started = station.runner().call("ev_start_charging", station.start_args("30"));
  return started.is_string() ? *started.as_string() : "";
}

// The operator's stop of the charger: its reply as JSON text.
std::string race_stop(EvStation& station) {
  return types::write_json(
      station.runner().call("ev_stop_charging", R"({"params":{"dispenser_id":")" + station.dispenser_id() + R"("}})"));
}

std::string race_open_order(const EvStation& station) {
  return station.stored("SELECT id FROM orders WHERE deleted_at IS NULL AND d_move IS NULL ORDER BY rowid LIMIT 1");
}

// The service answers the till's remote start late (held back); meanwhile the operator's close
// and stop are refused in words and the administrator's deletion is refused: the charge is not
// ended at 0. Once answered, the session's energy is billed once and the order closes.
TEST(EvStartRace, AStartOnItsWayRefusesTheCloseTheStopAndTheDeletion) {
  fakes::CsmsServer csms;
  RaceConnector connector;
  connector.serve(csms);
  EvStation station(csms);
  ASSERT_EQ(station.start_connected(csms), "");

  csms.hold_commands(true);
  const auto start = station.runner().send("ev_start_charging", station.start_args("30"));
  ASSERT_TRUE(station.wait_until([&] { return csms.requests_to("POST", kStartRemotePath).size() == 1; }))
      << "the remote start never reached the service";
  const auto order = race_open_order(station);
  ASSERT_FALSE(order.empty());

  EXPECT_EQ(station.runner().outcome("close_active_order", station.close_args(order)), kStartWaitWords);
  const auto stop = station.runner().answer_line(
      station.runner().send("ev_stop_charging", R"({"params":{"dispenser_id":")" + station.dispenser_id() + R"("}})"),
      60s);
  EXPECT_NE(types::write_json(stop).find(std::string(kStartWaitWords).substr(16)), std::string::npos)
      << types::write_json(stop);
  EXPECT_EQ(station.runner().outcome("delete_order", R"({"params":{"id":")" + order + R"("}})"),
            "dispenser_error.order_has_active_fueling");
  EXPECT_EQ(station.stored("SELECT COUNT(*) FROM fueling_order WHERE d_move IS NULL"), "1")
      << "the charge is not ended";
  EXPECT_TRUE(csms.requests_to("POST", "/api/v1/charge-points/CP-1/remote-stop").empty());

  csms.hold_commands(false);
  ASSERT_TRUE(station.runner().answered(start)) << "the start never answered";
  ASSERT_TRUE(race_session_billed(station, csms, order)) << "the session was never billed";
  EXPECT_EQ(race_books(station), "1500 225000");
  EXPECT_EQ(station.runner().outcome("close_active_order", station.close_args(order)), "ok");
}

// The first remote start times out after the service took it (the car plugged in, the connector
// Preparing); the repeat is refused "Connector 1 is not available (Preparing)" and the service
// lists no session yet. The order is kept for its session, which begins later and is billed once.
TEST(EvStartRace, AStartRefusedPreparingOnItsRepeatKeepsItsOrderForTheSession) {
  fakes::CsmsServer csms;
  RaceConnector connector;
  connector.serve(csms);
  std::atomic<int> starts{0};
  csms.route("POST", "/api/v1/charge-points/*/remote-start", [&](const fakes::CsmsRequest&) {
    if (++starts == 1) {
      connector.set("Preparing");
      return fakes::CsmsAnswer{504, "Gateway Timeout"};
    }
    return fakes::CsmsAnswer{
        200, R"x({"success":true,"data":{"status":"Rejected","message":"Connector 1 is not available (Preparing)"}})x"};
  });
  EvStation station(csms);
  ASSERT_EQ(station.start_connected(csms), "");

  const auto started = station.runner().call("ev_start_charging", station.start_args("30"));
  ASSERT_TRUE(started.is_string()) << "the start was refused: " << types::write_json(started);
  const auto order = *started.as_string();
  EXPECT_GE(starts.load(), 2);
  EXPECT_EQ(station.stored("SELECT COUNT(*) FROM orders WHERE deleted_at IS NULL AND id = '" + order + "'"), "1");
  // The charger prepares: the close waits for the session.
  EXPECT_EQ(station.runner().outcome("close_active_order", station.close_args(order)),
            "dispenser_error.order_has_active_fueling");

  connector.set("Charging");
  ASSERT_TRUE(race_session_billed(station, csms, order)) << "the session was never billed";
  EXPECT_EQ(race_books(station), "1500 225000");
  EXPECT_EQ(station.runner().outcome("close_active_order", station.close_args(order)), "ok");
}

// The 10-minute rule, its clock run fast (every charge has waited it out): a charge whose
// connector is taken up (Preparing) keeps waiting at the close, the stop and a reconnect, and its
// session is billed on its order; a charge whose connector is free ends at 0 when the operator
// closes it, and the session that begins for it after all is billed as an order of its own, marked
// so, the operator told in words.
TEST(EvStartRace, TheTenMinuteRuleEndsNoChargeWhoseSessionThenBeginsUnbilled) {
  for (const bool plugged : {true, false}) {
    SCOPED_TRACE(plugged ? "the car plugged in" : "the connector free");
    fakes::CsmsServer csms;
    RaceConnector connector;
    connector.serve(csms);
    EvStation station(csms);
    ASSERT_EQ(station.start_connected(csms), "");
    ASSERT_TRUE(station.start({{"DORVANT_TEST_EV_START_WAIT_MS", "0"}}));
    ASSERT_TRUE(csms.wait_until([&] { return csms.open_streams() == 1; })) << "the listener never connected";

    const auto started = station.runner().call("ev_start_charging", station.start_args("30"));
    ASSERT_TRUE(started.is_string()) << "the start was refused";
    const auto order = *started.as_string();
    if (plugged) connector.set("Preparing");

    const auto closed = station.runner().outcome("close_active_order", station.close_args(order));
    (void)station.runner().outcome("ev_stop_charging",
                                   R"({"params":{"dispenser_id":")" + station.dispenser_id() + R"("}})");
    const auto connects = csms.connections();
    csms.drop_streams();
    ASSERT_TRUE(csms.wait_until([&] { return csms.connections() > connects && csms.open_streams() == 1; }))
        << "the listener never came back";
    if (plugged) {
      EXPECT_EQ(closed, "dispenser_error.order_has_active_fueling");
      EXPECT_EQ(station.stored("SELECT COUNT(*) FROM fueling_order WHERE d_move IS NULL"), "1")
          << "a charge whose connector is taken up waits";
    } else {
      EXPECT_EQ(closed, "ok");
      EXPECT_EQ(station.stored("SELECT CAST(summ AS INTEGER) || ' ' || (d_move IS NOT NULL) FROM orders WHERE id = '" +
                               order + "'"),
                "0 1");
    }
    (void)station.runner().wait_event([](const types::Json&) { return false; }, 0s);
    connector.set("Charging");
    ASSERT_TRUE(race_session_billed(station, csms, order)) << "the session was never billed";
    EXPECT_EQ(race_books(station), "1500 225000");
    const auto billed_on = station.stored(
        "SELECT i.order_id FROM fueling_order fo JOIN order_items i ON i.id = fo.order_item_id WHERE "
        "fo.csms_transaction_id = " +
        std::to_string(kEvStationTransaction));
    if (plugged) {
      EXPECT_EQ(billed_on, order);
    } else {
      EXPECT_NE(billed_on, order);
      EXPECT_NE(station.stored("SELECT comment FROM orders WHERE id = '" + billed_on + "'").find(order),
                std::string::npos)
          << "the order of its own names the order its session was started for";
      const auto notice = station.runner().wait_event(
          [&](const types::Json& e) { return e.find("message") && json_text_of(e.find("order_id")) == billed_on; },
          30s);
      EXPECT_FALSE(notice.is_null()) << "the operator is told";
      EXPECT_EQ(station.runner().outcome("close_active_order", station.close_args(billed_on)), "ok");
    }
    // A restart and the end heard again change nothing.
    station.kill();
    ASSERT_TRUE(station.start({{"DORVANT_TEST_EV_START_WAIT_MS", "0"}}));
    ASSERT_TRUE(csms.wait_until([&] { return csms.open_streams() == 1; })) << "the listener never reconnected";
    csms.push(ev_stopped_event(order, "1.5"));
    const auto heard = station.runner().wait_event(
        [](const types::Json& e) { return json_text_of(e.find("type")) == "TransactionStopped"; }, 60s);
    ASSERT_FALSE(heard.is_null()) << "the repeated end never came through";
    EXPECT_EQ(race_books(station), "1500 225000");
  }
}

// The operator stops a charge whose car has not come (the connector free): it ends at 0 kWh and
// the administrator deletes its order. The session that begins for it after all is billed as an
// order of its own, at the deleted line's price.
TEST(EvStartRace, ASessionOfADeletedOrderIsBilledAsAnOrderOfItsOwn) {
  fakes::CsmsServer csms;
  RaceConnector connector;
  connector.serve(csms);
  EvStation station(csms);
  ASSERT_EQ(station.start_connected(csms), "");
  const auto order = race_start(station);
  ASSERT_FALSE(order.empty()) << "the start was refused";
  EXPECT_EQ(race_stop(station), "\"Зарядка остановлена\"");
  EXPECT_EQ(station.runner().outcome("delete_order", R"({"params":{"id":")" + order + R"("}})"), "ok");
  ASSERT_EQ(station.stored("SELECT deleted_at IS NOT NULL FROM orders WHERE id = '" + order + "'"), "1");

  connector.set("Charging");
  ASSERT_TRUE(race_session_billed(station, csms, order)) << "the session was never billed";
  EXPECT_EQ(race_books(station), "1500 225000");
  const auto own = race_open_order(station);
  ASSERT_FALSE(own.empty());
  EXPECT_NE(own, order);
  EXPECT_EQ(station.runner().outcome("close_active_order", station.close_args(own)), "ok");
}

// The operator stops a charge whose car has not come (it ends at 0 kWh) while the event stream is
// down; the session then begins and ends unheard. When the stream comes back, the service's list
// shows it under the order: it is billed as an order of its own, once, also after a restart.
TEST(EvStartRace, ASessionUnheardForAnOrderEndedAtZeroIsFoundInTheList) {
  fakes::CsmsServer csms;
  RaceConnector connector;
  connector.serve(csms);
  EvStation station(csms);
  ASSERT_EQ(station.start_connected(csms), "");
  const auto order = race_start(station);
  ASSERT_FALSE(order.empty()) << "the start was refused";
  csms.set_silent(true);
  csms.drop_streams();
  ASSERT_TRUE(csms.wait_until([&] { return csms.connections() >= 2; })) << "the listener never reconnected";
  EXPECT_EQ(race_stop(station), "\"Зарядка остановлена\"");
  ASSERT_EQ(station.stored("SELECT COUNT(*) FROM fueling_order WHERE d_move IS NOT NULL AND volume = 0"), "1");

  csms.set_transactions({dorvant::testing::ev_listed(
      order, R"(,"stopped_at":"2026-06-01T10:00:00Z","energy_consumed_wh":1500,"meter_stop":1500)")});
  csms.set_silent(false);
  csms.drop_streams();
  const auto billed = [&] { return station.wait_until([&] { return race_books(station) == "1500 225000"; }); };
  ASSERT_TRUE(billed()) << "the unheard session was never billed: " << race_books(station);
  const auto own = station.stored(
      "SELECT i.order_id FROM fueling_order fo JOIN order_items i ON i.id = fo.order_item_id WHERE "
      "fo.csms_transaction_id = " +
      std::to_string(kEvStationTransaction));
  EXPECT_NE(own, order);
  EXPECT_FALSE(own.empty());

  station.kill();
  ASSERT_TRUE(station.start());
  ASSERT_TRUE(csms.wait_until([&] { return csms.open_streams() == 1; })) << "the listener never reconnected";
  ASSERT_TRUE(station.wait_until([&] { return csms.requests_to("GET", "/api/v1/transactions").size() >= 2; }))
      << "the restart's recovery never read the list";
  EXPECT_EQ(race_books(station), "1500 225000");
  EXPECT_EQ(station.stored("SELECT COUNT(*) FROM orders WHERE deleted_at IS NULL"), "2");
}

}  // namespace
}  // namespace dorvant::headless
