/*
 * Runs the till's sync connection on one background thread: connect, authenticate, fetch the
 * company profile, subscribe, do a full sync, then listen for live changes while pinging and
 * pushing at intervals. A session that ends in an error leads to a back-off and a new connection,
 * until a stop clears `running`. Other threads steer the loop only through atomic flags and a
 * condition variable, and read its state and ids under `values_mutex`. The thread holds a shared
 * pointer to its engine, so the engine outlives its own loop. Events go out through the
 * application handle, if there is one.
 */
#include "peers/sync_ws/sync_engine.hpp"

#include <SQLiteCpp/Database.h>
#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "database/data_store.hpp"
#include "peers/sync_ws/company_config.hpp"
#include "shared/host/app_handle.hpp"
#include "shared/types/time_format.hpp"
#include "shared/types/try.hpp"
#include "shared/types/url_text.hpp"
#include "sync/cursor.hpp"
#include "sync/engine_drains.hpp"
#include "sync/entity_types.hpp"
#include "sync/queue.hpp"
#include "sync/session_steps.hpp"
#include "sync/sync_log.hpp"

namespace dorvant::sync_ws {

namespace {

using types::Json;
using EngineSteady = std::chrono::steady_clock;

// The listen loop waits for a frame at most this long before it looks at its flags again.
constexpr std::chrono::milliseconds kListenSlice{200};

// Shown to the user with the "sync:pairing-lost" event: the server does not recognise the device,
// which has to be connected again.
constexpr std::string_view kPairingLostMessage =
    "Сервер не признаёт это устройство. Подключите его заново — по коду или из мобильного приложения.";

std::shared_ptr<spdlog::logger> engine_logger() { return logging::logger(sync::kEngineTarget); }

// A CHANGE is applied (or its type marked for a new pull) before its acknowledgement goes out; an
// acknowledgement that cannot be sent means the line is gone, which the session's next read
// finds. Logged so the lost acknowledgement shows.
void log_unacknowledged(const sync::ChangePayload& change, const types::Result<void>& handled) {
  if (!handled)
    engine_logger()->warn("CHANGE {} {} not acknowledged: {}", change.entity_type, change.entity_id,
                          handled.error().text());
}

// The 23 types the session subscribes to and the full sync pulls.
std::vector<std::string> engine_pull_types() {
  std::vector<std::string> out;
  // These two types are neither subscribed to nor pulled, and a SYNC_NOTIFY that names them is
  // passed over, because it is filtered with this same list.
  for (const auto& t : sync::SYNC_ENTITY_TYPES)
    if (t.entity_type != "payments" && t.entity_type != "fueling_orders") out.emplace_back(t.entity_type);
  return out;
}

}  // namespace

// `session_completed` and `retries` have no lock because only the run loop's thread touches them;
// whatever other threads reach is atomic or guarded by one of the three mutexes.
struct SyncEngine::Impl {
  EngineSettings settings;
  std::string ws_url;
  std::shared_ptr<database::DataStore> store;
  EngineStores stores;  // after `store`, which it reads: destroyed first
  host::AppHandle* app = nullptr;

  // What is wanted, while `thread_active` tells what is: after a stop this is false at once, but
  // the thread may still be closing its session.
  std::atomic<bool> running{false};
  // Changes how the loop ends: a replaced engine leaves the last state alone and does not report
  // Disconnected.
  std::atomic<bool> replaced{false};
  // Stays set while there is no connection, and is taken up by the first listen loop that runs
  // afterwards.
  std::atomic<bool> force_pending{false};
  // Set when a session has finished its full sync and listens: the connection worked, so a
  // later drop starts the back-off from its beginning again.
  bool session_completed = false;
  // Server items that could not be applied, tried again after each full sync's pulls.
  sync::PullRetries retries;
  // Set by a stop: the channel's waits end at once (settings.ws.cancel points here).
  std::atomic<bool> cancel{false};

  // Guards the state and the two ids below. It is not recursive, so it must be released before
  // `emit_status`, which locks it again through `status`.
  mutable std::mutex values_mutex;
  sync::SyncState state;
  std::optional<std::string> device_id;
  std::optional<std::string> company_id;

  // Guards `thread_active` and pairs with `wait_cv`, on which both the back-off and `wait_stopped`
  // wait.
  mutable std::mutex wait_mutex;
  mutable std::condition_variable wait_cv;
  bool thread_active = false;
  std::thread thread;       // the run loop's; joined by `shutdown`, `start` or the destructor
  std::mutex thread_mutex;  // one join at a time

  // Joins an ended run loop's thread (not from the thread itself).
  void join_thread() {
    std::lock_guard lock(thread_mutex);
    // A thread that joins itself would fail, hence the id test; `joinable` turns a second call
    // into a no-op.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
  }

  void request_stop() {
    {
      // The flags change under the mutex so that a back-off which has just tested `running` but
      // does not sleep yet cannot miss the notification.
      std::lock_guard lock(wait_mutex);
      running.store(false);
      cancel.store(true);
    }
    wait_cv.notify_all();
  }

  // ---- events and state

  void emit(std::string_view name, const Json& payload) const {
    if (app != nullptr) app->emit(name, types::to_json_text(payload));
  }

  sync::SyncStatus status() const {
    sync::SyncStatus s;
    {
      // The lock covers just the copies and is gone before the database is asked, so readers of
      // the state do not wait for a lease.
      std::lock_guard lock(values_mutex);
      s.state = sync::sync_state_label(state);
      s.device_id = device_id;
      s.company_id = company_id;
    }
    if (store) {
      // A failed count is reported as 0; without a lease the field keeps its initial value.
      if (auto lease = store->acquire()) s.pending_changes = sync::count_pending_changes(lease->db()).value_or(0);
    }
    return s;
  }

  void emit_status() const { emit("sync:status", sync::sync_status_value(status())); }

  void set_state(sync::SyncState next) {
    {
      std::lock_guard lock(values_mutex);
      // An unchanged state sends no event, so callers may set a state without checking first.
      if (state == next) return;
      engine_logger()->debug("Sync state: {} → {}", sync::fmt_sync_state(state), sync::fmt_sync_state(next));
      state = std::move(next);
    }
    // Called once the lock is released, since building the status takes `values_mutex` again.
    emit_status();
  }

  void emit_progress(const Json& payload) const { emit("sync:progress", payload); }

  // ---- credentials

  void forget_server_credentials() {
    engine_logger()->warn("Сервер не знает наш ключ — снимаю признак подключения");
    auto config = stores.device_settings->load();
    // Load and save errors end up in the same `config` result, so the one check below handles
    // both. Only the token and the registered mark are cleared; the rest of the configuration is
    // written back as loaded.
    if (config) {
      config->device_token.reset();
      config->is_registered = false;
      if (auto saved = stores.device_settings->save(*config); !saved) config = std::unexpected(saved.error());
    }
    if (!config) {
      engine_logger()->warn("Не удалось сбросить учётные данные: {}", config.error().text());
      return;
    }
    engine_logger()->info("Учётные данные сброшены: подключение восстановится при перезапуске");
    Json p = Json::object();
    p.set("message", Json(std::string(kPairingLostMessage)));
    // Reached only when the cleared configuration was saved; after a failed save no event is sent.
    emit("sync:pairing-lost", p);
  }

  void store_rotated_token(const std::string& token) {
    // Loads the whole configuration and changes one field, so the other settings survive the save.
    // A failure is logged and the session goes on.
    auto config = stores.device_settings->load();
    if (config) {
      config->device_token = token;
      if (auto saved = stores.device_settings->save(*config); !saved) config = std::unexpected(saved.error());
    }
    if (!config) engine_logger()->warn("Не удалось сохранить новый ключ устройства: {}", config.error().text());
  }

  // ---- session

  void company_config_step() {
    const auto data_dir = app != nullptr ? app->data_dir : std::filesystem::path();
    // A profile that cannot be fetched does not end the session. The "sync:complete" event for
    // "company" is sent only after a successful fetch.
    if (auto pulled = pull_company_config(ws_url, settings.api_key, *stores.device_settings, data_dir, settings.ws);
        !pulled) {
      engine_logger()->warn("Company config pull failed (continuing): {}", pulled.error().text());
      return;
    }
    Json types = Json::array({Json("company")});
    Json p = Json::object();
    p.set("entity_types", std::move(types));
    emit("sync:complete", p);
  }

  // The one frame that answers AUTH or SUBSCRIBE.
  types::Result<sync::ServerMessage> handshake_answer(WsChannel& channel, std::string_view what) {
    // Takes exactly one frame and turns anything but text into an error. This is stricter than the
    // listen loop, which passes over timeouts and binary frames.
    const auto frame = channel.next_frame(settings.handshake_limit);
    switch (frame.kind) {
      case WsFrame::Kind::Timeout:
        return std::unexpected(types::AppError::General(fmt::format("{} timeout", what)));
      case WsFrame::Kind::Ended:
        return std::unexpected(types::AppError::General(fmt::format("Connection closed during {}", what)));
      case WsFrame::Kind::Error:
        return std::unexpected(types::AppError::General(fmt::format("Read {} response: {}", what, frame.text)));
      case WsFrame::Kind::Closed:
        return std::unexpected(types::AppError::General(fmt::format("Unexpected message type during {}: Close", what)));
      case WsFrame::Kind::Other:
        return std::unexpected(
            types::AppError::General(fmt::format("Unexpected message type during {}: Binary", what)));
      case WsFrame::Kind::Text:
        break;
    }
    auto message = sync::parse_server_message(frame.text);
    if (!message)
      return std::unexpected(
          types::AppError::General(fmt::format("Parse {} response: {}", what, message.error().message)));
    return std::move(*message);
  }

  // The steps follow the protocol's order: AUTH, its answer, SUBSCRIBE, its answer, full sync,
  // listening. An empty success is returned only where `running` was found false; every other
  // ending is an error, which the run loop answers with a new attempt.
  types::Result<void> run_session() {
    engine_logger()->info("Connecting to {}", types::url_for_display(ws_url));
    auto connected = WsChannel::connect(ws_url, settings.ws);
    if (!connected)
      return std::unexpected(types::AppError::General("WebSocket connect error: " + connected.error().text()));
    // A reference into `connected`, which owns the channel until this function returns.
    WsChannel& channel = **connected;
    set_state(sync::SyncState::of(sync::SyncState::Kind::Authenticating));

    auto auth = sync::client_auth(settings.device_uuid, settings.api_key, current_machine_id());
    auth.app_version = settings.app_version;
    if (auto sent = channel.send_text(sync::serialize_client_message(auth)); !sent)
      return std::unexpected(types::AppError::General("Send AUTH: " + sent.error().text()));
    const auto answer = DORVANT_TRY(handshake_answer(channel, "AUTH"));
    // An AuthOk without its payload leaves `ok` null and ends in the "Unexpected response" branch.
    if (const auto* ok = answer.kind == sync::ServerMessageKind::AuthOk ? answer.get<sync::AuthOkPayload>() : nullptr) {
      engine_logger()->info("✅ Authenticated as device {} (company {})", ok->device_id, ok->company_id);
      {
        std::lock_guard lock(values_mutex);
        device_id = ok->device_id;
        company_id = ok->company_id;
      }
      if (ok->new_token) store_rotated_token(*ok->new_token);
      Json p = Json::object();
      p.set("device_id", Json(ok->device_id));
      p.set("company_id", Json(ok->company_id));
      p.set("token_rotated", Json(ok->new_token.has_value()));
      emit("sync:auth", p);
    } else if (answer.kind == sync::ServerMessageKind::AuthError) {
      const auto* e = answer.get<sync::ErrorPayload>();
      engine_logger()->error("❌ Auth rejected: {} — {}", e->code, e->message);
      // Credentials are dropped only when the message contains this exact text, case included. Any
      // other rejection keeps them, so the till stays paired.
      if (e->message.find("Unknown API key") != std::string::npos) forget_server_credentials();
      set_state(sync::SyncState::failed(e->code + ": " + e->message));
      // Ends the run loop instead of retrying: the same credentials would be sent again at each
      // reconnect.
      running.store(false);
      return std::unexpected(types::AppError::General("Auth rejected: " + e->message));
    } else {
      return std::unexpected(types::AppError::General("Unexpected response to AUTH: " + sync::debug_text(answer)));
    }

    company_config_step();

    std::string company;
    {
      std::lock_guard lock(values_mutex);
      company = company_id.value_or("");
    }
    sync::SubscribePayload subscribe{company, engine_pull_types()};
    if (auto sent = channel.send_text(sync::serialize_client_message(subscribe)); !sent)
      return std::unexpected(types::AppError::General("Send SUBSCRIBE: " + sent.error().text()));
    const auto subscribed = DORVANT_TRY(handshake_answer(channel, "SUBSCRIBE"));
    const auto* sub = subscribed.get<sync::SubscribedPayload>();
    if (subscribed.kind != sync::ServerMessageKind::Subscribed || sub == nullptr)
      return std::unexpected(
          types::AppError::General("Unexpected response to SUBSCRIBE: " + sync::debug_text(subscribed)));
    engine_logger()->info("📋 Subscribed to {} entity types", sub->entity_types.size());

    // Held until the session ends, so one lease serves the full sync and all the listening. It is
    // declared before `session`, which uses its database, and so is released after it.
    auto lease = store->acquire();
    if (!lease) return std::unexpected(types::AppError::Database("Database: " + lease.error().text()));
    sync::SyncSession session{lease->db(), channel, {}, {}, {}, {}, {}};
    session.events = [this](std::string_view name, const Json& payload) { emit(name, payload); };
    session.own_device_id = device_id_copy().value_or("");
    // A price row is told to both callbacks, the price one first; other rows go to `row_written`
    // alone. Either callback may be empty, hence the tests.
    session.applied = [this](std::string_view type, std::string_view id) {
      if (type == "prices" && stores.price_written) stores.price_written(id);
      if (stores.row_written) stores.row_written(type, id);
    };
    // The list belongs to the engine, not to the session, so items that could not be applied
    // survive a reconnect.
    session.retries = &retries;

    // Two calls, two "sync:status" events: listeners see Connected before Syncing.
    set_state(sync::SyncState::of(sync::SyncState::Kind::Connected));
    set_state(sync::SyncState::of(sync::SyncState::Kind::Syncing));
    if (auto full = run_full_sync(session); !full) {
      // A stop cuts the full sync short: the session still ends with a close handshake.
      if (!running.load()) {
        close_for_stop(channel);
        return {};
      }
      return full;
    }
    set_state(sync::SyncState::of(sync::SyncState::Kind::Connected));
    // Set before listening starts, so that however the listening ends, the run loop counts the
    // connection as one that worked.
    session_completed = true;
    return listen_loop(session, channel);
  }

  // Ends a session that the engine's stop or replacement ends, with a close handshake.
  void close_for_stop(WsChannel& channel) {
    if (replaced.load())
      engine_logger()->debug("Sync engine replaced, closing WS connection");
    else
      engine_logger()->info("Sync engine stopped, closing connection");
    channel.close();
  }

  std::optional<std::string> device_id_copy() const {
    std::lock_guard lock(values_mutex);
    return device_id;
  }

  // Live messages kept while a step waited, then the types whose live change failed.
  void settle_inbox(sync::SyncSession& s) {
    while (!s.inbox.empty()) {
      // Taken out of the queue before it is handled, because handling it can pull, and messages
      // arriving during that wait are added to the same queue. The loop runs until nothing is
      // left; kinds other than CHANGE and SYNC_NOTIFY are dropped.
      auto message = std::move(s.inbox.front());
      s.inbox.pop_front();
      if (const auto* change = message.get<sync::ChangePayload>()) {
        log_unacknowledged(*change, sync::handle_change(s, *change));
      } else if (const auto* notify = message.get<sync::SyncNotifyPayload>()) {
        handle_sync_notify(s, *notify);
      }
    }
    if (s.repull.empty()) return;
    // Emptied before the pulls, so a type marked again during them stays listed for the next call
    // and the list being walked does not change. A failed pull is logged and not put back here.
    const auto types = std::exchange(s.repull, {});
    for (const auto& type : types)
      if (auto pulled = sync::pull_entity_type(s, type); !pulled)
        engine_logger()->warn("Re-pull {} failed: {}", type, pulled.error().text());
  }

  void handle_sync_notify(sync::SyncSession& s, const sync::SyncNotifyPayload& notify) {
    std::string listed;
    // Builds quoted names for the log: "prices" and "company" give ["prices", "company"].
    for (const auto& t : notify.entity_types) listed += (listed.empty() ? "\"" : ", \"") + t + "\"";
    engine_logger()->info("📨 SYNC_NOTIFY: pulling [{}]", listed);
    const bool company =
        std::find(notify.entity_types.begin(), notify.entity_types.end(), "company") != notify.entity_types.end();
    if (notify.push || company) company_config_step();
    // Only asks for the full sync. This method can itself run inside `settle_inbox`, so the sync
    // is left to the listen loop, which tests the flag once the inbox is settled.
    if (notify.push) force_pending.store(true);
    static const auto pullable = engine_pull_types();
    std::vector<std::string> pulled;
    for (const auto& type : notify.entity_types) {
      if (std::find(pullable.begin(), pullable.end(), type) == pullable.end()) continue;
      // One failing type does not hold back the others, unlike in a full sync. A type counts as
      // pulled even when no row came, so the event below can name types without news.
      if (auto r = sync::pull_entity_type(s, type); r)
        pulled.push_back(type);
      else
        engine_logger()->warn("SYNC_NOTIFY pull {} failed: {}", type, r.error().text());
    }
    if (!pulled.empty()) {
      Json list = Json::array();
      for (auto& t : pulled) list.push_back(Json(t));
      Json p = Json::object();
      p.set("entity_types", std::move(list));
      emit("sync:complete", p);
    }
  }

  types::Result<void> run_full_sync(sync::SyncSession& s) {
    engine_logger()->info("🔄 Starting full sync...");
    // Comes before the push, so that the hoses without a dispenser are sent to the server as
    // deleted in this same sync. A failed repair is only logged.
    if (auto repaired = sync::repair_orphan_nozzles(s.db); !repaired)
      engine_logger()->warn("Не удалось починить шланги без колонки: {}", repaired.error().text());
    else if (!repaired->empty())
      engine_logger()->info(
          "🧹 Шлангов без колонки: {} — уедут на сервер удалёнными",
          repaired->size());
    // A mark that cannot be read counts as not done: queueing all the data once more is preferred
    // to leaving some of it out.
    if (!sync::is_full_push_done(s.db).value_or(false)) {
      engine_logger()->info("📦 Полная выгрузка: ставлю в очередь все локальные данные");
      DORVANT_TRY(sync::enqueue_all_local_data(s.db, [this](const Json& p) { emit_progress(p); }));
      // If the mark is not saved, the sync still continues, and the next full sync queues
      // everything again.
      if (auto marked = sync::mark_full_push_done(s.db); !marked)
        engine_logger()->warn("Не удалось отметить полную выгрузку: {}", marked.error().text());
    }
    // Local changes go up before anything is pulled; if the push returns an error, the sync ends
    // here with no pull made.
    const auto pushed = DORVANT_TRY(sync::push_pending_changes(s));
    const auto types = engine_pull_types();
    // Progress starts at 0 and reaches the total: with 23 types the events run 0/23, 1/23 and so
    // on to 23/23.
    emit_progress(sync::progress_payload("pull", 0, types.size(), std::nullopt));
    std::uint64_t pulled = 0;
    Json pulled_types = Json::array();
    for (std::size_t i = 0; i < types.size(); ++i) {
      // The first failed pull ends the whole sync, so neither "sync:complete" nor "sync:finished"
      // is sent for it.
      const auto n = DORVANT_TRY(sync::pull_entity_type(s, types[i]));
      if (n > 0) {
        pulled_types.push_back(Json(types[i]));
        pulled += n;
      }
      emit_progress(sync::progress_payload("pull", i + 1, types.size(), types[i]));
    }
    if (s.retries != nullptr) {
      // Items an earlier run kept are taken up here too.
      pulled += s.retries->retry(s.db, s.applied, s.own_device_id);
      if (s.retries->size() > 0)
        engine_logger()->warn("⚠️ {} server items could not be applied; they are tried again at the next sync",
                              s.retries->size());
    }
    // These two drains fill the queue after this sync's push, so their rows leave with a later
    // one. After a session's first full sync that is the push the listen loop makes as it starts.
    if (auto links = sync::drain_pending_discount_links(s.db); !links)
      engine_logger()->warn("Привязка скидок не поставлена в очередь: {}", links.error().text());
    else if (*links > 0)
      engine_logger()->info("Привязка {} скидок поставлена в очередь выгрузки", *links);
    if (auto rows = sync::drain_pending_rows(s.db); !rows)
      engine_logger()->warn("Прежние строки не поставлены в очередь: {}", rows.error().text());
    else if (*rows > 0)
      engine_logger()->info("{} прежних строк поставлено в очередь выгрузки", *rows);
    engine_logger()->info("✅ Full sync complete");
    // "sync:complete" is sent only when some type brought rows, "sync:finished" after every sync
    // that gets this far. The list is copied here because the second event moves it away.
    if (!pulled_types.as_array()->empty()) {
      Json p = Json::object();
      p.set("entity_types", pulled_types);
      emit("sync:complete", p);
    }
    Json finished = Json::object();
    finished.set("pushed", Json(pushed.first));
    finished.set("conflicts", Json(pushed.second));
    finished.set("pulled", Json(pulled));
    finished.set("entity_types", std::move(pulled_types));
    emit("sync:finished", finished);
    // Live messages that arrived during the sync are applied now, on top of the pulled rows.
    settle_inbox(s);
    // Sent even though the state has not changed, because the number of pending changes may have.
    emit_status();
    return {};
  }

  // Each pass does at most one job and starts over, so the inbox, the stop and a forced sync are
  // looked at between any two jobs.
  types::Result<void> listen_loop(sync::SyncSession& s, WsChannel& channel) {
    // Both are due at once: the first pass pings, the next one pushes, and waiting for frames
    // begins after that, unless a stop or a forced sync comes first.
    auto next_ping = EngineSteady::now();
    auto next_push = EngineSteady::now();
    for (;;) {
      settle_inbox(s);
      if (!running.load()) {
        close_for_stop(channel);
        return {};
      }
      // Cleared before the sync runs, so a request made during it leads to another one instead of
      // being lost.
      if (force_pending.exchange(false)) {
        engine_logger()->info("⚡ Running forced full sync");
        set_state(sync::SyncState::of(sync::SyncState::Kind::Syncing));
        // An error here is logged and the session stays open, whereas a failed first full sync
        // ends the session.
        if (auto full = run_full_sync(s); !full) engine_logger()->warn("Force sync error: {}", full.error().text());
        set_state(sync::SyncState::of(sync::SyncState::Kind::Connected));
        continue;
      }
      const auto now = EngineSteady::now();
      if (now >= next_ping) {
        next_ping = now + settings.ping_interval;
        // A ping that cannot be sent ends the session, which is how a dead line shows even when
        // nothing arrives. A failed push below is only logged and tried again at the next
        // interval.
        if (auto sent = channel.send_text(sync::serialize_client_message(sync::PingMessage{})); !sent)
          return std::unexpected(types::AppError::General("Send PING: " + sent.error().text()));
        continue;
      }
      if (now >= next_push) {
        if (auto pushed = sync::push_pending_changes(s); !pushed)
          engine_logger()->warn("Periodic push error: {}", pushed.error().text());
        // The clock is read again because a push can take long: the interval counts from its end,
        // not from its start.
        next_push = EngineSteady::now() + settings.push_interval;
        continue;
      }
      // Both times lie ahead here, since the due cases were handled above. With 5 s left to the
      // ping and 120 ms to the push the wait is 120 ms; with more than 200 ms left to both, the
      // slice limits it, so a flag is seen soon.
      const auto wait =
          std::min({std::chrono::duration_cast<std::chrono::milliseconds>(next_ping - now),
                    std::chrono::duration_cast<std::chrono::milliseconds>(next_push - now), kListenSlice});
      auto frame = channel.next_frame(wait);
      switch (frame.kind) {
        case WsFrame::Kind::Timeout:
        case WsFrame::Kind::Other:
          continue;
        case WsFrame::Kind::Ended:
          return std::unexpected(types::AppError::General("WebSocket stream ended"));
        case WsFrame::Kind::Error:
          return std::unexpected(types::AppError::General("WebSocket read error: " + frame.text));
        // Even an orderly close by the server is an error to the caller, so the engine reconnects
        // after a back-off.
        case WsFrame::Kind::Closed:
          engine_logger()->info("Server closed connection");
          return std::unexpected(types::AppError::General("Server closed connection"));
        case WsFrame::Kind::Text:
          break;
      }
      auto message = sync::parse_server_message(frame.text);
      // Unreadable text costs one message, not the connection.
      if (!message) {
        engine_logger()->warn("Failed to parse server message: {}", message.error().message);
        continue;
      }
      switch (message->kind) {
        case sync::ServerMessageKind::Change: {
          const auto& change = *message->get<sync::ChangePayload>();
          engine_logger()->debug("📨 Received CHANGE: {} {} ({})", change.entity_type, change.entity_id,
                                 change.action == sync::SyncAction::Delete ? "Delete" : "Upsert");
          log_unacknowledged(change, sync::handle_change(s, change));
          break;
        }
        case sync::ServerMessageKind::SyncNotify:
          handle_sync_notify(s, *message->get<sync::SyncNotifyPayload>());
          break;
        case sync::ServerMessageKind::Pong:
          engine_logger()->debug("Received PONG");
          break;
        case sync::ServerMessageKind::Error: {
          const auto* e = message->get<sync::ErrorPayload>();
          engine_logger()->warn("Server error: {} — {}", e->code, e->message);
          break;
        }
        default:
          engine_logger()->debug("Unexpected message in listen loop: {}", sync::debug_text(*message));
          break;
      }
    }
  }

  // ---- run loop

  void backoff(std::chrono::seconds delay) {
    // A given sleeper replaces the wait entirely; `wait_cv` and its early wake-up are then not
    // used.
    if (settings.backoff_sleeper != nullptr) {
      settings.backoff_sleeper->sleep_for(delay);
      return;
    }
    std::unique_lock lock(wait_mutex);
    // Ends early when a stop clears `running`, and returns at once if that has already happened.
    wait_cv.wait_for(lock, delay, [&] { return !running.load(); });
  }

  void run_loop() {
    std::uint32_t attempt = 0;
    while (running.load()) {
      set_state(sync::SyncState::of(sync::SyncState::Kind::Connecting));
      session_completed = false;
      auto session = run_session();
      // A session that got as far as listening counts as a success of the connection: the
      // failures counted before it are forgotten.
      if (session_completed) attempt = 0;
      if (session) {
        if (replaced.load())
          engine_logger()->debug("Sync connection closed (replaced)");
        else
          engine_logger()->info("Sync connection closed cleanly");
        attempt = 0;
      } else if (!running.load()) {
        engine_logger()->info("Sync session ended by the stop: {}", session.error().text());
      } else {
        engine_logger()->warn("Sync connection error: {}", session.error().text());
        ++attempt;
      }
      // Also lets a stopped loop go on: if `start` has set `running` again by now, the loop
      // reconnects instead of ending.
      if (!running.load() || replaced.load()) break;
      const auto delay = sync::reconnect_delay(attempt);
      set_state(sync::SyncState::reconnecting(attempt));
      engine_logger()->info("Reconnecting in {}s (attempt {})", delay.count(), attempt);
      backoff(delay);
    }
    // No Disconnected from a replaced engine: the new one already reports through the same events,
    // and a late message from the old would hide its state.
    if (replaced.load()) {
      engine_logger()->debug("Sync engine stopped (replaced by new engine)");
    } else {
      set_state(sync::SyncState::of(sync::SyncState::Kind::Disconnected));
      engine_logger()->info("Sync engine stopped");
    }
  }
};

std::shared_ptr<SyncEngine> SyncEngine::create(EngineSettings settings, std::shared_ptr<database::DataStore> store,
                                               EngineStores stores, host::AppHandle* app) {
  auto impl = std::make_unique<Impl>();
  // Derived before the next line moves `settings` away.
  impl->ws_url = sync::sync_ws_url(settings.server_url);
  impl->settings = std::move(settings);
  // `Impl` lives on the heap, so this address stays valid when the owning pointer is moved into
  // the engine.
  impl->settings.ws.cancel = &impl->cancel;
  impl->store = std::move(store);
  impl->stores = std::move(stores);
  impl->app = app;
  // The engine has to be owned by a shared pointer from the beginning, because `start` calls
  // `shared_from_this`.
  return std::shared_ptr<SyncEngine>(new SyncEngine(std::move(impl)));
}

SyncEngine::SyncEngine(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SyncEngine::~SyncEngine() {
  if (!impl_->thread.joinable()) return;
  // The last owner may be the run loop's own thread, as it ends.
  if (impl_->thread.get_id() == std::this_thread::get_id()) {
    // A thread cannot join itself, and destroying a `std::thread` that is still joinable ends the
    // process, so the handle is let go.
    impl_->thread.detach();
    return;
  }
  impl_->request_stop();
  impl_->join_thread();
}

void SyncEngine::start() {
  // Sets the flag and tests it in one step, so of two simultaneous starts only one goes on.
  if (impl_->running.exchange(true)) {
    engine_logger()->info("Sync engine already running");
    return;
  }
  engine_logger()->info("🔄 Starting sync engine → {}", types::url_for_display(impl_->ws_url));
  {
    std::lock_guard lock(impl_->wait_mutex);
    // An earlier stop left this set, and the channel's waits of the new run would end at once.
    impl_->cancel.store(false);
    // A loop that has not yet seen the stop before this start simply goes on.
    if (impl_->thread_active) return;
    // Set before the thread exists, so a `wait_stopped` that follows at once really waits for it.
    impl_->thread_active = true;
  }
  // The old handle must be joined before a new thread is assigned to it, since assigning over a
  // joinable one ends the process. `join_thread` takes `thread_mutex` itself, so the lock comes
  // after it.
  impl_->join_thread();  // ended: only its last steps are left
  std::lock_guard lock(impl_->thread_mutex);
  // The captured pointer keeps the engine alive until the loop has ended, even if all other owners
  // let go.
  impl_->thread = std::thread([self = shared_from_this()] {
    self->impl_->run_loop();
    {
      std::lock_guard lock(self->impl_->wait_mutex);
      // From here `wait_stopped` may return; it is changed under the mutex so that no waiter
      // misses it.
      self->impl_->thread_active = false;
    }
    self->impl_->wait_cv.notify_all();
  });
}

void SyncEngine::stop() {
  engine_logger()->info("🛑 Stopping sync engine");
  // Returns without waiting; use `shutdown` when the thread has to be gone.
  impl_->request_stop();
}

void SyncEngine::stop_replaced() {
  engine_logger()->info("🛑 Stopping sync engine (replaced)");
  // Set before the stop, so that a loop which sees `running` false also sees that it was replaced.
  impl_->replaced.store(true);
  impl_->request_stop();
}

bool SyncEngine::shutdown(std::chrono::milliseconds limit) {
  impl_->request_stop();
  // `std::thread` has no join with a time limit, so the flag is awaited first and the join
  // afterwards covers only the thread's last steps. An engine that was never started passes at
  // once.
  if (!wait_stopped(limit)) {
    engine_logger()->error("Sync engine did not stop within {} ms; its thread is left running", limit.count());
    return false;
  }
  impl_->join_thread();
  return true;
}

void SyncEngine::force_sync() {
  engine_logger()->info("⚡ Force sync triggered");
  // Several requests before the listen loop looks merge into one full sync.
  impl_->force_pending.store(true);
}

bool SyncEngine::running() const { return impl_->running.load(); }
bool SyncEngine::replaced() const { return impl_->replaced.load(); }
const std::string& SyncEngine::ws_url() const { return impl_->ws_url; }

sync::SyncState SyncEngine::state() const {
  std::lock_guard lock(impl_->values_mutex);
  return impl_->state;
}

std::optional<std::string> SyncEngine::device_id() const { return impl_->device_id_copy(); }

std::optional<std::string> SyncEngine::company_id() const {
  std::lock_guard lock(impl_->values_mutex);
  return impl_->company_id;
}

// Unlike the plain getters, this takes a database lease to count the pending changes.
sync::SyncStatus SyncEngine::status() const { return impl_->status(); }

bool SyncEngine::wait_stopped(std::chrono::milliseconds limit) const {
  std::unique_lock lock(impl_->wait_mutex);
  return impl_->wait_cv.wait_for(lock, limit, [&] { return !impl_->thread_active; });
}

std::string current_machine_id() {
  std::ifstream in("/etc/machine-id");
  std::string id;
  // Only the first line counts, without trailing blanks or a carriage return: "ab12 \r" gives
  // "ab12". A missing or empty file leads to the host name, and a failure there to "unknown".
  if (in && std::getline(in, id)) {
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r' || id.back() == ' ')) id.pop_back();
    if (!id.empty()) return id;
  }
  std::array<char, 256> host{};
  // One byte less than the zero-filled buffer, so the name is terminated even when it is cut.
  if (gethostname(host.data(), host.size() - 1) == 0) return std::string(host.data());
  return "unknown";
}

}  // namespace dorvant::sync_ws
