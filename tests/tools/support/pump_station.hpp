#pragma once
// Test support: one dispenser on a pump simulator, run by the headless runner.
//
//   PumpStation station("Shelf");              // a simulator with nozzle 1 at kPumpStationPrice
//   station.start();                           // a runner on the station's folder, logged in
//   station.set_up();                          // product, price, tank, port, dispenser, nozzle, shift
//   station.pump().lift(1);
//   auto order = station.runner().data("start_fueling", station.preset_args("Volume", "5"));
//   station.runner().wait_event([](const types::Json& e) { ... }, 20s);
//   station.kill();                            // SIGKILL; the simulator keeps pouring
//   station.start();                           // a new runner on the same folder
//   wait_draining(station, [&] { ... }, 60s);  // a state awaited, the runner's output read meanwhile
//   wait_requests(station, 30);                // the pump asked 30 more times
//   count_of(station, "SELECT COUNT(*) ...");  // a count from the database file
//
// Everything the station is made of is created through the runner's own commands; fleet rows
// (client, signed contract, quota, card) are written into the database file, since signing a
// contract through commands takes a payment flow no pour test is about. The simulator lives in
// the test process, so it survives the runner.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "fakes/pump_simulator.hpp"
#include "shared/types/json_kinds.hpp"
#include "tools/support/headless_runner.hpp"

namespace dorvant::testing {

inline constexpr const char* kPumpStationPassword = "adm-Pump-51";
inline constexpr std::uint32_t kPumpStationPrice = 12500;

// The log files of the runners started on `folder` (headless_runner_env's XDG_DATA_HOME there)
// copied into `into`/<folder's name>; the copy's folder, empty when there was no log to copy.
inline std::filesystem::path keep_runner_logs(const std::filesystem::path& folder, const std::filesystem::path& into) {
  const auto logs = folder / "xdg" / "com.dorvant.station" / "logs";
  std::error_code ec;
  if (!std::filesystem::is_directory(logs, ec)) return {};
  const auto copy = into / folder.filename();
  std::filesystem::create_directories(copy, ec);
  std::filesystem::copy(logs, copy, std::filesystem::copy_options::recursive, ec);
  return ec ? std::filesystem::path() : copy;
}

// A headless runner in lines mode on `folder` (its data in folder/station). Answers are matched
// by id; event lines read meanwhile are kept for `wait_event`.
// The runner's log level: errors only, unless DORVANT_TEST_RUNNER_LOG asks for more (to follow a
// failing run's pump talk: DORVANT_TEST_RUNNER_LOG=debug).
inline std::string runner_log_level() {
  const char* level = std::getenv("DORVANT_TEST_RUNNER_LOG");
  return level && *level ? level : "error";
}

class PumpRunner {
 public:
  using Clock = std::chrono::steady_clock;

  // `extra` variables are added to the runner's environment, `options` to its command line.
  explicit PumpRunner(const std::filesystem::path& folder, std::map<std::string, std::string> extra = {},
                      const std::vector<std::string>& options = {})
      : child_(with_options(headless_runner_argv(folder), options),
               headless_runner_env(folder, with_runner_defaults(std::move(extra)))) {
    child_.keep_seen(false);
  }
  ~PumpRunner() {
    child_.close_stdin();
    child_.wait_exit(std::chrono::seconds(60));
  }
  PumpRunner(const PumpRunner&) = delete;
  PumpRunner& operator=(const PumpRunner&) = delete;

  // Sends a command without waiting; its id.
  std::string send(const std::string& cmd, const std::string& args = "{}") {
    const auto id = std::to_string(++next_id_);
    child_.write_line(R"({"cmd":")" + cmd + R"(","id":)" + id + R"(,"args":)" + args + "}");
    return id;
  }
  // The reply to the command of that id; null when none came in time (or it failed as a call).
  // Answers to other commands read meanwhile are kept for their own reply_to.
  [[nodiscard]] types::Json reply_to(const std::string& id,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    const auto line = answer_line(id, timeout);
    if (const auto* reply = line.find("reply")) return *reply;
    return types::Json();
  }
  // The whole answer line of the command of that id ({"id","reply"} or {"id","error"}), kept or read
  // now; null when none came in time.
  [[nodiscard]] types::Json answer_line(const std::string& id, std::chrono::milliseconds timeout) {
    if (const auto kept = answers_.find(id); kept != answers_.end()) {
      auto line = std::move(kept->second);
      answers_.erase(kept);
      return line;
    }
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      auto line = child_.read_line(left(deadline));
      if (!line) return types::Json();
      auto json = types::parse_json(*line);
      if (!json) continue;
      if (const auto* event = json->find("event")) {
        if (event->as_string() && *event->as_string() == "HubEvent") keep_event(json->find("payload"));
        continue;
      }
      if (!json->find("id")) continue;
      if (types::write_json(*json->find("id")) == id) return std::move(*json);
      keep_answer(std::move(*json));
    }
    return types::Json();
  }
  // True when the command of that id was answered in time, with a reply or an error.
  bool answered(const std::string& id, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    return !answer_line(id, timeout).is_null();
  }
  types::Json call(const std::string& cmd, const std::string& args = "{}") { return reply_to(send(cmd, args)); }
  // "ok", the envelope's error code, or "no answer".
  std::string outcome(const std::string& cmd, const std::string& args = "{}") { return outcome_of(call(cmd, args)); }
  static std::string outcome_of(const types::Json& reply) {
    const auto* error = reply.find("error");
    if (!error) return reply.is_null() ? "no answer" : "no envelope: " + types::write_json(reply);
    if (error->is_null()) return "ok";
    const auto* message = error->find("message");
    return message && message->as_string() ? *message->as_string() : types::write_json(*error);
  }
  // The envelope's data; null on an error.
  types::Json data(const std::string& cmd, const std::string& args = "{}") {
    auto reply = call(cmd, args);
    const auto* result = reply.find("result");
    return result && !result->is_null() && result->find("data") ? *result->find("data") : types::Json();
  }

  // The first "HubEvent" payload (kept or still to come) that satisfies `match`, taken off the
  // kept ones; null when none came in time.
  template <class Match>
  [[nodiscard]] types::Json wait_event(Match&& match, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      for (auto it = events_.begin(); it != events_.end(); ++it) {
        if (match(*it)) {
          auto found = std::move(*it);
          events_.erase(it);
          return found;
        }
      }
      events_.clear();
      if (Clock::now() >= deadline) return types::Json();
      auto line = child_.read_line(left(deadline));
      if (!line) {
        if (!child_.running() || Clock::now() >= deadline) return types::Json();
        continue;
      }
      auto json = types::parse_json(*line);
      if (!json) continue;
      if (!json->find("event")) {
        keep_answer(std::move(*json));
        continue;
      }
      keep_event(json->find("payload"));
    }
  }

  // Reads what the runner writes for `wait` (events and answers kept): a runner whose output
  // nobody reads blocks once the pipe is full, and its pumps with it.
  void drain(std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    do {
      auto line = child_.read_line(left(deadline));
      if (!line) return;
      auto json = types::parse_json(*line);
      if (json && json->find("event")) {
        keep_event(json->find("payload"));
      } else if (json) {
        keep_answer(std::move(*json));
      }
    } while (Clock::now() < deadline);
  }

  // Waits until the start-up has finished; then logs the administrator in.
  [[nodiscard]] bool ready_and_logged_in() {
    for (int i = 0; i < 2400; ++i) {
      const auto answer = outcome("is_login");
      if (answer == "ok") break;
      if (answer != "app_starting") return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return outcome("login", R"({"params":{"username":"admin","password":")" + std::string(kPumpStationPassword) +
                                R"("}})") == "ok";
  }

  void kill() {
    ::kill(child_.pid(), SIGKILL);
    child_.wait_exit(std::chrono::seconds(30));
  }
  // The runner has exited (by itself, or killed).
  bool exited() { return child_.wait_exit(std::chrono::milliseconds(0)).has_value(); }
  ChildProcess& child() { return child_; }

 private:
  static std::vector<std::string> with_options(std::vector<std::string> argv, const std::vector<std::string>& options) {
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
  }
  static std::map<std::string, std::string> with_runner_defaults(std::map<std::string, std::string> extra) {
    extra.emplace("DORVANT_LOG", runner_log_level());
    extra.emplace("DORVANT_ADMIN_PASSWORD", kPumpStationPassword);
    return extra;
  }
  static std::chrono::milliseconds left(Clock::time_point deadline) {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
  }
  void keep_answer(types::Json line) {
    const auto* id = line.find("id");
    if (!id || answers_.size() >= 256) return;
    answers_[types::write_json(*id)] = std::move(line);
  }
  void keep_event(const types::Json* payload) {
    if (!payload) return;
    if (events_.size() >= 4096) events_.pop_front();
    events_.push_back(*payload);
  }

  ChildProcess child_;
  int next_id_ = 0;
  std::map<std::string, types::Json> answers_;
  std::deque<types::Json> events_;
};

// The member `name` of a "HubEvent" payload (`{"ActiveOrder":{...}}`), or null.
inline const types::Json* hub_event_of(const types::Json& payload, std::string_view name) { return payload.find(name); }

inline std::string json_text_of(const types::Json* value) {
  if (!value) return "";
  if (const auto* s = value->as_string()) return *s;
  return types::write_json(*value);
}

// Ids of what `set_up` created.
struct PumpStationIds {
  std::string product;
  std::string tank;
  std::string port;
  std::string dispenser;
  std::string nozzle;
  std::string dispenser2;  // nozzle 2's dispenser (see set_up), when the station has it
  std::string nozzle2;     // nozzle 2, on the same tank
};

// Ids of the fleet rows `add_fleet_card` wrote.
struct PumpFleetIds {
  std::string contract = "fleet-contract";
  std::string quota = "fleet-quota";
  std::string card = "fleet-card";
};

// What a station sells from one tank: its unit, group, product and sale price.
struct SoldProduct {
  std::string unit;
  std::string unit_short;
  std::string group;
  std::string name;
  std::string short_name;
  std::string product_type;
  std::string bar_code;
  std::string article;
  std::string price;
};

// Makes the unit, the group, the product and its sale price through the commands of `r` (a
// PumpRunner, or any runner client with its `data` and `outcome`); the product's id in
// `product_id`, and an empty text, else the command that failed.
template <class Runner>
[[nodiscard]] std::string make_sold_product(Runner& r, const SoldProduct& p, std::string& product_id) {
  const auto id_of = [](const types::Json& row) { return json_text_of(row.find("id")); };
  const auto unit = r.data(
      "save_unit", R"({"params":{"id":null,"name":")" + p.unit + R"(","short_name":")" + p.unit_short + R"("}})");
  if (id_of(unit).empty()) return "save_unit";
  const auto group = r.data("save_group", R"({"params":{"id":null,"group_type":"Product","mark_id":null,"name":")" +
                                              p.group + R"(","parent_id":null,"discount_ids":[]}})");
  if (id_of(group).empty()) return "save_group";
  const auto product = r.data("save_product", R"({"params":{"id":null,"name":")" + p.name + R"(","short_name":")" +
                                                  p.short_name + R"(","product_type":")" + p.product_type +
                                                  R"(","unit_id":")" + id_of(unit) + R"(","bar_code":")" + p.bar_code +
                                                  R"(","article":")" + p.article + R"(","group_id":")" + id_of(group) +
                                                  R"(","discount_ids":[],"tax_ids":[],"image_paths":[]}})");
  product_id = id_of(product);
  if (product_id.empty()) return "save_product";
  if (r.outcome("save_price", R"({"params":{"product_id":")" + product_id + R"(","price_type":"Sale","value":")" +
                                  p.price + R"(","start_time":"2020-01-01T00:00:00Z"}})") != "ok")
    return "save_price";
  return "";
}

class PumpStation {
 public:
  // A simulator of `protocol` with nozzle 1 at kPumpStationPrice, pouring `rate` hundredths of
  // a litre a second; with `nozzles` 2, nozzle 2 beside it at the same price, and set_up makes
  // it on the same tank.
  explicit PumpStation(const std::string& protocol, std::uint32_t rate = 500, int nozzles = 1)
      : protocol_(protocol),
        nozzles_(nozzles),
        pump_(fakes::make_pump_simulator(
            protocol,
            nozzles == 2 ? fakes::PumpSimulator::NozzleList{{1, kPumpStationPrice}, {2, kPumpStationPrice}}
                         : fakes::PumpSimulator::NozzleList{{1, kPumpStationPrice}},
            rate)) {}
  ~PumpStation() { runner_.reset(); }

  const std::string& protocol() const { return protocol_; }
  fakes::PumpSimulator& pump() { return *pump_; }
  PumpRunner& runner() { return *runner_; }
  bool running() const { return runner_ != nullptr; }
  const PumpStationIds& ids() const { return ids_; }
  const std::filesystem::path& folder() const { return dir_.path(); }
  std::filesystem::path database() const { return dir_.path() / "station" / "korvane_station.db"; }

  // A new runner on the station's folder, ready and logged in; false when it did not come up.
  // `extra` variables are added to its environment.
  [[nodiscard]] bool start(std::map<std::string, std::string> extra = {}) {
    runner_.reset();
    extra.insert(environment_.begin(), environment_.end());
    runner_ = std::make_unique<PumpRunner>(dir_.path(), std::move(extra));
    return runner_->ready_and_logged_in();
  }
  // Variables every runner started from now on gets (a start's own `extra` win over them).
  void set_runner_environment(std::map<std::string, std::string> environment) { environment_ = std::move(environment); }
  // Ends the runner as a till is closed: its input ends and it exits by itself.
  void stop() { runner_.reset(); }
  // Ends the runner with SIGKILL.
  void kill() {
    if (runner_) runner_->kill();
    runner_.reset();
  }

  // Product, sale price, tank, port on the simulator's line, dispenser "Pump 1" (base address
  // 1, `max_single_volume` 60) with nozzle 1 (and nozzle 2 on a station of two), and an open shift; an empty text, else
  // what failed.
  [[nodiscard]] std::string set_up() {
    auto& r = *runner_;
    const auto id_of = [](const types::Json& row) { return json_text_of(row.find("id")); };
    if (auto failed = make_sold_product(r,
                                        {"Litre", "l", "Fuel", "AI-92", "AI-92", "FuelLiquid", "4780000000921", "921",
                                         std::to_string(kPumpStationPrice)},
                                        ids_.product);
        !failed.empty())
      return failed;
    const auto tank =
        r.data("save_tank", R"({"params":{"id":null,"name":"Tank 92","protocol":null,"address":null,)"
                            R"("server_address":null,"server_port":null,"port_name":null,"port_speed":null,)"
                            R"("product_id":")" +
                                ids_.product + R"(","balance":"5000","volume_max":"20000"}})");
    ids_.tank = id_of(tank);
    if (ids_.tank.empty()) return "save_tank";
    const auto port =
        r.data("save_dispenser_port", R"({"params":{"id":null,"protocol":")" + protocol_ + R"(","port_name":")" +
                                          pump_->port_path() + R"(","port_speed":9600}})");
    ids_.port = id_of(port);
    if (ids_.port.empty()) return "save_dispenser_port";
    const auto dispenser =
        r.data("save_dispenser", R"({"params":{"id":null,"name":"Pump 1","base_address":1,"port_id":")" + ids_.port +
                                     R"(","camera_id":null,"state":"Active","dispenser_type":"FuelLiquid",)"
                                     R"("csms_charge_point_id":null,"max_single_volume":"60"}})");
    ids_.dispenser = id_of(dispenser);
    if (ids_.dispenser.empty()) return "save_dispenser";
    const auto nozzle = r.data("save_nozzle", R"({"params":{"id":null,"address":1,"dispenser_id":")" + ids_.dispenser +
                                                  R"(","tank_id":")" + ids_.tank + R"("}})");
    ids_.nozzle = id_of(nozzle);
    if (ids_.nozzle.empty()) return "save_nozzle";
    if (nozzles_ == 2) {
      // A Sanki side and a Shelf dispenser poll each of their nozzles; the other protocols' core
      // polls a dispenser's nozzle addresses as one pump side that answers for the nozzle in hand,
      // while the simulator answers on every address: nozzle 2 is a dispenser of its own on the
      // same line there.
      ids_.dispenser2 = ids_.dispenser;
      if (protocol_ != "Sanki" && protocol_ != "Shelf") {
        const auto other = r.data("save_dispenser",
                                  R"({"params":{"id":null,"name":"Pump 2","base_address":2,"port_id":")" + ids_.port +
                                      R"(","camera_id":null,"state":"Active","dispenser_type":"FuelLiquid",)"
                                      R"("csms_charge_point_id":null,"max_single_volume":"60"}})");
        ids_.dispenser2 = id_of(other);
        if (ids_.dispenser2.empty()) return "save_dispenser";
      }
      const auto second = r.data("save_nozzle", R"({"params":{"id":null,"address":2,"dispenser_id":")" +
                                                    ids_.dispenser2 + R"(","tank_id":")" + ids_.tank + R"("}})");
      ids_.nozzle2 = id_of(second);
      if (ids_.nozzle2.empty()) return "save_nozzle";
    }
    if (r.outcome("open_shift", R"({"params":{"data":[]}})") != "ok") return "open_shift";
    if (!wait_online()) return "the dispenser never came online";
    return wait_prices_known() ? "" : "the pump's price was never read";
  }

  // Where the till has set no price on a pump that can say its price (BlueSky, Korvane, Sanki,
  // Genuine), it asks the pump the one it holds, and refuses a sale there until the pump has
  // said it: waits until the till keeps a price for every nozzle. Shelf presets carry the sale's
  // price and Azt cannot say its price: nothing to wait for.
  [[nodiscard]] bool wait_prices_known(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    if (protocol_ == "Shelf" || protocol_ == "Azt") return true;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (stored("SELECT COUNT(*) FROM nozzle_set_prices") != std::to_string(nozzles_)) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      runner_->drain(std::chrono::milliseconds(20));
    }
    return true;
  }

  // Waits until the dispenser answers (the port opens a moment after the nozzle is saved, or
  // after a start): its first answer's "DispenserSerial" event, whose address names the dispenser,
  // or a "DispenserCommStatus" saying it is online. The liveness tick that sends the latter comes
  // only every few seconds, so the answer itself is the earlier sign.
  [[nodiscard]] bool wait_online(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const auto online = runner_->wait_event(
        [&](const types::Json& payload) {
          if (const auto* status = hub_event_of(payload, "DispenserCommStatus"))
            return json_text_of(status->find("dispenser_id")) == ids_.dispenser &&
                   json_text_of(status->find("is_online")) == "true";
          const auto* serial = hub_event_of(payload, "DispenserSerial");
          if (!serial) return false;
          const auto* answer = serial->find("BS");
          if (!answer) answer = serial->find("Sh");
          const auto* pair = answer ? answer->as_array() : nullptr;
          return pair && !pair->empty() && json_text_of((*pair)[0].find("side")) == ids_.dispenser;
        },
        timeout);
    return !online.is_null();
  }

  // A fleet client with a signed contract, a volume quota of `litres` on the product and a fuel
  // card "000000FF" with `balance`.
  PumpFleetIds add_fleet_card(const std::string& litres, const std::string& balance = "0") {
    const PumpFleetIds fleet;
    const std::string stamps = "'dev', '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00', NULL, 1";
    write(
        "INSERT INTO clients (id, client_type, name, name_short, login, password, device_id, created_at, updated_at, "
        "deleted_at, version) VALUES ('fleet-client', 'Juridical', 'Fleet', 'Fleet', 'fleet', 'x', " +
        stamps + ")");
    write(
        "INSERT INTO contracts (id, client_id, name, contract_name, d_begin, d_end, device_id, limit_amount, "
        "limit_reserved, limit_spent, contract_price, status, signed_at, created_at, updated_at, deleted_at, "
        "version) VALUES ('" +
        fleet.contract +
        "', 'fleet-client', 'K', 'K', '2020-01-01T00:00:00+00:00', '2099-01-01T00:00:00+00:00', 'dev', NULL, '0', "
        "'0', NULL, 'Active', NULL, '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00', NULL, 1)");
    write(
        "INSERT INTO contract_products (id, contract_id, product_id, article, count, reserved, limit_type, "
        "discount_id, device_id, created_at, updated_at, deleted_at, version) VALUES ('" +
        fleet.quota + "', '" + fleet.contract + "', '" + ids_.product + "', 1, '" + litres +
        "', '0', 'Volume', NULL, " + stamps + ")");
    write(
        "INSERT INTO cards (id, client_id, contract_car_id, name, hw_id, balance, reserved, d_begin, d_end, state, "
        "comment, device_id, created_at, updated_at, deleted_at, version) VALUES ('" +
        fleet.card + "', 'fleet-client', NULL, 'card', '000000FF', '" + balance +
        "', '0', '2020-01-01T00:00:00+00:00', '2099-01-01T00:00:00+00:00', 'Ready', '', " + stamps + ")");
    return fleet;
  }

  // Arguments of start_fueling on the station's nozzle; `extra` members are added as they stand
  // (`,"card_id":"..."`).
  std::string preset_args(const std::string& type, const std::string& preset, const std::string& extra = "") const {
    return R"({"params":{"nozzle_id":")" + ids_.nozzle + R"(","preset_type":")" + type + R"(","preset":")" + preset +
           R"(","price":")" + std::to_string(kPumpStationPrice) + R"(")" + extra + "}}";
  }

  // The runner's log files (every runner the station started writes to the same folder) copied
  // into `into`/<folder's name>, so a failing play can be read after its folder is gone; the
  // copy's folder, empty when there was no log to copy.
  std::filesystem::path keep_logs(const std::filesystem::path& into) const {
    return keep_runner_logs(dir_.path(), into);
  }

  // One value read from the database file (read-only); empty for no row or NULL.
  std::string stored(const std::string& sql) const {
    SQLite::Database db(database().string(), SQLite::OPEN_READONLY);
    db.setBusyTimeout(10000);
    SQLite::Statement st(db, sql);
    if (!st.executeStep() || st.getColumn(0).isNull()) return "";
    return st.getColumn(0).getString();
  }
  void write(const std::string& sql) const {
    SQLite::Database db(database().string(), SQLite::OPEN_READWRITE, 5000);
    db.setBusyTimeout(10000);
    db.exec(sql);
  }

 private:
  TempDir dir_;
  std::string protocol_;
  int nozzles_ = 1;
  std::unique_ptr<fakes::PumpSimulator> pump_;
  std::unique_ptr<PumpRunner> runner_;
  std::map<std::string, std::string> environment_;
  PumpStationIds ids_;
};

// Waits for `done`, reading the runner's output meanwhile (when one runs), so that a runner whose
// output nobody reads never blocks; false when `timeout` passed first.
[[nodiscard]] inline bool wait_draining(PumpStation& station, const std::function<bool()>& done,
                                        std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    if (station.running()) {
      station.runner().drain(std::chrono::milliseconds(20));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  return done();
}

// Waits until the pump has been asked `n` more times than now (the station has polled on past what
// it last saw), reading the runner's output meanwhile; false when `timeout` passed first.
[[nodiscard]] inline bool wait_requests(PumpStation& station, std::size_t n,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
  const auto until = station.pump().request_count() + n;
  return wait_draining(
      station, [&] { return station.pump().request_count() >= until; }, timeout);
}

// A count read from the database file (`SELECT COUNT(*) ...`), as a number.
inline int count_of(const PumpStation& station, const std::string& sql) { return std::stoi(station.stored(sql)); }

}  // namespace dorvant::testing
