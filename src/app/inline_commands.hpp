#pragma once
// The program's own commands, answered in the router without a context: the version, the
// package name, the serial port names and the calling window's title. The other commands the
// router answers are defined with their areas (shifts, login, dispensers).

#include <string>

#include "commands/router.hpp"

namespace dorvant::app {

// The version the program reports.
inline constexpr const char* kAppVersion = "0.5.6";

std::string package_name();

void register_inline_commands(commands::Router& router);

}  // namespace dorvant::app
