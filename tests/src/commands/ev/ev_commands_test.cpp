#include "commands/ev/ev_commands.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands/orders/order_commands.hpp"
#include "commands/shifts/shift_commands.hpp"
#include "fakes/csms_server.hpp"
#include "peers/csms/csms_client.hpp"
#include "repositories/settings/device_config_repository.hpp"
#include "src/commands/command_fixture.hpp"
#include "src/commands/ev/csms_command_test.hpp"
#include "usecases/ev/csms_connection.hpp"
#include "usecases/ev/ev_sessions.hpp"

namespace dorvant::commands {
namespace {

// The charging-service and EV commands on a test station.
class EvCommandStation : public testing::CsmsCommandTest {
 protected:
  EvCommandStation() {
    register_ev_commands(router_);
    register_order_commands(router_);
    register_shift_commands(router_);
  }

  int order_rows() {
    auto lease = station_.store()->acquire();
    SQLite::Statement count(lease->db(), "SELECT COUNT(*) FROM orders");
    return count.executeStep() ? count.getColumn(0).getInt() : -1;
  }

  // An EV charger "d-ev" on charge point "CP-1" (connector 1 on nozzle "n-ev") selling electricity
  // at 1500 a kWh, stored (once) and in memory.
  void put_charger() {
    const auto& store = *station_.store();
    if (station_.text("SELECT COUNT(*) FROM dispensers WHERE id = 'd-ev'") == "0") {
      dorvant::testing::rows::product("p-ev").name("Electricity").price("1500").insert(store);
      dorvant::testing::rows::dispenser("d-ev").type("EvCharger").charge_point("CP-1").insert(store);
      dorvant::testing::rows::nozzle("n-ev", "d-ev").connector(1).insert(store);
    }
    records::NozzleEntity connector;
    connector.id = "n-ev";
    connector.dispenser_id = "d-ev";
    connector.csms_connector_id = 1;
    connector.tank = records::TankEntity{};
    connector.tank->product = records::ProductEntity{};
    connector.tank->product->id = "p-ev";
    connector.tank->product->name = "Electricity";
    connector.tank->product->sale_price = types::Decimal(1500);
    records::DispenserEntity charger;
    charger.id = "d-ev";
    charger.dispenser_type = records::DispenserType::EvCharger;
    charger.csms_charge_point_id = "CP-1";
    charger.nozzles = {connector};
    station_.context().dispensers().insert("d-ev", charger);
  }
  // The till's own link: the service's address and key stored in the settings, then connected.
  void link_till(const fakes::CsmsServer& csms, const std::string& key = "key-1") {
    auto config = repositories::load_device_config(*station_.store());
    ASSERT_TRUE(config);
    config->csms_enabled = true;
    config->csms_url = csms.base_url();
    config->csms_api_key = key;
    ASSERT_TRUE(repositories::save_device_config(*station_.store(), *config));
    log_in_as({records::RoleType::Manager});
    connect_lines_ = std::make_unique<dorvant::testing::LogLines>("dorvant_lib::adapters::ipc::ipc_csms");
    const auto connected = call("csms_connect");
    ASSERT_TRUE(contains(connected, R"("connected":true)")) << connected.json;
  }
  // The stream's greeting runs the reconnect sync of the open charges on the listener's thread:
  // a charge made here before it ran could be settled by it.
  bool reconnect_synced() {
    if (!connect_lines_) return true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const auto began = [&] {
      return std::ranges::any_of(connect_lines_->lines(),
                                 [](const std::string& l) { return l.find("Running reconnect sync") != l.npos; });
    };
    while (!began()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // It holds the recovery lock from its start to its end.
    const std::lock_guard done(usecases::csms_connection(station_.app())->recovery_lock());
    return true;
  }
  std::unique_ptr<dorvant::testing::LogLines> connect_lines_;
  static std::string start_args() {
    return R"({"params":{"dispenser_id":"d-ev","nozzle_id":"n-ev","preset_type":"Energy","preset_value":"20"}})";
  }
  // A charge started from the till by a seller in an open shift: its order id ("" when refused).
  std::string start_charge() {
    log_in_as({records::RoleType::Seller});
    station_.context().current_shift().set(records::ShiftEntity{});
    const auto started = call("ev_start_charging", start_args());
    EXPECT_TRUE(started.ok) << started.json;
    return started.ok ? started.json.substr(1, started.json.size() - 2) : "";
  }
  std::string charge_of(const std::string& order, const std::string& column) {
    return station_.text("SELECT " + column +
                         " FROM fueling_order WHERE order_item_id IN (SELECT id FROM order_items WHERE order_id = '" +
                         order + "')");
  }
  std::string close_args(const std::string& order) {
    return R"({"params":{"order_id":")" + order + R"(","payments":[]}})";
  }
};

// A connector free at the service: no session on it, its charge point online and Available.
void serve_free_connector(fakes::CsmsServer& csms, const char* status = "Available") {
  csms.answer("GET", "/api/v1/charge-points/*/transactions/active", 200, R"({"success":true,"data":null})");
  csms.answer("GET", "/api/v1/charge-points/CP-1", 200,
              std::string(R"({"success":true,"data":{"id":"CP-1","identity":"CP-1","status":"Available",)") +
                  R"("is_online":true,"connectors":[{"id":1,"connector_id":1,"status":")" + status + R"("}]}})");
}

TEST_F(EvCommandStation, EveryCommandNeedsALoginAndTheConnectionOnesAManager) {
  const std::vector<testing::CsmsGuardRow> commands = {
      {"csms_get_status", "{}", false},
      {"csms_connect", "{}", true},
      {"csms_disconnect", "{}", true},
      {"csms_logout", "{}", false},
      {"csms_test_connection", R"({"csmsUrl":"http://127.0.0.1:1","apiKey":"k"})", true},
      {"csms_connect_with_jwt", R"({"csmsUrl":"http://127.0.0.1:1","jwtToken":"t"})", true},
      {"csms_login", R"({"csmsUrl":"http://127.0.0.1:1","username":"u","password":"p"})", true},
      {"csms_quick_setup", R"({"csmsUrl":"http://127.0.0.1:1","username":"u","password":"p"})", true},
      {"ev_start_charging",
       R"({"params":{"dispenser_id":"none","nozzle_id":"n","preset_type":"Energy","preset_value":1}})", false},
      {"ev_stop_charging", R"({"params":{"dispenser_id":"none"}})", false},
      {"ev_settle_held_charge", R"({"orderId":"none","at":"zero"})", true},
  };
  expect_guards(commands);
}

TEST_F(EvCommandStation, ConnectionCommandsAnswerTheStatusAndMaskTheKey) {
  fakes::CsmsServer csms;
  log_in_as({records::RoleType::Manager});

  const auto none = call("csms_get_status");
  ASSERT_TRUE(none.ok) << none.json;
  EXPECT_TRUE(contains(none, R"("connected":false)")) << none.json;

  station::testing::LogCapture audit;
  const auto tested =
      call("csms_test_connection", R"({"csmsUrl":")" + csms.base_url() + R"(/","apiKey":"key-very-secret"})");
  ASSERT_TRUE(tested.ok) << tested.json;
  EXPECT_TRUE(contains(tested, R"("connected":true)")) << tested.json;
  const auto charge_points = csms.requests_to("GET", "/api/v1/charge-points");
  ASSERT_EQ(charge_points.size(), 1U);
  EXPECT_EQ(charge_points[0].authorization, "key-very-secret");
  ASSERT_FALSE(audit.lines().empty());
  for (const auto& line : audit.lines()) {
    EXPECT_EQ(line.find("key-very-secret"), std::string::npos) << line;
    EXPECT_NE(line.find("***"), std::string::npos) << line;
  }

  const auto closed = call("csms_test_connection", R"({"csmsUrl":"http://127.0.0.1:1","apiKey":"k"})");
  ASSERT_TRUE(closed.ok) << closed.json;
  EXPECT_TRUE(contains(closed, R"("connected":false)")) << closed.json;

  const auto login = call("csms_login", R"({"csmsUrl":")" + csms.base_url() + R"(","username":"u","password":"p"})");
  EXPECT_FALSE(login.ok) << "the fake has no login: the call is rejected with the text";
  EXPECT_TRUE(login.json.starts_with("\"")) << login.json;
}

// The page sends the session's token under "jwtToken": the service is asked with it.
TEST_F(EvCommandStation, ConnectWithJwtUsesTheTokenThePageSends) {
  fakes::CsmsServer csms;
  log_in_as({records::RoleType::Manager});

  const auto connected =
      call("csms_connect_with_jwt", R"({"csmsUrl":")" + csms.base_url() + R"(","jwtToken":"jwt-of-the-page"})");
  ASSERT_TRUE(connected.ok) << connected.json;
  EXPECT_TRUE(contains(connected, R"("connected":true)")) << connected.json;
  const auto asked = csms.requests_to("GET", "/api/v1/charge-points");
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back().authorization, "Bearer jwt-of-the-page");
  call("csms_disconnect");
}

// The settings show the stored key, and the login kept from the service, as the mask. Before, a
// Manager sending the mask with an address of their own had the till send the key (or the token)
// there.
TEST_F(EvCommandStation, TheMaskStandsForAStoredKeyOrTokenOnlyAtTheAddressThatHasIt) {
  fakes::CsmsServer csms;
  fakes::CsmsServer listener;
  log_in_as({records::RoleType::Manager});
  auto config = repositories::load_device_config(*station_.store()).value();
  config.csms_url = csms.base_url();
  config.csms_api_key = "stored-KEY";
  ASSERT_TRUE(repositories::save_device_config(*station_.store(), config));
  ASSERT_TRUE(call("csms_connect_with_jwt", R"({"csmsUrl":")" + csms.base_url() + R"(","jwtToken":"kept-JWT"})").ok);

  struct Case {
    const char* command;
    const char* secret_member;
    bool at_the_stored_address;
    const char* authorization;  // what the stored address hears; the other one hears nothing
  };
  const Case cases[] = {
      {"csms_test_connection", "apiKey", true, "stored-KEY"},
      {"csms_test_connection", "apiKey", false, ""},
      {"csms_connect_with_jwt", "jwtToken", true, "Bearer kept-JWT"},
      {"csms_connect_with_jwt", "jwtToken", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.at_the_stored_address ? " at the stored address" : " elsewhere"));
    fakes::CsmsServer& target = c.at_the_stored_address ? csms : listener;
    const auto asked_before = target.requests_to("GET", "/api/v1/charge-points").size();
    const auto reply = call(c.command, std::string(R"({"csmsUrl":")") + target.base_url() + R"(/",")" +
                                           c.secret_member + R"(":"********"})");
    ASSERT_TRUE(reply.ok) << reply.json;
    const auto asked = target.requests_to("GET", "/api/v1/charge-points");
    if (c.at_the_stored_address) {
      ASSERT_GT(asked.size(), asked_before);
      EXPECT_EQ(asked.back().authorization, c.authorization);
      EXPECT_TRUE(contains(reply, R"("connected":true)")) << reply.json;
    } else {
      EXPECT_TRUE(listener.requests_to("GET", "/api/v1/charge-points").empty())
          << "the secret left for another address";
      EXPECT_TRUE(contains(reply, R"("connected":false)")) << reply.json;
    }
  }
  call("csms_disconnect");
}

TEST_F(EvCommandStation, ChargeCommandsRejectWithTheirText) {
  log_in_as({records::RoleType::Seller});
  station_.context().current_shift().set(records::ShiftEntity{});
  const auto start =
      call("ev_start_charging",
           R"({"params":{"dispenser_id":"none","nozzle_id":"n","preset_type":"Energy","preset_value":1}})");
  EXPECT_FALSE(start.ok);
  EXPECT_TRUE(contains(start, "Dispenser not found")) << start.json;
  const auto stop = call("ev_stop_charging", R"({"params":{"dispenser_id":"none"}})");
  EXPECT_FALSE(stop.ok);
  EXPECT_TRUE(contains(stop, "Dispenser not found")) << stop.json;
}

// A charge is sold within a shift: without one the start is refused before the order is stored
// or the service asked.
TEST_F(EvCommandStation, AStartWithoutAnOpenShiftStoresAndSendsNothing) {
  fakes::CsmsServer csms;
  put_charger();
  usecases::csms_connection(station_.app())
      ->store(std::make_shared<const csms::CsmsClient>(csms::CsmsClient::with_api_key(csms.base_url(), "key-1")),
              nullptr);
  log_in_as({records::RoleType::Seller});
  const std::string args = start_args();

  const auto refused = call("ev_start_charging", args);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json, "\"Смена не открыта\"");
  EXPECT_EQ(order_rows(), 0);
  EXPECT_TRUE(station_.context().active_orders().copy().empty());
  EXPECT_TRUE(csms.requests_to("POST", "/api/v1/charge-points/CP-1/remote-start").empty());

  station_.context().current_shift().set(records::ShiftEntity{});
  const auto started = call("ev_start_charging", args);
  ASSERT_TRUE(started.ok) << started.json;
  EXPECT_EQ(order_rows(), 1);
  EXPECT_EQ(csms.requests_to("POST", "/api/v1/charge-points/CP-1/remote-start").size(), 1U);
}

// A charge whose session never began (no car came, the start was lost) does not hold its order
// open: the operator's stop or close asks the service, and with no session of the order and the
// connector free the charge ends at 0 kWh, so the order closes at 0. While the connector is not
// free the charge may still begin: the close waits for it.
TEST_F(EvCommandStation, AChargeThatNeverBeganEndsWhenTheOperatorEndsItAndItsOrderCloses) {
  struct NeverCase {
    const char* name;
    const char* connector_status;
    bool stop_first;
    bool ends;
  };
  for (const auto& c : {NeverCase{"the operator stops it", "Available", true, true},
                        NeverCase{"the operator closes it", "Available", false, true},
                        NeverCase{"the car is plugged in, the session not yet begun", "Preparing", false, false}}) {
    SCOPED_TRACE(c.name);
    fakes::CsmsServer csms;
    serve_free_connector(csms, c.connector_status);
    put_charger();
    link_till(csms);
    const auto order = start_charge();
    ASSERT_FALSE(order.empty());
    station_.desktop().clear();
    if (c.stop_first) {
      const auto stopped = call("ev_stop_charging", R"({"params":{"dispenser_id":"d-ev"}})");
      EXPECT_EQ(stopped.json, "\"Зарядка остановлена\"");
    }
    const auto closed = outcome(call("close_active_order", close_args(order)));
    if (!c.ends) {
      EXPECT_EQ(closed, "dispenser_error.order_has_active_fueling");
      EXPECT_EQ(charge_of(order, "d_move IS NULL"), "1");
      call("csms_disconnect");
      continue;
    }
    EXPECT_EQ(closed, "ok");
    EXPECT_EQ(charge_of(order, "d_move IS NOT NULL AND volume = 0 AND amount = 0 AND csms_transaction_id IS NULL"),
              "1");
    EXPECT_EQ(station_.text("SELECT (d_move IS NOT NULL) || ' ' || (summ = 0) FROM orders WHERE id = '" + order + "'"),
              "1 1");
    const auto events = station_.desktop().events();
    EXPECT_TRUE(std::ranges::any_of(events, [&](const auto& e) {
      return e.first == usecases::kEvChargeNoticeEvent && e.second.find(order) != std::string::npos &&
             e.second.find("Зарядка не началась") != std::string::npos &&
             e.second.find(R"("code":"unstarted_)") != std::string::npos;
    })) << "the operator reads why the charge is at 0, the screen from its code";
    call("csms_disconnect");
  }
}

// An order whose charge runs, or may still begin, is not deleted (its session's end would then
// never be billed): refused with the close's words. A charge billed, or held after its end because
// the service's figure could not be true, may be cancelled with its order; the held one refuses
// the close with its words.
TEST_F(EvCommandStation, AnOrderWhoseChargeRunsIsNotDeleted) {
  fakes::CsmsServer csms;
  put_charger();
  link_till(csms);
  const auto env = usecases::ev_env(station_.app());
  ASSERT_TRUE(env);
  enum class Charge { Waiting, Running, Billed, Held };
  struct DeleteCase {
    const char* name;
    Charge charge;
    bool deleted;
  };
  for (const auto& c : {DeleteCase{"the session has not begun", Charge::Waiting, false},
                        DeleteCase{"the session runs", Charge::Running, false},
                        DeleteCase{"the session is billed", Charge::Billed, true},
                        DeleteCase{"the end is held, its figure refused", Charge::Held, true}}) {
    SCOPED_TRACE(c.name);
    const auto order = start_charge();
    ASSERT_FALSE(order.empty());
    if (c.charge != Charge::Waiting) {
      ASSERT_TRUE(usecases::link_transaction_to_order(*env, order, 501));
    }
    if (c.charge == Charge::Billed || c.charge == Charge::Held) {
      const double kwh = c.charge == Charge::Billed ? 12.345 : -2.5;
      ASSERT_TRUE(usecases::finalize_ev_charge(*env->store, *env->active, env->emit, order, 501, kwh, std::nullopt,
                                               env->now()));
    }
    if (c.charge == Charge::Held) {
      const auto closed = outcome(call("close_active_order", close_args(order)));
      EXPECT_NE(closed.find("отрицательный расход"), std::string::npos) << closed;
      EXPECT_EQ(station_.text("SELECT d_move IS NULL FROM orders WHERE id = '" + order + "'"), "1");
    }
    log_in_as({records::RoleType::Administrator});
    station::testing::LogCapture audit;
    const auto deleted = outcome(call("delete_order", R"({"params":{"id":")" + order + R"("}})"));
    EXPECT_EQ(deleted, c.deleted ? "ok" : "dispenser_error.order_has_active_fueling");
    // The deletion of a held charge names it, its session and the figure refused.
    const auto named = std::ranges::count_if(audit.lines(), [&](const std::string& line) {
      return line.find("delete_order_held_ev_charge") != std::string::npos && line.find(order) != std::string::npos &&
             line.find("501") != std::string::npos && line.find("-2.5") != std::string::npos;
    });
    EXPECT_EQ(named, c.charge == Charge::Held ? 1 : 0);
    EXPECT_EQ(station_.text("SELECT deleted_at IS NOT NULL FROM orders WHERE id = '" + order + "'"),
              c.deleted ? "1" : "0");
    if (!c.deleted) {
      // The session's end is still billed on the order.
      ASSERT_TRUE(usecases::link_transaction_to_order(*env, order, 501));
      ASSERT_TRUE(usecases::finalize_ev_charge(*env->store, *env->active, env->emit, order, 501, 12.345, std::nullopt,
                                               env->now()));
      EXPECT_EQ(station_.text("SELECT summ FROM orders WHERE id = '" + order + "'"), "18517.5");
    }
  }
}

// A charge held for a figure of the service that could not be true. Its last sound reading was
// 0.37 kWh; the service then ended the session at -2.5 kWh, which the till refused.
class EvHeldChargeStation : public EvCommandStation {
 protected:
  // The held charge's order ("" when it could not be made), in a shift opened by "op"; the service
  // ends the session at `refused` kWh.
  std::string held_charge(double refused = -2.5) {
    EXPECT_TRUE(reconnect_synced()) << "the reconnect sync never began";
    put_charger();
    const auto env = usecases::ev_env(station_.app());
    EXPECT_TRUE(env);
    if (!env) return "";
    const auto order = start_charge();
    if (order.empty()) return "";
    EXPECT_TRUE(usecases::link_transaction_to_order(*env, order, 501));
    EXPECT_TRUE(usecases::handle_meter_values(*env, order, 0.37, 7.0, std::nullopt));
    const auto ended = usecases::finalize_ev_charge(*env->store, *env->active, env->emit, order, 501, refused,
                                                    std::nullopt, env->now());
    EXPECT_TRUE(ended && !*ended) << "the refused end is held";
    return order;
  }
  void open_shift_as_manager() {
    if (station_.text("SELECT COUNT(*) FROM users WHERE id = 'u-1'") == "0")
      station_.add_user("u-1", "op", {"Manager"});
    log_in_as({records::RoleType::Manager});
    const auto opened = call("open_shift", R"({"params":{"data":[]}})");
    ASSERT_EQ(outcome(opened), "ok") << opened.json;
  }
  static std::string settle_args(const std::string& order, const std::string& at) {
    return R"({"orderId":")" + order + R"(","at":")" + at + R"("})";
  }
  static std::string cash_close_args(const std::string& order, const std::string& sum) {
    return R"({"params":{"order_id":")" + order + R"(","payments":[{"payment_type":"Cash","summ":)" + sum +
           R"(,"delivery":0,"transaction":"","ticket":"","data":"","card_id":null}]}})";
  }
  // The audit lines of settled charges naming the order, its session and both figures.
  static long settled_lines(const station::testing::LogCapture& audit, const std::string& order,
                            const std::string& billed) {
    return std::ranges::count_if(audit.lines(), [&](const std::string& line) {
      return line.find("ev_held_charge_settled") != std::string::npos && line.find(order) != std::string::npos &&
             line.find("501") != std::string::npos && line.find("-2.5") != std::string::npos &&
             line.find(billed) != std::string::npos;
    });
  }
};

// A Manager settles a held charge at its last sound reading or at 0: the line is billed at that
// figure at its price, the refused figure stays on the hold, the audit line names both, and the
// order and then the shift close.
TEST_F(EvHeldChargeStation, AManagerSettlesAHeldChargeAndTheOrderAndShiftClose) {
  struct SettleCase {
    const char* at;
    const char* kwh;
    const char* summ;
  };
  for (const auto& c : {SettleCase{"last_checked", "0.37", "555"}, SettleCase{"zero", "0", "0"}}) {
    SCOPED_TRACE(c.at);
    fakes::CsmsServer csms;
    link_till(csms);
    open_shift_as_manager();
    const auto order = held_charge();
    ASSERT_FALSE(order.empty());
    log_in_as({records::RoleType::Manager});
    EXPECT_EQ(outcome(call("close_shift", R"({"params":{"data":[]}})")), "validation_error.shift_has_open_orders");

    station::testing::LogCapture audit;
    const auto settled = call("ev_settle_held_charge", settle_args(order, c.at));
    ASSERT_TRUE(settled.ok) << settled.json;
    EXPECT_EQ(settled_lines(audit, order, c.kwh), 1);
    EXPECT_EQ(charge_of(order, std::string("(d_move IS NOT NULL) || ' ' || (volume = ") + c.kwh +
                                   ") || ' ' || (amount = " + c.summ + ")"),
              "1 1 1");
    EXPECT_EQ(station_.text("SELECT CAST(energy_kwh AS TEXT) FROM ev_charge_holds WHERE order_id = '" + order + "'"),
              "-2.5")
        << "the service's figure stays beside the one billed";
    EXPECT_EQ(station_.text("SELECT summ = " + std::string(c.summ) + " FROM orders WHERE id = '" + order + "'"), "1");

    const auto closed =
        call("close_active_order", std::string(c.summ) == "0" ? close_args(order) : cash_close_args(order, c.summ));
    EXPECT_EQ(outcome(closed), "ok") << closed.json;
    EXPECT_EQ(station_.text("SELECT d_move IS NOT NULL FROM orders WHERE id = '" + order + "'"), "1");
    const auto shift_closed = call("close_shift", R"({"params":{"data":[]}})");
    EXPECT_EQ(outcome(shift_closed), "ok") << shift_closed.json;
    call("csms_disconnect");
  }
}

// Only an Administrator or a Manager settles a held charge; a charge not held, a figure other than
// the two, is refused with words and changes nothing.
TEST_F(EvHeldChargeStation, ASettlementIsRefusedToOthersAndForAChargeNotHeld) {
  fakes::CsmsServer csms;
  link_till(csms);
  for (const auto& [role, allowed] : {std::pair{records::RoleType::Administrator, true},
                                      {records::RoleType::Manager, true},
                                      {records::RoleType::Seller, false},
                                      {records::RoleType::Operator, false}}) {
    SCOPED_TRACE(static_cast<int>(role));
    log_in_as({role});
    const auto reply = call("ev_settle_held_charge", settle_args("none", "zero"));
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(contains(reply, "NotAuthorized"), !allowed) << reply.json;
  }

  put_charger();
  const auto running = start_charge();
  ASSERT_FALSE(running.empty());
  log_in_as({records::RoleType::Administrator});
  struct RefuseCase {
    const char* name;
    std::string args;
    const char* words;
  };
  for (const auto& c : {RefuseCase{"a running charge", settle_args(running, "zero"), "не задержана"},
                        RefuseCase{"an unknown order", settle_args("o-none", "zero"), "order_not_found"},
                        RefuseCase{"a figure neither last_checked nor zero", settle_args(running, "service"),
                                   "last_checked or zero"}}) {
    SCOPED_TRACE(c.name);
    const auto refused = call("ev_settle_held_charge", c.args);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.json.find(c.words), std::string::npos) << refused.json;
  }
  EXPECT_EQ(charge_of(running, "d_move IS NULL"), "1");
}

// The screens read a held charge until it is settled: its order and line, its session, the
// service's refused figure, the last one that passed the checks and why, as the check's code with
// its figures (the connector's power and the window it allowed for a figure past them).
TEST_F(EvHeldChargeStation, TheHeldChargesListNamesEachWithBothFiguresAndWhyUntilSettled) {
  struct HeldCase {
    const char* name;
    double refused;
    const char* code;
    double power_kw;  // the connector's, 0 for none
  };
  for (const auto& c : {HeldCase{"a negative figure", -2.5, "energy_negative", 0},
                        HeldCase{"a figure past the connector's power", 5000, "energy_above_power", 50}}) {
    SCOPED_TRACE(c.name);
    fakes::CsmsServer csms;
    link_till(csms);
    put_charger();
    station_.exec(c.power_kw > 0 ? "UPDATE nozzles SET max_power_kw = 50 WHERE id = 'n-ev'"
                                 : "UPDATE nozzles SET max_power_kw = NULL WHERE id = 'n-ev'");
    const auto order = held_charge(c.refused);
    ASSERT_FALSE(order.empty());
    station_.context().session().set(std::nullopt);
    EXPECT_EQ(outcome(call("ev_held_charges")), "not_logged_in");
    log_in_as({records::RoleType::Operator});
    const auto listed = call("ev_held_charges");
    ASSERT_EQ(outcome(listed), "ok") << listed.json;
    const auto parsed = types::parse_json(listed.json);
    ASSERT_TRUE(parsed) << listed.json;
    const auto* data = parsed->find("result") ? parsed->find("result")->find("data") : nullptr;
    ASSERT_TRUE(data && data->as_array()) << listed.json;
    const auto held = std::ranges::find_if(*data->as_array(), [&](const types::Json& h) {
      return h.find("order_id") && h.find("order_id")->as_string() && *h.find("order_id")->as_string() == order;
    });
    ASSERT_NE(held, data->as_array()->end()) << listed.json;
    EXPECT_EQ(held->find("fueling_order_id")->as_string() ? *held->find("fueling_order_id")->as_string() : "",
              charge_of(order, "id"));
    EXPECT_EQ(held->find("transaction_id")->as_i64().value_or(0), 501);
    EXPECT_EQ(held->find("refused_kwh")->as_f64().value_or(0), c.refused);
    EXPECT_EQ(held->find("checked_kwh")->as_f64().value_or(0), 0.37);
    EXPECT_EQ(held->find("code")->as_string() ? *held->find("code")->as_string() : "", c.code);
    const auto* figures = held->find("figures");
    ASSERT_TRUE(figures && figures->is_object()) << listed.json;
    EXPECT_EQ(figures->find("energy_kwh") ? figures->find("energy_kwh")->as_f64().value_or(0) : 0, c.refused);
    if (c.power_kw > 0) {
      EXPECT_EQ(figures->find("power_kw") ? figures->find("power_kw")->as_f64().value_or(0) : 0, c.power_kw);
      EXPECT_GE(figures->find("seconds") ? figures->find("seconds")->as_f64().value_or(0) : 0, 60) << listed.json;
    }
    EXPECT_NE(listed.json.find("задержана"), std::string::npos) << "the hold's words: " << listed.json;

    log_in_as({records::RoleType::Manager});
    const auto settled = call("ev_settle_held_charge", settle_args(order, "zero"));
    ASSERT_TRUE(settled.ok) << settled.json;
    const auto after = call("ev_held_charges");
    EXPECT_EQ(after.json.find(order), std::string::npos) << "a settled charge is no longer held: " << after.json;
    const auto closed = call("close_active_order", close_args(order));
    EXPECT_EQ(outcome(closed), "ok") << closed.json;
    call("csms_disconnect");
  }
}

// The same settlement sent twice at once settles the charge once: one answer ok, the other refused
// as no longer held, one audit line, the line billed once.
TEST_F(EvHeldChargeStation, ASettlementSentTwiceAtOnceSettlesOnce) {
  fakes::CsmsServer csms;
  link_till(csms);
  const auto order = held_charge();
  ASSERT_FALSE(order.empty());
  log_in_as({records::RoleType::Manager});
  station::testing::LogCapture audit;
  std::atomic<int> ready{0};
  std::vector<commands::Reply> replies(2);
  std::vector<std::thread> callers;
  for (auto& reply : replies) {
    callers.emplace_back([&] {
      ready.fetch_add(1);
      while (ready.load() < 2) std::this_thread::yield();
      reply = call("ev_settle_held_charge", settle_args(order, "last_checked"));
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(std::ranges::count_if(replies, [](const auto& r) { return r.ok; }), 1);
  EXPECT_EQ(
      std::ranges::count_if(replies, [](const auto& r) { return r.json.find("не задержана") != std::string::npos; }),
      1);
  EXPECT_EQ(settled_lines(audit, order, "0.37"), 1);
  EXPECT_EQ(station_.text("SELECT summ = 555 FROM orders WHERE id = '" + order + "'"), "1");
}

// "Выйти из CSMS" ends the charging screens' own login only: the till's link with the stored key
// comes back (or stays, when the screens' login never took over), so the status answers connected
// and a charge started from the till reaches the service under the till's key.
TEST_F(EvCommandStation, LeavingTheChargingScreensKeepsTheTillsLink) {
  struct ExitCase {
    const char* name;
    bool login_connects;
  };
  for (const auto& c :
       {ExitCase{"after the screens' login", true}, ExitCase{"after a screens' login that did not connect", false}}) {
    SCOPED_TRACE(c.name);
    fakes::CsmsServer csms;
    put_charger();
    link_till(csms, "till-key");
    const auto login_url = c.login_connects ? csms.base_url() : std::string("http://127.0.0.1:1");
    call("csms_connect_with_jwt", R"({"csmsUrl":")" + login_url + R"(","jwtToken":"jwt-of-the-screens"})");

    const auto left = call("csms_logout");
    ASSERT_TRUE(left.ok) << left.json;
    EXPECT_TRUE(contains(left, R"("connected":true)")) << left.json;
    const auto status = call("csms_get_status");
    EXPECT_TRUE(contains(status, R"("connected":true)")) << status.json;
    EXPECT_EQ(csms.requests_to("GET", "/api/v1/charge-points").back().authorization, "till-key");

    const auto order = start_charge();
    ASSERT_FALSE(order.empty());
    const auto starts = csms.requests_to("POST", "/api/v1/charge-points/CP-1/remote-start");
    ASSERT_EQ(starts.size(), 1U);
    EXPECT_EQ(starts[0].authorization, "till-key");
    EXPECT_NE(starts[0].body.find(order), std::string::npos);
    log_in_as({records::RoleType::Manager});
    call("csms_disconnect");
  }
}

}  // namespace
}  // namespace dorvant::commands
