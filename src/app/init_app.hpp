#pragma once
// The initialisation task: every start-up step in a fixed order, run once in the
// background while commands already arrive (they answer "app_starting" until the command
// state is registered).

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "shared/host/app_handle.hpp"
#include "records/user_records.hpp"
#include "database/data_store.hpp"
#include "database/pool_options.hpp"

namespace dorvant::station {
class CommandContext;
}

namespace dorvant::app {

struct InitHooks {
  // Ends the process (steps 1 and 2 fail fatally); tests record the code instead.
  std::function<void(int code)> exit_process;
  // Called before each step with its name; tests use it to hold the start-up.
  std::function<void(std::string_view step)> before_step;
  // Called when the task has ended (after its last step or early).
  std::function<void()> on_finished;
  database::PoolOptions pool_options;
};

struct InitRun {
  host::AppHandle& app;
  std::string database_url;
  const InitHooks& hooks;
  std::shared_ptr<database::ConnectionPool> pool;
  std::shared_ptr<database::DataStore> store;
  // The open shift read at start-up, registered with the command state.
  std::optional<records::ShiftEntity> open_shift;
  // Starts the serial receiver of the ports started at start-up, under the start-up context.
  std::function<void(std::shared_ptr<station::CommandContext>)> start_serial_receiver;
};

enum class StepOutcome { Continue, EndTask };

struct InitStep {
  std::string_view name;
  StepOutcome (*run)(InitRun&);
};

// The steps in their order.
std::span<const InitStep> init_steps();

// Runs every step; ends early when a step says so.
void init_app(host::AppHandle& app, std::string database_url, const InitHooks& hooks);

}  // namespace dorvant::app
