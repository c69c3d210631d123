/*
 * Pairs the till with the central server and undoes that pairing. A set-up command first checks
 * who may pair, then resolves the server address, sends its pairing request and, once that yields
 * new credentials, starts the sync engine with them. A pairing that wipes calls back to settle the
 * running engine first. Reset and unpair go the other way: they stop the engine and wait for its
 * thread before clearing local data, so the order of stop and wipe matters on each path.
 */
#include "commands/sync/pairing_commands.hpp"

#include <optional>
#include <string>
#include <thread>

#include "commands/command.hpp"
#include "commands/commands_log.hpp"
#include "records/sync_setup_records.hpp"
#include "peers/pairing/pairing_local.hpp"
#include "peers/pairing/pairing_requests.hpp"
#include "usecases/settings/device_config_usecase.hpp"
#include "usecases/settings/stored_device_settings.hpp"
#include "usecases/sync/sync_engine_stores.hpp"
#include "usecases/sync/sync_device_usecases.hpp"
#include "station/session.hpp"
#include "peers/sync_ws/engine_control.hpp"
#include "sync/queue.hpp"

namespace dorvant::commands {

template <class T>
using Result = types::Result<T>;

namespace {

using Ctx = station::CommandContext;
using records::SetupReply;
using OptText = std::optional<std::string>;

constexpr auto kPairingOwnReply = commands::ReplyForm::Own;
// The rows that wait on the central server: the pairing requests, and the unpair's last push.
constexpr auto kPairingPeer = Peer::CentralServer;
constexpr std::string_view kPairingTarget = "dorvant_lib::adapters::ipc::ipc_sync";
constexpr std::string_view kNilDepartmentId = "00000000-0000-0000-0000-000000000000";

auto pairing_cmd_log() { return commands_logger(kPairingTarget); }

// A base URL from an argument: absent or empty gives the default server.
std::string given_or_default_url(const OptText& server_url) {
  // An empty string counts as absent, so a blank address field also selects the default.
  if (server_url && !server_url->empty()) return *server_url;
  return usecases::default_server_url();
}

sync::PairingMode requested_mode(const OptText& mode) {
  // The view points into the caller's string, which outlives this call. An absent mode reaches the
  // parser as empty, and the parser picks the mode.
  return sync::parse_pairing_mode(mode ? std::optional<std::string_view>(*mode) : std::nullopt);
}

// Anyone may pair a fresh till: one that is not registered and holds no business data of its
// own (the first pairing of a new station). An Administrator must pair a registered till, a till
// holding orders, shifts or products of its own, and any till in wipe mode: a pairing can erase
// the local data and take the users of the server it names.
Result<void> may_pair(const Ctx& c, sync::PairingMode mode) {
  // The cheap conditions come first: a registered till or wipe mode already requires an
  // Administrator, so the business tables are queried only for an unregistered till in another
  // mode. For example, unregistered with no data of its own passes without a login; the same till
  // with one order of its own needs the role. A failed configuration read or query refuses the
  // pairing instead of letting it through.
  auto config = DORVANT_TRY(usecases::get_device_config(c.store()));
  bool guarded = config.is_registered || mode == sync::PairingMode::Wipe;
  if (!guarded) {
    // The lease is held for this block only and is given back before the role check.
    auto lease = DORVANT_TRY(c.store().acquire());
    guarded = DORVANT_TRY(pairing::holds_business_data(lease.db()));
  }
  if (!guarded) return {};
  return station::require(c, station::kAdministrator);
}

// The longest a wipe or a reset waits for the engine's thread to end.
constexpr std::chrono::milliseconds kPairingEngineStopLimit{20'000};

std::uint64_t pending_or_zero(const database::DataStore& store) {
  auto lease = store.acquire();
  // A store that gives no lease, or a count that fails, reads as 0, since the flush callback
  // returns a plain number and cannot carry an error.
  if (!lease) return 0;
  return sync::count_pending_changes(lease->db()).value_or(0);
}

// The flush of the slot's engine, named for the log lines.
pairing::UnpairFlush engine_flush(const Ctx& c, std::string_view route, std::string_view before) {
  auto& app = c.app();
  // The callbacks hold the context and the application by reference, and route and before are
  // views, so the result must be used while the caller's arguments live. Both callers hand it
  // straight to the flush with string literals. The sleep blocks the thread that runs the command.
  return {[&c] { return pending_or_zero(c.store()); }, [&app] { sync_ws::force_sync_engine(app); },
          [](std::chrono::milliseconds span) { std::this_thread::sleep_for(span); }, route, before};
}

// A connected engine first pushes what is queued (as the unpair does); every engine then stops and
// its thread ends, so that none writes into the tables the wipe clears.
void settle_engine_before_wipe(const Ctx& c) {
  auto& app = c.app();
  // The push is tried only when the engine is running and its state is Connected or Syncing. One
  // that is still trying to connect skips the flush and goes directly to the stop, so an offline
  // till doesn't wait for a push here.
  const auto state = sync_ws::sync_engine_state(app).kind;
  if (sync_ws::is_sync_engine_running(app) &&
      (state == sync::SyncState::Kind::Connected || state == sync::SyncState::Kind::Syncing)) {
    pairing::flush_before_unpair(engine_flush(c, "Pairing wipe", "the wipe"));
  }
  // The stop is asked for whatever the state was. After 20 seconds without the thread ending, the
  // wipe goes ahead with only a warning in the log.
  if (!sync_ws::stop_sync_engine_and_wait(app, kPairingEngineStopLimit))
    pairing_cmd_log()->warn("Pairing wipe: the sync engine did not stop in time; wiping anyway");
}

// The pairing requests' environment: this installation's, with the engine settled before a wipe.
pairing::PairingEnv pairing_env_for(const Ctx& c) {
  auto env = pairing::local_pairing_env(c.store(), std::make_shared<usecases::StoredDeviceSettings>(c.store()));
  // The hook runs inside the pairing request, not here, and keeps a reference to the context. The
  // environment must therefore stay within the handler's call, as it does where it is passed as a
  // temporary.
  env.before_wipe = [&c] { settle_engine_before_wipe(c); };
  return env;
}

void start_engine_for(const Ctx& c, const std::string& base_url, const pairing::PairingCredentials& credentials) {
  // The engine gets the credentials just issued, so callers must have a successful pairing in hand
  // before they call this.
  sync_ws::start_sync_engine(c.app(), usecases::sync_engine_stores(c.store(), c.app()), base_url,
                             credentials.device_uuid, credentials.device_token);
}

SetupReply failed_setup(const types::AppError& error, OptText company_name = std::nullopt) {
  // The fields are success, company name, device id and error text. The company name is filled
  // only where the caller already knows it, as after a login.
  return {false, std::move(company_name), std::nullopt, types::fmt_app_error(error)};
}

SetupReply finish_sync_setup(const Ctx& c, const pairing::CompanyChoice& choice, const OptText& server_url,
                             const OptText& mode) {
  // Resolved once and used for both the registration and the engine, so the engine connects to the
  // server that issued its token.
  const auto base_url = usecases::resolve_server_url(c.store(), server_url);
  auto registered = pairing::create_key_and_register_device(pairing_env_for(c), base_url, choice, requested_mode(mode));
  // A failed registration is returned as a reply record with success false, not as an error of the
  // Result, so the call isn't rejected. The engine is left unstarted.
  if (!registered) return failed_setup(registered.error(), choice.company_name);
  pairing_cmd_log()->info("✅ Sync Setup: complete, starting engine");
  start_engine_for(c, base_url, *registered);
  return {true, registered->company_name, registered->device_id, std::nullopt};
}

Result<void> reset_after_engine_stop(const Ctx& c) {
  // The stop comes before the reset so that the engine doesn't write into tables being cleared. A
  // timeout is only logged; a failed reset, however, becomes the command's error.
  if (!sync_ws::stop_sync_engine_and_wait(c.app(), kPairingEngineStopLimit))
    pairing_cmd_log()->warn("Factory reset: the sync engine did not stop in time; resetting anyway");
  DORVANT_TRY(pairing::factory_reset(c.store(), usecases::StoredDeviceSettings(c.store())));
  return {};
}

}  // namespace

// Commands added with answer get the bare invocation, while those added with command get a context
// and an access rule. Rows that name the central server as peer run on its lane, so a slow server
// doesn't hold the executor; the factory reset names none.
void register_pairing_commands(commands::Router& router) {
  answer<Flat<OptText, std::string, std::string>>(
      router,
      {.name = "sync_setup_login",
       .form = kPairingOwnReply,
       .keys = {"serverUrl", "login", "password"},
       .peer = kPairingPeer},
      [](commands::Invocation&, const OptText& url, const std::string& login, const std::string& password) {
        // Success and failure both end up in one LoginReply, whose success flag and error text
        // tell them apart; the one-step set-up below reads the same record.
        return Result<records::LoginReply>(pairing::login_reply(pairing::login_and_fetch_companies(
            given_or_default_url(url), login, password, pairing::installation_http_options())));
      });
  answer<Flat<OptText, std::string, std::string>>(
      router,
      {.name = "sync_setup_departments",
       .form = kPairingOwnReply,
       .keys = {"serverUrl", "accessToken", "companyId"},
       .peer = kPairingPeer},
      [](commands::Invocation&, const OptText& url, const std::string& token, const std::string& company) {
        return Result<records::DepartmentsReply>(pairing::departments_reply(pairing::fetch_departments(
            given_or_default_url(url), token, company, pairing::installation_http_options())));
      });

  command<Flat<OptText, OptText>>(
      router,
      {.name = "sync_setup_claim_by_uuid",
       .access = station::kAnyone,
       .audit = kNoAudit,
       .form = kPairingOwnReply,
       .keys = {"serverUrl", "mode"},
       .peer = kPairingPeer},
      [](const Ctx& c, const OptText& url, const OptText& mode) -> Result<records::ClaimReply> {
        // The check comes before any request is sent. Its refusal leaves through the Result and
        // rejects the call, whereas a failed claim further down is answered as a ClaimReply
        // carrying the error text.
        DORVANT_TRY(may_pair(c, requested_mode(mode)));
        const auto base_url = usecases::resolve_server_url(c.store(), url);
        auto claimed = pairing::claim_device_by_uuid(pairing_env_for(c), base_url, requested_mode(mode));
        if (!claimed)
          return records::ClaimReply{false, false, std::nullopt, std::nullopt, types::fmt_app_error(claimed.error())};
        // Only Claimed carries on to start an engine; the other outcomes answer at once.
        switch (claimed->kind) {
          case pairing::ClaimOutcome::Kind::AwaitingClaim:
            // Not a failure: success is false, but the second flag says the claim is still awaited
            // and the error stays empty.
            return records::ClaimReply{false, true, std::nullopt, std::nullopt, std::nullopt};
          case pairing::ClaimOutcome::Kind::AlreadyRegistered:
            // Success with the known company and device; no engine is started on this path.
            return records::ClaimReply{true, false, claimed->company_name, claimed->device_id, std::nullopt};
          case pairing::ClaimOutcome::Kind::Claimed:
            break;
        }
        pairing_cmd_log()->info("✅ Auto-claim: complete, starting engine");
        start_engine_for(c, base_url, claimed->credentials);
        return records::ClaimReply{true, false, claimed->credentials.company_name, claimed->credentials.device_id,
                                   std::nullopt};
      });
  command<Flat<OptText, std::string, OptText>>(
      router,
      {.name = "sync_setup_by_code",
       .access = station::kAnyone,
       .audit = kNoAudit,
       .form = kPairingOwnReply,
       .keys = {"serverUrl", "code", "mode"},
       .peer = kPairingPeer},
      [](const Ctx& c, const OptText& url, const std::string& code, const OptText& mode) -> Result<SetupReply> {
        DORVANT_TRY(may_pair(c, requested_mode(mode)));
        const auto base_url = usecases::resolve_server_url(c.store(), url);
        // The code is redeemed in the requested mode, the same one the access check used, so a
        // wipe cannot be requested under the rules for a merge.
        auto redeemed = pairing::redeem_setup_code(pairing_env_for(c), base_url, code, requested_mode(mode));
        if (!redeemed) return failed_setup(redeemed.error());
        pairing_cmd_log()->info("✅ Sync Setup by Code: complete, starting engine");
        start_engine_for(c, base_url, *redeemed);
        return SetupReply{true, redeemed->company_name, redeemed->device_id, std::nullopt};
      });
  command<Flat<OptText, std::string, std::string, std::string, std::string, std::string, OptText>>(
      router,
      {.name = "sync_setup_complete",
       .access = station::kAnyone,
       .audit = kNoAudit,
       .form = kPairingOwnReply,
       .keys = {"serverUrl", "accessToken", "companyId", "companyName", "departmentId", "departmentName", "mode"},
       .peer = kPairingPeer},
      [](const Ctx& c, const OptText& url, std::string token, std::string company_id, std::string company_name,
         std::string department_id, std::string department_name, const OptText& mode) -> Result<SetupReply> {
        // The handler's parameters follow the order of the keys, and the choice built below
        // follows the order token, company id, company name, department id, department name. All
        // are strings, so the compiler would not catch a swap.
        DORVANT_TRY(may_pair(c, requested_mode(mode)));
        return finish_sync_setup(c,
                                 {std::move(token), std::move(company_id), std::move(company_name),
                                  std::move(department_id), std::move(department_name)},
                                 url, mode);
      });
  command<Flat<std::string, std::string>>(
      router,
      {.name = "sync_setup",
       .access = station::kAnyone,
       .audit = kNoAudit,
       .form = kPairingOwnReply,
       .keys = {"login", "password"},
       .peer = kPairingPeer},
      [](const Ctx& c, const std::string& login, const std::string& password) -> Result<SetupReply> {
        // Judged as a merge, so an unregistered till without business data needs no login, while a
        // registered one or one with its own data needs an Administrator.
        DORVANT_TRY(may_pair(c, sync::PairingMode::Merge));
        const auto http = pairing::installation_http_options();
        const std::string base_url = usecases::default_server_url();
        const auto logged_in =
            pairing::login_reply(pairing::login_and_fetch_companies(base_url, login, password, http));
        // A refused login ends the set-up with the server error passed on in the reply.
        if (!logged_in.success) return SetupReply{false, std::nullopt, std::nullopt, logged_in.error};
        if (logged_in.companies.empty())
          return SetupReply{false, std::nullopt, std::nullopt, std::string("Нет доступных компаний")};
        // There is no choice in the one-step set-up: the first company listed is taken. The
        // reference points into logged_in, which must stay alive until the choice is built.
        const auto& company = logged_in.companies.front();
        const auto departments = pairing::departments_reply(
            pairing::fetch_departments(base_url, logged_in.access_token.value_or(""), company.id, http));
        // The departments are optional here. A failed request or an empty list keeps the nil id
        // with a dash for a name and the set-up continues; with two departments listed, the first
        // is used.
        records::NamedRef department{std::string(kNilDepartmentId), "—"};
        if (departments.success && !departments.departments.empty()) department = departments.departments.front();
        return finish_sync_setup(
            c, {logged_in.access_token.value_or(""), company.id, company.name, department.id, department.name},
            std::nullopt, std::nullopt);
      });

  command(router, {.name = "sync_reset_local_data", .access = station::kAdministrator, .audit = kAuditAction},
          [](const Ctx& c) -> Result<std::string> {
            DORVANT_TRY(reset_after_engine_stop(c));
            pairing_cmd_log()->info("🗑️  Factory reset completed by user request");
            return std::string("Factory reset complete");
          });
  command(router,
          {.name = "sync_unpair_with_full_sync",
           .access = station::kAdministrator,
           .audit = kAuditAction,
           .peer = kPairingPeer},
          [](const Ctx& c) -> Result<std::string> {
            // Checks that the store gives a lease before anything is pushed or stopped; an error
            // here leaves the engine running. The lease isn't kept, so the steps below take their
            // own.
            DORVANT_TRY(c.store().acquire());
            auto& app = c.app();
            // The flush must come before the stop, because the engine itself does the pushing.
            // Unlike the wipe during pairing, this tries it for any running engine, connected or
            // not.
            if (sync_ws::is_sync_engine_running(app)) pairing::flush_before_unpair(engine_flush(c, "Unpair", "unpair"));
            // When there was nothing to stop, the wait and its log lines are skipped and the reset
            // follows directly.
            if (sync_ws::stop_sync_engine(app)) {
              // The reset begins once the engine's thread has ended.
              if (!sync_ws::stop_sync_engine_and_wait(app, kPairingEngineStopLimit))
                pairing_cmd_log()->warn("Unpair: the sync engine did not stop in time; resetting anyway");
              pairing_cmd_log()->info("🛑 Unpair: sync engine stopped");
            }
            // Runs whether or not an engine was stopped. If it fails, the error is returned and
            // the engine isn't started again here.
            DORVANT_TRY(pairing::factory_reset(c.store(), usecases::StoredDeviceSettings(c.store())));
            pairing_cmd_log()->info("🧹 Unpair: local data wiped, ready for re-pairing");
            return std::string("Unpair complete — device ready for re-pairing");
          });
}

}  // namespace dorvant::commands
