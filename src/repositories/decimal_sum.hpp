#pragma once
// An exact SUM for decimal columns. SQLite keeps decimals as REAL and its own SUM adds them as
// doubles, which leaves artefacts such as 6.250000000001; `dorvant_decimal_sum(x)` reads each value
// as the decimal it was written from and adds exactly. Its result is the sum's text (NULL over no
// row), which a decimal column stores as the nearest REAL.
//
//   DORVANT_TRY(repositories::ensure_decimal_sum(conn));
//   ... "SELECT dorvant_decimal_sum(count) FROM order_items ..."

#include "database/statement_exec.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::repositories {

// Registers the function on the connection unless it already knows it.
[[nodiscard]] types::Result<void> ensure_decimal_sum(const database::Conn& conn);

}  // namespace dorvant::repositories
