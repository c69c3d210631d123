// An EV charge survives its runner and a lost event stream: the headless runner is killed with
// SIGKILL while a session runs on the charging service (a fake in the test process, so it outlives
// the runner), or before the service's answer to the remote start, or the event stream is down
// when the service accepts the start; the till recovers the session (at start-up, at the
// stream's reconnect, or from the session's end as it is heard) and bills it exactly once: the
// service's energy at the till's price, whether the session ended while the till was not
// listening or ends later; an end heard again changes nothing, and the order can then be closed.
// While the charge runs the order is not closed.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tools/support/ev_station.hpp"

namespace dorvant::headless {
namespace {

using namespace std::chrono_literals;
using dorvant::testing::csms_transaction_json;
using dorvant::testing::ev_listed;
using dorvant::testing::ev_meter_event;
using dorvant::testing::ev_started_event;
using dorvant::testing::ev_stopped_event;
using dorvant::testing::EvStation;
using dorvant::testing::json_text_of;
using dorvant::testing::kEvStationTransaction;

// Where the session is when the new runner comes up.
struct EvKillCase {
  const char* name;
  bool ended_while_down;
};

TEST(EvKill, ASessionOpenAtAKillIsRecoveredAndBilledOnce) {
  for (const EvKillCase& kase : {EvKillCase{"the session ended while the till was down", true},
                                 EvKillCase{"the session still runs after the restart", false}}) {
    SCOPED_TRACE(kase.name);
    fakes::CsmsServer csms;
    EvStation station(csms);
    ASSERT_EQ(station.start_connected(csms), "");

    const auto started = station.runner().call("ev_start_charging", station.start_args("30"));
    ASSERT_TRUE(started.is_string()) << "the start was refused";
    const auto order = *started.as_string();
    ASSERT_EQ(csms.requests_to("POST", "/api/v1/charge-points/CP-1/remote-start").size(), 1U);

    csms.push(ev_started_event(order));
    csms.push(ev_meter_event(order, 5000));
    const auto open_line =
        "SELECT COUNT(*) FROM fueling_order WHERE csms_transaction_id = " + std::to_string(kEvStationTransaction) +
        " AND d_move IS NULL AND volume = 5";
    ASSERT_TRUE(station.wait_until([&] { return station.stored(open_line) == "1"; }))
        << "the meter value never reached the open line";

    station.kill();
    const auto running = ev_listed(order, "");
    const auto ended =
        ev_listed(order, R"(,"stopped_at":"2026-06-01T10:00:00Z","energy_consumed_wh":12345,"meter_stop":12345)");
    // The session is on the second page: recovery must read every page before it judges.
    std::vector<std::string> list;
    for (int i = 0; i < 3; ++i) list.push_back(csms_transaction_json(100 + i));
    list.push_back(kase.ended_while_down ? ended : running);
    csms.set_transactions(list, 2);

    ASSERT_TRUE(station.start());
    if (!kase.ended_while_down) {
      ASSERT_TRUE(csms.wait_until([&] { return csms.open_streams() == 1; })) << "the listener never reconnected";
      // Recovery has read the list and left the running session open.
      ASSERT_TRUE(csms.wait_until([&] { return csms.requests_to("GET", "/api/v1/transactions?page=2").size() >= 1; }))
          << "recovery never read the second page";
      EXPECT_EQ(station.stored("SELECT COUNT(*) FROM fueling_order WHERE d_move IS NULL"), "1");
      csms.set_transactions({ended}, 100);
      csms.push(ev_stopped_event(order, "12.345"));
    }
    const auto billed_sql = "SELECT COUNT(*) FROM fueling_order WHERE d_move IS NOT NULL";
    ASSERT_TRUE(station.wait_until([&] { return station.stored(billed_sql) == "1"; }))
        << "the session was never billed";
    const auto check_books = [&] {
      EXPECT_EQ(station.stored("SELECT COUNT(*) FROM fueling_order"), "1");
      EXPECT_EQ(station.stored("SELECT CAST(ROUND(volume * 1000) AS INTEGER) FROM fueling_order"), "12345");
      EXPECT_EQ(station.stored("SELECT CAST(ROUND(amount * 10) AS INTEGER) FROM fueling_order"), "185175");
      EXPECT_EQ(station.stored("SELECT CAST(ROUND(summ * 10) AS INTEGER) FROM orders WHERE id = '" + order + "'"),
                "185175");
      EXPECT_EQ(
          station.stored("SELECT COUNT(*) FROM order_items WHERE deleted_at IS NULL AND order_id = '" + order + "'"),
          "1");
    };
    check_books();

    // The end heard again, and a further restart with the session listed as ended: nothing moves.
    csms.push(ev_stopped_event(order, "20"));
    csms.push(ev_meter_event(order, 20000));
    station.kill();
    csms.set_transactions({ended}, 100);
    ASSERT_TRUE(station.start());
    ASSERT_TRUE(csms.wait_until([&] { return csms.open_streams() == 1; }));
    csms.push(ev_stopped_event(order, "20"));
    // The event reaches the page after its order's work is done.
    const auto heard = station.runner().wait_event(
        [](const types::Json& e) { return json_text_of(e.find("type")) == "TransactionStopped"; }, 60s);
    ASSERT_FALSE(heard.is_null()) << "the repeated end never came through";
    check_books();
  }
}

// The books of a charge billed once: 12.345 kWh at 1500, one line, the order's total.
void expect_billed_once(const EvStation& station, const std::string& order) {
  EXPECT_EQ(station.stored("SELECT COUNT(*) FROM fueling_order"), "1");
  EXPECT_EQ(station.stored("SELECT COUNT(*) FROM fueling_order WHERE d_move IS NOT NULL AND csms_transaction_id = " +
                           std::to_string(kEvStationTransaction)),
            "1");
  EXPECT_EQ(station.stored("SELECT CAST(ROUND(volume * 1000) AS INTEGER) FROM fueling_order"), "12345");
  EXPECT_EQ(station.stored("SELECT CAST(ROUND(amount * 10) AS INTEGER) FROM fueling_order"), "185175");
  EXPECT_EQ(station.stored("SELECT CAST(ROUND(summ * 10) AS INTEGER) FROM orders WHERE id = '" + order + "'"),
            "185175");
}

// Waits until the charge carries the session's transaction, still open.
bool charge_tied_open(EvStation& station) {
  return station.wait_until([&] {
    return station.stored("SELECT csms_transaction_id FROM fueling_order WHERE d_move IS NULL") ==
           std::to_string(kEvStationTransaction);
  });
}
// Waits until the charge is billed.
bool charge_billed(EvStation& station) {
  return station.wait_until(
      [&] { return station.stored("SELECT COUNT(*) FROM fueling_order WHERE d_move IS NOT NULL") == "1"; });
}

// The end heard again (and a meter value after it): nothing moves; then the order closes.
void replay_and_close(EvStation& station, fakes::CsmsServer& csms, const std::string& order) {
  // Events kept so far are forgotten: only the replays' own count below.
  (void)station.runner().wait_event([](const types::Json&) { return false; }, 0s);
  csms.push(ev_stopped_event(order, "20"));
  csms.push(ev_meter_event(order, 20000));
  csms.push(ev_stopped_event(order, "20"));
  int heard = 0;
  while (heard < 2) {
    const auto event = station.runner().wait_event(
        [](const types::Json& e) { return json_text_of(e.find("type")) == "TransactionStopped"; }, 60s);
    ASSERT_FALSE(event.is_null()) << "the repeated end never came through";
    ++heard;
  }
  expect_billed_once(station, order);
  EXPECT_EQ(station.runner().outcome("close_active_order", station.close_args(order)), "ok");
  EXPECT_EQ(station.stored("SELECT d_move IS NOT NULL FROM orders WHERE id = '" + order + "'"), "1");
  EXPECT_EQ(station.stored("SELECT CAST(ROUND(summ * 10) AS INTEGER) FROM payments WHERE order_id = '" + order + "'"),
            "185175");
}

const std::string kEvEndedExtra =
    R"(,"stopped_at":"2026-06-01T10:00:00Z","energy_consumed_wh":12345,"meter_stop":12345)";

// Where the session is when the till hears of it again.
enum class UnheardSession { EndedMeanwhile, RunsOn, NotListedYet };

struct UnheardCase {
  const char* name;
  UnheardSession session;
};

// The event stream is down when the service accepts the start: its TransactionStarted is lost.
// When the stream comes back, the recovery finds the session under the order's id (ended: billed;
// running: tied, then billed at its end), or, when the service does not list it yet, the session's
// end names the order and bills the charge.
TEST(EvUnheardStart, AStartAcceptedWhileTheStreamIsDownIsBilledOnce) {
  for (const UnheardCase& kase :
       {UnheardCase{"the session ended before the stream came back", UnheardSession::EndedMeanwhile},
        UnheardCase{"the session runs when the stream comes back", UnheardSession::RunsOn},
        UnheardCase{"the service lists it only later", UnheardSession::NotListedYet}}) {
    SCOPED_TRACE(kase.name);
    fakes::CsmsServer csms;
    EvStation station(csms);
    ASSERT_EQ(station.start_connected(csms), "");

    // The stream goes down; the listener's next connection hears nothing.
    csms.set_silent(true);
    csms.drop_streams();
    ASSERT_TRUE(csms.wait_until([&] { return csms.connections() >= 2; })) << "the listener never reconnected";
    const auto started = station.runner().call("ev_start_charging", station.start_args("30"));
    ASSERT_TRUE(started.is_string()) << "the start was refused";
    const auto order = *started.as_string();
    csms.push(ev_started_event(order));  // lost
    csms.push(ev_meter_event(order, 1000));
    // The service's thread has handled both pushes (its work runs in turn) before it speaks again.
    (void)csms.open_streams();
    EXPECT_EQ(station.stored("SELECT COUNT(*) FROM fueling_order WHERE csms_transaction_id IS NULL"), "1");

    const auto asked_before = csms.requests_to("GET", "/api/v1/transactions").size();
    if (kase.session == UnheardSession::EndedMeanwhile) csms.set_transactions({ev_listed(order, kEvEndedExtra)});
    if (kase.session == UnheardSession::RunsOn) csms.set_transactions({ev_listed(order, "")});
    csms.set_silent(false);
    csms.drop_streams();
    ASSERT_TRUE(csms.wait_until([&] { return csms.connections() >= 3; })) << "the stream never came back";
    ASSERT_TRUE(station.wait_until([&] {
      return csms.requests_to("GET", "/api/v1/transactions").size() > asked_before;
    })) << "the reconnect never looked the charge up";
    if (kase.session == UnheardSession::RunsOn) {
      ASSERT_TRUE(charge_tied_open(station)) << "the running session was never tied to its charge";
      // Still running: the close waits for the charge's end.
      EXPECT_EQ(station.runner().outcome("close_active_order", station.close_args(order)),
                "dispenser_error.order_has_active_fueling");
      csms.push(ev_meter_event(order, 5000));
    }
    if (kase.session != UnheardSession::EndedMeanwhile) csms.push(ev_stopped_event(order, "12.345"));
    ASSERT_TRUE(charge_billed(station)) << "the charge was never billed";
    expect_billed_once(station, order);
    ASSERT_NO_FATAL_FAILURE(replay_and_close(station, csms, order));
  }
}

// The core is killed after it stored the order and sent the remote start, before the service's
// answer. The new runner's start-up recovery finds the session under the order's id: ended, it is
// billed; running, it is tied to the charge and billed at its end.
TEST(EvKill, AKillBeforeTheRemoteStartAnswersLeavesNoChargeUnbilled) {
  for (const UnheardCase& kase :
       {UnheardCase{"the session ended while the till was down", UnheardSession::EndedMeanwhile},
        UnheardCase{"the session still runs after the restart", UnheardSession::RunsOn}}) {
    SCOPED_TRACE(kase.name);
    fakes::CsmsServer csms;
    EvStation station(csms);
    ASSERT_EQ(station.start_connected(csms), "");

    csms.hold_commands(true);
    station.runner().send("ev_start_charging", station.start_args("30"));
    const auto start_path = "/api/v1/charge-points/CP-1/remote-start";
    ASSERT_TRUE(station.wait_until([&] { return csms.requests_to("POST", start_path).size() == 1; }))
        << "the remote start never reached the service";
    station.kill();
    csms.hold_commands(false);
    const auto order = station.stored("SELECT id FROM orders WHERE deleted_at IS NULL AND d_move IS NULL");
    ASSERT_FALSE(order.empty()) << "the order was not stored before the remote start";
    EXPECT_NE(csms.requests_to("POST", start_path)[0].body.find(order), std::string::npos);
    EXPECT_EQ(station.stored("SELECT COUNT(*) FROM fueling_order WHERE csms_transaction_id IS NULL"), "1");

    csms.set_transactions(
        {ev_listed(order, kase.session == UnheardSession::EndedMeanwhile ? kEvEndedExtra : std::string())});
    ASSERT_TRUE(station.start());
    if (kase.session == UnheardSession::RunsOn) {
      ASSERT_TRUE(charge_tied_open(station)) << "the running session was never tied to its charge";
      ASSERT_TRUE(csms.wait_until([&] { return csms.open_streams() == 1; })) << "the listener never reconnected";
      csms.push(ev_stopped_event(order, "12.345"));
    }
    ASSERT_TRUE(charge_billed(station)) << "the charge was never billed";
    expect_billed_once(station, order);
    ASSERT_NO_FATAL_FAILURE(replay_and_close(station, csms, order));
  }
}

// A close while the car charges is refused in words; once the session's end is billed, the order
// closes with the whole session's money.
TEST(EvClose, AnOrderIsNotClosedWhileItsChargeRuns) {
  fakes::CsmsServer csms;
  EvStation station(csms);
  ASSERT_EQ(station.start_connected(csms), "");
  const auto started = station.runner().call("ev_start_charging", station.start_args("30"));
  ASSERT_TRUE(started.is_string()) << "the start was refused";
  const auto order = *started.as_string();
  csms.push(ev_started_event(order));
  csms.push(ev_meter_event(order, 1000));
  ASSERT_TRUE(station.wait_until([&] {
    return station.stored("SELECT COUNT(*) FROM fueling_order WHERE volume = 1 AND csms_transaction_id IS NOT NULL") ==
           "1";
  })) << "the meter value never reached the open line";
  // The service still lists the session as running when the close asks it.
  csms.set_transactions({ev_listed(order, "")});

  EXPECT_EQ(station.runner().outcome("close_active_order", station.close_args(order)),
            "dispenser_error.order_has_active_fueling");
  EXPECT_EQ(station.stored("SELECT d_move IS NULL FROM orders WHERE id = '" + order + "'"), "1");
  EXPECT_EQ(station.stored("SELECT COUNT(*) FROM payments"), "0");

  csms.push(ev_meter_event(order, 3500));
  csms.push(ev_stopped_event(order, "12.345"));
  ASSERT_TRUE(station.wait_until([&] {
    return station.stored("SELECT COUNT(*) FROM fueling_order WHERE d_move IS NOT NULL") == "1";
  })) << "the charge was never billed";
  expect_billed_once(station, order);
  EXPECT_EQ(station.runner().outcome("close_active_order", station.close_args(order)), "ok");
  EXPECT_EQ(station.stored("SELECT CAST(ROUND(summ * 10) AS INTEGER) FROM payments WHERE order_id = '" + order + "'"),
            "185175");
}

}  // namespace
}  // namespace dorvant::headless
