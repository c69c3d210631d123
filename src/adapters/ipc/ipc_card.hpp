#pragma once
// The card and limit commands: card lists, one card, save, removal, top-up and the look-up by
// hardware id; a contract car's limits, one limit, save, removal and consumption.

#include "app/router.hpp"

namespace dorvant::ipc {

void register_card_commands(app::Router& router);

}  // namespace dorvant::ipc
