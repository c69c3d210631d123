#include "adapters/ipc/ipc_shift.hpp"

#include "adapters/ipc/command.hpp"
#include "domain/records/catalogue_records.hpp"
#include "domain/usecases/close_blockers.hpp"
#include "domain/usecases/shift_usecases.hpp"
#include "shared/ctx/dispenser_ops.hpp"
#include "shared/ctx/session.hpp"

namespace dorvant::ipc {

template <class T>
using Result = types::Result<T>;

namespace {

using Ctx = ctx::CommandContext;
using records::ShiftCloseBlocker;
using records::ShiftDTO;
using records::ShiftEntity;

// What opening and closing need of the station, read from the context.
usecases::ShiftScope shift_scope(const Ctx& c) {
  return usecases::ShiftScope{c.store_handle(), ctx::current_user(c), c.clock().now_utc(),
                              [&c](std::optional<ShiftEntity> shift) { c.current_shift().set(std::move(shift)); }};
}

std::vector<ShiftCloseBlocker> shift_close_blockers(const Ctx& c) {
  const auto orders = c.active_orders().copy();
  return usecases::compute_close_blockers(ctx::list_dispensers(c), orders);
}

Result<ShiftEntity> close_shift(const Ctx& c, const ShiftDTO& dto) {
  const auto current = c.current_shift().copy();
  return usecases::close_shift(shift_scope(c), current ? current->id : std::nullopt, dto.data, shift_close_blockers(c));
}

// Deleting the open shift also forgets it as the current shift.
Result<std::int64_t> delete_shift(const Ctx& c, const records::IdDTO& dto) {
  return usecases::delete_shift(c.store(), dto.id, [&c](const std::string& id) {
    c.current_shift().with([&](std::optional<ShiftEntity>& shift) {
      if (shift && shift->id == id) shift.reset();
    });
  });
}

}  // namespace

void register_shift_commands(app::Router& router) {
  command<ShiftDTO>(router, {"open_shift", ctx::kLoggedIn, kAuditData},
                    [](const Ctx& c, const ShiftDTO& dto) { return usecases::open_shift(shift_scope(c), dto.data); });
  command<ShiftDTO>(router, {"close_shift", ctx::kLoggedIn, kAuditData}, close_shift);
  command<records::ShiftTableRequest>(
      router, {"get_shifts", ctx::kLoggedIn, kAuditAction},
      [](const Ctx& c, const records::ShiftTableRequest& request) { return usecases::get_shifts(c.store(), request); });
  command<records::DateTimeDTO>(
      router, {"get_closed_shift_at", ctx::kLoggedIn, kAuditAction},
      [](const Ctx& c, const records::DateTimeDTO& dto) { return usecases::get_closed_shift_at(c.store(), dto.at); });
  command<records::IdDTO>(router, {"delete_shift", ctx::kAdministratorOrManager, kAuditData}, delete_shift);

  // Answered in the router.
  command(router, {"get_current_shift", ctx::kLoggedIn, kAuditAction},
          [](const Ctx& c) { return Result<std::optional<ShiftEntity>>(c.current_shift().copy()); });
  command(router, {"get_shift_close_blockers", ctx::kLoggedIn, kNoAudit},
          [](const Ctx& c) { return Result<std::vector<ShiftCloseBlocker>>(shift_close_blockers(c)); });
}

}  // namespace dorvant::ipc
