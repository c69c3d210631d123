#pragma once
// Connecting the station to the charging service: with the stored URL and API key (at start-up
// and `csms_connect`), with a login's JWT (`csms_connect_with_jwt`), or in one step from a user
// name and password (`csms_quick_setup`: login, a new API key "DRVT-<host>", the settings saved,
// then connected). A connection is a new client checked by the probe and a new event listener;
// both go into the managed slots only when the probe says connected (start-up keeps them either
// way, the listener retrying by itself). The connection commands hold the connection lock for
// their whole run, so two of them never interleave.
//
// The login's JWT stays in the core: sealed under the keystore key in the data folder
// (`csms_session`), never handed to the page; the page names it with the mask text.
//
//   auto status = connect_with_stored_settings(app);   // the answer of csms_connect
//   auto recovery = start_charging_service(app);      // start-up: the client when connected

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "records/csms_records.hpp"
#include "records/ev_records.hpp"
#include "usecases/ev/csms_connection.hpp"
#include "peers/csms/csms_client.hpp"
#include "peers/csms_ws/csms_event_listener.hpp"
#include "shared/host/app_handle.hpp"

namespace dorvant::usecases {

// The local time of a connection status: "%Y-%m-%d %H:%M:%S".
std::string csms_local_time_now();

// A listener for the client's stream, wired to the EV sessions: after each connect the session
// recovery runs with the client in the slot; each event goes to dispatch_csms_event.
std::shared_ptr<csms_ws::CsmsEventListener> new_csms_listener(host::AppHandle& app, const csms::CsmsClient& client,
                                                              csms_ws::ListenerTiming timing = {});

// Start-up: with the service enabled and its URL and key stored, the client is made and probed,
// the listener started, and both stored (whatever the probe says). The client when the probe
// said connected (the start-up's session recovery uses it), else none.
std::shared_ptr<const csms::CsmsClient> start_charging_service(host::AppHandle& app);

// `csms_connect`: the stored settings (disabled: both slots emptied; URL or key missing: the slots
// left as they are), the old listener stopped, the new client probed and stored with its listener
// when connected.
records::CsmsConnectionStatus connect_with_stored_settings(host::AppHandle& app);
// `csms_connect_with_jwt` (the charging screens' login): a client whose Authorization is "Bearer
// <jwt>" probed, stored with its listener as the screens' link when connected; a login that does
// not connect leaves the slots as they are. The token absent (or the mask) means the one the core
// keeps from the last login, at the address that login was made to only ("Сессия CSMS не найдена:
// войдите снова" for another).
records::CsmsConnectionStatus connect_with_jwt(host::AppHandle& app, const std::string& csms_url,
                                               const std::optional<std::string>& jwt);
// `csms_disconnect`: both slots emptied, the kept JWT forgotten.
records::CsmsConnectionStatus disconnect_csms(host::AppHandle& app);
// `csms_logout` (the charging screens' exit): the kept JWT forgotten; when the slots hold the
// screens' link, it is replaced by the till's own from the stored settings, as at start-up (the
// listener keeps trying while the service is away); the till's own link is left as it is. The
// status of the link then in the slots (csms_status).
records::CsmsConnectionStatus end_csms_login(host::AppHandle& app);
// `csms_get_status`: the probe of the client in the slot, or "CSMS клиент не настроен".
records::CsmsConnectionStatus csms_status(host::AppHandle& app);
// `csms_test_connection`: the probe of a client made for this call only; the mask as key means
// the stored key when `csms_url` is the stored address (without trailing "/"), else nothing is
// sent and the status says the key must be entered.
records::CsmsConnectionStatus test_csms_connection(host::AppHandle& app, const std::string& csms_url,
                                                   const std::string& api_key);
// `csms_login`: the service's login; on success the token is kept (sealed) and answered masked.
records::CsmsLoginResult csms_login(host::AppHandle& app, const std::string& csms_url, const std::string& username,
                                    const std::string& password);
// `csms_quick_setup`.
records::CsmsQuickSetupResult run_csms_quick_setup(host::AppHandle& app, const std::string& csms_url,
                                                   const std::string& username, const std::string& password);

}  // namespace dorvant::usecases
