#pragma once
// The catalogue reference commands: units, marks, taxes and groups (lists, save, soft deletion,
// restoration, permanent deletion) and the category report.

#include "commands/router.hpp"

namespace dorvant::commands {

void register_catalogue_commands(commands::Router& router);

}  // namespace dorvant::commands
