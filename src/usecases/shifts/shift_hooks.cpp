#include "usecases/shifts/shift_hooks.hpp"

#include "usecases/integration/integration_hooks.hpp"

namespace dorvant::usecases {

types::Result<void> emit_shift_event(const database::DataStore& store, std::string_view shift_id, ShiftEventKind kind,
                                     types::UtcTime now) {
  return emit_integration_shift_event(store, shift_id, kind == ShiftEventKind::Close, now);
}

void auto_reconcile_after_shift_close(std::shared_ptr<database::DataStore> store, std::optional<std::string> shift_id) {
  start_after_shift_close(std::move(store), std::move(shift_id));
}

}  // namespace dorvant::usecases
