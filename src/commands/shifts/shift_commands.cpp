/*
 * Connects the shift use cases to the till's live state: the store, the logged-in user, the clock,
 * the active orders and the current shift held by the context. Opening and closing receive a scope
 * whose callback writes the current shift back; the current-shift answer is then a copy of that
 * cell, with no store query.
 */
#include "commands/shifts/shift_commands.hpp"

#include "commands/command.hpp"
#include "records/catalogue_records.hpp"
#include "usecases/shifts/close_blockers.hpp"
#include "usecases/shifts/shift_usecases.hpp"
#include "station/dispenser_ops.hpp"
#include "station/session.hpp"

namespace dorvant::commands {

template <class T>
using Result = types::Result<T>;

namespace {

using Ctx = station::CommandContext;
using records::ShiftCloseBlocker;
using records::ShiftDTO;
using records::ShiftEntity;

// What opening and closing need of the station, read from the context.
usecases::ShiftScope shift_scope(const Ctx& c) {
  // The callback holds the context by reference, so a scope must not outlive the call it was built
  // for. Passing an empty optional leaves the till with no current shift.
  return usecases::ShiftScope{c.store_handle(), station::current_user(c), c.clock().now_utc(),
                              [&c](std::optional<ShiftEntity> shift) { c.current_shift().set(std::move(shift)); }};
}

std::vector<ShiftCloseBlocker> shift_close_blockers(const Ctx& c) {
  // Works on a copy of the active orders, not on the live list.
  const auto orders = c.active_orders().copy();
  return usecases::compute_close_blockers(station::list_dispensers(c), orders);
}

Result<ShiftEntity> close_shift(const Ctx& c, const ShiftDTO& dto) {
  // One copy serves both the test and the id. With no current shift the use case receives an empty
  // id. The blockers are computed afresh for the close, whatever the front end was told earlier.
  const auto current = c.current_shift().copy();
  return usecases::close_shift(shift_scope(c), current ? current->id : std::nullopt, dto.data, shift_close_blockers(c));
}

// Deleting the open shift also forgets it as the current shift.
Result<std::int64_t> delete_shift(const Ctx& c, const records::IdDTO& dto) {
  return usecases::delete_shift(c.store(), dto.id, [&c](const std::string& id) {
    // Comparing and clearing in one with() keeps a shift set in between from being lost, as copy()
    // followed by set() could. Deleting shift "A" while "B" is current changes nothing here.
    c.current_shift().with([&](std::optional<ShiftEntity>& shift) {
      if (shift && shift->id == id) shift.reset();
    });
  });
}

}  // namespace

void register_shift_commands(commands::Router& router) {
  command<ShiftDTO>(router, {"open_shift", station::kLoggedIn, kAuditData},
                    [](const Ctx& c, const ShiftDTO& dto) { return usecases::open_shift(shift_scope(c), dto.data); });
  command<ShiftDTO>(router, {"close_shift", station::kLoggedIn, kAuditData}, close_shift);
  command<records::ShiftTableRequest>(
      router, {"get_shifts", station::kLoggedIn, kAuditAction},
      [](const Ctx& c, const records::ShiftTableRequest& request) { return usecases::get_shifts(c.store(), request); });
  command<records::DateTimeDTO>(
      router, {"get_closed_shift_at", station::kLoggedIn, kAuditAction},
      [](const Ctx& c, const records::DateTimeDTO& dto) { return usecases::get_closed_shift_at(c.store(), dto.at); });
  command<records::IdDTO>(router, {"delete_shift", station::kAdministratorOrManager, kAuditData}, delete_shift);

  // Answered in the router.
  command(router, {"get_current_shift", station::kLoggedIn, kAuditAction},
          [](const Ctx& c) { return Result<std::optional<ShiftEntity>>(c.current_shift().copy()); });
  command(router, {"get_shift_close_blockers", station::kLoggedIn, kNoAudit},
          [](const Ctx& c) { return Result<std::vector<ShiftCloseBlocker>>(shift_close_blockers(c)); });
}

}  // namespace dorvant::commands
