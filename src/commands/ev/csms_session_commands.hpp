#pragma once
// The charging-service commands of the EV screens: remote start and stop and the forced stop
// (`csms_remote_start`, `csms_remote_stop`, `csms_force_stop_transaction`), the transaction
// queries, the authorisation tags (`csms_*_id_tag*`), the API keys (`csms_*_api_key*`), the
// analytics (`csms_analytics_*`) and the monitoring (`csms_monitoring_*`).
// Every one needs a logged-in user; the forced stop, the tag and the key commands need
// Administrator or Manager. They answer in their own form: the service's data resolves the call,
// a failure rejects it with its text. A created API key's text is in the reply alone, never in a
// log or audit line.

#include "commands/router.hpp"

namespace dorvant::commands {

void register_csms_session_commands(commands::Router& router);

}  // namespace dorvant::commands
