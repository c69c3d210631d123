#pragma once

#include "app/router.hpp"

namespace dorvant::app {

// The version the program reports.
inline constexpr const char* kAppVersion = "0.5.6";

std::string package_name();

// Registers the eight commands answered by the router itself.
void register_inline_commands(Router& router);

}  // namespace dorvant::app
