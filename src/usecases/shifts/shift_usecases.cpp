/*
 * Runs the shift transitions and passes the shift queries on to the repository. Opening and
 * closing follow one path: check the request, take the process-wide mutex, change the row in a
 * transaction, build the entity from the returned row, publish the new current shift, release the
 * mutex, then call the integration hook. Deleting holds the same mutex while it removes the row
 * and tells the caller. The queries do not take it, so they can run during a transition.
 */
#include "usecases/shifts/shift_usecases.hpp"

#include <SQLiteCpp/Database.h>

#include <cstdio>
#include <mutex>

#include "repositories/shifts/shift_errors.hpp"
#include "repositories/users/user_repository.hpp"
#include "shared/logging/console.hpp"
#include "usecases/shifts/shift_hooks.hpp"
#include "usecases/usecases_log.hpp"
#include "shared/types/ids.hpp"
#include "shared/types/json_kinds.hpp"
#include "shared/types/time_format.hpp"

namespace dorvant::usecases {

namespace repo = repositories;
using types::AppError;
template <class T>
using Result = types::Result<T>;

namespace {

// Opening, closing and deleting shifts take this in turn.
std::mutex& shift_transition() {
  // Created on first use and shared by the whole process, whichever store is passed. It is not
  // recursive: a publish or forget_current callback runs while it is held and must not start
  // another transition on the same thread.
  static std::mutex m;
  return m;
}

// A diagnostic line on standard output (no level, not in the log).
void print_line(std::string_view label, std::string_view value) {
  std::string line(label);
  line += value;
  logging::print_line(logging::Console::Out, line);
}

template <class T>
void print_debug(std::string_view label, const T& value) {
  print_line(label, types::debug_text(value));
}

Result<records::UserEntity> logged_in_user(const std::optional<records::UserEntity>& user) {
  if (!user) return std::unexpected(AppError::Dispenser("User is not logged in"));
  return *user;
}

// Both row times come from the same `now` as d_open, so a fresh shift has equal created_at and
// updated_at.
ShiftEntity new_shift(const records::UserEntity& user, std::vector<records::ShiftData> data, types::UtcTime now) {
  ShiftEntity shift;
  shift.id = types::uuid_v4();
  shift.d_open = now;
  shift.user_open = user;
  shift.data_open = std::move(data);
  shift.device_id = user.device_id;
  shift.created_at = types::format_row_time(now);
  shift.updated_at = shift.created_at;
  shift.version = 1;
  return shift;
}

Result<repo::ShiftRow> insert_new_shift(const database::DataStore& store, const ShiftEntity& shift) {
  return store.in_transaction([&](SQLite::Database& tx) -> Result<repo::ShiftRow> {
    // The check shares the transaction with the insert, so no other write can slip in between and
    // leave two shifts open. Returning the error here ends the transaction's work before anything
    // is inserted.
    if (DORVANT_TRY(repo::find_open_shift(database::Conn(tx)))) return std::unexpected(AppError::OpenedShiftErrror());
    print_debug("Creating shift with user_open_id: ", shift.user_open.id);
    print_line("User device_id: ", shift.user_open.device_id);
    // This form serves only the diagnostic lines; create_shift is given the shift itself.
    const auto form = repo::shift_to_active_model(shift);
    print_debug("ActiveModel user_open_id: ", form.values().user_open_id);
    print_debug("ActiveModel device_id: ", form.values().device_id);
    return repo::create_shift(tx, shift);
  });
}

// The open row to close: the current shift while it is open, else this till's opened last.
Result<std::string> shift_to_close(const database::Conn& conn, const std::optional<std::string>& current_id) {
  // An id that no longer names an open shift is not an error: if the caller still holds "a" but
  // "a" is closed and "b" is open, the search goes on and "b" is closed.
  if (current_id && DORVANT_TRY(repo::find_open_shift_by_id(conn, *current_id))) return *current_id;
  auto open = DORVANT_TRY(repo::find_open_shift(conn));
  if (!open) return std::unexpected(repo::err_shift_not_found());
  return open->id;
}

// Choosing the row and closing it share one transaction, so the chosen shift is still open when it
// is updated.
Result<repo::ShiftRow> close_open_row(const database::DataStore& store, const std::optional<std::string>& current_id,
                                      const repo::ShiftClosing& closing) {
  return store.in_transaction([&](SQLite::Database& tx) -> Result<repo::ShiftRow> {
    const auto id = DORVANT_TRY(shift_to_close(database::Conn(tx), current_id));
    return repo::close_open_shift(tx, id, closing);
  });
}

}  // namespace

Result<ShiftEntity> open_shift(const ShiftScope& scope, std::vector<records::ShiftData> data) {
  print_debug("User open: ", scope.user);
  const auto user = DORVANT_TRY(logged_in_user(scope.user));
  print_debug("User ID for shift: ", user.id);
  print_debug("Shift data: ", data);
  if (!user.id) return std::unexpected(AppError::Dispenser("User ID is None"));
  // The lookup's own error goes to the printed line only; the caller gets the "not found in
  // database" message whatever the cause.
  if (auto stored = repo::find_user_by_id(*scope.store, *user.id); !stored) {
    print_line("ERROR: User does not exist in DB! User ID: ",
               *user.id + ", Error: " + types::app_error_diagnostic(stored.error()));
    return std::unexpected(AppError::Dispenser("User with ID " + *user.id + " not found in database"));
  } else {
    print_debug("User exists in DB: ", stored->id);
  }

  // A unique_lock rather than a lock_guard, because it is released by hand before the hook runs,
  // so that a slow hook does not hold up other transitions. On an early error return its
  // destructor releases it.
  std::unique_lock turn(shift_transition());
  auto row = DORVANT_TRY(insert_new_shift(*scope.store, new_shift(user, std::move(data), scope.now)));
  auto shift = repo::build_shift_entity(std::move(row), *scope.store);
  // Published only after the insert has succeeded, and still under the lock; otherwise a close
  // running next could publish first and leave this shift as the current one in memory.
  if (scope.publish) scope.publish(shift);
  turn.unlock();

  if (auto hooked = emit_shift_event(*scope.store, *shift.id, ShiftEventKind::Open, scope.now); !hooked)
    usecases_logger()->warn("integration: on_shift_opened {}: {}", *shift.id, types::fmt_app_error(hooked.error()));
  return shift;
}

Result<ShiftEntity> close_shift(const ShiftScope& scope, std::optional<std::string> current_id,
                                std::vector<records::ShiftData> data,
                                const std::vector<records::ShiftCloseBlocker>& blockers) {
  // Blockers are tested first, so a blocked close gives this error even when no user is logged in.
  if (!blockers.empty()) return std::unexpected(AppError::Validation(error_codes::kShiftHasOpenOrders));
  print_debug("User close: ", scope.user);
  const auto user = DORVANT_TRY(logged_in_user(scope.user));
  // Built before waiting for the turn, so the closing time is the one the caller gave, however
  // long the wait. A user without an id is written as an empty string here, where open_shift
  // refuses one.
  const repo::ShiftClosing closing{scope.now, user.id.value_or(std::string()),
                                   records::shift_data_text(std::optional(std::move(data))),
                                   types::format_row_time(scope.now)};

  std::unique_lock turn(shift_transition());
  auto row = DORVANT_TRY(close_open_row(*scope.store, current_id, closing));
  auto shift = repo::build_shift_entity(std::move(row), *scope.store);
  if (scope.publish) scope.publish(std::nullopt);
  turn.unlock();

  // The shared pointer is passed by value, so the hook holds its own share of the store.
  auto_reconcile_after_shift_close(scope.store, shift.id);
  return shift;
}

Result<repo::ShiftPage> get_shifts(const database::DataStore& store, const records::ShiftTableRequest& request) {
  return repo::list_shifts(store, request);
}

Result<std::optional<ShiftEntity>> get_closed_shift_at(const database::DataStore& store, types::UtcTime at) {
  return repo::find_closed_shift_at(store, at);
}

Result<std::int64_t> delete_shift(const database::DataStore& store, const std::string& id,
                                  const std::function<void(const std::string&)>& forget_current) {
  std::lock_guard turn(shift_transition());
  const auto removed =
      DORVANT_TRY(store.in_transaction([&](SQLite::Database& tx) { return repo::delete_shift(tx, id); }));
  // The callback gets the removed id and runs under the lock; it is skipped when no row was
  // removed, so an unknown id leaves the current shift alone.
  if (removed > 0 && forget_current) forget_current(id);
  return removed;
}

}  // namespace dorvant::usecases
