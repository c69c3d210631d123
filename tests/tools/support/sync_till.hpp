#pragma once
// Test support: a till of the sync tests, a headless runner on a data folder that outlives it
// (killed, stopped and started again), trusting the fake central server's CA, with its commands
// by id and reads of its station file.
//
//   SyncRunnerTill till(tmp, 1, server);    // folder tmp/till1, device "device-1" once paired
//   ASSERT_TRUE(till.start());              // ready and signed in as the administrator
//   till.call("sync_force");                // the reply; a command refused for the session signs in again
//   till.value("SELECT balance FROM cards WHERE id = '…'");   // read beside the running core
//   till.kill();                            // SIGKILL
//   ASSERT_TRUE(sync_wait([&] { return till.sync_state() == "Connected"; }));

#include <gtest/gtest.h>
#include <signal.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fakes/sync_server.hpp"
#include "shared/types/json_kinds.hpp"
#include "tools/support/headless_call.hpp"
#include "tools/support/headless_runner.hpp"

namespace dorvant::testing {

// The seeded administrator's password of every sync till.
inline constexpr const char* kSyncTillAdminPassword = "adm-Till-Pass-5";
inline constexpr std::chrono::seconds kSyncTillPatience{90};  // only a failing run waits so long

// A member as text: a string as it is, another value as JSON, an absent or null one empty.
inline std::string sync_text(const types::Json& value, std::string_view key) {
  const auto* member = value.find(key);
  if (!member) return {};
  if (member->as_string()) return *member->as_string();
  return member->is_null() ? std::string() : types::write_json(*member);
}

// A figure as text, the same however the row wrote it ("2100", 2100, "2100.0").
inline std::string sync_figure(const std::string& text) {
  if (text.empty()) return "0.00";
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return text;
  char out[64];
  std::snprintf(out, sizeof out, "%.2f", value);
  return out;
}

// Polls `done` every 100 ms until it holds or `limit` has passed; its last answer.
inline bool sync_wait(const std::function<bool()>& done, std::chrono::milliseconds limit = kSyncTillPatience) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

// One till: a runner on a folder that outlives it (killed, stopped and started again).
class SyncRunnerTill {
 public:
  SyncRunnerTill(const TempDir& tmp, int number, const fakes::SyncServer& server)
      : number_(number), folder_(make_dir(tmp, "till" + std::to_string(number))), ca_(server.ca_file().string()) {}
  ~SyncRunnerTill() { stop(); }
  SyncRunnerTill(const SyncRunnerTill&) = delete;
  SyncRunnerTill& operator=(const SyncRunnerTill&) = delete;

  // The runners' log level: DORVANT_SYNC_TILL_LOG ("info" to follow a failing schedule), else
  // "error".
  static std::string log_level() {
    const char* level = std::getenv("DORVANT_SYNC_TILL_LOG");
    return level != nullptr && *level != '\0' ? level : "error";
  }

  int number() const { return number_; }
  std::string device() const { return "device-" + std::to_string(number_); }
  bool running() const { return child_ && child_->running(); }

  // Started, ready for commands and signed in; false when it did not come up.
  bool start() {
    child_ = std::make_unique<ChildProcess>(
        headless_runner_argv(folder_), headless_runner_env(folder_, {{"DORVANT_LOG", log_level()},
                                                                     {"DORVANT_ADMIN_PASSWORD", kSyncTillAdminPassword},
                                                                     {"DORVANT_OPERATOR_PASSWORD", "op-Till-Pass-6"},
                                                                     {"DORVANT_SYNC_CA_FILE", ca_}}));
    child_->keep_seen(false);
    if (!sync_wait([&] { return outcome("is_login") != "app_starting"; })) return false;
    return sign_in();
  }
  void kill() {
    if (!child_) return;
    ::kill(child_->pid(), SIGKILL);
    child_->wait_exit(std::chrono::seconds(30));
    child_.reset();
  }
  void stop() {
    if (!child_) return;
    child_->close_stdin();
    if (!child_->wait_exit(std::chrono::seconds(60))) ADD_FAILURE() << "till " << number_ << " did not end within 60 s";
    child_.reset();
  }

  bool sign_in() {
    return outcome("login", std::string(R"({"params":{"username":"admin","password":")") + kSyncTillAdminPassword +
                                R"("}})") == "ok";
  }
  // The reply (null when none came); the reply of a command refused for the session signs in again
  // (a received user row may have replaced the signed-in one) and asks once more.
  types::Json call(const std::string& cmd, const std::string& args = "{}") {
    if (!child_) return types::Json();
    auto reply = call_headless(*child_, std::to_string(++next_id_), cmd, args, kSyncTillPatience);
    if (!reply) return types::Json();
    const auto* error = reply->find("error");
    const auto* message = error && !error->is_null() ? error->find("message") : nullptr;
    if (message && message->as_string() && cmd != "login" && message->as_string()->find("login") != std::string::npos &&
        sign_in())
      reply = call_headless(*child_, std::to_string(++next_id_), cmd, args, kSyncTillPatience);
    return reply ? *reply : types::Json();
  }
  std::string outcome(const std::string& cmd, const std::string& args = "{}") {
    const auto reply = call(cmd, args);
    return reply.is_null() ? "no answer" : reply_outcome(reply);
  }
  types::Json data(const std::string& cmd, const std::string& args = "{}") {
    const auto reply = call(cmd, args);
    const auto* result = reply.find("result");
    return result && !result->is_null() && result->find("data") ? *result->find("data") : types::Json();
  }
  // Sends a command without reading its answer (read later by `answers`).
  std::string send(const std::string& cmd, const std::string& args) {
    const auto id = std::to_string(++next_id_);
    child_->write_line(R"({"cmd":")" + cmd + R"(","id":)" + id + R"(,"args":)" + args + "}");
    return id;
  }
  // The replies to these ids, by id (those that came within the patience).
  std::map<std::string, types::Json> answers(const std::set<std::string>& ids) {
    std::map<std::string, types::Json> out;
    const auto deadline = std::chrono::steady_clock::now() + kSyncTillPatience;
    while (out.size() < ids.size() && std::chrono::steady_clock::now() < deadline) {
      auto line = child_->read_line(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
      if (!line) break;
      auto json = types::parse_json(*line);
      if (!json || !json->find("id")) continue;
      const auto id = types::write_json(*json->find("id"));
      if (ids.contains(id) && json->find("reply")) out[id] = *json->find("reply");
    }
    return out;
  }

  std::string sync_state() { return sync_text(data("sync_get_status"), "state"); }
  std::string pending() { return types::write_json(data("sync_pending_count")); }

  // The first column of every row a query gives, "|"-joined per row; read from the station file
  // beside the running core.
  std::vector<std::string> rows(const std::string& sql) const {
    const auto file = runner_station_file(folder_);
    SQLite::Database db(file.string(), SQLite::OPEN_READONLY);
    db.setBusyTimeout(20000);
    SQLite::Statement st(db, sql);
    std::vector<std::string> out;
    while (st.executeStep()) {
      std::string row;
      for (int c = 0; c < st.getColumnCount(); ++c) {
        if (c > 0) row += "|";
        row += st.getColumn(c).isNull() ? "" : st.getColumn(c).getString();
      }
      out.push_back(std::move(row));
    }
    return out;
  }
  std::string value(const std::string& sql) const {
    const auto found = rows(sql);
    return found.empty() ? std::string() : found.front();
  }

 private:
  int number_;
  std::filesystem::path folder_;
  std::string ca_;
  std::unique_ptr<ChildProcess> child_;
  int next_id_ = 0;
};

// What a till's full sync follows: a `sync_force`, a dropped connection's reconnect, a restart and
// a kill, each on the till as `till` forces, stops, kills and starts it; each true when it
// happened.
struct SyncHappening {
  const char* name;
  std::function<bool()> happen;
};
template <class Till>
std::vector<SyncHappening> full_sync_happenings(fakes::SyncServer& server, Till& till,
                                                std::function<bool()> force_sync) {
  return {
      {"a full sync", std::move(force_sync)},
      {"a dropped connection's reconnect",
       [&server] {
         server.drop_sessions();
         return true;
       }},
      {"a restart",
       [&till] {
         till.stop();
         return till.start();
       }},
      {"a kill",
       [&till] {
         till.kill();
         return till.start();
       }},
  };
}

}  // namespace dorvant::testing
