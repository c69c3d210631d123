#pragma once
// Discount rules: the row ↔ record conversions, the reading of their order types, their
// product and group links, and the statements of the discount commands.
//
// Order types. A discount applies to Sale, SaleDispenser and ContractSaleDispenser through its
// list and to any other order type only through its single `order_type`:
//   stored text ["SaleDispenser","Sale","Sale"], order_type Sale → [Sale, SaleDispenser]
//   stored NULL / not a JSON array / none of the three            → [order_type]
// Saving writes the same normalised list: `order_types` ["Sale","SaleDispenser"] (or NULL when
// none of the three is in it) and `order_type` the first of them (or the given one).
//
//   auto entity = repositories::discount_from_model(row);   // never fails
//   auto saved  = repositories::save_discount(tx, dto, stamp);  // row, links, change record

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/catalogue_records.hpp"
#include "entity/discounts.hpp"
#include "shared/types/app_error.hpp"
#include "sync/change_record.hpp"

namespace SQLite {
class Database;
}

namespace dorvant::database {
class Conn;
}

namespace dorvant::repositories {

using DiscountRow = entity::discounts::Model;

// The channels a discount lists: those of Sale, SaleDispenser and ContractSaleDispenser that
// occur, in that order, each once; [fallback] when none does.
std::vector<records::OrderType> normalize_order_types(std::span<const records::OrderType> listed,
                                                      records::OrderType fallback);

// The list read from the stored `order_types` text (elements that are no OrderType name ignored).
std::vector<records::OrderType> read_order_types(const std::optional<std::string>& text, records::OrderType fallback);

// The stored `order_type`: the first channel of the record's list, else its `order_type`.
records::OrderType discount_primary_order_type(const records::DiscountEntity& discount);

// The stored `order_types`: the channels as compact JSON text, or none without a channel.
std::optional<std::string> discount_order_types_json(std::span<const records::OrderType> order_types);

// A row as a record: unknown enumeration texts read as the first variant (product type:
// FuelLiquid, order type: Income); `targets` stays null.
records::DiscountEntity discount_from_model(const DiscountRow& row);

// The record a save writes: the argument's fields, the normalised order types, `only_above_bound`
// false when absent, the device id; no targets, version 0, empty stamps.
records::DiscountEntity discount_from_dto(const records::DiscountDTO& dto, std::string device_id);

types::AppError err_discount_not_found();
// ---- reads ----

// Live rows, or every row (soft-deleted included), in the database's order.
types::Result<std::vector<DiscountRow>> find_live_discounts(const database::Conn& conn);
types::Result<std::vector<DiscountRow>> find_all_discounts(const database::Conn& conn);

// Every link row, gathered per discount id, each list sorted (repeats kept).
types::Result<std::map<std::string, records::DiscountTargets, std::less<>>> load_all_discount_targets(
    const database::Conn& conn);

// ---- writes (each on an open transaction, with its change record) ----

// Rewrites the product links when a list is given (an empty list removes them all), then the
// group links; an absent list leaves those links as they are. Ids are stored sorted, each once.
[[nodiscard]] types::Result<void> apply_discount_links(SQLite::Database& tx, std::string_view discount_id,
                                                       const std::optional<std::vector<std::string>>& product_ids,
                                                       const std::optional<std::vector<std::string>>& group_ids);

// Inserts a new discount (`dto.id` absent: a new UUID, version 1) or updates the stored one
// (version + 1, `created_at` kept, `deleted_at` cleared, this device's id), rewrites the links
// the argument sends and queues the change with the links as stored. An id no row has is a
// database error and writes nothing.
[[nodiscard]] types::Result<DiscountRow> save_discount(SQLite::Database& tx, const records::DiscountDTO& dto,
                                                       const sync::ChangeStamp& stamp);

// Marks a live discount deleted (`deleted_at` = `updated_at` = now, version + 1; the stored
// device id kept); "discount_not_found" for a missing or already deleted one.
[[nodiscard]] types::Result<DiscountRow> soft_delete_discount(SQLite::Database& tx, std::string_view id,
                                                              std::string_view now);

// Clears the deletion mark of any stored discount, deleted or not (version + 1).
[[nodiscard]] types::Result<DiscountRow> restore_discount(SQLite::Database& tx, std::string_view id,
                                                          std::string_view now);

// Removes the row; its links stay. The number of rows removed (0 or 1). Queues nothing.
[[nodiscard]] types::Result<std::int64_t> delete_discount_permanently(SQLite::Database& tx, std::string_view id);

}  // namespace dorvant::repositories
