#include "adapters/ipc/ipc_dispenser.hpp"

#include <cstdio>

#include "adapters/ipc/command.hpp"
#include "shared/ctx/dispenser_ops.hpp"

namespace dorvant::ipc {

void register_dispenser_commands(app::Router& router) {
  // Answered in the router.
  command(router, {"get_dispensers", ctx::kLoggedIn, kNoAudit}, [](const ctx::CommandContext& c) {
    std::fputs("Command received: get_dispensers\n", stdout);
    std::fflush(stdout);
    return types::Result<std::vector<records::DispenserEntity>>(ctx::list_dispensers(c));
  });
}

}  // namespace dorvant::ipc
