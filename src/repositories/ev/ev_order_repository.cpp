#include "repositories/ev/ev_order_repository.hpp"

#include <algorithm>

#include "entity/crud.hpp"
#include "repositories/db_result.hpp"
#include "repositories/orders/order_manage_repository.hpp"

namespace dorvant::repositories {

template <class T>
using Result = types::Result<T>;

namespace {

using database::Value;
namespace ev_fo = entity::fueling_order;

Result<std::int64_t> run_ev_sql(const database::Conn& db, std::string sql, std::vector<Value> binds) {
  return from_db(database::execute(db, database::BuiltStatement{std::move(sql), std::move(binds)}));
}

// The fuelling order is still running, and its line and order are live and open.
constexpr std::string_view kOpenEvCharge =
    " WHERE id = ? AND d_move IS NULL AND deleted_at IS NULL AND EXISTS (SELECT 1 FROM order_items oi"
    " JOIN orders o ON o.id = oi.order_id WHERE oi.id = fueling_order.order_item_id AND oi.deleted_at IS NULL"
    " AND o.deleted_at IS NULL AND o.d_move IS NULL)";

// The line's count and cost, then the order's total over its live lines.
Result<void> write_ev_line_and_total(const database::Conn& db, const std::string& line_id, const std::string& order_id,
                                     const types::Decimal& count, const types::Decimal& cost, std::string_view now,
                                     bool stamp_line) {
  if (!line_id.empty()) {
    std::string sql = "UPDATE order_items SET count = ?, cost = ?";
    std::vector<Value> binds{Value(count), Value(cost)};
    if (stamp_line) {
      sql += ", updated_at = ?";
      binds.emplace_back(now);
    }
    sql += " WHERE id = ? AND deleted_at IS NULL";
    binds.emplace_back(line_id);
    DORVANT_TRY(run_ev_sql(db, std::move(sql), std::move(binds)));
  }
  DORVANT_TRY(store_order_totals(db, order_id, false, now));
  DORVANT_TRY(run_ev_sql(db, "UPDATE orders SET updated_at = ? WHERE id = ?", {Value(now), Value(order_id)}));
  return {};
}

}  // namespace

Result<records::FuelingOrderEntity> insert_ev_fueling_order(const database::Conn& db,
                                                            const records::OrderItemEntity& line,
                                                            const FuelingPreset& preset, const types::UtcTime& now) {
  if (!line.id) return std::unexpected(types::AppError::Database("order item without id"));
  auto form = new_fueling_order_model(line, preset, now);
  if (preset.preset_type == records::PresetType::Soc) {
    form.put<ev_fo::Column::preset_volume>(types::Decimal());
    // The whole percent, within 0..100.
    const auto percent = preset.preset.to_scaled_i64(0, types::RoundingMode::Truncate);
    form.put<ev_fo::Column::preset_soc>(
        percent ? std::optional<std::int32_t>(static_cast<std::int32_t>(std::clamp<std::int64_t>(*percent, 0, 100)))
                : std::nullopt);
  }
  auto row = DORVANT_TRY(from_db(entity::insert_and_fetch<ev_fo::Entity>(db, std::move(form))));
  return fueling_order_from_model(std::move(row));
}

Result<bool> link_ev_transaction(const database::Conn& db, const std::string& fueling_order_id,
                                 std::int32_t transaction_id, std::string_view now) {
  const auto changed = DORVANT_TRY(run_ev_sql(
      db, "UPDATE fueling_order SET csms_transaction_id = ?, updated_at = ? WHERE id = ? AND deleted_at IS NULL",
      {Value(transaction_id), Value(now), Value(fueling_order_id)}));
  return changed == 1;
}

Result<bool> tie_ev_transaction(const database::Conn& db, const std::string& fueling_order_id,
                                std::int32_t transaction_id, std::string_view now) {
  const auto changed = DORVANT_TRY(run_ev_sql(db,
                                              "UPDATE fueling_order SET csms_transaction_id = ?, updated_at = ?" +
                                                  std::string(kOpenEvCharge) + " AND csms_transaction_id IS NULL",
                                              {Value(transaction_id), Value(now), Value(fueling_order_id)}));
  return changed == 1;
}

Result<bool> write_ev_meter_values(const database::Conn& db, const EvMeterWrite& w) {
  const auto changed = DORVANT_TRY(run_ev_sql(
      db,
      "UPDATE fueling_order SET energy_kwh = COALESCE(?, energy_kwh), power_kw = COALESCE(?, power_kw),"
      " soc_percent = COALESCE(?, soc_percent), soc_start = COALESCE(soc_start, ?), volume = COALESCE(?, volume),"
      " amount = COALESCE(?, amount), updated_at = ?" +
          std::string(kOpenEvCharge),
      {Value(w.energy_kwh), Value(w.power_kw), Value(w.soc_percent), Value(w.soc_percent), Value(w.volume),
       Value(w.amount), Value(w.now), Value(w.fueling_order_id)}));
  if (changed != 1) return false;
  if (w.volume && w.amount)
    DORVANT_TRY(write_ev_line_and_total(db, w.line_id, w.order_id, *w.volume, *w.amount, w.now, false));
  return true;
}

Result<bool> write_ev_final(const database::Conn& db, const EvFinalWrite& w) {
  const auto changed = DORVANT_TRY(run_ev_sql(
      db,
      "UPDATE fueling_order SET csms_transaction_id = ?, energy_kwh = ?, power_kw = 0, d_move = ?, volume = ?,"
      " amount = ?, updated_at = ?" +
          std::string(kOpenEvCharge) + " AND (csms_transaction_id IS NULL OR csms_transaction_id = ?)",
      {Value(w.transaction_id), Value(w.energy_kwh), Value(w.moved_at), Value(w.volume), Value(w.amount), Value(w.now),
       Value(w.fueling_order_id), Value(w.transaction_id)}));
  if (changed != 1) return false;
  DORVANT_TRY(write_ev_line_and_total(db, w.line_id, w.order_id, w.volume, w.amount, w.now, true));
  return true;
}

}  // namespace dorvant::repositories
