#pragma once
// The accounting-integration hooks a shift opening and closing call: opening queues the shift
// event at once (a failure is logged and the opening goes on), closing starts the integration's
// task in the background (the close event, then the automatic reconciliation) and never waits for
// it. Both do nothing while the integration is switched off.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "database/data_store.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/time.hpp"

namespace dorvant::usecases {

enum class ShiftEventKind { Open, Close };

// Tells the integration of an opened or closed shift.
types::Result<void> emit_shift_event(const database::DataStore& store, std::string_view shift_id, ShiftEventKind kind,
                                     types::UtcTime now);

// Tells the integration of the closed shift and reconciles it.
void auto_reconcile_after_shift_close(std::shared_ptr<database::DataStore> store, std::optional<std::string> shift_id);

}  // namespace dorvant::usecases
