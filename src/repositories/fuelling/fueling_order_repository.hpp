#pragma once
// The fuelling-order store: the `fueling_order` row of a dispenser or charger line.
//
//   - fueling_order_from_model / fueling_order_to_active_model: row <-> FuelingOrderEntity;
//     unknown `preset_type` / `fueling_type` texts read as Volume / Regular, a `unit_price`
//     text that is no decimal reads as 0.
//   - new_fueling_order_model / insert_fueling_order: the row of a new pour, its preset split
//     into volume and amount through the unit price (see FuelingPreset).
//   - update_fueling_order: the running values written back over the stored row, on a pooled
//     connection outside any transaction, or in a Deferred one of its own when asked.
//   - update_fueling_figures: a pour's running figures alone (volume, amount), in a Deferred
//     transaction of its own: the write each reading of a running pour makes.
//   - mark_fueling_order_moved: the pour stamped as finished (d_move), on the caller's connection.
//
// None of these writes a change record; the calling use cases queue what they change.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/order_records.hpp"
#include "entity/fueling_order.hpp"
#include "database/data_store.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::repositories {

using FuelingOrderRow = entity::fueling_order::Model;

records::FuelingOrderEntity fueling_order_from_model(FuelingOrderRow row);

// Every business column set from the record and `updated_at` = now; `id` not set when the record
// has none. `created_at`, `deleted_at` and `version` are left not set, so an update keeps them.
entity::fueling_order::ActiveModel fueling_order_to_active_model(const records::FuelingOrderEntity& fo,
                                                                 const types::UtcTime& now);

// What a pour is started with.
struct FuelingPreset {
  std::string nozzle_id;
  records::PresetType preset_type = records::PresetType::Volume;
  types::Decimal preset;      // litres, money, kWh or percent by preset_type
  types::Decimal unit_price;  // also stored as text with its own scale ("12500.00")
  std::optional<std::string> card_id;
  std::optional<std::string> contract_product_id;
};

// The preset split into (preset_volume, preset_amount): Volume → (p, p × price); Amount →
// (p ÷ price, p), 0 volume for a price of 0 or less; Energy and Soc → (p, 0). Exact decimals.
std::pair<types::Decimal, types::Decimal> split_preset(records::PresetType type, const types::Decimal& preset,
                                                       const types::Decimal& unit_price);

// The new row of a pour for a stored line (its `id` must be present): a new id, the product name
// as title, volume and amount from the line's count and cost, "Regular", version 1; `d_created`,
// `created_at` and `updated_at` = now.
entity::fueling_order::ActiveModel new_fueling_order_model(const records::OrderItemEntity& line,
                                                           const FuelingPreset& preset, const types::UtcTime& now);

// Inserts the new row on `db` (the caller's transaction) and returns it as stored. A line
// without id is refused with Database("order item without id").
[[nodiscard]] types::Result<records::FuelingOrderEntity> insert_fueling_order(const database::Conn& db,
                                                                              const records::OrderItemEntity& line,
                                                                              const FuelingPreset& preset,
                                                                              const types::UtcTime& now);

// Writes the record over its row (by id) on a pooled connection and returns the row as stored.
// A record without id, or whose id names no row, is a Database error and writes nothing.
// Synced, the write waits for the disk; Deferred, it commits to the write-ahead log only
// (database/transaction.hpp says what that keeps).
[[nodiscard]] types::Result<records::FuelingOrderEntity> update_fueling_order(
    const database::DataStore& store, const records::FuelingOrderEntity& fo, const types::UtcTime& now,
    database::Durability durability = database::Durability::Synced);

// Writes the record's volume and amount over its row (by id) with `updated_at` = now, in a
// Deferred transaction of its own (it commits to the write-ahead log only); no other column is
// written and the row is not read back. A record without id, or whose id names no row, is a
// Database error and writes nothing.
[[nodiscard]] types::Result<void> update_fueling_figures(const database::DataStore& store,
                                                         const records::FuelingOrderEntity& fo,
                                                         const types::UtcTime& now);

// Writes the record over its row with `d_move` = `updated_at` = moved_at, on `db`; the row as
// stored.
[[nodiscard]] types::Result<records::FuelingOrderEntity> mark_fueling_order_moved(const database::Conn& db,
                                                                                  const records::FuelingOrderEntity& fo,
                                                                                  types::UtcTime moved_at);

// Sets `deleted_at` and `updated_at` of the rows of these lines (nothing for an empty list).
[[nodiscard]] types::Result<void> mark_fueling_orders_deleted(const database::Conn& db,
                                                              const std::vector<std::string>& line_ids,
                                                              std::string_view now);

}  // namespace dorvant::repositories
