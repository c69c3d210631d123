#pragma once
// The setup hook: resolves and creates the application data folder, builds the database
// URL and starts the initialisation task in the background.

#include <filesystem>
#include <string>

#include "shared/host/app_handle.hpp"
#include "app/init_app.hpp"

namespace dorvant::app {

inline constexpr const char* kDatabaseFileName = "korvane_station.db";

// A path in double quotes with backslashes and quotes escaped.
std::string quoted_path(const std::filesystem::path& path);

// `app.data_dir` empty: the known application data folder. Returns false when the process
// was told to end (folder unresolvable or not creatable).
bool setup_hook(host::AppHandle& app, std::shared_ptr<const InitHooks> hooks);

}  // namespace dorvant::app
