#pragma once
// The accounting-integration hooks a shift opening and closing call. They do nothing until the
// integration is built; opening logs a failing hook and goes on, closing runs its hook in the
// background and never waits for it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "database/data_store.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::usecases {

enum class ShiftEventKind { Open, Close };

// Tells the integration of an opened or closed shift.
types::Result<void> emit_shift_event(const database::DataStore& store, std::string_view shift_id, ShiftEventKind kind);

// Tells the integration of the closed shift and reconciles it.
void auto_reconcile_after_shift_close(std::shared_ptr<database::DataStore> store, std::optional<std::string> shift_id);

}  // namespace dorvant::usecases
