#pragma once
// The charging service's charge-point commands: `csms_create_charge_point`,
// `csms_get_charge_point`, `csms_get_charge_points`, `csms_delete_charge_point`,
// `csms_get_linked_dispensers`, `csms_get_ev_shift_data`, `csms_update_connector_pricing`, the
// station operations (`csms_clear_cache`, `csms_change_availability`, `csms_trigger_message`,
// `csms_unlock_connector`, `csms_reset_charge_point`), `csms_get_configuration`,
// `csms_change_configuration` and `csms_reset_ev_shifts`. Every one needs a logged-in user; those
// that configure, price, reset or delete need Administrator or Manager. They answer in their own
// form: the record resolves the call, a failure rejects it with its text.

#include "commands/router.hpp"

namespace dorvant::commands {

void register_csms_station_commands(commands::Router& router);

}  // namespace dorvant::commands
