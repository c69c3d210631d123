#include "adapters/ipc/ipc_auth.hpp"

#include <cstdio>

#include "adapters/ipc/ipc_common.hpp"
#include "shared/logging/console.hpp"
#include "shared/logging/logging.hpp"
#include "domain/usecases/user_usecases.hpp"
#include "shared/ctx/session.hpp"

namespace dorvant::ipc {

namespace {

// The login attempt line names the user as received, never the password.
app::Reply login(app::Invocation& inv, records::LoginDTO dto) {
  return with_context(inv, [&](const ctx::CommandContext& ctx) {
    logging::logger("dorvant_lib::adapters::ipc::ipc_user")
        ->info("[ACTION] login | attempt for user: {}", dto.username);
    logging::print_line(logging::Console::Out, "Login attempt for user: " + dto.username);
    auto user = usecases::login(ctx.store(), dto);
    if (!user) return app::envelope_error(user.error());
    logging::print_line(logging::Console::Out, "login_user: " + types::debug_text(*user));
    ctx::set_current_user(ctx, *user);
    return app::envelope(types::Result<records::UserEntity>(std::move(*user)));
  });
}

app::Reply is_login(app::Invocation& inv) {
  return with_context(inv, [](const ctx::CommandContext& ctx) {
    return app::envelope(types::Result<std::optional<records::UserEntity>>(ctx::current_user(ctx)));
  });
}

}  // namespace

void register_auth_commands(app::Router& router) {
  app::add_params_command<records::LoginDTO>(router, "login", app::ReplyForm::Envelope, login);
  app::add_no_args_command(router, "is_login", app::ReplyForm::Envelope, is_login);
}

}  // namespace dorvant::ipc
