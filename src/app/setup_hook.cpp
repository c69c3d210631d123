#include "app/setup_hook.hpp"

#include <cstdlib>

#include "shared/host/executor.hpp"
#include "shared/logging/console.hpp"
#include "shared/logging/logging.hpp"
#include "database/sqlite_url.hpp"
#include "platform/known_folders.hpp"
#include "platform/private_file.hpp"

namespace dorvant::app {

namespace {

void fail(const InitHooks& hooks, const std::string& line) {
  logging::print_line(logging::Console::Err, line);
  if (hooks.exit_process) {
    hooks.exit_process(1);
  } else {
    std::exit(1);
  }
}

}  // namespace

std::string quoted_path(const std::filesystem::path& path) {
  std::string out = "\"";
  for (const char c : path.string()) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

bool setup_hook(host::AppHandle& app, std::shared_ptr<const InitHooks> hooks) {
  auto log = logging::logger("dorvant_lib::app::setup");
  log->info("[SETUP] Resolving app data directory...");
  if (app.data_dir.empty()) {
    auto dir = platform::app_data_dir();
    if (!dir) {
      fail(*hooks, "[ERROR] Failed to resolve app data directory: " + dir.error());
      return false;
    }
    app.data_dir = *dir;
  }
  const auto db_file = app.data_dir / kDatabaseFileName;
  logging::print_out("[SETUP] App data directory resolved: " + quoted_path(db_file));
  log->info("App data directory: {}", quoted_path(db_file));
  logging::print_out("[SETUP] Creating app data directory if needed...");
  // The folder holds password hashes and the keystore: owner-only, as is the database file,
  // made here before SQLite opens it so that its WAL and shared-memory files take its mode.
  auto made = platform::create_private_dirs(db_file.parent_path());
  if (!made) {
    fail(*hooks, "[ERROR] Failed to create app data directory: " + made.error().message);
    return false;
  }
  if (auto created = platform::create_private_file(db_file); !created) {
    log->warn("Database file not prepared: {}", created.error().message);
  }
  logging::print_out("[SETUP] App data directory ready");
  std::string url = database::database_url(db_file);
  logging::print_out("[SETUP] Database URL: " + url);
  logging::print_out("[SETUP] Starting database setup...");
  app.executor->post([&app, url = std::move(url), hooks] { init_app(app, url, *hooks); });
  logging::print_out("[SETUP] Setup complete, returning Ok");
  return true;
}

}  // namespace dorvant::app
