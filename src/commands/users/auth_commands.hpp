#pragma once
// `login`, `is_login` and `logout`: who operates the till.

#include <memory>

#include "commands/router.hpp"
#include "usecases/users/login_throttle.hpp"

namespace dorvant::commands {

// With a throttle of its own on the system clock.
void register_auth_commands(commands::Router& router);
// With the given throttle (tests hand in one on a manual clock).
void register_auth_commands(commands::Router& router, std::shared_ptr<usecases::LoginThrottle> throttle);

}  // namespace dorvant::commands
