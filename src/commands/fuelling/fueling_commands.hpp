#pragma once
// The dispenser control commands: the start of a pour (an open shift and a logged-in user), pump control, presets and
// prices sent as they are, counter and diagnostic reads, flag resets, nozzle selection, pause and resume, the preset
// limits of a nozzle and the clearing of a dispenser's error. Each queues one command for the port that serves the
// nozzle and answers at once; the pump's answer comes back as a "HubEvent".
//
// Reads and `stop_fueling` run for anyone (a stop must never wait for a login); whatever
// changes a pump's state needs a logged-in user.

#include "commands/router.hpp"

namespace dorvant::commands {

void register_fueling_commands(commands::Router& router);

}  // namespace dorvant::commands
