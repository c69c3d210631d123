#pragma once
// The points at which the order, shift and price flows hand their changes to the accounting
// integration: after its own change is stored, a flow calls its hook; the hook decides whether
// the change concerns the accounting system, stores the document snapshot and queues the event.
// A hook never fails its caller: `install_integration_hooks` wraps each one so that a failure is
// one warning "integration: <hook> <id>: <error>".
//
//   install_integration_hooks(clock, run_in_background);   // once, at start-up
//   DORVANT_TRY(on_posted(store, order_id, now));          // the bodies, for tests and direct callers

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "database/data_store.hpp"
#include "entity/orders.hpp"
#include "repositories/integration/integration_settings_repository.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/clock.hpp"
#include "shared/types/time.hpp"

namespace dorvant::usecases {

// Whether an order yields an accounting document: integration on, order closed, its document
// type listed, made on this till, and (with `check_start`) not closed before `start_at`.
[[nodiscard]] types::Result<bool> document_hook_applies(const database::DataStore& store,
                                                        const entity::orders::Model& order,
                                                        const repositories::IntegrationSettings& settings,
                                                        bool check_start);

// The hook bodies.
[[nodiscard]] types::Result<void> on_posted(const database::DataStore& store, std::string_view order_id,
                                            types::UtcTime now);
[[nodiscard]] types::Result<void> on_changed(const database::DataStore& store, std::string_view order_id,
                                             types::UtcTime now);
[[nodiscard]] types::Result<void> on_deleted(const database::DataStore& store, std::string_view order_id,
                                             types::UtcTime now);

// Queues the document of every order closed in [from, now) that has none yet (closed while the
// integration was off, or before its start moved back), as `on_posted` would have at its close;
// the number of orders looked at.
[[nodiscard]] types::Result<std::size_t> queue_posted_since(const database::DataStore& store, types::UtcTime from,
                                                            types::UtcTime now);

// Queues the shift event ({"shift": …} under the shift id) and then one "tank.measured" per tank
// snapshot with a non-zero reading ({"measurement": …} under "<shift>:<open|close>:<number>").
// Does nothing while the integration is off or for a missing or deleted shift.
[[nodiscard]] types::Result<void> emit_integration_shift_event(const database::DataStore& store,
                                                               std::string_view shift_id, bool closing,
                                                               types::UtcTime now);

// Runs a task in the background (the start-up hands in the executor's post).
using BackgroundRunner = std::function<void(std::function<void()>)>;

// Fills the order hooks and the shift hooks of this process with the integration's; `clock`
// must outlive the process's use of the hooks.
void install_integration_hooks(const types::Clock& clock, BackgroundRunner run_in_background);
// Empties them again (tests).
void uninstall_integration_hooks();

// The task after a shift close: "shift.closed" with its measurements, then the automatic
// reconciliation of the last three days; started in the background and never waited for.
void start_after_shift_close(std::shared_ptr<database::DataStore> store, std::optional<std::string> shift_id);

}  // namespace dorvant::usecases
