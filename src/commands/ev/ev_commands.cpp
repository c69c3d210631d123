/*
 * Registers the charging service's connection commands and the EV charge commands on the router.
 * Each row pairs a name with an access level, an audit rule and usually a peer, and its lambda
 * unpacks the arguments, calls one use case and shapes the reply. The connection commands resolve
 * with a status record, while the two password logins can also reject. Starting, stopping and
 * settling a charge first fetch the charging environment and give up with AppStarting when there
 * is none. Where a secret is among the arguments, the audit lambda puts a fixed mask in its place.
 */
#include "commands/ev/ev_commands.hpp"

#include <optional>
#include <string>

#include "commands/command.hpp"
#include "records/device_config_entity.hpp"
#include "records/ev_records.hpp"
#include "shared/types/url_text.hpp"
#include "station/audit.hpp"
#include "usecases/ev/csms_service.hpp"
#include "usecases/ev/ev_charging.hpp"
#include "usecases/ev/ev_sessions.hpp"
#include "usecases/orders/order_write_lock.hpp"

namespace dorvant::commands {

namespace {

using Ctx = station::CommandContext;
constexpr auto kOwn = commands::ReplyForm::Own;
constexpr auto kEvPeer = Peer::ChargingService;  // every row here waits on the charging service
// A charge's start and stop are the till's own money calls: room of their own beside the reads.
constexpr auto kMoney = Peer::ChargingMoney;
// One fixed text for whatever was sent, so an audit line shows neither the length of a secret nor,
// for the optional token, whether there was one.
constexpr std::string_view kMasked = "***";

// The audit data of a call whose second value is a secret: ("<url>", "***"), a password typed into
// the address masked too.
station::DebugGroup url_and_masked(const std::string& url) {
  return station::debug_group(types::url_for_display(url), std::string(kMasked));
}

// A connection status or login result resolves the call; a failure rejects it with its text.
template <class R>
commands::Reply resolve_or_reject(const R& result) {
  // The success flag alone decides: an error text beside a true flag does not reject. A failure
  // without a text still rejects, with "CSMS error", so the caller is not left with an empty
  // message.
  if (!result.success) return commands::reject_text(result.error.value_or("CSMS error"));
  return commands::resolve_json(types::write_json(result));
}

// Has no rejecting branch: whatever state the record describes, the call resolves, and the screen
// must read the outcome from the record's fields.
commands::Reply resolve_status(const records::CsmsConnectionStatus& status) {
  return commands::resolve_json(types::write_json(status));
}

commands::Reply ev_failure(const types::AppError& error) { return commands::reject_text(types::fmt_app_error(error)); }

}  // namespace

void register_ev_commands(commands::Router& router) {
  const auto admin = station::kAdministratorOrManager;

  command(router,
          {.name = "csms_get_status", .access = station::kLoggedIn, .audit = kNoAudit, .form = kOwn, .peer = kEvPeer},
          [](const Ctx& c) { return resolve_status(usecases::csms_status(c.app())); });
  command(router, {.name = "csms_connect", .access = admin, .audit = kAuditAction, .form = kOwn, .peer = kEvPeer},
          [](const Ctx& c) { return resolve_status(usecases::connect_with_stored_settings(c.app())); });
  command(router, {.name = "csms_disconnect", .access = admin, .audit = kAuditAction, .form = kOwn, .peer = kEvPeer},
          [](const Ctx& c) { return resolve_status(usecases::disconnect_csms(c.app())); });
  // The charging screens' exit: their own login ends, the till's link stays.
  command(router,
          {.name = "csms_logout", .access = station::kLoggedIn, .audit = kAuditAction, .form = kOwn, .peer = kEvPeer},
          [](const Ctx& c) { return resolve_status(usecases::end_csms_login(c.app())); });

  using UrlKey = Flat<std::string, std::string>;
  // The values, the .keys list and the lambda's parameters are matched by position. Both values
  // are strings, so swapping the two keys would still compile, yet it would send the API key as
  // the address and write it to the audit line through std::get<0>.
  command<UrlKey>(router,
                  {.name = "csms_test_connection",
                   .access = admin,
                   .audit = [](const UrlKey& a) { return url_and_masked(std::get<0>(a.values)); },
                   .form = kOwn,
                   .keys = {"csmsUrl", "apiKey"},
                   .peer = kEvPeer},
                  [](const Ctx& c, const std::string& url, const std::string& key) {
                    return resolve_status(usecases::test_csms_connection(c.app(), url, key));
                  });

  using UrlJwt = Flat<std::string, std::optional<std::string>>;
  // A missing token arrives as nullopt and is passed on as such. The audit lambda never looks at
  // the second value, so its line reads the same with or without a token.
  command<UrlJwt>(router,
                  {.name = "csms_connect_with_jwt",
                   .access = admin,
                   .audit = [](const UrlJwt& a) { return url_and_masked(std::get<0>(a.values)); },
                   .form = kOwn,
                   .keys = {"csmsUrl", "jwtToken"},
                   .peer = kEvPeer},
                  [](const Ctx& c, const std::string& url, const std::optional<std::string>& jwt) {
                    return resolve_status(usecases::connect_with_jwt(c.app(), url, jwt));
                  });

  using UrlUserPassword = Flat<std::string, std::string, std::string>;
  // Shared by the two login rows, whose arguments have the same shape. The user name is written in
  // clear as the second value; the password at index 2 is never read, only replaced by the mask.
  const auto url_user = [](const UrlUserPassword& a) {
    return station::debug_group(types::url_for_display(std::get<0>(a.values)), std::get<1>(a.values),
                                std::string(kMasked));
  };
  command<UrlUserPassword>(
      router,
      {.name = "csms_login",
       .access = admin,
       .audit = url_user,
       .form = kOwn,
       .keys = {"csmsUrl", "username", "password"},
       .peer = kEvPeer},
      [](const Ctx& c, const std::string& url, const std::string& user, const std::string& password) {
        // The login result carries its own success flag, so it goes through resolve_or_reject and
        // not resolve_status, which would resolve a refused login as well.
        return resolve_or_reject(usecases::csms_login(c.app(), url, user, password));
      });
  command<UrlUserPassword>(
      router,
      {.name = "csms_quick_setup",
       .access = admin,
       .audit = url_user,
       .form = kOwn,
       .keys = {"csmsUrl", "username", "password"},
       .peer = kEvPeer},
      [](const Ctx& c, const std::string& url, const std::string& user, const std::string& password) {
        return resolve_or_reject(usecases::run_csms_quick_setup(c.app(), url, user, password));
      });

  command<records::EvStartChargingDTO>(
      router,
      {.name = "ev_start_charging", .access = station::kLoggedIn, .audit = kAuditData, .form = kOwn, .peer = kMoney},
      [](const Ctx& c, const records::EvStartChargingDTO& dto) -> commands::Reply {
        const auto env = usecases::ev_env(c.app());
        // Must come before the first *env below, which is only valid once the environment exists.
        if (!env) return ev_failure(types::AppError::AppStarting());
        // The shift and then the device id are checked ahead of start_ev_charging, so a refusal on
        // either leaves the charge unstarted.
        if (!usecases::ev_start_allowed(c.current_shift())) return commands::reject_text(usecases::kEvNoOpenShift);
        const auto device = station::current_device_id(c);
        if (!device) return ev_failure(device.error());
        const auto order = usecases::start_ev_charging(*env, *device, dto);
        if (!order) return ev_failure(order.error());
        // The reply is the bare order id as a JSON string, because the Own form adds no envelope
        // around it. An order without an id still resolves, with an empty string.
        return commands::resolve_json(commands::json_quote(order->id.value_or("")));
      });
  command<records::EvStopChargingDTO>(
      router,
      {.name = "ev_stop_charging", .access = station::kLoggedIn, .audit = kAuditData, .form = kOwn, .peer = kMoney},
      [](const Ctx& c, const records::EvStopChargingDTO& dto) -> commands::Reply {
        // This handler looks at neither the shift nor the device, unlike the start: it needs only
        // the environment and the dispenser's id.
        const auto env = usecases::ev_env(c.app());
        if (!env) return ev_failure(types::AppError::AppStarting());
        if (auto stopped = usecases::stop_ev_charging(*env, dto.dispenser_id); !stopped)
          return ev_failure(stopped.error());
        return commands::resolve_json(commands::json_quote("Зарядка остановлена"));
      });
  // The held charges the screens show as held until they are settled.
  command(router, {.name = "ev_held_charges", .access = station::kLoggedIn, .audit = kNoAudit},
          [](const Ctx& c) { return usecases::held_ev_charges(c.store()); });
  // A charge held for a figure of the service that could not be true, settled at the last sound
  // reading or at 0; each settled charge's audit line names it, the figure refused and the one billed.
  using OrderAt = Flat<std::string, std::string>;
  command<OrderAt>(
      router,
      {.name = "ev_settle_held_charge", .access = admin, .audit = kAuditData, .form = kOwn, .keys = {"orderId", "at"}},
      [](const Ctx& c, const std::string& order_id, const std::string& at_text) -> commands::Reply {
        const auto env = usecases::ev_env(c.app());
        if (!env) return ev_failure(types::AppError::AppStarting());
        // The comparison is exact, so "Zero" is refused like any other text. Keep this test ahead
        // of the mapping below, which takes everything that is not "zero" as LastChecked and would
        // otherwise settle a misspelt request at the last reading.
        if (at_text != "last_checked" && at_text != "zero")
          return ev_failure(types::AppError::Validation("at: last_checked or zero"));
        const auto at = at_text == "zero" ? usecases::EvSettleAt::Zero : usecases::EvSettleAt::LastChecked;
        // Taken once the arguments have passed and held by name until the lambda returns, so the
        // settling and its audit lines both happen under the order's write lock.
        const auto lock = usecases::lock_order_writes(order_id);
        const auto settled =
            usecases::settle_held_ev_charges(*env->store, *env->active, env->emit, order_id, at, env->now());
        if (!settled) return ev_failure(settled.error());
        // Runs only after the settling succeeded, so a failed one leaves no settled line. These
        // lines come on top of the row's own kAuditData line, one per charge: two settled charges
        // write two, and an empty list writes none and still resolves.
        for (const auto& s : *settled) {
          station::log_action_with_data(c, "ev_held_charge_settled",
                                        station::debug_group(s.order_id, s.fueling_order_id, s.transaction_id,
                                                             s.refused_kwh, s.settled_kwh, s.amount.to_string()));
        }
        return commands::resolve_json(commands::json_quote("Зарядка рассчитана"));
      });
}

}  // namespace dorvant::commands
