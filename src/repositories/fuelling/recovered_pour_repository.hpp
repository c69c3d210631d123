#pragma once
// The orders the core made for pours its pump's totaliser proved nobody billed, kept in
// `recovered_pour_orders`, one row per order, on this till only. The mark is set by the recovery
// in the transaction that makes the order, and by nothing else: an order's comment, which any
// user may change, does not make or take it.
//
//   DORVANT_TRY(mark_recovered_pour_order(conn, order_id, now));        // in the recovery's transaction
//   const bool recovered = DORVANT_TRY(is_recovered_pour_order(conn, order_id));

#include <string_view>

#include "database/statement_exec.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/time.hpp"

namespace dorvant::repositories {

// Marks the order; marking it again changes nothing.
[[nodiscard]] types::Result<void> mark_recovered_pour_order(const database::Conn& conn, std::string_view order_id,
                                                            const types::UtcTime& now);
[[nodiscard]] types::Result<bool> is_recovered_pour_order(const database::Conn& conn, std::string_view order_id);

}  // namespace dorvant::repositories
