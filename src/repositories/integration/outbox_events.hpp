#pragma once
// The price event of the accounting integration, queued inside the price change's transaction:
//
//   if (DORVANT_TRY(repositories::integration_enabled(conn)))
//     if (auto payload = DORVANT_TRY(repositories::price_event_payload(conn, row)))
//       DORVANT_TRY(repositories::enqueue_integration_event(conn, row.id, IntegrationEventType::PriceChanged,
//                                                           *payload, now));

#include <optional>
#include <string_view>

#include "database/statement_exec.hpp"
#include "repositories/catalogue/price_repository.hpp"
#include "repositories/integration/outbox_repository.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/json.hpp"

namespace dorvant::repositories {

// Whether the integration's settings row says it is switched on; no row: off.
[[nodiscard]] types::Result<bool> integration_enabled(const database::Conn& conn);

// {"price":{changed_by, effective_at, id, previous_price, price, product:{id, name}}} for a live
// Sale price row, members in byte order of their names; none for any other row. `effective_at`
// is the start time in the local offset; the amounts are rounded to 2 places.
[[nodiscard]] types::Result<std::optional<types::Json>> price_event_payload(const database::Conn& conn,
                                                                            const PriceRow& row);

}  // namespace dorvant::repositories
