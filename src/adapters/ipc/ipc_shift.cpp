#include "adapters/ipc/ipc_shift.hpp"

#include "adapters/ipc/ipc_common.hpp"
#include "domain/records/catalogue_records.hpp"
#include "domain/usecases/close_blockers.hpp"
#include "domain/usecases/shift_usecases.hpp"
#include "shared/ctx/audit.hpp"
#include "shared/ctx/dispenser_ops.hpp"
#include "shared/ctx/guards.hpp"
#include "shared/ctx/session.hpp"

namespace dorvant::ipc {

namespace {

using app::Invocation;
using app::Reply;
using records::RoleType;

// What opening and closing need of the station, read from the context.
usecases::ShiftScope shift_scope(const ctx::CommandContext& ctx) {
  return usecases::ShiftScope{
      ctx.store_handle(), ctx::current_user(ctx), ctx.clock().now_utc(),
      [&ctx](std::optional<records::ShiftEntity> shift) { ctx.current_shift().set(std::move(shift)); }};
}

std::vector<records::ShiftCloseBlocker> shift_close_blockers(const ctx::CommandContext& ctx) {
  const auto orders = ctx.active_orders().copy();
  return usecases::compute_close_blockers(ctx::list_dispensers(ctx), orders);
}

Reply open_shift(Invocation& inv, records::ShiftDTO dto) {
  return with_context(inv, [&](const ctx::CommandContext& ctx) {
    if (auto allowed = ctx::require_login(ctx); !allowed) return app::envelope_error(allowed.error());
    ctx::log_action_with_data(ctx, "open_shift", dto);
    return app::envelope(usecases::open_shift(shift_scope(ctx), std::move(dto.data)));
  });
}

Reply close_shift(Invocation& inv, records::ShiftDTO dto) {
  return with_context(inv, [&](const ctx::CommandContext& ctx) {
    if (auto allowed = ctx::require_login(ctx); !allowed) return app::envelope_error(allowed.error());
    ctx::log_action_with_data(ctx, "close_shift", dto);
    const auto current = ctx.current_shift().copy();
    return app::envelope(usecases::close_shift(shift_scope(ctx), current ? current->id : std::nullopt,
                                               std::move(dto.data), shift_close_blockers(ctx)));
  });
}

Reply get_shifts(Invocation& inv, records::ShiftTableRequest request) {
  return with_context(inv, [&](const ctx::CommandContext& ctx) {
    if (auto allowed = ctx::require_login(ctx); !allowed) return app::envelope_error(allowed.error());
    ctx::log_action(ctx, "get_shifts");
    return app::envelope(usecases::get_shifts(ctx.store(), request));
  });
}

Reply get_closed_shift_at(Invocation& inv, records::DateTimeDTO dto) {
  return with_context(inv, [&](const ctx::CommandContext& ctx) {
    if (auto allowed = ctx::require_login(ctx); !allowed) return app::envelope_error(allowed.error());
    ctx::log_action(ctx, "get_closed_shift_at");
    return app::envelope(usecases::get_closed_shift_at(ctx.store(), dto.at));
  });
}

// Deleting the open shift also forgets it as the current shift.
Reply delete_shift(Invocation& inv, records::IdDTO dto) {
  return with_context(inv, [&](const ctx::CommandContext& ctx) {
    if (auto allowed = ctx::require_any_role(ctx, {RoleType::Administrator, RoleType::Manager}); !allowed)
      return app::envelope_error(allowed.error());
    ctx::log_action_with_data(ctx, "delete_shift", dto);
    return app::envelope(usecases::delete_shift(ctx.store(), dto.id, [&ctx](const std::string& id) {
      ctx.current_shift().with([&](std::optional<records::ShiftEntity>& shift) {
        if (shift && shift->id == id) shift.reset();
      });
    }));
  });
}

}  // namespace

Reply get_current_shift(Invocation& inv) {
  return with_context(inv, [](const ctx::CommandContext& ctx) {
    if (auto allowed = ctx::require_login(ctx); !allowed) return app::envelope_error(allowed.error());
    ctx::log_action(ctx, "get_current_shift");
    return app::envelope(types::Result<std::optional<records::ShiftEntity>>(ctx.current_shift().copy()));
  });
}

Reply get_shift_close_blockers(Invocation& inv) {
  return with_context(inv, [](const ctx::CommandContext& ctx) {
    if (auto allowed = ctx::require_login(ctx); !allowed) return app::envelope_error(allowed.error());
    return app::envelope(types::Result<std::vector<records::ShiftCloseBlocker>>(shift_close_blockers(ctx)));
  });
}

void register_shift_commands(app::Router& router) {
  using app::ReplyForm;
  app::add_params_command<records::ShiftDTO>(router, "open_shift", ReplyForm::Envelope, open_shift);
  app::add_params_command<records::ShiftDTO>(router, "close_shift", ReplyForm::Envelope, close_shift);
  app::add_params_command<records::ShiftTableRequest>(router, "get_shifts", ReplyForm::Envelope, get_shifts);
  app::add_params_command<records::DateTimeDTO>(router, "get_closed_shift_at", ReplyForm::Envelope,
                                                get_closed_shift_at);
  app::add_params_command<records::IdDTO>(router, "delete_shift", ReplyForm::Envelope, delete_shift);
}

}  // namespace dorvant::ipc
