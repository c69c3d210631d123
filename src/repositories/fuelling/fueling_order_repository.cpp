/*
 * Turns `fueling_order` rows into records and back, and runs the inserts and updates on them.
 * Full-row updates share one helper that writes the form, checks the row count and reads the row
 * again, so the caller gets the stored values and not its own copy. The figures update goes around
 * that helper with a fixed statement. Functions that take a `Conn` run on the caller's connection,
 * while those that take a `DataStore` lease a connection or open a transaction themselves.
 */
#include "repositories/fuelling/fueling_order_repository.hpp"

#include "entity/crud.hpp"
#include "database/statement.hpp"
#include "repositories/db_result.hpp"
#include "repositories/orders/order_sql.hpp"
#include "shared/types/ids.hpp"

namespace dorvant::repositories {

namespace fo_table = entity::fueling_order;
using database::Value;
using records::FuelingOrderEntity;
using types::Decimal;
template <class T>
using Result = types::Result<T>;
using FuelingCol = fo_table::Column;

namespace {

// Shared by several cases: a record or form without an id, an update that matched no row, and a
// row missing at the read back. A caller cannot tell them apart by the error.
types::AppError err_fueling_order_not_stored() {
  return types::AppError::Database("Failed to update fueling order: no row with this id");
}

Result<FuelingOrderEntity> write_back(const database::Conn& db, const fo_table::ActiveModel& form) {
  // Has to come first, because the read back below dereferences the key.
  if (!form.key_value()) return std::unexpected(err_fueling_order_not_stored());
  const auto changed = DORVANT_TRY(from_db(entity::update(db, form)));
  // SQLite counts a matched row as changed even when the new values equal the old ones, so saving
  // an unmodified record does not end up here.
  if (changed == 0) return std::unexpected(err_fueling_order_not_stored());
  auto stored = DORVANT_TRY(from_db(entity::find_by_key<fo_table::Entity>(db, *form.key_value())));
  // The read is a second statement. On a connection without a transaction the row can disappear
  // between the two, so an empty result is handled as an error before it is dereferenced.
  if (!stored) return std::unexpected(err_fueling_order_not_stored());
  return fueling_order_from_model(std::move(*stored));
}

}  // namespace

// Takes the row by value so that its texts can be moved out. The row's `created_at`, `updated_at`
// and `version` are not carried into the record.
FuelingOrderEntity fueling_order_from_model(FuelingOrderRow row) {
  FuelingOrderEntity fo;
  fo.id = std::move(row.id);
  fo.title = std::move(row.title);
  fo.order_item_id = std::move(row.order_item_id);
  fo.nozzle_id = std::move(row.nozzle_id);
  fo.d_created = row.d_created;
  fo.d_move = row.d_move;
  fo.volume = row.volume;
  fo.amount = row.amount;
  fo.preset_volume = row.preset_volume;
  fo.preset_amount = row.preset_amount;
  // The fallback lets a row with an unknown text still be read. A later full write of the record
  // stores the fallback's name in place of that text.
  fo.preset_type = types::parse_enum_text<records::PresetType>(row.preset_type).value_or(records::PresetType::Volume);
  fo.fueling_type =
      types::parse_enum_text<records::FuelingType>(row.fueling_type).value_or(records::FuelingType::Regular);
  fo.csms_transaction_id = row.csms_transaction_id;
  fo.energy_kwh = row.energy_kwh;
  fo.power_kw = row.power_kw;
  fo.soc_percent = row.soc_percent;
  fo.soc_start = row.soc_start;
  fo.preset_soc = row.preset_soc;
  fo.card_id = std::move(row.card_id);
  fo.contract_product_id = std::move(row.contract_product_id);
  fo.unit_price = order_sql::parse_decimal_text(row.unit_price).value_or(Decimal());
  return fo;
}

// Works as a full overwrite: an optional that is empty in the record is put too and replaces the
// stored value. To change one field, start from a record read from the table, not from a fresh
// one.
fo_table::ActiveModel fueling_order_to_active_model(const FuelingOrderEntity& fo, const types::UtcTime& now) {
  fo_table::ActiveModel form;
  if (fo.id) form.put<FuelingCol::id>(*fo.id);
  form.put<FuelingCol::title>(fo.title);
  form.put<FuelingCol::d_created>(fo.d_created);
  form.put<FuelingCol::d_move>(fo.d_move);
  form.put<FuelingCol::order_item_id>(fo.order_item_id);
  form.put<FuelingCol::nozzle_id>(fo.nozzle_id);
  form.put<FuelingCol::preset_volume>(fo.preset_volume);
  form.put<FuelingCol::preset_amount>(fo.preset_amount);
  form.put<FuelingCol::volume>(fo.volume);
  form.put<FuelingCol::amount>(fo.amount);
  // Enums are stored by name, the form that `parse_enum_text` reads in `fueling_order_from_model`.
  // Renaming an enumerator therefore affects rows already stored.
  form.put<FuelingCol::preset_type>(std::string(types::enum_name(fo.preset_type)));
  form.put<FuelingCol::fueling_type>(std::string(types::enum_name(fo.fueling_type)));
  form.put<FuelingCol::csms_transaction_id>(fo.csms_transaction_id);
  form.put<FuelingCol::energy_kwh>(fo.energy_kwh);
  form.put<FuelingCol::power_kw>(fo.power_kw);
  form.put<FuelingCol::soc_percent>(fo.soc_percent);
  form.put<FuelingCol::soc_start>(fo.soc_start);
  form.put<FuelingCol::preset_soc>(fo.preset_soc);
  form.put<FuelingCol::card_id>(fo.card_id);
  form.put<FuelingCol::contract_product_id>(fo.contract_product_id);
  form.put<FuelingCol::unit_price>(fo.unit_price.to_string());
  form.put<FuelingCol::updated_at>(database::datetime_to_text(now));
  return form;
}

// With a price of 50, a Volume preset of 20 gives (20, 1000) and an Amount preset of 1000 gives
// (20, 1000) as well.
std::pair<Decimal, Decimal> split_preset(records::PresetType type, const Decimal& preset, const Decimal& unit_price) {
  switch (type) {
    case records::PresetType::Volume:
      return {preset, preset * unit_price};
    case records::PresetType::Amount:
      // The sign test guards the division: 1000 at a price of 0 gives (0, 1000).
      return {unit_price.signum() > 0 ? preset / unit_price : Decimal(), preset};
    // Named instead of left to a `default`, so that a compiler warning about unhandled enumerators
    // can still point here when a type is added. A preset of 30 gives (30, 0): the kWh or percent
    // figure travels in the volume slot, and `preset_type` tells how to read it.
    case records::PresetType::Energy:
    case records::PresetType::Soc:
      break;
  }
  return {preset, Decimal()};
}

fo_table::ActiveModel new_fueling_order_model(const records::OrderItemEntity& line, const FuelingPreset& preset,
                                              const types::UtcTime& now) {
  const auto [preset_volume, preset_amount] = split_preset(preset.preset_type, preset.preset, preset.unit_price);
  fo_table::ActiveModel form;
  form.put<FuelingCol::id>(types::uuid_v4());
  form.put<FuelingCol::title>(line.product ? line.product->name : std::string());
  form.put<FuelingCol::d_created>(now);
  // `insert_fueling_order` refuses a line without id before it calls this, so the empty text does
  // not reach the table by that route.
  form.put<FuelingCol::order_item_id>(line.id.value_or(std::string()));
  form.put<FuelingCol::nozzle_id>(preset.nozzle_id);
  form.put<FuelingCol::preset_volume>(preset_volume);
  form.put<FuelingCol::preset_amount>(preset_amount);
  form.put<FuelingCol::volume>(line.count);
  form.put<FuelingCol::amount>(line.cost);
  form.put<FuelingCol::preset_type>(std::string(types::enum_name(preset.preset_type)));
  form.put<FuelingCol::fueling_type>(std::string(types::enum_name(records::FuelingType::Regular)));
  // Charger values start as null, and a later full update fills them. The figure of a Soc preset
  // is in `preset_volume` at this point, not in `preset_soc`.
  form.put<FuelingCol::csms_transaction_id>(std::nullopt);
  form.put<FuelingCol::energy_kwh>(std::nullopt);
  form.put<FuelingCol::power_kw>(std::nullopt);
  form.put<FuelingCol::soc_percent>(std::nullopt);
  form.put<FuelingCol::soc_start>(std::nullopt);
  form.put<FuelingCol::preset_soc>(std::nullopt);
  form.put<FuelingCol::card_id>(preset.card_id);
  form.put<FuelingCol::contract_product_id>(preset.contract_product_id);
  form.put<FuelingCol::unit_price>(preset.unit_price.to_string());
  // One text for both columns, so a new row has equal creation and update stamps.
  const auto stamp = database::datetime_to_text(now);
  form.put<FuelingCol::created_at>(stamp);
  form.put<FuelingCol::updated_at>(stamp);
  form.put<FuelingCol::version>(1);
  return form;
}

Result<FuelingOrderEntity> insert_fueling_order(const database::Conn& db, const records::OrderItemEntity& line,
                                                const FuelingPreset& preset, const types::UtcTime& now) {
  if (!line.id) return std::unexpected(types::AppError::Database("order item without id"));
  auto row =
      DORVANT_TRY(from_db(entity::insert_and_fetch<fo_table::Entity>(db, new_fueling_order_model(line, preset, now))));
  return fueling_order_from_model(std::move(row));
}

Result<FuelingOrderEntity> update_fueling_order(const database::DataStore& store, const FuelingOrderEntity& fo,
                                                const types::UtcTime& now, database::Durability durability) {
  // `in_transaction` is what takes the durability, so a Deferred write needs a transaction. The
  // update and its read back then run inside the same one.
  if (durability == database::Durability::Deferred) {
    return store.in_transaction(
        [&](SQLite::Database& tx) { return write_back(database::Conn(tx), fueling_order_to_active_model(fo, now)); },
        durability);
  }
  // The lease must outlive `write_back`, which works on the leased connection for both of its
  // statements.
  auto lease = DORVANT_TRY(store.acquire());
  return write_back(database::Conn(lease.db()), fueling_order_to_active_model(fo, now));
}

Result<void> update_fueling_figures(const database::DataStore& store, const FuelingOrderEntity& fo,
                                    const types::UtcTime& now) {
  // Tested before the transaction opens, and before `*fo.id` is read for the binds.
  if (!fo.id) return std::unexpected(err_fueling_order_not_stored());
  // Only the columns a reading moves, in one text prepared once per connection: the other
  // columns and the indexes over them are left as they are, and nothing is read back.
  static const std::string kFiguresUpdate =
      "UPDATE fueling_order SET volume = ?, amount = ?, updated_at = ? WHERE id = ?";
  // The binds are positional and must keep the order of the placeholders: volume, amount, stamp,
  // id.
  database::BuiltStatement update{
      kFiguresUpdate, {Value(fo.volume), Value(fo.amount), Value(database::datetime_to_text(now)), Value(*fo.id)}};
  return store.in_transaction(
      [&](SQLite::Database& tx) -> Result<void> {
        const auto changed = DORVANT_TRY(from_db(database::execute(database::Conn(tx), update)));
        if (changed == 0) return std::unexpected(err_fueling_order_not_stored());
        return {};
      },
      database::Durability::Deferred);
}

Result<FuelingOrderEntity> mark_fueling_order_moved(const database::Conn& db, const FuelingOrderEntity& fo,
                                                    types::UtcTime moved_at) {
  auto form = fueling_order_to_active_model(fo, moved_at);
  // Must follow the conversion, which has already put the record's own `d_move`. The caller's `fo`
  // stays as it was; the new time is in the returned record.
  form.put<FuelingCol::d_move>(moved_at);
  return write_back(db, form);
}

// The ids are those of order lines, matched against `order_item_id`, not ids of fueling orders.
Result<void> mark_fueling_orders_deleted(const database::Conn& db, const std::vector<std::string>& line_ids,
                                         std::string_view now) {
  if (line_ids.empty()) return {};
  return order_sql::stamp_deleted(
      db, fo_table::table, database::is_in(fo_table::ref(FuelingCol::order_item_id), order_sql::text_values(line_ids)),
      now);
}

}  // namespace dorvant::repositories
