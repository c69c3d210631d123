#pragma once
// The card and limit commands: card lists, one card, save, removal, top-up and the look-up by
// hardware id; a contract car's limits, one limit, save, removal and consumption.

#include "commands/router.hpp"

namespace dorvant::commands {

void register_card_commands(commands::Router& router);

}  // namespace dorvant::commands
