/*
 * Controls the running sync engine and the stored marks that decide what it transfers. Handlers
 * without a context take the store and the engine slot from the application; those with one
 * require an Administrator and change cursors, the full-push mark or the device's identity.
 * Connecting builds an engine from the saved configuration and installs it in the slot, where the
 * status, force and disconnect handlers find it.
 */
#include "commands/sync/sync_commands.hpp"

#include <SQLiteCpp/Database.h>

#include "commands/command.hpp"
#include "commands/commands_log.hpp"
#include "usecases/settings/device_config_usecase.hpp"
#include "usecases/sync/sync_device_usecases.hpp"
#include "usecases/sync/sync_engine_stores.hpp"
#include "peers/sync_ws/engine_slot.hpp"
#include "sync/cursor.hpp"
#include "sync/engine_state.hpp"
#include "sync/pairing.hpp"
#include "sync/queue.hpp"

namespace dorvant::commands {

template <class T>
using Result = types::Result<T>;

namespace {

using Ctx = station::CommandContext;

constexpr std::string_view kSyncCommandsTarget = "dorvant_lib::adapters::ipc::ipc_sync";

// The store as start-up registered it.
Result<std::shared_ptr<database::DataStore>> sync_command_store(commands::Invocation& inv) {
  // These handlers have no command context, so the store comes from the application state. A null
  // pointer means start-up hasn't registered it yet and becomes AppStarting.
  auto store = inv.app->state.try_get<database::DataStore>();
  if (!store) return std::unexpected(types::AppError::AppStarting());
  return store;
}

// Every check comes before the engine is created, so a missing address, a missing token or a
// failed connection leaves the installed engine as it was.
Result<std::string> sync_connect_engine(host::AppHandle& app) {
  auto store = app.state.try_get<database::DataStore>();
  if (!store) return std::unexpected(types::AppError::AppStarting());
  auto config = DORVANT_TRY(usecases::get_device_config(*store));
  if (!config.server_url) return std::unexpected(types::AppError::Validation("Server URL not configured"));
  std::string server_url = sync::strip_api_v1_suffix(*config.server_url);
  if (!config.device_token) return std::unexpected(types::AppError::Validation("Device not registered"));
  // Only the outcome matters: a store without a connection ends the call before an engine is built
  // on it.
  DORVANT_TRY(store->connection());
  auto engine = sync_ws::SyncEngine::create(
      sync_ws::engine_settings_for(std::move(server_url), config.device_uuid, *config.device_token), store,
      usecases::sync_engine_stores(*store, app), &app);
  // Calling connect while an engine is installed replaces it, and the old one is stopped with the
  // reason Replaced.
  sync_ws::install_sync_engine(app, std::move(engine), sync_ws::OldEngineStop::Replaced);
  commands_logger(kSyncCommandsTarget)->info("🔄 Sync engine started via IPC");
  return std::string("Sync engine started");
}

}  // namespace

void register_sync_commands(commands::Router& router) {
  constexpr auto kEnvelope = commands::ReplyForm::Envelope;
  answer(router, {.name = "sync_get_status", .form = kEnvelope}, [](commands::Invocation& inv) -> commands::Reply {
    auto engine = sync_ws::current_sync_engine(*inv.app);
    // With no engine installed, the answer is a default status, not an error. The handler builds
    // the envelope itself because the status is already JSON.
    return commands::envelope_ok_json(sync::sync_status_to_json(engine ? engine->status() : sync::SyncStatus{}));
  });
  answer(router, {.name = "sync_pending_count", .form = kEnvelope},
         [](commands::Invocation& inv) -> Result<std::uint64_t> {
           auto store = DORVANT_TRY(sync_command_store(inv));
           auto lease = DORVANT_TRY(store->acquire());
           return sync::count_pending_changes(lease.db());
         });
  answer(router, {.name = "sync_force", .form = kEnvelope}, [](commands::Invocation& inv) -> Result<std::string> {
    auto engine = sync_ws::current_sync_engine(*inv.app);
    // No engine and a stopped engine get the same refusal. A success says only that the sync was
    // triggered, not that it has finished.
    if (!engine || !engine->running())
      return std::unexpected(types::AppError::Validation("Sync engine is not running"));
    engine->force_sync();
    return std::string("Force sync triggered");
  });
  answer(router, {.name = "sync_disconnect", .form = kEnvelope}, [](commands::Invocation& inv) -> Result<std::string> {
    // Disconnecting with no engine gives the same answer as stopping one, so repeating the call
    // does no harm. The log line appears only when there was an engine to stop.
    if (auto engine = sync_ws::current_sync_engine(*inv.app)) {
      engine->stop();
      commands_logger(kSyncCommandsTarget)->info("🛑 Sync engine stopped via IPC");
    }
    return std::string("Sync engine stopped");
  });
  answer(router, {.name = "sync_connect", .form = kEnvelope},
         [](commands::Invocation& inv) -> Result<std::string> { return sync_connect_engine(*inv.app); });

  command(router, {.name = "sync_reset_cursors", .access = station::kAdministrator, .audit = kAuditAction},
          [](const Ctx& c) -> Result<std::string> {
            auto lease = DORVANT_TRY(c.store().acquire());
            // Clears the cursors without forcing a sync; the full pull waits for the next one.
            DORVANT_TRY(sync::reset_all_cursors(lease.db()));
            commands_logger(kSyncCommandsTarget)->info("🔄 All sync cursors reset — next sync will do a full re-pull");
            return std::string("Cursors reset");
          });
  command(router, {.name = "sync_repush_all", .access = station::kAdministrator, .audit = kAuditAction},
          [](const Ctx& c) -> Result<std::string> {
            {
              // The inner block gives the lease back before the engine is forced, so this handler
              // isn't holding it when the sync begins.
              auto lease = DORVANT_TRY(c.store().acquire());
              DORVANT_TRY(sync::clear_full_push_done(lease.db()));
            }
            commands_logger(kSyncCommandsTarget)->info("📦 Отметка о полной выгрузке снята — данные уйдут заново");
            auto engine = sync_ws::current_sync_engine(c.app());
            // A running engine is forced at once. Otherwise the cleared mark stays in the store,
            // and the reply says the full push will happen on the next connection.
            if (engine && engine->running()) {
              engine->force_sync();
              return std::string("Полная выгрузка запущена");
            }
            return std::string("Полная выгрузка произойдёт при следующем подключении");
          });
  // The token never reaches the audit line or the log.
  command<Flat<std::string>>(
      router,
      {.name = "sync_save_device_token", .access = station::kAdministrator, .audit = kAuditAction, .keys = {"token"}},
      [](const Ctx& c, std::string token) -> Result<void> {
        DORVANT_TRY(usecases::save_device_token(c.store(), std::move(token)));
        commands_logger(kSyncCommandsTarget)->info("🔑 Persisted rotated device token");
        return {};
      });
  command<Flat<std::string>>(
      router,
      {.name = "sync_save_device_id", .access = station::kAdministrator, .audit = kAuditData, .keys = {"deviceId"}},
      [](const Ctx& c, std::string device_id) -> Result<void> {
        // A failed save returns its error, while a false result ends the call successfully without
        // the log line. The id isn't moved into the save because the log line still reads it.
        if (!DORVANT_TRY(usecases::save_device_id(c.store(), device_id))) return {};
        commands_logger(kSyncCommandsTarget)->info("✅ Persisted server device_id: {}", device_id);
        return {};
      });
}

}  // namespace dorvant::commands
