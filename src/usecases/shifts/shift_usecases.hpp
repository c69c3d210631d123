#pragma once
// Opening and closing shifts, and the shift queries. Opening and closing are serialised
// process-wide: each checks, writes (with its change record, in one transaction) and publishes
// the new current shift before the next one starts.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "records/user_records.hpp"
#include "database/data_store.hpp"
#include "repositories/shifts/shift_repository.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::usecases {

using records::ShiftEntity;

// Receives the current shift after a change (the new shift, or none after a close), while
// the transition is still held, so the in-memory shift follows the table's order of changes.
using PublishShift = std::function<void(std::optional<ShiftEntity>)>;

// What a transition needs of the station.
struct ShiftScope {
  std::shared_ptr<database::DataStore> store;
  std::optional<records::UserEntity> user;  // the logged-in user, copied
  types::UtcTime now;
  PublishShift publish;
};

// A new open shift by the logged-in user, stamped with the user's device. Refused with
// OpenedShiftErrror while a shift is open; with Dispenser("User is not logged in" / "User ID is
// None" / "User with ID … not found in database") for a missing or unknown user.
types::Result<ShiftEntity> open_shift(const ShiftScope& scope, std::vector<records::ShiftData> data);

// Closes the shift `current_id` names while it is open, else the open shift opened last, with
// the closing snapshot. Validation("shift_has_open_orders") when blockers are given;
// "shift_not_found" when nothing is open.
types::Result<ShiftEntity> close_shift(const ShiftScope& scope, std::optional<std::string> current_id,
                                       std::vector<records::ShiftData> data,
                                       const std::vector<records::ShiftCloseBlocker>& blockers);

types::Result<repositories::ShiftPage> get_shifts(const database::DataStore& store,
                                                  const records::ShiftTableRequest& request);
types::Result<std::optional<ShiftEntity>> get_closed_shift_at(const database::DataStore& store, types::UtcTime at);

// Removes the shift for good; the number of rows removed. Runs as a transition, so the
// caller's `clear_current` (when the removed shift was the current one) cannot race an open.
types::Result<std::int64_t> delete_shift(const database::DataStore& store, const std::string& id,
                                         const std::function<void(const std::string&)>& forget_current);

}  // namespace dorvant::usecases
