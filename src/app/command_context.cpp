#include "app/command_context.hpp"

namespace dorvant::app {

using types::AppError;

void ActivityMap::record(const std::string& dispenser_key, std::chrono::steady_clock::time_point when) {
  std::lock_guard lock(mutex_);
  last_answer_[dispenser_key] = when;
}

std::unordered_map<std::string, std::chrono::steady_clock::time_point> ActivityMap::snapshot() const {
  std::lock_guard lock(mutex_);
  return last_answer_;
}

types::Result<CommandContext> build_command_context(AppHandle& app) {
  auto store = app.state.try_get<database::DataStore>();
  auto current_user = app.state.try_get<CurrentUser>();
  if (!store || !current_user || !app.state.try_get<CommandStateReady>()) {
    return std::unexpected(AppError::AppStarting());
  }
  CommandContext ctx;
  ctx.app_ = &app;
  ctx.store_ = std::move(store);
  ctx.current_user_ = std::move(current_user);
  ctx.activity_ = std::make_shared<ActivityMap>();
  return ctx;
}

types::Result<void> require_logged_in(const CommandContext& ctx) {
  if (!ctx.current_user().get()) return std::unexpected(AppError::NotLoggedIn());
  return {};
}

}  // namespace dorvant::app
