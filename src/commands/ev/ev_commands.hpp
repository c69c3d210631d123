#pragma once
// The charging service's connection commands (`csms_get_status`, `csms_connect`,
// `csms_disconnect`, `csms_test_connection`, `csms_login`, `csms_connect_with_jwt`,
// `csms_quick_setup`, and `csms_logout`, the charging screens' exit) and the EV charge commands
// (`ev_start_charging`, `ev_stop_charging`, and `ev_settle_held_charge`, a held charge settled by
// an Administrator or Manager). Every one needs a logged-in user; the connection
// commands but `csms_logout` need Administrator or Manager and
// their audit lines show keys, tokens and passwords masked. They answer in their own form: the
// record resolves the call, a failure rejects it with its text.

#include "commands/router.hpp"

namespace dorvant::commands {

void register_ev_commands(commands::Router& router);

}  // namespace dorvant::commands
