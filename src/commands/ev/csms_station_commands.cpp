/*
 * Puts the charge-point commands on the router: creating, reading and deleting charge points,
 * shift figures and prices, operations sent to a station, and its configuration. Most handlers
 * fetch the client, call one use case and let csms_reply encode the answer; the station operations
 * first build an operation object and go through station_operation. Two handlers build their
 * replies themselves: the linked dispensers come from the local store, and the shift figures
 * combine the client with the dispensers in memory. Argument keys, Flat types and handler
 * parameters correspond by position.
 */
#include "commands/ev/csms_station_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "commands/command.hpp"
#include "station/audit.hpp"
#include "station/dispenser_ops.hpp"
#include "usecases/ev/csms_connection.hpp"
#include "usecases/ev/csms_stations.hpp"

namespace dorvant::commands {

namespace {

using StationCtx = station::CommandContext;
// The handlers return finished replies, so the rows must carry this form.
constexpr auto kStationReply = commands::ReplyForm::Own;
constexpr auto kStationPeer = Peer::ChargingService;  // the rows that ask the charging service

// Asks the connection for its client anew on each call. The result can be empty: a handler that
// dereferences it must test it first, as csms_get_ev_shift_data does, while the others pass it on
// to their use case.
usecases::CsmsClientRef managed_client(const StationCtx& c) { return usecases::csms_connection(c.app())->client(); }

// The record resolves the call ("ok" for none); a failure rejects it with its text.
template <class T>
commands::Reply csms_reply(const usecases::CsmsAnswer<T>& answer) {
  // Must come first, since the code below reads the answer's value, which a failure does not have.
  if (!answer) return commands::reject_text(answer.error().text());
  // Decided at compile time: for a void answer the other branch is discarded, so the dereference
  // there, which would have no value to encode, is never compiled.
  if constexpr (std::is_void_v<T>) {
    // Quoted so that the reply is a valid JSON string, quotation marks included, and not the bare
    // word.
    return commands::resolve_json(commands::json_quote("ok"));
  } else {
    return commands::resolve_json(types::write_json(*answer));
  }
}

// Common path of the five station operations. The caller supplies the operation and a Russian
// failure text for it, and both go to the use case with the client and the charge point's id. A
// new operation needs its row, its builder and its text, but no reply code.
commands::Reply station_operation(const StationCtx& c, const std::string& id,
                                  const csms::ChargePointOperation& operation, std::string_view failure_text) {
  return csms_reply(usecases::run_charge_point_operation(managed_client(c), id, operation, failure_text));
}

}  // namespace

void register_csms_station_commands(commands::Router& router) {
  const auto admin = station::kAdministratorOrManager;
  const auto logged_in = station::kLoggedIn;

  // ---- Charge points ----

  using NewChargePoint = Flat<std::string, std::optional<std::string>, std::optional<std::string>,
                              std::optional<std::string>, std::uint32_t>;
  command<NewChargePoint>(
      router,
      {.name = "csms_create_charge_point",
       .access = admin,
       .audit = kAuditData,
       .form = kStationReply,
       .keys = {"id", "vendor", "model", "serialNumber", "numConnectors"},
       .peer = kStationPeer},
      [](const StationCtx& c, std::string id, std::optional<std::string> vendor, std::optional<std::string> model,
         std::optional<std::string> serial, std::uint32_t connectors) {
        // The handler takes its texts by value so that they can be moved into the record. The
        // braces fill its fields by position, and vendor, model and serial are all optional texts:
        // changing their order would compile and mix them up.
        return csms_reply(usecases::create_csms_charge_point(
            managed_client(c), {std::move(id), std::move(vendor), std::move(model), std::move(serial), connectors}));
      });

  using ChargePointId = Flat<std::string>;
  command<ChargePointId>(router,
                         {.name = "csms_get_charge_point",
                          .access = logged_in,
                          .audit = kNoAudit,
                          .form = kStationReply,
                          .keys = {"chargePointId"},
                          .peer = kStationPeer},
                         [](const StationCtx& c, const std::string& id) {
                           return csms_reply(usecases::get_csms_charge_point(managed_client(c), id));
                         });
  command(router,
          {.name = "csms_get_charge_points",
           .access = logged_in,
           .audit = kNoAudit,
           .form = kStationReply,
           .peer = kStationPeer},
          [](const StationCtx& c) { return csms_reply(usecases::list_csms_charge_points(managed_client(c))); });
  command<ChargePointId>(router,
                         {.name = "csms_delete_charge_point",
                          .access = admin,
                          .audit = kAuditData,
                          .form = kStationReply,
                          .keys = {"chargePointId"},
                          .peer = kStationPeer},
                         [](const StationCtx& c, const std::string& id) {
                           // Gets the command context as well as the client, unlike the other
                           // charge-point calls here, so the use case can also reach the station's
                           // own data.
                           return csms_reply(usecases::delete_csms_charge_point(managed_client(c), id, c));
                         });
  // Answered from the store without the charging service, which is why the row names no peer.
  command<ChargePointId>(router,
                         {.name = "csms_get_linked_dispensers",
                          .access = logged_in,
                          .audit = kNoAudit,
                          .form = kStationReply,
                          .keys = {"chargePointId"}},
                         [](const StationCtx& c, const std::string& id) -> commands::Reply {
                           const auto linked = usecases::linked_dispensers(c.store(), id);
                           // The store's error is of another kind than a charging-service error,
                           // so it is formatted by fmt_app_error and cannot go through csms_reply.
                           if (!linked) return commands::reject_text(types::fmt_app_error(linked.error()));
                           return commands::resolve_json(types::write_json(*linked));
                         });

  // ---- Shift figures and prices ----

  command(
      router,
      {.name = "csms_get_ev_shift_data",
       .access = logged_in,
       .audit = kNoAudit,
       .form = kStationReply,
       .peer = kStationPeer},
      [](const StationCtx& c) -> commands::Reply {
        const auto client = managed_client(c);
        // This handler dereferences the client itself, so an empty one has to be turned into a
        // rejection before the next line.
        if (!client) return commands::reject_text(usecases::kCsmsNotConnected);
        // The dispensers are read from the command context at the time of the call and joined with
        // the client's data by the use case. Its result is encoded directly, as there is no error
        // branch to handle after the client test.
        return commands::resolve_json(types::write_json(usecases::ev_shift_rows(*client, station::list_dispensers(c))));
      });

  using Pricing = Flat<std::string, std::uint32_t, std::int64_t, std::string>;
  // The price is a whole number and is passed on without scaling or a range check, together with
  // the currency as free text.
  command<Pricing>(router,
                   {.name = "csms_update_connector_pricing",
                    .access = admin,
                    .audit = kAuditData,
                    .form = kStationReply,
                    .keys = {"chargePointId", "connectorId", "pricePerKwh", "currency"},
                    .peer = kStationPeer},
                   [](const StationCtx& c, const std::string& id, std::uint32_t connector, std::int64_t price,
                      std::string currency) {
                     // The braces build the price record in the order price, currency. The
                     // currency is moved, which is possible because the handler owns its copy.
                     return csms_reply(usecases::update_csms_connector_pricing(managed_client(c), id, connector,
                                                                               {price, std::move(currency)}));
                   });

  // Takes no charge point, so the reset is not limited to one here; it needs Administrator or
  // Manager, though reading the shift figures takes just a login.
  command(router,
          {.name = "csms_reset_ev_shifts",
           .access = admin,
           .audit = kAuditAction,
           .form = kStationReply,
           .peer = kStationPeer},
          [](const StationCtx& c) { return csms_reply(usecases::reset_csms_ev_shifts(managed_client(c))); });

  // ---- Station operations ----

  command<ChargePointId>(router,
                         {.name = "csms_clear_cache",
                          .access = logged_in,
                          .audit = kAuditData,
                          .form = kStationReply,
                          .keys = {"chargePointId"},
                          .peer = kStationPeer},
                         [](const StationCtx& c, const std::string& id) {
                           return station_operation(c, id, csms::clear_cache_operation(), "Не удалось очистить кэш");
                         });
  using ConnectorText = Flat<std::string, std::uint32_t, std::string>;
  command<ConnectorText>(
      router,
      {.name = "csms_change_availability",
       .access = logged_in,
       .audit = kAuditData,
       .form = kStationReply,
       .keys = {"chargePointId", "connectorId", "availabilityType"},
       .peer = kStationPeer},
      [](const StationCtx& c, const std::string& id, std::uint32_t connector, const std::string& type) {
        // The connector comes before the type in the builder, as in the keys. The type is not
        // checked here; the text goes into the builder as received.
        return station_operation(c, id, csms::change_availability_operation(connector, type),
                                 "Не удалось изменить доступность");
      });
  using TriggerArgs = Flat<std::string, std::string, std::optional<std::uint32_t>>;
  command<TriggerArgs>(router,
                       {.name = "csms_trigger_message",
                        .access = logged_in,
                        .audit = kAuditData,
                        .form = kStationReply,
                        .keys = {"chargePointId", "message", "connectorId"},
                        .peer = kStationPeer},
                       [](const StationCtx& c, const std::string& id, const std::string& message,
                          std::optional<std::uint32_t> connector) {
                         // The connector may be left out, and the empty value then reaches the
                         // builder unchanged. Changing availability and unlocking, by contrast,
                         // require a connector number.
                         return station_operation(c, id, csms::trigger_message_operation(message, connector),
                                                  "Не удалось отправить сообщение");
                       });
  using ConnectorArgs = Flat<std::string, std::uint32_t>;
  command<ConnectorArgs>(router,
                         {.name = "csms_unlock_connector",
                          .access = logged_in,
                          .audit = kAuditData,
                          .form = kStationReply,
                          .keys = {"chargePointId", "connectorId"},
                          .peer = kStationPeer},
                         [](const StationCtx& c, const std::string& id, std::uint32_t connector) {
                           return station_operation(c, id, csms::unlock_connector_operation(connector),
                                                    "Не удалось разблокировать разъём");
                         });
  using ResetArgs = Flat<std::string, std::string>;
  // The one station operation kept to Administrator or Manager; the other four are open to a
  // logged-in user.
  command<ResetArgs>(router,
                     {.name = "csms_reset_charge_point",
                      .access = admin,
                      .audit = kAuditData,
                      .form = kStationReply,
                      .keys = {"chargePointId", "resetType"},
                      .peer = kStationPeer},
                     [](const StationCtx& c, const std::string& id, const std::string& type) {
                       return station_operation(c, id, csms::reset_operation(type), "Не удалось сбросить станцию");
                     });

  // ---- Configuration ----

  using ConfigKeys = Flat<std::string, std::optional<std::vector<std::string>>>;
  command<ConfigKeys>(
      router,
      {.name = "csms_get_configuration",
       .access = admin,
       .audit = kNoAudit,
       .form = kStationReply,
       .keys = {"chargePointId", "keys"},
       .peer = kStationPeer},
      [](const StationCtx& c, const std::string& id, const std::optional<std::vector<std::string>>& keys) {
        // An absent list becomes an empty one, so the use case cannot tell the two apart. A call
        // without keys and a call with an empty list both arrive as an empty vector, while a list
        // of two keys arrives as those two.
        return csms_reply(
            usecases::get_csms_configuration(managed_client(c), id, keys.value_or(std::vector<std::string>{})));
      });
  // A key's value may be a credential of the charger: the audit line shows it masked.
  using ConfigChange = Flat<std::string, std::string, std::string>;
  command<ConfigChange>(
      router,
      {.name = "csms_change_configuration",
       .access = admin,
       .audit =
           [](const ConfigChange& a) {
             // The positions follow ConfigChange: 0 is the charge point, 1 the key, 2 the value,
             // which is never read here. For the arguments A, B and C the group is made from A, B
             // and three asterisks. Reordering the types without changing these indexes would put
             // the value into the audit line.
             return station::debug_group(std::get<0>(a.values), std::get<1>(a.values), std::string("***"));
           },
       .form = kStationReply,
       .keys = {"chargePointId", "key", "value"},
       .peer = kStationPeer},
      [](const StationCtx& c, const std::string& id, const std::string& key, const std::string& value) {
        // The use case receives the real value; the mask applies to the audit line alone.
        return csms_reply(usecases::change_csms_configuration(managed_client(c), id, key, value));
      });
}

}  // namespace dorvant::commands
