#include "app/setup_hook.hpp"

#include <cstdio>
#include <system_error>

#include "shared/logging/logging.hpp"
#include "infrastructure/datasources/database/sqlite_url.hpp"
#include "platform/known_folders.hpp"

namespace dorvant::app {

namespace {

void print_to(std::FILE* stream, const std::string& line) {
  std::fputs((line + "\n").c_str(), stream);
  std::fflush(stream);
}

void fail(const InitHooks& hooks, const std::string& line) {
  print_to(stderr, line);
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
  print_to(stdout, "[SETUP] App data directory resolved: " + quoted_path(db_file));
  log->info("App data directory: {}", quoted_path(db_file));
  print_to(stdout, "[SETUP] Creating app data directory if needed...");
  std::error_code ec;
  std::filesystem::create_directories(db_file.parent_path(), ec);
  if (ec) {
    fail(*hooks, "[ERROR] Failed to create app data directory: " + ec.message());
    return false;
  }
  print_to(stdout, "[SETUP] App data directory ready");
  std::string url = database::database_url(db_file);
  print_to(stdout, "[SETUP] Database URL: " + url);
  print_to(stdout, "[SETUP] Starting database setup...");
  app.executor->post([&app, url = std::move(url), hooks] { init_app(app, url, *hooks); });
  print_to(stdout, "[SETUP] Setup complete, returning Ok");
  return true;
}

}  // namespace dorvant::app
