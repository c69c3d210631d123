/*
 * Both hooks leave their arguments untouched: the opening one reports success, the closing one
 * returns at once.
 */
#include "usecases/shifts/shift_hooks.hpp"

namespace dorvant::usecases {

types::Result<void> emit_shift_event(const database::DataStore&, std::string_view, ShiftEventKind) { return {}; }

void auto_reconcile_after_shift_close(std::shared_ptr<database::DataStore>, std::optional<std::string>) {}

}  // namespace dorvant::usecases
