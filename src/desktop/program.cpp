#include "desktop/program.hpp"

#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/allocator_bounds.hpp"
#include "shared/logging/console.hpp"
#include "shared/logging/logging.hpp"
#include "desktop/env_file.hpp"
#include "desktop/floor_page.hpp"
#include "desktop/packed_assets.hpp"
#include "desktop/placeholder_assets.hpp"
#include "desktop/raster_choice.hpp"
#include "desktop/restart.hpp"
#include "desktop/session_bus.hpp"
#include "desktop/shell.hpp"
#include "desktop/single_instance.hpp"
#include "desktop/test_hooks.hpp"
#include "desktop/window_rules.hpp"
#include "platform/known_folders.hpp"

namespace dorvant::desktop {
namespace {

std::filesystem::path instance_dir() {
  return std::filesystem::path(g_get_user_runtime_dir()) / std::string(platform::kAppIdentifier);
}

std::string working_folder() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

enum class Page { kFrontEnd, kPlaceholder, kFloor };

// What the main window shows: the packed front end; in automated runs (DORVANT_TEST_HOOKS=1)
// DORVANT_TEST_PAGE=placeholder asks for the bare test page and DORVANT_TEST_PAGE=floor for
// the static page start-up timing measures against.
Page requested_page() {
  const char* page = std::getenv("DORVANT_TEST_PAGE");
  if (!test_hooks_enabled() || !page) return Page::kFrontEnd;
  if (std::string_view(page) == "placeholder") return Page::kPlaceholder;
  if (std::string_view(page) == "floor") return Page::kFloor;
  return Page::kFrontEnd;
}

// The bare test page also stands in when the program was built without the front end.
const app::AssetSource& front_end_assets(Page page) {
  if (page == Page::kPlaceholder || packed_front_end().empty()) return placeholder_assets();
  if (page == Page::kFloor) {
    static const FloorAssets floor(packed_front_end());
    return floor;
  }
  return packed_front_end();
}

// What to do on a machine with no display, line by line: a virtual display, or the core without
// a window and the front end in a browser. The paths are those beside this program (a build
// folder, or /usr/bin of the installed package).
std::vector<std::string> no_display_help(const std::string& executable) {
  namespace fs = std::filesystem;
  const fs::path self = executable.empty() ? fs::path("dorvant") : fs::path(executable);
  const fs::path dir = self.parent_path();
  const bool built_here = fs::exists(dir / "tools/dorvant-headless");
  const fs::path headless = built_here ? dir / "tools/dorvant-headless" : dir / "dorvant-headless";
  const fs::path assets = built_here ? dir / "frontend/dist" : dir.parent_path() / "share/dorvant/frontend";
  const auto data = platform::app_data_dir();
  const std::string data_dir = data ? data->string() : std::string("DATA_FOLDER");
  return {
      "No graphical display answers here (DISPLAY or WAYLAND_DISPLAY names none that runs). On this machine:",
      "  - run the window in a virtual display: xvfb-run -a " + self.string() + "   (Debian package xvfb)",
      "  - or run the core without a window and open the front end in a browser (on this machine, or through",
      "    ssh -L 8765:127.0.0.1:8765 from another):",
      "      " + headless.string() + " --data-dir " + data_dir + " --ws 127.0.0.1:8765 --token SECRET --assets " +
          assets.string(),
      "    then open http://127.0.0.1:8765/?bridge_token=SECRET (SECRET: a long random word of your own)",
  };
}

}  // namespace

int run_program(int argc, char** argv) {
  // Before anything changes the environment or GTK takes its options out of the arguments: a
  // restart after an update starts exactly this again.
  const auto start = ProgramStart::capture(argc, argv);
  load_env_file();
  std::vector<std::string> args(argv, argv + argc);
  auto instance = SingleInstance::claim(instance_dir());
  if (!instance) {
    logging::print_line(logging::Console::Err,
                        "[ERROR] Failed to check for a running instance: " + instance.error().text());
    return 1;
  }
  if (!(*instance)->primary()) {
    // A later start: it logs like the first, hands over its arguments and ends.
    logging::init_logging(logging::logging_options_from_env());
    if (!(*instance)->notify_running({args, working_folder()}))
      logging::logger("dorvant_lib")->warn("The running instance did not answer");
    logging::flush_logs();
    return 0;
  }
  // Before the web view opens its stored data: what an earlier version kept outside the
  // program's own folders moves in.
  for (const auto& line : platform::adopt_earlier_folders()) logging::print_out(line);
  // The web view makes what it stores under the umask: the folders that hold it, the database
  // and the keystore are made, or brought to, the owner's alone before it starts.
  for (const auto& line : platform::make_own_folders_private()) logging::print_line(logging::Console::Err, line);
  // The graphics library's shader cache, which the web view's drawing fills, in the program's
  // cache folder too (unless the user named a place for it).
  if (const auto cache = platform::app_cache_dir()) ::setenv("MESA_SHADER_CACHE_DIR", cache->c_str(), 0);
  // Before GTK and WebKit start threads that read the environment; the web processes inherit it.
  const Raster raster = apply_raster_choice();
  // No session bus to be found: said once here, rather than found missing by forking dbus-launch
  // in every library and process that looks.
  mark_missing_session_bus();
  if (!gtk_init_check(&argc, &argv)) {
    logging::print_line(logging::Console::Err, "[ERROR] Failed to open the display");
    for (const auto& line : no_display_help(start.executable)) logging::print_line(logging::Console::Err, line);
    return 1;
  }
  const Page page = requested_page();
  // Bounded before GTK and the web view start their threads, as the core's own would be.
  if (page != Page::kFloor) app::bound_allocator_arenas();
  Shell shell({&front_end_assets(page), test_hooks_enabled(), raster != Raster::kProcessor,
               [&start] { return restart_refusal(start); }});
  (*instance)->listen([&shell](SecondStart start) { shell.on_second_instance(std::move(start)); });
  // The web view is created and starts loading the page first; the core starts beside the
  // window's main loop, so the web processes, the page's scripts and the core's initialisation
  // (database, migrations, seed) all run at once. Until the core is set, and then until its
  // initialisation is done, the page's calls answer "app_starting" and the page asks again.
  // The floor page measures the window alone and starts no core.
  shell.open_window({std::string(kMainWindow), std::string(kProductName), 800, 600, "/"});
  std::unique_ptr<app::Core> core;
  std::thread core_start;
  if (page != Page::kFloor) {
    core_start = std::thread([&core, &shell] {
      core = app::start_core({{}, &shell});
      shell.set_core(core.get());
    });
  }
  shell.run();
  // A window closed during the start: the core's start finishes before the shell lets go of it.
  if (core_start.joinable()) shell.run_beside([&core_start] { core_start.join(); });
  shell.set_core(nullptr);
  instance->reset();
  if (core) shell.run_beside([&core] { core->shutdown(); });
  logging::flush_logs();
  if (shell.restart_requested()) {
    if (test_hooks_enabled()) test_print("restarting");
    logging::print_line(logging::Console::Err, "[ERROR] " + restart_in_place(start));
    return 1;
  }
  return 0;
}

}  // namespace dorvant::desktop
