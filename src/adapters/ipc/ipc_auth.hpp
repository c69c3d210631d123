#pragma once
// `login`, `is_login` and `logout`: who operates the till.

#include <memory>

#include "app/router.hpp"
#include "domain/usecases/login_throttle.hpp"

namespace dorvant::ipc {

// With a throttle of its own on the system clock.
void register_auth_commands(app::Router& router);
// With the given throttle (tests hand in one on a manual clock).
void register_auth_commands(app::Router& router, std::shared_ptr<usecases::LoginThrottle> throttle);

}  // namespace dorvant::ipc
