#include "adapters/ipc/ipc_user.hpp"

#include "adapters/ipc/ipc_common.hpp"
#include "domain/records/catalogue_records.hpp"
#include "domain/usecases/user_usecases.hpp"
#include "shared/ctx/audit.hpp"
#include "shared/ctx/guards.hpp"
#include "shared/ctx/session.hpp"

namespace dorvant::ipc {

namespace {

using app::Invocation;
using app::Reply;
using records::RoleType;
using types::Result;

constexpr std::array kAdminOrManager{RoleType::Administrator, RoleType::Manager};

// Who writes: this till's device id and the context's time.
Result<sync::ChangeStamp> change_stamp(const ctx::CommandContext& ctx) {
  return sync::ChangeStamp{DORVANT_TRY(ctx::current_device_id(ctx)), stamp_now(ctx)};
}

Reply list_user(Invocation& inv) {
  return with_context(inv, [](const ctx::CommandContext& ctx) {
    if (auto allowed = ctx::require_any_role(ctx, kAdminOrManager); !allowed)
      return app::envelope_error(allowed.error());
    ctx::log_action(ctx, "list_user");
    return app::envelope(usecases::list_user(ctx.store()));
  });
}

Reply get_all_users(Invocation& inv) {
  return with_context(inv, [](const ctx::CommandContext& ctx) {
    if (auto allowed = ctx::require_role(ctx, RoleType::Administrator); !allowed)
      return app::envelope_error(allowed.error());
    ctx::log_action(ctx, "get_all_users");
    return app::envelope(usecases::get_all_users(ctx.store()));
  });
}

Reply create_user(Invocation& inv, records::CreateUserDTO dto) {
  return with_context(inv, [&](const ctx::CommandContext& ctx) {
    if (auto allowed = ctx::require_role(ctx, RoleType::Administrator); !allowed)
      return app::envelope_error(allowed.error());
    ctx::log_action_with_data(ctx, "create_user", ctx::debug_group(dto.username, dto.full_name, dto.roles));
    return app::envelope([&]() -> Result<records::UserEntity> {
      return usecases::create_user(ctx.store(), dto, DORVANT_TRY(change_stamp(ctx)));
    }());
  });
}

Reply update_user(Invocation& inv, records::UpdateUserDTO dto) {
  return with_context(inv, [&](const ctx::CommandContext& ctx) {
    if (auto allowed = ctx::require_role(ctx, RoleType::Administrator); !allowed)
      return app::envelope_error(allowed.error());
    ctx::log_action_with_data(ctx, "update_user", dto);
    return app::envelope([&]() -> Result<records::UserEntity> {
      return usecases::update_user(ctx.store(), dto, DORVANT_TRY(change_stamp(ctx)));
    }());
  });
}

Reply delete_user(Invocation& inv, records::IdDTO dto) {
  return with_context(inv, [&](const ctx::CommandContext& ctx) {
    if (auto allowed = ctx::require_role(ctx, RoleType::Administrator); !allowed)
      return app::envelope_error(allowed.error());
    ctx::log_action_with_data(ctx, "delete_user", dto);
    return app::envelope(usecases::delete_user(ctx.store(), dto.id, stamp_now(ctx)));
  });
}

Reply restore_user(Invocation& inv, records::IdDTO dto) {
  return with_context(inv, [&](const ctx::CommandContext& ctx) {
    if (auto allowed = ctx::require_any_role(ctx, kAdminOrManager); !allowed)
      return app::envelope_error(allowed.error());
    ctx::log_action_with_data(ctx, "restore_user", dto);
    return app::envelope(usecases::restore_user(ctx.store(), dto.id, stamp_now(ctx)));
  });
}

// The audit line names the target only; the new password goes nowhere but into the hasher.
Reply change_user_password(Invocation& inv, records::ChangePasswordDTO dto) {
  return with_context(inv, [&](const ctx::CommandContext& ctx) {
    if (auto allowed = ctx::require_any_role(ctx, kAdminOrManager); !allowed)
      return app::envelope_error(allowed.error());
    ctx::log_action_with_data(ctx, "change_user_password", dto.id);
    const auto actor = ctx::current_user(ctx);
    if (!actor) return app::envelope_error(types::AppError::NotLoggedIn());
    return app::envelope(usecases::change_user_password(ctx.store(), actor->roles, dto, stamp_now(ctx)));
  });
}

Reply delete_user_permanent(Invocation& inv, records::IdDTO dto) {
  return with_context(inv, [&](const ctx::CommandContext& ctx) {
    if (auto allowed = ctx::require_role(ctx, RoleType::Administrator); !allowed)
      return app::envelope_error(allowed.error());
    ctx::log_action_with_data(ctx, "delete_user_permanent", dto);
    return app::envelope(usecases::delete_user_permanent(ctx.store(), dto.id));
  });
}

}  // namespace

void register_user_commands(app::Router& router) {
  using app::ReplyForm;
  app::add_no_args_command(router, "list_user", ReplyForm::Envelope, list_user);
  app::add_no_args_command(router, "get_all_users", ReplyForm::Envelope, get_all_users);
  app::add_params_command<records::CreateUserDTO>(router, "create_user", ReplyForm::Envelope, create_user);
  app::add_params_command<records::UpdateUserDTO>(router, "update_user", ReplyForm::Envelope, update_user);
  app::add_params_command<records::IdDTO>(router, "delete_user", ReplyForm::Envelope, delete_user);
  app::add_params_command<records::IdDTO>(router, "restore_user", ReplyForm::Envelope, restore_user);
  app::add_params_command<records::ChangePasswordDTO>(router, "change_user_password", ReplyForm::Envelope,
                                                      change_user_password);
  app::add_params_command<records::IdDTO>(router, "delete_user_permanent", ReplyForm::Envelope, delete_user_permanent);
}

}  // namespace dorvant::ipc
