#pragma once
// Limits of contract cars: `limits` rows to and from `LimitEntity`, the save with its change
// record, the removal, and what a car has taken in a period.
//
// A limit's product is attached from its `product_id`, so a limit on one product is checked
// against that product's lines only. What counts as taken: the live lines of the car's live,
// moved sales (Sale, SaleDispenser, and the card pours ContractSaleDispenser) whose `d_move`
// lies between the two bounds, both included.
//
//   auto limits = DORVANT_TRY(find_limits_in_force(conn, car_id, now));      // what a pour checks
//   auto taken  = DORVANT_TRY(limit_consumption_totals(conn, car_id, product_id, begin, now));

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/contract_records.hpp"
#include "records/report_records.hpp"
#include "entity/limits.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/time.hpp"
#include "sync/change_record.hpp"

namespace SQLite {
class Database;
}

namespace dorvant::database {
class Conn;
}

namespace dorvant::repositories {

using LimitRow = entity::limits::Model;

// DBDataNotFound("limit_not_found").
types::AppError err_limit_not_found();

// "Total", "Day", "Week" or "Month" exactly; otherwise
// Database("Invalid LimitPeriodType: <text>").
types::Result<records::LimitPeriodType> parse_limit_period_type(std::string_view text);
// "LimitVolume" (and the older "LimitValue") and "LimitSumm"; any other text is Unlimited.
records::LimitType parse_limit_type(std::string_view text);

// A row as a record: an unreadable period reads as Total; `contract_car`, `product` and
// `discount` absent.
records::LimitEntity limit_from_model(const LimitRow& row);

// ---- reads ----

// The row with this id, soft-deleted or not.
[[nodiscard]] types::Result<std::optional<LimitRow>> find_limit_row(const database::Conn& conn, std::string_view id);
// One limit with its product; "limit_not_found".
[[nodiscard]] types::Result<records::LimitEntity> find_limit_by_id(const database::Conn& conn, std::string_view id);
// Every limit of the car, soft-deleted ones included (the editor lists them), with products.
[[nodiscard]] types::Result<std::vector<records::LimitEntity>> find_limits_for_car(const database::Conn& conn,
                                                                                   std::string_view contract_car_id);
// The limits a pour of the car must respect at `now`: live, not Unlimited, `d_begin` <= now <=
// `d_end`; with their products.
[[nodiscard]] types::Result<std::vector<records::LimitEntity>> find_limits_in_force(const database::Conn& conn,
                                                                                    std::string_view contract_car_id,
                                                                                    const types::UtcTime& now);

// Volume and amount the car has taken between the bounds (both included), over every product
// or over one; one aggregate statement.
[[nodiscard]] types::Result<records::LimitConsumption> limit_consumption_totals(
    const database::Conn& conn, std::string_view contract_car_id, const std::optional<std::string>& product_id,
    const types::UtcTime& begin, const types::UtcTime& end);

// What the car's open orders hold of its limits: each pour of an order not yet moved counts with
// its line's figures once completed, with the larger of its preset (the hold) and its running
// figures while still open; over every product or over one.
[[nodiscard]] types::Result<records::LimitConsumption> open_fuel_order_totals(
    const database::Conn& conn, std::string_view contract_car_id, const std::optional<std::string>& product_id);

// ---- writes ----

// Inserts a limit (`id` absent: a new UUID, version 1, `card_id` empty) or rewrites the stored
// one (version + 1; `created_at`, `card_id` and `deleted_at` kept), then queues its change. The
// owner device is the one sent, else this station's. An id no row has is a database error.
[[nodiscard]] types::Result<LimitRow> save_limit(SQLite::Database& tx, const records::LimitDTO& dto,
                                                 const sync::ChangeStamp& stamp);

// Removes the row for good; rows removed (0 or 1). Queues nothing.
[[nodiscard]] types::Result<std::int64_t> delete_limit(const database::Conn& conn, std::string_view id);

}  // namespace dorvant::repositories
