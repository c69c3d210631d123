#include "app/init_app.hpp"

#include <array>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "shared/host/executor.hpp"
#include "shared/host/peer_lanes.hpp"
#include "shared/logging/console.hpp"
#include "shared/logging/logging.hpp"
#include "app/billing_recovery.hpp"
#include "app/dispenser_startup.hpp"
#include "usecases/catalogue/product_image_migration.hpp"
#include "usecases/equipment/dispenser_usecases.hpp"
#include "usecases/ev/csms_service.hpp"
#include "usecases/ev/ev_sessions.hpp"
#include "usecases/settings/device_config_usecase.hpp"
#include "usecases/settings/stored_device_settings.hpp"
#include "usecases/sync/sync_engine_stores.hpp"
#include "usecases/fuelling/fueling_response.hpp"
#include "usecases/integration/integration_hooks.hpp"
#include "usecases/integration/sender_task.hpp"
#include "usecases/orders/order_lists.hpp"
#include "usecases/printing/print_usecases.hpp"
#include "peers/csms/csms_pricing.hpp"
#include "peers/pairing/auto_claim.hpp"
#include "peers/pairing/pairing_requests.hpp"
#include "peers/sync_ws/engine_control.hpp"
#include "repositories/settings/device_config_repository.hpp"
#include "devices/printing/print_backend.hpp"
#include "repositories/clients/client_repository.hpp"
#include "repositories/users/user_repository.hpp"
#include "repositories/shifts/shift_repository.hpp"
#include "migration/migrator.hpp"
#include "platform/private_file.hpp"
#include "station/command_context.hpp"
#include "station/liveness.hpp"
#include "station/session.hpp"
#include "station/ticker.hpp"
#include "shared/keystore/keystore.hpp"
#include "shared/types/url_text.hpp"
#include "sync/client_passwords.hpp"
#include "sync/pairing.hpp"
#include "shared/types/clock.hpp"

namespace dorvant::app {

using types::AppError;

namespace {

auto init_log() { return logging::logger("dorvant_lib::app::init"); }

// How long the migration step waits for another process's write lock.
constexpr std::chrono::milliseconds kMigrationLockWait{120'000};
// The longest the end of the core waits for the sync engine's thread.
constexpr std::chrono::milliseconds kSyncShutdownLimit{10'000};

void print_err(const std::string& line) { logging::print_line(logging::Console::Err, line); }

void exit_process(const InitRun& run, int code) {
  if (run.hooks.exit_process) {
    run.hooks.exit_process(code);
  } else {
    std::exit(code);
  }
}

// Ends the task with its failure text and the error's diagnostic form on standard error.
StepOutcome end_task(std::string_view text, const AppError& error) {
  print_err(std::string(text) + ": " + types::app_error_diagnostic(error));
  return StepOutcome::EndTask;
}

// 1. The connection pool; no connection ends the process.
StepOutcome connect_database(InitRun& run) {
  logging::print_out("[DATABASE] Connecting to database: " + run.database_url);
  auto options = run.hooks.pool_options;
  if (!options.on_slow_acquire) {
    options.on_slow_acquire = [](std::chrono::milliseconds waited) {
      logging::logger("dorvant_lib::infrastructure::datasources::database")
          ->warn("slow acquire of a database connection: {} ms", waited.count());
    };
  }
  auto pool = database::ConnectionPool::connect(run.database_url, std::move(options));
  if (!pool) {
    print_err("[ERROR] Failed to connect to database: " + pool.error().text());
    exit_process(run, 1);
    return StepOutcome::EndTask;
  }
  run.pool = std::move(*pool);
  logging::print_out("[DATABASE] Database connection established");
  return StepOutcome::Continue;
}

// 2. Pending schema migrations; a failure ends the process.
StepOutcome run_migrations(InitRun& run) {
  logging::print_out("[DATABASE] Starting database migration check...");
  init_log()->info("Starting database migration check...");
  auto lease = run.pool->acquire();
  std::expected<void, std::string> migrated;
  try {
    if (lease) {
      // Another start on the same folder holds the write lock for as long as it builds the
      // schema, which on a busy disk takes longer than an ordinary write waits: this start
      // waits for it and then finds the work done, rather than ending.
      lease->db().setBusyTimeout(static_cast<int>(kMigrationLockWait.count()));
      migrated = migration::run_pending(lease->db());
      lease->db().setBusyTimeout(static_cast<int>(run.hooks.pool_options.busy_timeout.count()));
    } else {
      migrated = std::unexpected(types::fmt_app_error(lease.error()));
    }
  } catch (const std::exception& e) {
    migrated = std::unexpected(std::string(e.what()));
  }
  if (!migrated) {
    print_err("[ERROR] Database migration failed: " + migrated.error());
    init_log()->error("❌ Database migration failed: {}", migrated.error());
    init_log()->error("Application cannot start without proper database schema");
    exit_process(run, 1);
    return StepOutcome::EndTask;
  }
  logging::print_out("[DATABASE] Migrations completed successfully");
  init_log()->info("✅ Database migrations completed successfully");
  init_log()->info(" Database schema is up to date");
  return StepOutcome::Continue;
}

// 3. The keystore key, then the DataStore that carries it. Without its key the device's
// secrets cannot be opened: the process ends rather than make a new key over an unreadable one.
StepOutcome load_keystore_and_store(InitRun& run) {
  auto key = keystore::load_or_create_keystore(run.app.data_dir / keystore::kKeystoreFileName);
  if (!key) {
    print_err("[ERROR] Failed to load keystore: " + key.error().message);
    init_log()->error("Failed to load keystore: {}", key.error().message);
    exit_process(run, 1);
    return StepOutcome::EndTask;
  }
  run.store = std::make_shared<database::DataStore>(run.pool, *key);
  // Client passwords cross the sync in clear and rest sealed under this key.
  sync::install_client_password_codec(repositories::client_password_codec(*key));
  return StepOutcome::Continue;
}

// 4. The product-images folder (the front end loads pictures below it).
StepOutcome prepare_product_images_folder(InitRun& run) {
  const auto images = run.app.data_dir / "product_images";
  // A folder that cannot be made here is made again, or the picture refused, when a picture is
  // saved below it (product_image_folder).
  (void)platform::create_private_dirs(images);
  init_log()->info("✅ product_images directory allowed in asset scope");
  return StepOutcome::Continue;
}

// 5. Product-image migration.
StepOutcome migrate_product_images(InitRun& run) {
  if (!run.store->connection()) return end_task("DB not ready for image migration", AppError::DBConnection());
  usecases::migrate_product_image_paths(*run.store, run.app.data_dir);
  return StepOutcome::Continue;
}

// 6. The stored server URLs of the device configuration in their one form.
StepOutcome normalize_server_urls(InitRun& run) {
  usecases::normalize_stored_server_urls(*run.store);
  return StepOutcome::Continue;
}

// 7. Charging-service slots (the price client stays empty until a service is connected), then,
// with the service enabled and configured, its client, the probe and the event listener. The
// settings are read through the store, so it is managed from here on (step 8 confirms it).
StepOutcome start_charging_service(InitRun& run) {
  run.app.state.manage(std::make_shared<csms::PricingClientSlot>());
  if (!run.store) return StepOutcome::Continue;
  run.app.state.manage(run.store);
  usecases::start_charging_service(run.app);
  return StepOutcome::Continue;
}

// 8. The DataStore becomes managed state.
StepOutcome register_data_store(InitRun& run) {
  run.app.state.manage(run.store);
  return StepOutcome::Continue;
}

// 9. The accounting integration: its order and shift hooks (background work on the Integration
// API's lane) and the sender loop on a thread of its own, stopped and joined with the executor. While the
// integration is switched off the loop only reads the settings row each cycle.
StepOutcome start_integration_sender(InitRun& run) {
  const auto& clock = types::SystemClock::instance();
  host::Executor* executor = run.app.executor;
  host::PeerLanes* lanes = run.app.peers;
  // The task after a shift close asks the receiver: on its lane, unless that holds as many calls
  // as it may already; the task queues the shift's events too, so it is never dropped.
  usecases::install_integration_hooks(clock, [executor, lanes](std::function<void()> task) {
    if (lanes != nullptr && lanes->post(host::Peer::IntegrationApi, task)) return;
    if (executor != nullptr) {
      executor->post(std::move(task));
    } else {
      task();
    }
  });
  auto task = std::make_shared<usecases::IntegrationSenderTask>(run.store, clock);
  run.app.state.manage(task);
  if (run.app.executor) {
    run.app.executor->on_stop([task] {
      usecases::uninstall_integration_hooks();
      task->stop();
    });
  }
  return StepOutcome::Continue;
}

// 10. The sync engine of a registered till, or else the auto-claim poller, which starts the
// engine itself once the till has been claimed. The poller lives in managed state and ends with
// the executor; whatever engine runs then is stopped and joined, so none touches the store after.
StepOutcome start_sync(InitRun& run) {
  auto log = init_log();
  if (run.app.executor) {
    run.app.executor->on_stop([app = &run.app] { sync_ws::shutdown_sync_engine(*app, kSyncShutdownLimit); });
  }
  auto config = repositories::load_device_config(*run.store);
  if (!config) {
    log->warn("Failed to load device config for sync: {}", types::fmt_app_error(config.error()));
    return StepOutcome::Continue;
  }
  if (!config->is_registered) {
    log->debug("Sync engine: device not registered, starting auto-claim poller");
    host::AppHandle* app = &run.app;
    pairing::AutoClaimHooks hooks{
        [app](std::string_view event, const std::string& payload) { app->emit(event, payload); },
        [app, store = run.store](const pairing::EngineStart& start) {
          sync_ws::start_sync_engine(*app, usecases::sync_engine_stores(*store, *app), start.server_url,
                                     start.device_uuid, start.device_token);
        }};
    auto task = std::make_shared<pairing::AutoClaimTask>(std::make_unique<pairing::AutoClaimPoller>(
        run.store, std::make_shared<usecases::StoredDeviceSettings>(*run.store), std::move(hooks),
        pairing::installation_http_options(), pairing::local_host_name()));
    run.app.state.manage(task);
    if (run.app.executor) run.app.executor->on_stop([task] { task->stop(); });
    return StepOutcome::Continue;
  }
  if (!config->server_url || !config->device_token) {
    log->debug("Sync engine: server_url or device_token not configured");
    return StepOutcome::Continue;
  }
  log->info("🔄 Sync engine: device registered — auto-connecting to {}", types::url_for_display(*config->server_url));
  sync_ws::start_sync_engine(run.app, usecases::sync_engine_stores(*run.store, run.app),
                             sync::strip_api_v1_suffix(*config->server_url), config->device_uuid,
                             *config->device_token);
  return StepOutcome::Continue;
}

// 11. Dispensers: map, nozzle index and the serial link; the receiver starts in step 17.
StepOutcome load_dispensers(InitRun& run) {
  if (!run.store) return StepOutcome::Continue;
  run.start_serial_receiver = start_dispenser_link(run.app, *run.store);
  return StepOutcome::Continue;
}

// 12. The open orders become the active-order list, and each nozzle whose pour was running gets
// its order back; a nozzle whose last sale went without a pour has that sale's preset taken off
// its pump once it answers. A failed read leaves the list empty; the start goes on.
StepOutcome restore_active_orders(InitRun& run) {
  if (!run.store) return StepOutcome::Continue;
  auto orders = usecases::fetch_active_orders(*run.store, types::SystemClock::instance().now_utc());
  if (!orders) {
    init_log()->error("Can't get active orders: {}", types::fmt_app_error(orders.error()));
    return StepOutcome::Continue;
  }
  run.app.state.manage(std::make_shared<station::ActiveOrders>());
  if (auto dispensers = run.app.state.try_get<station::DispenserMap>()) restore_fueling_links(*orders, *dispensers);
  usecases::note_pours_to_recover(run.app, *orders);
  usecases::note_presets_left(run.app);
  if (auto active = run.app.state.try_get<station::ActiveOrders>()) active->set(std::move(*orders));
  return StepOutcome::Continue;
}

// 13. The open shift becomes the current shift; a failed read leaves none.
StepOutcome load_active_shift(InitRun& run) {
  if (!run.store) return StepOutcome::Continue;
  auto open = repositories::find_open_shift(*run.store);
  if (open) {
    run.open_shift = std::move(*open);
  } else {
    init_log()->error("Can't get active shift: {}", types::fmt_app_error(open.error()));
  }
  return StepOutcome::Continue;
}

// 14. The command state: from here on commands no longer answer AppStarting.
StepOutcome register_command_state(InitRun& run) {
  station::register_station_state(run.app, std::move(run.open_shift));
  run.app.state.manage(usecases::make_label_printer(printing::make_cups_backend()));
  return StepOutcome::Continue;
}

// 15. Unfinished EV sessions: the open orders' charges looked up at the charging service (when
// one is connected), on the service's lane, so a service that hangs holds neither the start nor
// the executor; each later connect of the listener runs the same recovery.
StepOutcome recover_ev_sessions(InitRun& run) {
  auto env = usecases::ev_env(run.app);
  if (!env) return StepOutcome::Continue;
  auto client = env->client();
  if (!client) return StepOutcome::Continue;
  auto job = [env = std::move(*env), client] { usecases::recover_ev_sessions(env, *client); };
  if (run.app.peers == nullptr) {
    job();
  } else if (!run.app.peers->post(host::Peer::ChargingMoney, std::move(job))) {
    init_log()->warn("EV session recovery: the charging service's lane is full; the listener's connect runs it");
  }
  return StepOutcome::Continue;
}

// 16. Billing recovery: failed settlements applied again, holds recomputed from the open pours.
StepOutcome recover_billing(InitRun& run) {
  if (run.store)
    recover_contract_billing(*run.store, repositories::table_hold_targets(), types::SystemClock::instance().now_utc());
  return StepOutcome::Continue;
}

// 17. The start-up's own command context, shared with the background tasks: the session is
// restored through it, and the liveness ticker and the serial receiver share its activity map.
StepOutcome start_background_tasks(InitRun& run) {
  auto ctx = station::require_command_context(run.app);
  if (!ctx) return end_task("Start-up command context", ctx.error());
  run.app.state.manage(*ctx);
  station::restore_session(**ctx, [](const database::DataStore& store, const std::string& id) {
    return repositories::find_user_by_id(store, id);
  });
  if (run.app.executor) {
    run.app.executor->on_stop(station::dispenser_liveness_ticker(run.app.executor->context(), *ctx,
                                                                 station::kLivenessPeriod, station::kSilenceTimeout));
    // A price dated to start later reaches the running dispensers, the screens and the chargers at
    // its start.
    run.app.executor->on_stop(station::run_every(run.app.executor->context(), usecases::kStartedPricePeriod,
                                                 [ctx = *ctx] { usecases::take_started_prices(*ctx); }));
  }
  if (run.start_serial_receiver) run.start_serial_receiver(*ctx);
  return StepOutcome::Continue;
}

constexpr std::array<InitStep, 17> kSteps{{
    {"connect_database", connect_database},
    {"run_migrations", run_migrations},
    {"load_keystore_and_store", load_keystore_and_store},
    {"prepare_product_images_folder", prepare_product_images_folder},
    {"migrate_product_images", migrate_product_images},
    {"normalize_server_urls", normalize_server_urls},
    {"start_charging_service", start_charging_service},
    {"register_data_store", register_data_store},
    {"start_integration_sender", start_integration_sender},
    {"start_sync", start_sync},
    {"load_dispensers", load_dispensers},
    {"restore_active_orders", restore_active_orders},
    {"load_active_shift", load_active_shift},
    {"register_command_state", register_command_state},
    {"recover_ev_sessions", recover_ev_sessions},
    {"recover_billing", recover_billing},
    {"start_background_tasks", start_background_tasks},
}};

}  // namespace

std::span<const InitStep> init_steps() { return kSteps; }

void init_app(host::AppHandle& app, std::string database_url, const InitHooks& hooks) {
  InitRun run{app, std::move(database_url), hooks, nullptr, nullptr, std::nullopt, {}};
  for (const auto& step : kSteps) {
    if (hooks.before_step) hooks.before_step(step.name);
    StepOutcome outcome = StepOutcome::EndTask;
    try {
      outcome = step.run(run);
    } catch (const std::exception& e) {
      // A step never takes the process down; the task ends as after any other failure.
      end_task(std::string("Start-up step ") + std::string(step.name) + " failed", AppError::General(e.what()));
    }
    if (outcome == StepOutcome::EndTask) break;
  }
  if (hooks.on_finished) hooks.on_finished();
}

}  // namespace dorvant::app
