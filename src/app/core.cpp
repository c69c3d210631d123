#include "app/core.hpp"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "shared/host/app_handle.hpp"
#include "app/allocator_bounds.hpp"
#include "app/inline_commands.hpp"
#include "commands/registry.hpp"
#include "shared/host/executor.hpp"
#include "shared/host/peer_lanes.hpp"
#include "shared/logging/logging.hpp"
#include "platform/known_folders.hpp"
#include "commands/reply.hpp"
#include "app/setup_hook.hpp"

namespace dorvant::app {

using commands::command_not_found_text;
using commands::Invocation;
using commands::reject_text;
using commands::Router;

namespace {

// The log is installed once per process, by the first core that starts, after the files an
// earlier version kept elsewhere have moved into the program's own folders.
void ensure_logging() {
  static std::once_flag once;
  std::call_once(once, [] {
    const auto moved = platform::adopt_earlier_folders();
    logging::init_logging(logging::logging_options_from_env());
    for (const auto& line : moved) logging::logger("dorvant_lib")->info("{}", line);
  });
}

class CoreImpl final : public Core {
 public:
  CoreImpl(const CoreOptions& options, InitHooks hooks)
      : hooks_(std::make_shared<InitHooks>(std::move(hooks))), executor_(options.executor_threads) {
    app_.executor = &executor_;
    app_.peers = &lanes_;
    app_.desktop = options.desktop;
    app_.data_dir = options.data_dir;
    register_all_commands(router_);
  }

  ~CoreImpl() override { shutdown(); }

  void start() { setup_hook(app_, hooks_); }

  void invoke(std::string name, std::string args_json, std::function<void(Reply)> done) override {
    invoke_from("main", std::move(name), std::move(args_json), std::move(done));
  }

  void invoke_from(std::string window_label, std::string name, std::string args_json,
                   std::function<void(Reply)> done) override {
    const commands::Route* command = router_.find(name);
    trim_.command_started();
    if (const auto peer = peer_of_call(command, window_label, name, args_json); peer != host::Peer::None) {
      run_on_lane(*command, peer, std::move(window_label), std::move(name), std::move(args_json), std::move(done));
      return;
    }
    executor_.post([this, command, label = std::move(window_label), name = std::move(name), args = std::move(args_json),
                    done = std::move(done)]() mutable {
      done(route(command, std::move(label), std::move(name), std::move(args)));
      trim_.command_ended();  // after the reply went out
    });
  }

  void invoke_here(std::string name, std::string args_json, std::function<void(Reply)> done) override {
    const commands::Route* command = router_.find(name);  // before `name` is moved into the call
    if (stopped_ || peer_of_call(command, "main", name, args_json) != host::Peer::None) {
      invoke(std::move(name), std::move(args_json), std::move(done));
      return;
    }
    trim_.command_started();
    done(route(command, "main", std::move(name), std::move(args_json)));
    trim_.command_ended();  // after the reply went out, as on the executor
  }

  void shutdown() override {
    if (stopped_.exchange(true)) return;
    // The peers' calls first: one of them may start work (a sync engine) the executor's stop ends.
    lanes_.stop();
    log_cut_calls();
    executor_.stop();
  }

 private:
  // The peer the call waits on (Peer::None: it runs on the executor).
  host::Peer peer_of_call(const commands::Route* command, const std::string& label, const std::string& name,
                          const std::string& args) {
    if (command == nullptr) return host::Peer::None;
    if (!command->peer_of) return command->peer;
    Invocation probe{name, args, false, label, &app_};
    return command->peer_for(probe);
  }

  // Runs the command on its peer's lane; beyond the peer's bound of waiting calls, answers at once
  // that the peer does not answer, on the executor as every reply (a host may rely on it).
  // A window is one caller: the peer's bound per caller keeps one window's flood of calls from
  // taking the whole lane.
  void run_on_lane(const commands::Route& command, host::Peer peer, std::string label, std::string name,
                   std::string args, std::function<void(Reply)> done) {
    auto reply_to = std::make_shared<std::function<void(Reply)>>(std::move(done));
    const std::string caller = label;
    const bool queued =
        lanes_.post(peer, caller,
                    [this, &command, peer, label = std::move(label), name = std::move(name), args = std::move(args),
                     reply_to]() mutable {
                      // A call still queued when the core stops is answered without asking the peer: the stop
                      // waits for the calls under way only.
                      if (stopped_) {
                        note_cut_call(name);
                        (*reply_to)(commands::peer_busy_reply(command, peer));
                      } else {
                        (*reply_to)(route(&command, std::move(label), std::move(name), std::move(args)));
                      }
                      trim_.command_ended();
                    });
    if (queued) return;
    executor_.post([this, reply = busy_reply(command, peer), reply_to]() mutable {
      (*reply_to)(std::move(reply));
      trim_.command_ended();
    });
  }

  void note_cut_call(const std::string& name) {
    std::lock_guard lock(cut_mutex_);
    ++cut_calls_[name];
  }

  // The calls the stop answered without asking their peer, by command, in one line.
  void log_cut_calls() {
    std::lock_guard lock(cut_mutex_);
    if (cut_calls_.empty()) return;
    std::size_t total = 0;
    std::string listed;
    for (const auto& [name, count] : cut_calls_) {
      total += count;
      listed += (listed.empty() ? "" : ", ") + name + " ×" + std::to_string(count);
    }
    logging::logger("dorvant_lib::app::core")
        ->warn("the stop cut {} call(s) queued for a peer, answered that the peer does not answer: {}", total, listed);
  }

  // The answer to a call beyond the peer's bound of waiting calls.
  Reply busy_reply(const commands::Route& command, host::Peer peer) {
    logging::logger("dorvant_lib::app::core")
        ->warn("a call to the {} refused: {} calls wait for it already", host::peer_name(peer), lanes_.waiting(peer));
    return commands::peer_busy_reply(command, peer);
  }

  // Runs one call on this thread: the command's reply, or the refusal of a name no command has.
  Reply route(const commands::Route* command, std::string label, std::string name, std::string args) {
    if (!command) return reject_text(command_not_found_text(name));
    Invocation inv{std::move(name), std::move(args), false, std::move(label), &app_};
    return Router::run(*command, inv);
  }

  std::shared_ptr<InitHooks> hooks_;
  AllocatorTrim trim_;  // before the executor and the lanes, whose threads use it until they are joined
  host::Executor executor_;
  host::PeerLanes lanes_;
  host::AppHandle app_;
  Router router_;
  std::atomic<bool> stopped_{false};
  std::mutex cut_mutex_;
  std::map<std::string, std::size_t> cut_calls_;  // the calls the stop cut, by command
};

}  // namespace

void register_all_commands(commands::Router& router) {
  register_inline_commands(router);
  commands::register_area_commands(router);
}

std::unique_ptr<Core> start_core_with(const CoreOptions& options, InitHooks hooks) {
  bound_allocator_arenas();  // before the executor's threads allocate
  ensure_logging();
  auto core = std::make_unique<CoreImpl>(options, std::move(hooks));
  core->start();
  return core;
}

std::unique_ptr<Core> start_core(const CoreOptions& options) { return start_core_with(options, InitHooks{}); }

}  // namespace dorvant::app
