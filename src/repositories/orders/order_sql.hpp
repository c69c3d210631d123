#pragma once
// Small pieces shared by the order store's repositories: the decimal texts of `base_price` /
// `unit_price` / journal deltas, IN-list values, and database sums read back as exact decimals.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/statement_exec.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/decimal.hpp"
#include "shared/types/time.hpp"

namespace SQLite {
class Database;
}

namespace dorvant::repositories::order_sql {

// A decimal column kept as text: plain or scientific notation; none for any other text.
std::optional<types::Decimal> parse_decimal_text(std::string_view text);

// Text ids as bound values of an IN list.
std::vector<database::Value> text_values(const std::vector<std::string>& ids);

// The distinct texts of a list, in byte order.
std::vector<std::string> distinct_sorted(std::vector<std::string> texts);

// A numeric column of the current row as a decimal: NULL counts as 0; a value that cannot become
// a decimal (not finite, out of range) is a Database error.
[[nodiscard]] types::Result<types::Decimal> read_sum(const database::Rows& rows, int column);

// The SQL of an exact sum of a decimal column: every value is scaled to millionths and summed as
// a 64-bit integer, so sums of money and volumes carry no floating-point remainder
// ("SUM(CAST(ROUND(<column> * 1000000) AS INTEGER))"); read it back with read_exact_sum.
std::string exact_sum(std::string_view column_sql);
// An exact_sum column of the current row: NULL counts as 0.
[[nodiscard]] types::Result<types::Decimal> read_exact_sum(const database::Rows& rows, int column);

// Runs a statement text with its bound values and reads the exact sums of its first row
// (columns 0..count-1); no row gives zeros.
[[nodiscard]] types::Result<std::vector<types::Decimal>> query_sums(const database::Conn& conn,
                                                                    const database::BuiltStatement& statement,
                                                                    int count);

// Sets `deleted_at` and `updated_at` of the rows the condition selects to `now`.
[[nodiscard]] types::Result<void> stamp_deleted(const database::Conn& db, const database::TableInfo& table,
                                                const database::Condition& where, std::string_view now);

// Queues an "upsert" of the row as it stands with `deleted_at` = `updated_at` = now and
// `version` = stored_version + 1: what the central server needs of a row removed for good. No
// row with that id: nothing is queued.
[[nodiscard]] types::Result<void> queue_tombstone(SQLite::Database& tx, std::string_view entity_type,
                                                  std::string_view id, std::int64_t stored_version,
                                                  std::string_view now);

}  // namespace dorvant::repositories::order_sql
