#pragma once
// The seam between the core and whatever hosts it: the GTK desktop shell, the headless
// runner, or a test. The core never includes GTK headers; it only sees `Desktop`
// (shared/host/desktop.hpp).

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/reply.hpp"
#include "shared/host/desktop.hpp"

namespace dorvant::app {

using commands::Reply;
using host::Desktop;

struct CoreOptions {
  // The application data folder (database, keystore, product images, ...).
  std::filesystem::path data_dir;
  // The host; must outlive the core.
  Desktop* desktop = nullptr;
  // Threads of the executor; 0 picks one per logical processor, between 2 and 8.
  std::size_t executor_threads = 0;
};

// The running core: the executor, the managed state and the command router.
class Core {
 public:
  virtual ~Core() = default;
  // Routes one command. `args_json` is the JSON text of the arguments object ("{}" when none).
  // `done` is called exactly once, on a core thread, with the reply. A command that waits on a
  // peer runs on that peer's lane, the others on the executor (shared/host/peer.hpp).
  virtual void invoke(std::string name, std::string args_json, std::function<void(Reply)> done) = 0;
  // The same for a call made from the window `window_label` (`set_title` acts on the calling
  // window); `invoke` is a call from "main".
  virtual void invoke_from(std::string window_label, std::string name, std::string args_json,
                           std::function<void(Reply)> done) {
    (void)window_label;
    invoke(std::move(name), std::move(args_json), std::move(done));
  }
  // The same, run on the calling thread, which waits for it: for a host that reads its requests
  // on threads of its own and may block them (never the GTK thread). `done` is called on the
  // calling thread before this returns. A core that cannot run a command here passes it to
  // `invoke`, and `done` comes later from a thread of its own; so does a command that waits on a
  // peer, which runs on the peer's lane while this returns at once.
  virtual void invoke_here(std::string name, std::string args_json, std::function<void(Reply)> done) {
    invoke(std::move(name), std::move(args_json), std::move(done));
  }
  // Stops the background tasks and the executor; waits for running commands.
  virtual void shutdown() = 0;
};

// Starts the core: the executor, then the initialisation task in the background. Commands
// answer "app_starting" until the task has registered the managed state.
std::unique_ptr<Core> start_core(const CoreOptions& options);

}  // namespace dorvant::app
