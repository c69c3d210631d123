/*
 * Makes, replaces and ends the station's link to the charging service. The link comes either from
 * the URL and API key in the device settings or from a login token that is kept sealed in the data
 * folder. Whatever changes the link holds the connection lock from start to end; status queries
 * and tests do not take it. A new link is built in a fixed order: client, probe, listener, then
 * both into the slots. The listener's hooks look up the environment at each call, so they work
 * with the client that is connected at that moment.
 */
#include "usecases/ev/csms_service.hpp"

#include "usecases/ev/ev_sessions.hpp"
#include "usecases/usecases_log.hpp"
#include "platform/private_file.hpp"
#include "repositories/settings/device_config_repository.hpp"
#include "shared/keystore/keystore.hpp"
#include "shared/types/clock.hpp"
#include "shared/types/json.hpp"
#include "shared/types/time_local.hpp"
#include "shared/types/url_text.hpp"

namespace dorvant::usecases {

namespace {

// The kept login of the charging service, sealed in the data folder.
constexpr std::string_view kCsmsSessionFile = "csms_session";
// Upper bound given to the read of the session file, 65536 bytes.
constexpr std::size_t kCsmsSessionLimit = std::size_t{64} * 1024;

auto connect_log() { return usecases_logger("dorvant_lib::adapters::ipc::ipc_csms"); }

// Builds a status around an error text; the other fields keep their defaults. The check time is
// left out by callers that fail before contacting the service over a settings problem.
records::CsmsConnectionStatus failed_status(std::string error, std::optional<std::string> last_check = std::nullopt) {
  records::CsmsConnectionStatus status;
  status.error = std::move(error);
  status.last_check = std::move(last_check);
  return status;
}

std::shared_ptr<const database::DataStore> app_store(host::AppHandle& app) {
  return app.state.try_get<database::DataStore>();
}

// The kept login holds the service's address on its first line and the token after it: the
// token goes only to the address that gave it.
void keep_csms_token(host::AppHandle& app, std::string_view csms_url, const std::string& token) {
  const auto store = app_store(app);
  // Without a store, its keystore key or a data folder the token is not kept and the login goes
  // on; it then has to be entered again later.
  if (!store || !store->keystore_key() || app.data_dir.empty()) return;
  const auto sealed =
      keystore::keystore_encrypt(*store->keystore_key(), csms::trim_trailing_slashes(csms_url) + "\n" + token);
  // Replace mode leaves one kept login at a time: a login at another address overwrites the
  // earlier one. A failed write is only logged, since the token in hand still works for the
  // current connection.
  if (auto written =
          platform::write_private_file(app.data_dir / kCsmsSessionFile, sealed, platform::WriteMode::Replace);
      !written) {
    connect_log()->warn("Could not keep the CSMS session: {}", written.error().message);
  }
}

// The kept token when it was given by `csms_url`; none for another address (or a login kept
// without its address).
std::optional<std::string> kept_csms_token(host::AppHandle& app, std::string_view csms_url) {
  const auto store = app_store(app);
  if (!store || !store->keystore_key() || app.data_dir.empty()) return std::nullopt;
  auto text = platform::read_private_file(app.data_dir / kCsmsSessionFile, kCsmsSessionLimit);
  if (!text) return std::nullopt;
  auto kept = keystore::open_stored_secret(*store->keystore_key(), *text);
  // Text that could not be opened and text without a line break both give npos, so the test below
  // returns before it dereferences an empty value.
  const auto line_end = kept ? kept->find('\n') : std::string::npos;
  // With A as the address and T as the token, the file holds A, a line break and T. A request for
  // A/ is trimmed to A and gets T; a request for B gets nothing.
  if (line_end == std::string::npos || kept->substr(0, line_end) != csms::trim_trailing_slashes(csms_url))
    return std::nullopt;
  return kept->substr(line_end + 1);
}

void forget_csms_token(host::AppHandle& app) {
  if (app.data_dir.empty()) return;
  // The error code overload does not throw, so a file that is not there counts as forgotten.
  std::error_code ignored;
  std::filesystem::remove(app.data_dir / kCsmsSessionFile, ignored);
}

// A probed client into the slots with a new listener when connected; the slots stay empty when not.
records::CsmsConnectionStatus connect_client(host::AppHandle& app, CsmsConnection& csms,
                                             std::shared_ptr<const csms::CsmsClient> client,
                                             std::string_view connected_line, std::string_view failed_head,
                                             CsmsLink link = CsmsLink::Till) {
  // The caller holds the connection lock, and the probe runs under it, so a second connect waits
  // until this one is settled.
  auto status = csms::probe_csms_connection(*client, csms_local_time_now());
  if (status.connected) {
    connect_log()->info("{}", connected_line);
    // The listener is made from the client here, before the client is moved into the slot below.
    auto listener = new_csms_listener(app, *client);
    listener->start();
    csms.store(std::move(client), std::move(listener), link);
  } else {
    // On failure the slots stay as the caller left them: empty after a clear(), or still holding
    // the former link where the caller did not clear it.
    connect_log()->warn("{}{}", failed_head, status.error.value_or("unknown"));
  }
  return status;
}

}  // namespace

namespace {

// The till's own link from the stored settings, as start-up makes it: with the service enabled and
// its URL and key stored, a client probed, its listener started and both stored, whatever the
// probe says (the listener keeps trying by itself). The client when the probe said connected.
// The caller holds the connection lock.
std::shared_ptr<const csms::CsmsClient> link_with_stored_key(host::AppHandle& app, CsmsConnection& csms) {
  const auto store = app_store(app);
  if (!store) return nullptr;
  auto config = repositories::load_device_config(*store);
  if (!config) {
    connect_log()->warn("Failed to load device config for CSMS: {}", types::fmt_app_error(config.error()));
    return nullptr;
  }
  if (!config->csms_enabled) {
    connect_log()->debug("CSMS integration disabled");
    return nullptr;
  }
  // Each setting is checked before it is dereferenced below; returning null here leaves the slots
  // untouched.
  if (!config->csms_url || !config->csms_api_key) {
    connect_log()->warn("⚠️ CSMS enabled but URL or API key not configured");
    return nullptr;
  }
  connect_log()->info("🔌 CSMS integration enabled — connecting to {}", types::url_for_display(*config->csms_url));
  auto client = std::make_shared<const csms::CsmsClient>(
      csms::CsmsClient::with_api_key(*config->csms_url, *config->csms_api_key));
  const auto status = csms::probe_csms_connection(*client, csms_local_time_now());
  // Stays null when the probe fails, although the client is stored all the same. A null result
  // therefore tells the caller that the service did not answer as connected, not that the slot is
  // empty.
  std::shared_ptr<const csms::CsmsClient> recovery;
  if (status.connected) {
    connect_log()->info("✅ CSMS connected — server v{}, {} charge points online", status.server_version.value_or("?"),
                        status.charge_points_online);
    // A second reference is taken here because the client itself is moved into the slot below.
    recovery = client;
  } else {
    connect_log()->warn("⚠️ CSMS connection test failed: {}", status.error.value_or("unknown"));
  }
  auto listener = new_csms_listener(app, *client);
  listener->start();
  csms.store(std::move(client), std::move(listener));
  return recovery;
}

}  // namespace

std::string csms_local_time_now() {
  return types::format_local(types::SystemClock::instance().now_utc(), "%Y-%m-%d %H:%M:%S");
}

std::shared_ptr<csms_ws::CsmsEventListener> new_csms_listener(host::AppHandle& app, const csms::CsmsClient& client,
                                                              csms_ws::ListenerTiming timing) {
  // The hooks keep a plain pointer, so the application must outlive every listener made here;
  // shutdown() of the connection is what waits for them to end.
  host::AppHandle* handle = &app;
  csms_ws::ListenerHooks hooks;
  hooks.emit = [handle](std::string_view event, const std::string& payload) { handle->emit(event, payload); };
  hooks.on_connected = [handle] {
    auto env = ev_env(*handle);
    if (!env) return;
    // Read from the slot at the time of the call, not captured at creation: after a clear() there
    // is none and the sync is skipped. The copy keeps the client alive for the whole recovery,
    // even if the link is replaced meanwhile.
    auto current = env->client();
    if (!current) return;
    connect_log()->info("🔄 Running reconnect sync for EV sessions...");
    recover_ev_sessions(*env, *current);
  };
  hooks.on_event = [handle](records::CsmsEvent event) {
    if (auto env = ev_env(*handle)) {
      dispatch_csms_event(*env, std::move(event));
    } else {
      // Without a store or open orders the session rules cannot run, but the front end still gets
      // the event.
      handle->emit(records::kCsmsEventName, records::write_csms_event(event));
    }
  };
  return csms_ws::CsmsEventListener::create(csms::csms_ws_url(client.base_url()), std::move(hooks), timing);
}

std::shared_ptr<const csms::CsmsClient> start_charging_service(host::AppHandle& app) {
  const auto csms = csms_connection(app);
  const std::lock_guard connecting(csms->connection_lock());
  return link_with_stored_key(app, *csms);
}

records::CsmsConnectionStatus connect_with_stored_settings(host::AppHandle& app) {
  const auto csms = csms_connection(app);
  const auto store = app_store(app);
  if (!store) return failed_status("Не удалось получить контекст приложения");
  // Taken before the settings are read, so two connects cannot each act on a different reading of
  // them.
  const std::lock_guard connecting(csms->connection_lock());
  auto config = repositories::load_device_config(*store);
  if (!config) return failed_status("Не удалось загрузить конфигурацию: " + types::fmt_app_error(config.error()));
  if (!config->csms_enabled) {
    // Switching the service off in the settings also takes down a link that is running.
    csms->clear();
    return failed_status("CSMS интеграция отключена");
  }
  if (!config->csms_url || !config->csms_api_key) return failed_status("URL или API ключ CSMS не указаны");
  // The old link is taken down before the new one is probed, so a failed probe here leaves the
  // till without a client until the next connect.
  csms->clear();
  auto client = std::make_shared<const csms::CsmsClient>(
      csms::CsmsClient::with_api_key(*config->csms_url, *config->csms_api_key));
  return connect_client(app, *csms, std::move(client), "✅ CSMS connected after settings update",
                        "⚠️ CSMS connection failed: ");
}

records::CsmsConnectionStatus connect_with_jwt(host::AppHandle& app, const std::string& csms_url,
                                               const std::optional<std::string>& jwt) {
  const auto csms = csms_connection(app);
  const std::lock_guard connecting(csms->connection_lock());
  std::optional<std::string> token = jwt;
  // The page holds only the mask after a login, so the mask, like no token at all, means the kept
  // one. It is found only if it was given by this same address.
  if (!token || *token == records::kSecretMask) token = kept_csms_token(app, csms_url);
  // The screens' login replaces the till's link only once it is known to work: a login that fails
  // leaves the till selling charges through the link it has.
  if (!token) return failed_status("Сессия CSMS не найдена: войдите снова", csms_local_time_now());
  // Written before the probe, so the login stays kept when the service cannot be reached right
  // now.
  keep_csms_token(app, csms_url, *token);
  auto client = std::make_shared<const csms::CsmsClient>(csms::CsmsClient::with_jwt(csms_url, *token));
  // No clear() comes before this call: the former listener is stopped by store(), and only once
  // the probe has succeeded.
  return connect_client(app, *csms, std::move(client), "✅ CSMS connected via JWT (CSMS-only mode)",
                        "⚠️ CSMS JWT connection failed: ", CsmsLink::ScreensLogin);
}

records::CsmsConnectionStatus disconnect_csms(host::AppHandle& app) {
  const auto csms = csms_connection(app);
  const std::lock_guard connecting(csms->connection_lock());
  // The link goes first and the kept login after it, under one lock, so no connect can pick up the
  // token in between. The stored settings are not touched, and a later start-up can connect from
  // them again.
  csms->clear();
  forget_csms_token(app);
  records::CsmsConnectionStatus status;
  status.last_check = csms_local_time_now();
  return status;
}

records::CsmsConnectionStatus end_csms_login(host::AppHandle& app) {
  const auto csms = csms_connection(app);
  {
    const std::lock_guard connecting(csms->connection_lock());
    forget_csms_token(app);
    // When the slots hold the till's own link, ending the login only removes the kept token and
    // charging goes on undisturbed.
    if (csms->link() == CsmsLink::ScreensLogin) {
      connect_log()->info("🔌 CSMS screens' login ended — back to the till's own link");
      csms->clear();
      (void)link_with_stored_key(app, *csms);  // the status below is the link's own answer
    }
  }
  // Called after the lock is released, so this second probe does not hold up another connect or
  // disconnect.
  return csms_status(app);
}

records::CsmsConnectionStatus csms_status(host::AppHandle& app) {
  const auto client = csms_connection(app)->client();
  if (!client) return failed_status("CSMS клиент не настроен", csms_local_time_now());
  // Asks the service afresh each time and stores nothing, so a failed check does not drop the
  // link.
  return csms::probe_csms_connection(*client, csms_local_time_now());
}

records::CsmsConnectionStatus test_csms_connection(host::AppHandle& app, const std::string& csms_url,
                                                   const std::string& api_key) {
  // A key typed in by the user is used as given; the stored key is looked up only when the mask
  // arrives.
  std::string key = api_key;
  if (key == records::kSecretMask) {
    // The settings show a stored key as the mask; the test uses the key itself, but only at the
    // address it is stored for.
    key.clear();
    if (const auto store = app_store(app)) {
      if (auto config = repositories::load_device_config(*store);
          config && config->csms_api_key && config->csms_url &&
          csms::trim_trailing_slashes(*config->csms_url) == csms::trim_trailing_slashes(csms_url))
        key = *config->csms_api_key;
    }
    // Reached with an empty key when there is no store, no stored key or a different address. The
    // test ends here, before any request goes out.
    if (key.empty())
      return failed_status("API ключ CSMS для этого адреса не сохранён: введите его", csms_local_time_now());
  }
  // The client lives for this one probe and never enters the slots, so testing other settings
  // leaves the running link alone.
  return csms::probe_csms_connection(csms::CsmsClient::with_api_key(csms_url, std::move(key)), csms_local_time_now());
}

records::CsmsLoginResult csms_login(host::AppHandle& app, const std::string& csms_url, const std::string& username,
                                    const std::string& password) {
  auto result = csms::login_with_password(csms_url, username, password);
  // Both are checked because a success may come without a token, and then there is nothing to keep
  // or mask.
  if (result.success && result.token) {
    keep_csms_token(app, csms_url, *result.token);
    // The page receives the mask in place of the token and hands it back to connect_with_jwt(),
    // which exchanges it for the kept one.
    result.token = std::string(records::kSecretMask);
  }
  return result;
}

records::CsmsQuickSetupResult run_csms_quick_setup(host::AppHandle& app, const std::string& csms_url,
                                                   const std::string& username, const std::string& password) {
  records::CsmsQuickSetupResult result;
  // Writes the error into the shared result and returns a copy, so whatever was filled in before
  // the failure, such as the key's name, still reaches the page.
  const auto fail = [&result](std::string text) {
    result.error = std::move(text);
    return result;
  };
  const auto url = csms::trim_trailing_slashes(csms_url);
  const auto csms = csms_connection(app);
  // Held through login, key creation, saving and connecting, so no other connect can slip in
  // between the save and the new link.
  const std::lock_guard connecting(csms->connection_lock());
  connect_log()->info("🔧 CSMS Quick Setup: logging in as '{}'…", username);
  auto login = csms::login_with_password(url, username, password);
  if (!login.success) return fail(login.error.value_or("Не удалось войти"));
  if (!login.token) return fail("Сервер не вернул токен авторизации");
  const auto key_name = "DRVT-" + csms::csms_host_name();
  connect_log()->info("🔧 CSMS Quick Setup: creating API key '{}'…", key_name);
  std::string api_key;
  {
    // The login token serves only to create the API key; this client ends with the block, and the
    // token is not kept.
    const auto bearer = csms::CsmsClient::with_jwt(url, *login.token);
    auto created = bearer.post<records::ApiResponse<records::CsmsCreatedApiKeyResponse>>(
        "/api/v1/api-keys", types::write_json(records::CsmsCreateApiKeyRequest{key_name, {"*"}, std::nullopt}));
    if (!created) return fail("Не удалось создать API ключ: " + created.error().display());
    if (!created->data) return fail("Не удалось создать API ключ: пустой ответ");
    api_key = std::move(created->data->key);
  }
  // Set as soon as the key exists on the service, so a failure in a later step still tells the
  // page which key was created.
  result.api_key_name = key_name;
  const auto store = app_store(app);
  if (!store) return fail("Не удалось получить контекст приложения");
  // The settings are loaded whole and three fields changed, so that saving keeps the rest of the
  // device configuration.
  auto config = repositories::load_device_config(*store);
  if (!config) return fail("Не удалось загрузить конфигурацию: " + types::fmt_app_error(config.error()));
  config->csms_enabled = true;
  config->csms_url = url;
  config->csms_api_key = api_key;
  if (auto saved = repositories::save_device_config(*store, *config); !saved)
    return fail("Не удалось сохранить конфигурацию: " + types::fmt_app_error(saved.error()));
  connect_log()->info("🔧 CSMS Quick Setup: config saved, connecting…");
  // The running link is dropped only after the save succeeded; every failure above leaves it in
  // place.
  csms->clear();
  auto client = std::make_shared<const csms::CsmsClient>(csms::CsmsClient::with_api_key(url, std::move(api_key)));
  result.connection_status = connect_client(app, *csms, std::move(client), "✅ CSMS Quick Setup: connected successfully",
                                            "⚠️ CSMS Quick Setup: connection failed after key creation: ");
  // A failed probe gives success as false, yet the new key and settings stay saved, so a later
  // connect can use them without another setup.
  result.success = result.connection_status->connected;
  return result;
}

}  // namespace dorvant::usecases
