#pragma once
// Test support: one EV charger on a headless runner, against a charging service of the test's
// own (fakes::CsmsServer in the test process, so it outlives the runner).
//
//   fakes::CsmsServer csms;
//   EvStation station(csms);
//   station.start();                      // a runner on the station's folder, logged in
//   station.set_up();                     // electricity, charger "CP-1" connector 1, shift, service
//   auto order = station.runner().call("ev_start_charging", station.start_args("30"));
//   csms.push(ev_started_event(*order.as_string()));
//   station.kill();                       // SIGKILL; the service keeps its sessions
//   station.runner().outcome("close_active_order", station.close_args(order));
//
// The service's events name the charger "CP-1", connector 1 and transaction kEvStationTransaction.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "fakes/csms_server.hpp"
#include "tests/src/usecases/ev/csms_transaction_json.hpp"
#include "tools/support/pump_station.hpp"

namespace dorvant::testing {

inline constexpr int kEvStationTransaction = 4711;
inline constexpr const char* kEvStationPrice = "1500";

// One EV charger ("CP-1", connector 1) on a runner whose data folder outlives it.
class EvStation {
 public:
  explicit EvStation(const fakes::CsmsServer& csms) : csms_(csms) {}

  // `extra` variables are added to the runner's environment (DORVANT_TEST_EV_START_WAIT_MS, …).
  // `options` go on the runner's command line ("--executor-threads", "2").
  [[nodiscard]] bool start(std::map<std::string, std::string> extra = {},
                           const std::vector<std::string>& options = {}) {
    runner_.reset();
    runner_ = std::make_unique<PumpRunner>(dir_.path(), std::move(extra), options);
    return runner_->ready_and_logged_in();
  }
  void kill() {
    if (runner_) runner_->kill();
    runner_.reset();
  }
  PumpRunner& runner() { return *runner_; }

  // Product (electricity at kEvStationPrice), tank, charger, connector nozzle, shift, and the
  // service's settings; then connected. An empty text, else what failed.
  [[nodiscard]] std::string set_up() {
    auto& r = *runner_;
    const auto id_of = [](const types::Json& row) { return json_text_of(row.find("id")); };
    std::string product_id;
    if (auto failed = make_sold_product(
            r, {"kWh", "kWh", "Energy", "Electricity", "EV", "Electricity", "4780000000999", "999", kEvStationPrice},
            product_id);
        !failed.empty())
      return failed;
    const auto tank = r.data("save_tank", R"({"params":{"id":null,"name":"Grid","protocol":null,"address":null,)"
                                          R"("server_address":null,"server_port":null,"port_name":null,)"
                                          R"("port_speed":null,"product_id":")" +
                                              product_id + R"(","balance":"0","volume_max":"100000"}})");
    tank_ = id_of(tank);
    if (tank_.empty()) return "save_tank";
    const auto charger =
        r.data("save_dispenser", R"({"params":{"id":null,"name":"Charger 1","base_address":1,"port_id":null,)"
                                 R"("camera_id":null,"state":"Active","dispenser_type":"EvCharger",)"
                                 R"("csms_charge_point_id":"CP-1","max_single_volume":"60"}})");
    dispenser_ = id_of(charger);
    if (dispenser_.empty()) return "save_dispenser";
    const auto nozzle =
        r.data("save_nozzle", R"({"params":{"id":null,"address":1,"dispenser_id":")" + dispenser_ + R"(","tank_id":")" +
                                  id_of(tank) + R"(","csms_connector_id":1,"connector_type":"CCS2"}})");
    nozzle_ = id_of(nozzle);
    if (nozzle_.empty()) return "save_nozzle";
    if (r.outcome("open_shift", R"({"params":{"data":[]}})") != "ok") return "open_shift";
    auto config = r.call("get_device_config");
    if (!config.is_object()) return "get_device_config";
    config.set("csms_enabled", true);
    config.set("csms_url", csms_.base_url());
    config.set("csms_api_key", "ev-kill-key");
    const auto saved = r.call("update_device_config", R"({"config":)" + types::write_json(config) + "}");
    if (json_text_of(saved.find("csms_enabled")) != "true") return "update_device_config";
    const auto connected = r.call("csms_connect");
    if (json_text_of(connected.find("connected")) != "true") return "csms_connect: " + types::write_json(connected);
    return "";
  }

  // A runner started, set up and its event listener connected: an empty text, else what failed.
  [[nodiscard]] std::string start_connected(const fakes::CsmsServer& csms) {
    if (!start()) return "start";
    if (auto failed = set_up(); !failed.empty()) return failed;
    if (!csms.wait_until([&] { return csms.open_streams() == 1; })) return "the listener never connected";
    return "";
  }

  const std::string& dispenser_id() const { return dispenser_; }

  // A further connector of the charger (its number on the charge point): its nozzle's id, or "".
  std::string add_connector(int connector) {
    const auto nozzle = runner_->data("save_nozzle", R"({"params":{"id":null,"address":)" + std::to_string(connector) +
                                                         R"(,"dispenser_id":")" + dispenser_ + R"(","tank_id":")" +
                                                         tank_ + R"(","csms_connector_id":)" +
                                                         std::to_string(connector) + R"(,"connector_type":"CCS2"}})");
    return json_text_of(nozzle.find("id"));
  }
  // The start on that connector's nozzle.
  std::string start_args_on(const std::string& nozzle, const std::string& preset_kwh) const {
    return R"({"params":{"dispenser_id":")" + dispenser_ + R"(","nozzle_id":")" + nozzle +
           R"(","preset_type":"Energy","preset_value":")" + preset_kwh + R"("}})";
  }

  std::string start_args(const std::string& preset_kwh) const {
    return R"({"params":{"dispenser_id":")" + dispenser_ + R"(","nozzle_id":")" + nozzle_ +
           R"(","preset_type":"Energy","preset_value":")" + preset_kwh + R"("}})";
  }

  // The close of the order paid in cash with its stored total.
  std::string close_args(const std::string& order) const {
    const auto summ = stored("SELECT summ FROM orders WHERE id = '" + order + "'");
    return R"({"params":{"order_id":")" + order + R"(","payments":[{"payment_type":"Cash","card_id":null,"summ":")" +
           summ + R"(","delivery":0,"transaction":"","ticket":"","data":""}]}})";
  }

  std::string stored(const std::string& sql) const {
    SQLite::Database db(database().string(), SQLite::OPEN_READONLY);
    db.setBusyTimeout(10000);
    SQLite::Statement st(db, sql);
    if (!st.executeStep() || st.getColumn(0).isNull()) return "";
    return st.getColumn(0).getString();
  }

  // Waits for `done`, reading the runner's output meanwhile.
  [[nodiscard]] bool wait_until(const std::function<bool()>& done,
                                std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      runner_->drain(std::chrono::milliseconds(20));
    }
    return done();
  }

  // The runner's logs copied into `into` (a folder of their own there); empty when there were none.
  std::filesystem::path keep_logs(const std::filesystem::path& into) const {
    return keep_runner_logs(dir_.path(), into);
  }

 private:
  std::filesystem::path database() const { return dir_.path() / "station" / "korvane_station.db"; }

  const fakes::CsmsServer& csms_;
  dorvant::testing::TempDir dir_;
  std::unique_ptr<PumpRunner> runner_;
  std::string dispenser_;
  std::string tank_;
  std::string nozzle_;
};

inline std::string ev_started_event(const std::string& order) {
  return R"({"type":"TransactionStarted","data":{"charge_point_id":"CP-1","connector_id":1,"transaction_id":)" +
         std::to_string(kEvStationTransaction) + R"(,"external_order_id":")" + order + R"("}})";
}
inline std::string ev_meter_event(const std::string& order, int wh) {
  return R"({"type":"MeterValuesReceived","data":{"charge_point_id":"CP-1","connector_id":1,"transaction_id":)" +
         std::to_string(kEvStationTransaction) + R"(,"energy_consumed_wh":)" + std::to_string(wh) +
         R"(,"power_w":22000,"soc":48,"external_order_id":")" + order + R"("}})";
}
inline std::string ev_stopped_event(const std::string& order, const char* kwh) {
  return R"({"type":"TransactionStopped","data":{"charge_point_id":"CP-1","connector_id":1,"transaction_id":)" +
         std::to_string(kEvStationTransaction) + R"(,"energy_consumed_kwh":)" + kwh +
         R"(,"total_cost":null,"external_order_id":")" + order + R"("}})";
}
inline std::string ev_listed(const std::string& order, const std::string& extra) {
  return csms_transaction_json(kEvStationTransaction, R"(,"external_order_id":")" + order + "\"" + extra);
}

}  // namespace dorvant::testing
