#pragma once
// The accounting events this till leaves for the integration's sender: rows of
// `integration_outbox`, each the JSON payload of one event about one document, waiting as
// "pending". Writing the row is all that happens here; sending is the integration's work.
//
//   if (DORVANT_TRY(repositories::integration_enabled(conn)))
//     if (auto payload = DORVANT_TRY(repositories::price_event_payload(conn, row)))
//       DORVANT_TRY(repositories::enqueue_integration_event(conn, kPriceChanged, row.id, *payload, now));

#include <optional>
#include <string_view>

#include "database/statement_exec.hpp"
#include "repositories/catalogue/price_repository.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/json.hpp"

namespace dorvant::repositories {

inline constexpr std::string_view kPriceChanged = "price.changed";

// Whether the integration's settings row says it is switched on; no row: off.
[[nodiscard]] types::Result<bool> integration_enabled(const database::Conn& conn);

// {"price":{changed_by, effective_at, id, previous_price, price, product:{id, name}}} for a live
// Sale price row, members in byte order of their names; none for any other row. `effective_at`
// is the start time in the local offset; the amounts are rounded to 2 places.
[[nodiscard]] types::Result<std::optional<types::Json>> price_event_payload(const database::Conn& conn,
                                                                            const PriceRow& row);

// Adds a pending event, or gives a pending row of the same document and event the new payload.
[[nodiscard]] types::Result<void> enqueue_integration_event(const database::Conn& conn, std::string_view event,
                                                            std::string_view document_id, const types::Json& payload,
                                                            std::string_view now);

}  // namespace dorvant::repositories
