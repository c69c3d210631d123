#pragma once
// The price store: `prices` rows as `PriceEntity` records, a product's price history (newest
// start time first, soft-deleted rows included), and the writes of the price commands. Writes
// take the caller's open transaction and queue their change record in it.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/catalogue_records.hpp"
#include "entity/prices.hpp"
#include "database/statement_exec.hpp"
#include "repositories/catalogue/product_relations.hpp"
#include "shared/types/app_error.hpp"
#include "sync/change_record.hpp"

namespace dorvant::repositories {

using PriceRow = entity::prices::Model;

// The record of a row; a price_type text that is no variant name reads as Sale.
records::PriceEntity price_from_model(PriceRow row);

// Every price row of the product, newest start time first.
types::Result<std::vector<records::PriceEntity>> find_prices_by_product_id(const database::Conn& conn,
                                                                           std::string_view product_id);

// Product id → its price rows, newest start time first.
types::Result<ById<std::vector<records::PriceEntity>>> find_prices_by_product_ids(const database::Conn& conn,
                                                                                  std::span<const std::string> ids);

// The same rows, in the same order, each handed to `take` as its record as it is read (none is
// kept: a caller writing a long list holds only what it makes of them).
types::Result<void> for_each_price_of_products(const database::Conn& conn, std::span<const std::string> ids,
                                               const std::function<void(records::PriceEntity&&)>& take);

// The row with this id, soft-deleted or not.
types::Result<std::optional<PriceRow>> find_price_row(const database::Conn& conn, std::string_view id);

// The newest live row of the same product, device and type that starts before `row` and is not
// `row` itself.
types::Result<std::optional<PriceRow>> find_previous_price(const database::Conn& conn, const PriceRow& row);

// Inserts a price (no id: a new id, version 1) or updates the row with the id (stored version +
// 1, `created_at` kept, made live again); every other column from the argument, `device_id` from
// the stamp. Queues the row's change. "None of the records are updated" when the id has no row.
types::Result<PriceRow> upsert_price_row(SQLite::Database& tx, const records::PriceDTO& price,
                                         const sync::ChangeStamp& stamp);

// Removes the row with this id for good, after queuing its last state for the central server:
// the row as stored with `deleted_at` = `now` and version + 1. The removed row, or none when no
// row had the id.
types::Result<std::optional<PriceRow>> delete_price_row(SQLite::Database& tx, std::string_view id,
                                                        std::string_view now);

}  // namespace dorvant::repositories
