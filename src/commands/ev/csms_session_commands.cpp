/*
 * Puts the charging-service commands for sessions, transactions, id tags, API keys and analytics
 * on the router. A handler follows one path: it asks the connection for the client, calls one use
 * case with the unpacked arguments, and lets settle_csms turn the outcome into a finished reply.
 * Nothing is cached between calls, and the rows differ mainly in access level, audit setting and
 * argument keys. The keys are matched to the handler's parameters by position, so the key list,
 * the Flat types and the lambda's parameters must be changed together.
 */
#include "commands/ev/csms_session_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "commands/command.hpp"
#include "records/csms_records.hpp"
#include "usecases/ev/csms_connection.hpp"
#include "usecases/ev/csms_operations.hpp"

namespace dorvant::commands {

namespace {

using Ctx = station::CommandContext;
using usecases::CsmsOutcome;
// Needed on these rows because their handlers return a complete reply built by settle_csms, not a
// record for the command helper to wrap.
constexpr auto kOwnForm = commands::ReplyForm::Own;
constexpr auto kSessionPeer = Peer::ChargingService;  // every row here waits on the charging service

// Closes the handlers here. A successful outcome already holds JSON text and goes out as it is,
// with no second encoding; a failure becomes a rejection that carries the error's text. The value
// is read only after the outcome has tested true.
commands::Reply settle_csms(const CsmsOutcome& outcome) {
  return outcome ? commands::resolve_json(*outcome) : commands::reject_text(outcome.error().text());
}

// Asks for the client on each call, so a handler never holds one from an earlier call. The result
// is not tested here; it goes straight to the use case.
usecases::CsmsClientCopy connected_client(const Ctx& c) { return usecases::csms_connection(c.app())->client(); }

// Row for a query without arguments that a logged-in user may run and that leaves no audit line. A
// query that needs another access level, such as csms_list_api_keys, has to write its row out in
// full.
Command<NoArgs> query_row(std::string_view name) {
  return {.name = name, .access = station::kLoggedIn, .audit = kNoAudit, .form = kOwnForm, .peer = kSessionPeer};
}

void register_remote_control(commands::Router& router) {
  using Start =
      Flat<std::string, std::string, std::optional<std::uint32_t>, std::optional<std::string>, std::optional<double>>;
  // The first two arguments are both strings, so swapping their keys or parameters would still
  // compile and would send the tag as the charge point.
  command<Start>(
      router,
      {.name = "csms_remote_start",
       .access = station::kLoggedIn,
       .audit = kAuditData,
       .form = kOwnForm,
       .keys = {"chargePointId", "idTag", "connectorId", "limitType", "limitValue"},
       .peer = kSessionPeer},
      [](const Ctx& c, const std::string& charge_point, const std::string& id_tag,
         std::optional<std::uint32_t> connector, const std::optional<std::string>& limit_type,
         std::optional<double> limit_value) {
        // Filled by position, in the order of the record's fields. The last field has no argument
        // in this command and stays empty; the three optional values pass through as received,
        // with no default put in for an empty one.
        const records::CsmsRemoteStartRequest request{id_tag, connector, limit_type, limit_value, std::nullopt};
        // The sleeper is handed in because the use case may have to wait; the real system one is
        // used here, so a call can hold its thread for that time.
        return settle_csms(
            usecases::csms_remote_start(connected_client(c), charge_point, request, types::SystemSleeper::instance()));
      });
  using Stop = Flat<std::string, std::int32_t>;
  command<Stop>(router,
                {.name = "csms_remote_stop",
                 .access = station::kLoggedIn,
                 .audit = kAuditData,
                 .form = kOwnForm,
                 .keys = {"chargePointId", "transactionId"},
                 .peer = kSessionPeer},
                [](const Ctx& c, const std::string& charge_point, std::int32_t transaction) {
                  // Takes the charge point as well as the transaction and, like the remote start,
                  // gets the system sleeper for its waits.
                  return settle_csms(usecases::csms_remote_stop(connected_client(c), charge_point, transaction,
                                                                types::SystemSleeper::instance()));
                });
  // Stops by transaction number alone: no charge point is named and no sleeper is passed. It is
  // the one command of this group that asks for Administrator or Manager instead of a plain login.
  command<Flat<std::int32_t>>(router,
                              {.name = "csms_force_stop_transaction",
                               .access = station::kAdministratorOrManager,
                               .audit = kAuditData,
                               .form = kOwnForm,
                               .keys = {"transactionId"},
                               .peer = kSessionPeer},
                              [](const Ctx& c, std::int32_t transaction) {
                                return settle_csms(usecases::csms_force_stop(connected_client(c), transaction));
                              });
}

void register_transaction_queries(commands::Router& router) {
  // Builds the row shared by the two queries that take one charge point, so their access, audit
  // and key cannot drift apart. The name is a view and is given string literals here, which last
  // for the whole run.
  const auto by_charge_point = [](std::string_view name) {
    return Command<Flat<std::string>>{.name = name,
                                      .access = station::kLoggedIn,
                                      .audit = kNoAudit,
                                      .form = kOwnForm,
                                      .keys = {"chargePointId"},
                                      .peer = kSessionPeer};
  };
  command<Flat<std::string>>(router, by_charge_point("csms_get_transaction_stats"),
                             [](const Ctx& c, const std::string& charge_point) {
                               return settle_csms(usecases::csms_transaction_stats(connected_client(c), charge_point));
                             });
  command<Flat<std::string>>(
      router, by_charge_point("csms_get_active_transactions"), [](const Ctx& c, const std::string& charge_point) {
        return settle_csms(usecases::csms_active_transactions(connected_client(c), charge_point));
      });
  using Page = Flat<std::optional<std::uint64_t>, std::optional<std::uint64_t>>;
  command<Page>(router,
                {.name = "csms_get_transactions",
                 .access = station::kLoggedIn,
                 .audit = kNoAudit,
                 .form = kOwnForm,
                 .keys = {"page", "limit"},
                 .peer = kSessionPeer},
                [](const Ctx& c, std::optional<std::uint64_t> page, std::optional<std::uint64_t> limit) {
                  // Both values may be empty and are passed on that way. With page 2 and no limit,
                  // the use case receives 2 and an empty limit; no default is chosen here.
                  return settle_csms(usecases::csms_transactions(connected_client(c), page, limit));
                });
}

// Everything about tags, reading included, needs Administrator or Manager, unlike the transaction
// queries, which are open to a logged-in user.
void register_id_tags(commands::Router& router) {
  const auto admin = station::kAdministratorOrManager;
  using Page = Flat<std::optional<std::uint64_t>, std::optional<std::uint64_t>>;
  command<Page>(router,
                {.name = "csms_list_id_tags",
                 .access = admin,
                 .audit = kNoAudit,
                 .form = kOwnForm,
                 .keys = {"page", "limit"},
                 .peer = kSessionPeer},
                [](const Ctx& c, std::optional<std::uint64_t> page, std::optional<std::uint64_t> limit) {
                  return settle_csms(usecases::csms_list_id_tags(connected_client(c), page, limit));
                });
  // Row for the commands whose one argument is the tag. The audit setting is a parameter because
  // the lookup leaves no audit line while deleting, blocking and unblocking do.
  const auto tag_row = [admin](std::string_view name, AuditLine audit) {
    return Command<Flat<std::string>>{
        .name = name, .access = admin, .audit = audit, .form = kOwnForm, .keys = {"idTag"}, .peer = kSessionPeer};
  };
  command<Flat<std::string>>(router, tag_row("csms_get_id_tag", kNoAudit), [](const Ctx& c, const std::string& tag) {
    return settle_csms(usecases::csms_get_id_tag(connected_client(c), tag));
  });
  command<Flat<records::CsmsCreateIdTagRequest>>(
      router,
      {.name = "csms_create_id_tag",
       .access = admin,
       .audit = kAuditData,
       .form = kOwnForm,
       .keys = {"request"},
       .peer = kSessionPeer},
      [](const Ctx& c, const records::CsmsCreateIdTagRequest& request) {
        return settle_csms(usecases::csms_create_id_tag(connected_client(c), request));
      });
  // The tag to change travels beside the request as its own argument, so the two keys must keep
  // this order: first the text, then the record.
  command<Flat<std::string, records::CsmsUpdateIdTagRequest>>(
      router,
      {.name = "csms_update_id_tag",
       .access = admin,
       .audit = kAuditData,
       .form = kOwnForm,
       .keys = {"idTag", "request"},
       .peer = kSessionPeer},
      [](const Ctx& c, const std::string& tag, const records::CsmsUpdateIdTagRequest& request) {
        return settle_csms(usecases::csms_update_id_tag(connected_client(c), tag, request));
      });
  command<Flat<std::string>>(router, tag_row("csms_delete_id_tag", kAuditData),
                             [](const Ctx& c, const std::string& tag) {
                               return settle_csms(usecases::csms_delete_id_tag(connected_client(c), tag));
                             });
  command<Flat<std::string>>(router, tag_row("csms_block_id_tag", kAuditData),
                             [](const Ctx& c, const std::string& tag) {
                               // Blocking and unblocking share one use case, and the flag chooses
                               // between them: true here, false in csms_unblock_id_tag. A change
                               // to that use case therefore affects both commands.
                               return settle_csms(usecases::csms_block_id_tag(connected_client(c), tag, true));
                             });
  command<Flat<std::string>>(router, tag_row("csms_unblock_id_tag", kAuditData),
                             [](const Ctx& c, const std::string& tag) {
                               return settle_csms(usecases::csms_block_id_tag(connected_client(c), tag, false));
                             });
}

void register_api_keys(commands::Router& router) {
  const auto admin = station::kAdministratorOrManager;
  // Written out because query_row would open the list of keys to a logged-in user.
  command(router,
          {.name = "csms_list_api_keys", .access = admin, .audit = kNoAudit, .form = kOwnForm, .peer = kSessionPeer},
          [](const Ctx& c) { return settle_csms(usecases::csms_list_api_keys(connected_client(c))); });
  // The request holds no secret; the reply's key text never reaches a log.
  command<Flat<records::CsmsCreateApiKeyRequest>>(
      router,
      {.name = "csms_create_api_key",
       .access = admin,
       .audit = kAuditData,
       .form = kOwnForm,
       .keys = {"request"},
       .peer = kSessionPeer},
      [](const Ctx& c, const records::CsmsCreateApiKeyRequest& request) {
        return settle_csms(usecases::csms_create_api_key(connected_client(c), request));
      });
  // The key is named by its id, as text; the key's own text is not an argument, so auditing the
  // data does not record it.
  command<Flat<std::string>>(router,
                             {.name = "csms_revoke_api_key",
                              .access = admin,
                              .audit = kAuditData,
                              .form = kOwnForm,
                              .keys = {"id"},
                              .peer = kSessionPeer},
                             [](const Ctx& c, const std::string& id) {
                               return settle_csms(usecases::csms_revoke_api_key(connected_client(c), id));
                             });
}

// The reports share one use case that takes the report, a granularity and a number of days. A
// report that has no use for one of the last two passes an empty value in its place.
void register_analytics(commands::Router& router) {
  using Report = usecases::CsmsAnalyticsReport;
  command(router, query_row("csms_analytics_station_uptime"), [](const Ctx& c) {
    return settle_csms(
        usecases::csms_analytics(connected_client(c), Report::StationUptime, std::nullopt, std::nullopt));
  });
  command(router, query_row("csms_analytics_summary"), [](const Ctx& c) {
    return settle_csms(usecases::csms_analytics(connected_client(c), Report::Summary, std::nullopt, std::nullopt));
  });
  command<Flat<std::optional<std::uint32_t>>>(
      router,
      {.name = "csms_analytics_peak_hours",
       .access = station::kLoggedIn,
       .audit = kNoAudit,
       .form = kOwnForm,
       .keys = {"days"},
       .peer = kSessionPeer},
      [](const Ctx& c, std::optional<std::uint32_t> days) {
        // Days is the fourth argument, after the granularity, which stays empty. A call with days
        // 7 becomes PeakHours, none, 7.
        return settle_csms(usecases::csms_analytics(connected_client(c), Report::PeakHours, std::nullopt, days));
      });
  using Period = Flat<std::optional<std::string>, std::optional<std::uint32_t>>;
  // Energy and revenue take the same arguments, so one body registers both: the first pass adds
  // csms_analytics_energy, the second csms_analytics_revenue. The names are literals and outlive
  // the temporary list the loop runs over.
  for (const auto& [name, report] :
       {std::pair{"csms_analytics_energy", Report::Energy}, std::pair{"csms_analytics_revenue", Report::Revenue}}) {
    command<Period>(
        router,
        {.name = name,
         .access = station::kLoggedIn,
         .audit = kNoAudit,
         .form = kOwnForm,
         .keys = {"granularity", "days"},
         .peer = kSessionPeer},
        [report](const Ctx& c, const std::optional<std::string>& granularity, std::optional<std::uint32_t> days) {
          // The report is captured by value, since the loop's pair is gone by the time the handler
          // runs; a reference would dangle.
          return settle_csms(usecases::csms_analytics(connected_client(c), report, granularity, days));
        });
  }
  // The monitoring queries have use cases of their own and do not go through csms_analytics.
  command(router, query_row("csms_monitoring_stats"),
          [](const Ctx& c) { return settle_csms(usecases::csms_monitoring_stats(connected_client(c))); });
  command(router, query_row("csms_monitoring_heartbeats"),
          [](const Ctx& c) { return settle_csms(usecases::csms_monitoring_heartbeats(connected_client(c))); });
}

}  // namespace

// The groups share nothing but the router, so their order does not matter to them.
void register_csms_session_commands(commands::Router& router) {
  register_remote_control(router);
  register_transaction_queries(router);
  register_id_tags(router);
  register_api_keys(router);
  register_analytics(router);
}

}  // namespace dorvant::commands
