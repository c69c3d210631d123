// An EV charge survives its runner: the headless runner is killed with SIGKILL while a session
// runs on the charging service (a fake in the test process, so it outlives the runner), and a new
// runner on the same folder connects again at start-up, recovers the session and bills it exactly
// once: the service's energy at the till's price, whether the session ended while the till was
// down or ends after the restart; a TransactionStopped heard again later changes nothing.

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
    ASSERT_TRUE(station.start());
    ASSERT_EQ(station.set_up(), "");
    ASSERT_TRUE(csms.wait_until([&] { return csms.open_streams() == 1; })) << "the listener never connected";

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

}  // namespace
}  // namespace dorvant::headless
