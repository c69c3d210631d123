#pragma once
// The catalogue reference commands: units, marks, taxes and groups (lists, save, soft deletion,
// restoration, permanent deletion) and the category report.

#include "app/router.hpp"

namespace dorvant::ipc {

void register_catalogue_commands(app::Router& router);

}  // namespace dorvant::ipc
