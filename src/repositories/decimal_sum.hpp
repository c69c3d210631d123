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

// Exact arithmetic on decimal texts, for a column that keeps an exact decimal as text and is moved
// by a delta in one statement (a contract's money spent and held). Adding such texts as REAL
// writes the double's artefacts back as text: 100 - 99.99 stored "0.0100000000000051", a hold
// released to "5.10702591327572e-15", and a hold that fits the limit exactly was refused.
//   dorvant_decimal_add(x, ...)  the exact sum, as text with at least one digit after the point
//                                ("150.0", "0.01"), the form those columns were written in
//   dorvant_decimal_cmp(a, b)    -1, 0 or 1
// Either gives NULL where an argument is NULL, and fails the statement on a text that is no
// decimal. Registers both on the connection unless it already knows them.
//
//   DORVANT_TRY(repositories::ensure_decimal_arithmetic(conn));
//   ... "UPDATE contracts SET limit_spent = dorvant_decimal_add(limit_spent, ?) WHERE id = ?"
[[nodiscard]] types::Result<void> ensure_decimal_arithmetic(const database::Conn& conn);

}  // namespace dorvant::repositories
