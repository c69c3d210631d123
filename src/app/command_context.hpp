#pragma once
// The context a command runs in, built from the managed state. Building it before the
// start-up has registered that state fails with AppStarting.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "app/app_handle.hpp"
#include "infrastructure/datasources/database/data_store.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::app {

// Registered by the start-up once every piece the command context needs is in place.
struct CommandStateReady {};

// The logged-in user of the station (the user id), shared by every command.
class CurrentUser {
 public:
  std::optional<std::string> get() const {
    std::lock_guard lock(mutex_);
    return user_id_;
  }
  void set(std::optional<std::string> user_id) {
    std::lock_guard lock(mutex_);
    user_id_ = std::move(user_id);
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> user_id_;
};

// When each dispenser last answered.
class ActivityMap {
 public:
  void record(const std::string& dispenser_key, std::chrono::steady_clock::time_point when);
  std::unordered_map<std::string, std::chrono::steady_clock::time_point> snapshot() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::chrono::steady_clock::time_point> last_answer_;
};

class CommandContext {
 public:
  AppHandle& app() const { return *app_; }
  const database::DataStore& store() const { return *store_; }
  const std::shared_ptr<database::DataStore>& store_handle() const { return store_; }
  CurrentUser& current_user() const { return *current_user_; }
  ActivityMap& activity() const { return *activity_; }

 private:
  friend types::Result<CommandContext> build_command_context(AppHandle& app);
  AppHandle* app_ = nullptr;
  std::shared_ptr<database::DataStore> store_;
  std::shared_ptr<CurrentUser> current_user_;
  std::shared_ptr<ActivityMap> activity_;
};

// AppStarting until the DataStore and the command state are registered.
types::Result<CommandContext> build_command_context(AppHandle& app);

// NotLoggedIn when nobody is logged in.
types::Result<void> require_logged_in(const CommandContext& ctx);

}  // namespace dorvant::app
