#pragma once
// The accounting document of one order, and the source block of the Integration API requests.
// A build only reads: the order, its users, client, contract, car, shift, items (with product,
// unit, pour, nozzle, dispenser, tank and first tax row) and payments (with their cards), one
// row at a time. A missing referenced row never fails it (the member is null, a user keeps its
// id with an empty name); a failed read fails it whole. Times are `local_rfc3339` texts, money
// is rounded to 2 places and quantities to 3 on the exact decimal; the checksum comes last.
//
//   auto document = DORVANT_TRY(build_order_document(store, order_id));
//   auto source = DORVANT_TRY(build_event_source(store));

#include <optional>
#include <string>
#include <string_view>

#include "database/data_store.hpp"
#include "database/statement_exec.hpp"
#include "records/integration_api.hpp"
#include "records/integration_document.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/time.hpp"

namespace dorvant::usecases {

// "order_not_found" (as the Dispenser error) when no orders row has the id.
[[nodiscard]] types::Result<records::Document> build_order_document(const database::DataStore& store,
                                                                    std::string_view order_id);

// {id: the user id, name: the user's full name or ""}; none for no id (and no read).
[[nodiscard]] types::Result<std::optional<records::Ref>> load_user_ref(const database::Conn& conn,
                                                                       const std::optional<std::string>& user_id);

// The shift of the device that covers the moment, with its number on the device.
[[nodiscard]] types::Result<std::optional<records::ShiftRef>> find_order_shift(const database::Conn& conn,
                                                                               std::string_view device_id,
                                                                               types::UtcTime moment);

// The device configuration as the source block: company and department only with an id, the
// till's uuid, name and cloud id, the program version.
[[nodiscard]] types::Result<records::EventSource> build_event_source(const database::DataStore& store);

}  // namespace dorvant::usecases
