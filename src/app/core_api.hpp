#pragma once
// The seam between the core and whatever hosts it: the GTK desktop shell, the headless
// runner, or a test. The core never includes GTK headers; it only sees `Desktop`.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dorvant::app {

// What the core needs of the desktop shell. Tests use a recording fake.
class Desktop {
 public:
  virtual ~Desktop() = default;
  // Sends an event with a JSON payload text to every window. Callable from any thread.
  virtual void emit(std::string_view event, std::string_view payload_json) = 0;
  // Sets a window's title; an error text when the window does not exist or refuses.
  virtual bool set_title(std::string_view window_label, std::string_view title, std::string& error) = 0;
  // Labels of the open windows ("main", "dispenser-monitor", ...).
  virtual std::vector<std::string> windows() = 0;
  // A modal message box (title, text); returns when the operator closed it.
  virtual void show_message(std::string_view title, std::string_view text) = 0;
};

// One command's answer as the page receives it: `ok` resolves the page's promise with
// `json`, otherwise the promise is rejected with `json` (a JSON text either way).
struct Reply {
  bool ok = true;
  std::string json;
};

struct CoreOptions {
  // The application data folder (database, keystore, product images, ...).
  std::filesystem::path data_dir;
  // The host; must outlive the core.
  Desktop* desktop = nullptr;
};

// The running core: the executor, the managed state and the command router.
class Core {
 public:
  virtual ~Core() = default;
  // Routes one command. `args_json` is the JSON text of the arguments object ("{}" when none).
  // `done` is called exactly once, on a core thread, with the reply.
  virtual void invoke(std::string name, std::string args_json, std::function<void(Reply)> done) = 0;
  // The same for a call made from the window `window_label` (`set_title` acts on the calling
  // window); `invoke` is a call from "main".
  virtual void invoke_from(std::string window_label, std::string name, std::string args_json,
                           std::function<void(Reply)> done) {
    (void)window_label;
    invoke(std::move(name), std::move(args_json), std::move(done));
  }
  // Stops the background tasks and the executor; waits for running commands.
  virtual void shutdown() = 0;
};

// Starts the core: the executor, then the initialisation task in the background. Commands
// answer "app_starting" until the task has registered the managed state.
std::unique_ptr<Core> start_core(const CoreOptions& options);

}  // namespace dorvant::app
