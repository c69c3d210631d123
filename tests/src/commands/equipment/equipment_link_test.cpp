// The equipment commands driving the serial link of a started core: a pump simulator on a
// pseudo-terminal is polled once its port, dispenser and nozzles are configured, re-polled
// once after a change of the port's speed, and released when the configuration goes away.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "app/core.hpp"
#include "fakes/pump_simulator.hpp"
#include "devices/dispenser_serial/port_poll_task.hpp"
#include "platform/serial_port.hpp"
#include "station/station_log.hpp"
#include "shared/types/json_kinds.hpp"
#include "src/commands/reply_text.hpp"
#include "src/station/log_capture.hpp"
#include "support/scoped_env.hpp"

namespace dorvant::commands {
namespace {

using namespace std::chrono_literals;

constexpr const char* kLinkAdminPassword = "admin-pw-1";

class EventLog final : public host::Desktop {
 public:
  void emit(std::string_view event, std::string_view payload) override {
    std::lock_guard lock(mutex_);
    if (event == "HubEvent") events_.emplace_back(payload);
  }
  bool set_title(std::string_view, std::string_view, std::string&) override { return true; }
  std::vector<std::string> windows() override { return {"main"}; }
  void show_message(std::string_view, std::string_view) override {}
  bool seen(std::string_view part) const {
    std::lock_guard lock(mutex_);
    for (const auto& e : events_) {
      if (e.find(part) != std::string::npos) return true;
    }
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

class EquipmentLink : public ::testing::Test {
 protected:
  EquipmentLink() : pump_({{1, 12500}, {2, 13900}}, {.side = 1}) {
    auto finished = std::make_shared<std::promise<void>>();
    auto done = finished->get_future();
    app::InitHooks hooks;
    hooks.on_finished = [finished] { finished->set_value(); };
    hooks.exit_process = [](int code) { ADD_FAILURE() << "start-up ended the process with " << code; };
    core_ = app::start_core_with(app::CoreOptions{dir_.path() / "data", &events_}, std::move(hooks));
    done.wait();
    EXPECT_EQ(outcome(call("login",
                           R"({"params":{"username":"admin","password":")" + std::string(kLinkAdminPassword) + "\"}}")),
              "ok");
  }
  ~EquipmentLink() override {
    core_->shutdown();
    dispenser_serial::wait_port_tasks_stopped(3s);
  }

  commands::Reply call(std::string name, std::string args) {
    std::promise<commands::Reply> promise;
    auto future = promise.get_future();
    core_->invoke(std::move(name), std::move(args), [&promise](commands::Reply r) { promise.set_value(std::move(r)); });
    return future.get();
  }
  static std::string outcome(const commands::Reply& r) { return testing::reply_outcome(r); }
  // Runs the command as the administrator; the id of the record it answers.
  std::string save(std::string name, const std::string& params) {
    const auto r = call(std::move(name), R"({"params":)" + params + "}");
    EXPECT_EQ(outcome(r), "ok") << r.json;
    const auto json = types::parse_json(r.json);
    const auto* result = json ? json->find("result") : nullptr;
    const auto* data = result && !result->is_null() ? result->find("data") : nullptr;
    const auto* id = data ? data->find("id") : nullptr;
    return id && id->as_string() ? *id->as_string() : "";
  }
  std::string port_params(std::optional<std::string> id, int speed) {
    return std::string(R"({"id":)") + (id ? "\"" + *id + "\"" : "null") + R"(,"protocol":"Sanki","port_name":")" +
           pump_.port_path() + R"(","port_speed":)" + std::to_string(speed) + "}";
  }
  // Whether the simulator keeps receiving requests for a while.
  bool polled(std::chrono::milliseconds within) {
    pump_.clear_requests();
    return wait_until([&] { return pump_.request_count() > 2; }, within);
  }
  static bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return done();
  }

  fakes::SankiPumpSimulator pump_;
  dorvant::testing::TempDir dir_;
  dorvant::testing::ScopedEnv xdg_{"XDG_DATA_HOME", (dir_.path() / "xdg").string()};
  dorvant::testing::ScopedEnv admin_{"DORVANT_ADMIN_PASSWORD", kLinkAdminPassword};
  EventLog events_;
  std::unique_ptr<app::Core> core_;
};

TEST_F(EquipmentLink, ConfigurationChangesStartRestartAndStopThePolling) {
  station::testing::LogCapture reloads(station::kPortReloadTarget);
  const auto port = save("save_dispenser_port", port_params(std::nullopt, 9600));
  const auto dispenser = save("save_dispenser", R"({"name":"Колонка 1","base_address":1,"port_id":")" + port +
                                                    R"(","state":"Active","dispenser_type":"FuelLiquid"})");
  const auto first = save("save_nozzle", R"({"address":1,"dispenser_id":")" + dispenser + R"("})");
  save("save_nozzle", R"({"address":2,"dispenser_id":")" + dispenser + R"("})");
  // The reload after the burst (its 500 ms wait), then the line is polled.
  ASSERT_TRUE(polled(15s));
  EXPECT_EQ(dispenser_serial::live_port_tasks(pump_.port_path()), 1u);
  const auto started = reloads.lines().size();
  EXPECT_GE(started, 1u);

  // A diagnostic read goes to the pump; its answer comes back as an event.
  const auto read = call("read_config", R"({"params":{"nozzle_id":")" + first + R"("}})");
  EXPECT_EQ(read.json, R"({"error":null,"result":{"data":true}})");
  EXPECT_TRUE(wait_until([&] { return events_.seen("ReadConfig"); }, 15s));

  // A new speed restarts the polling once.
  save("save_dispenser_port", port_params(port, 19200));
  ASSERT_TRUE(wait_until([&] { return reloads.lines().size() == started + 1; }, 15s));
  EXPECT_TRUE(polled(15s));
  EXPECT_EQ(dispenser_serial::live_port_tasks(pump_.port_path()), 1u);

  // A soft-deleted port that a dispenser still uses goes on being polled.
  EXPECT_EQ(call("delete_dispenser_port", R"({"params":{"id":")" + port + R"("}})").json,
            R"({"error":null,"result":{"data":1}})");
  std::this_thread::sleep_for(800ms);  // past the reload's wait
  EXPECT_TRUE(polled(15s));
  EXPECT_EQ(reloads.lines().size(), started + 1);

  // Without the dispenser nothing is polled and the line is free again; deleting the port then
  // changes nothing on the line.
  EXPECT_EQ(outcome(call("delete_dispenser", R"({"params":{"id":")" + dispenser + R"("}})")), "ok");
  ASSERT_TRUE(wait_until([&] { return dispenser_serial::live_port_tasks(pump_.port_path()) == 0; }, 15s));
  EXPECT_EQ(outcome(call("delete_dispenser_port", R"({"params":{"id":")" + port + R"("}})")), "ok");
  EXPECT_TRUE(platform::SerialPort::open(pump_.port_path(), {}).has_value());
  EXPECT_FALSE(polled(700ms));
}

}  // namespace
}  // namespace dorvant::commands
