/*
 * Runs the SQL that takes an EV charge from its new fuelling order row to its end. The writes to a
 * charge carry their preconditions in the WHERE clause and read the number of changed rows: one
 * row means the state allowed the step, and only then do the line, the order's total and the guess
 * rows follow. One step can be several statements, so the caller has to hold a transaction around
 * it. A charge ends through write_ev_final, end_unstarted_ev_charge or settle_ev_charge_hold, and
 * an end kept in ev_guessed_ends can later be rebilled or forgotten.
 */
#include "repositories/ev/ev_order_repository.hpp"

#include <algorithm>

#include <sqlite3.h>

#include "database/statement_exec.hpp"
#include "entity/crud.hpp"
#include "repositories/db_result.hpp"
#include "repositories/orders/order_manage_repository.hpp"

namespace dorvant::repositories {

template <class T>
using Result = types::Result<T>;

namespace {

using database::Value;
namespace ev_fo = entity::fueling_order;

// The result is the number of rows changed, which callers compare with 1 to learn whether their
// WHERE clause matched. The binds must stand in the order of the placeholders in the text.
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
  // An empty line id skips the line only; the order's total and its updated_at are still written.
  if (!line_id.empty()) {
    std::string sql = "UPDATE order_items SET count = ?, cost = ?";
    std::vector<Value> binds{Value(count), Value(cost)};
    // Meter values pass false here, so the line's updated_at moves only when its charge ends or is
    // rebilled. The text and the binds grow together, which keeps the id the last placeholder.
    if (stamp_line) {
      sql += ", updated_at = ?";
      binds.emplace_back(now);
    }
    sql += " WHERE id = ? AND deleted_at IS NULL";
    binds.emplace_back(line_id);
    DORVANT_TRY(run_ev_sql(db, std::move(sql), std::move(binds)));
  }
  // Has to come after the line's update, since the total is summed from the lines and would
  // otherwise still hold the old cost.
  DORVANT_TRY(store_order_totals(db, order_id, false, now));
  DORVANT_TRY(run_ev_sql(db, "UPDATE orders SET updated_at = ? WHERE id = ?", {Value(now), Value(order_id)}));
  return {};
}

}  // namespace

// Builds the row as for a pour and then overrides the two preset columns for a state-of-charge
// preset. The entity returned is made from the row the insert hands back, not from the form.
Result<records::FuelingOrderEntity> insert_ev_fueling_order(const database::Conn& db,
                                                            const records::OrderItemEntity& line,
                                                            const FuelingPreset& preset, const types::UtcTime& now) {
  if (!line.id) return std::unexpected(types::AppError::Database("order item without id"));
  auto form = new_fueling_order_model(line, preset, now);
  if (preset.preset_type == records::PresetType::Soc) {
    form.put<ev_fo::Column::preset_volume>(types::Decimal());
    // The whole percent, within 0..100.
    const auto percent = preset.preset.to_scaled_i64(0, types::RoundingMode::Truncate);
    // A preset of 80.9 is stored as 80, 150 as 100 and -5 as 0. The clamp works on 64 bits before
    // the cast, so a huge preset cannot wrap into a plausible percent. A preset that does not
    // convert to an integer leaves the column NULL.
    form.put<ev_fo::Column::preset_soc>(
        percent ? std::optional<std::int32_t>(static_cast<std::int32_t>(std::clamp<std::int64_t>(*percent, 0, 100)))
                : std::nullopt);
  }
  auto row = DORVANT_TRY(from_db(entity::insert_and_fetch<ev_fo::Entity>(db, std::move(form))));
  return fueling_order_from_model(std::move(row));
}

// Replaces a transaction that is already stored and looks neither at d_move nor at the line and
// order, unlike tie_ev_transaction. False means the row is unknown or deleted.
Result<bool> link_ev_transaction(const database::Conn& db, const std::string& fueling_order_id,
                                 std::int32_t transaction_id, std::string_view now) {
  const auto changed = DORVANT_TRY(run_ev_sql(
      db, "UPDATE fueling_order SET csms_transaction_id = ?, updated_at = ? WHERE id = ? AND deleted_at IS NULL",
      {Value(transaction_id), Value(now), Value(fueling_order_id)}));
  return changed == 1;
}

// The test for a missing transaction is part of the UPDATE, so of two calls for one charge only
// the first writes. The second returns false even when it brings the same transaction id.
Result<bool> tie_ev_transaction(const database::Conn& db, const std::string& fueling_order_id,
                                std::int32_t transaction_id, std::string_view now) {
  // The shared condition has one placeholder, the fuelling order's id, so that value is bound
  // after the SET values and before those of any condition appended behind it.
  const auto changed = DORVANT_TRY(run_ev_sql(db,
                                              "UPDATE fueling_order SET csms_transaction_id = ?, updated_at = ?" +
                                                  std::string(kOpenEvCharge) + " AND csms_transaction_id IS NULL",
                                              {Value(transaction_id), Value(now), Value(fueling_order_id)}));
  return changed == 1;
}

// Each COALESCE takes the new reading when there is one and otherwise keeps the column as it is,
// so a message with power alone leaves energy, volume and amount untouched.
Result<bool> write_ev_meter_values(const database::Conn& db, const EvMeterWrite& w) {
  // The state of charge is bound twice, and for soc_start the COALESCE is turned round so that the
  // first reading stays. Readings of 40 and then 55 leave soc_start at 40 and soc_percent at 55.
  const auto changed = DORVANT_TRY(run_ev_sql(
      db,
      "UPDATE fueling_order SET energy_kwh = COALESCE(?, energy_kwh), power_kw = COALESCE(?, power_kw),"
      " soc_percent = COALESCE(?, soc_percent), soc_start = COALESCE(soc_start, ?), volume = COALESCE(?, volume),"
      " amount = COALESCE(?, amount), updated_at = ?" +
          std::string(kOpenEvCharge),
      {Value(w.energy_kwh), Value(w.power_kw), Value(w.soc_percent), Value(w.soc_percent), Value(w.volume),
       Value(w.amount), Value(w.now), Value(w.fueling_order_id)}));
  // Without this return a late reading, refused for the charge itself, would still rewrite the
  // line and the total of an order that is closed.
  if (changed != 1) return false;
  // The line needs both figures, since its count and cost are written as a pair. A volume that
  // comes alone is stored on the fuelling order only.
  if (w.volume && w.amount)
    DORVANT_TRY(write_ev_line_and_total(db, w.line_id, w.order_id, *w.volume, *w.amount, w.now, false));
  return true;
}

// Setting d_move is what makes the end happen once: the open-charge condition no longer matches
// afterwards, so a repeated stop changes no row and returns false before the line or the total is
// touched.
Result<bool> write_ev_final(const database::Conn& db, const EvFinalWrite& w) {
  // The transaction is bound twice, first as the value to store and last as the one allowed to be
  // there. A charge without a transaction takes 8 from this call, one that holds 8 keeps it, and
  // one that holds 7 is refused.
  const auto changed = DORVANT_TRY(run_ev_sql(
      db,
      "UPDATE fueling_order SET csms_transaction_id = ?, energy_kwh = ?, power_kw = 0, d_move = ?, volume = ?,"
      " amount = ?, updated_at = ?" +
          std::string(kOpenEvCharge) + " AND (csms_transaction_id IS NULL OR csms_transaction_id = ?)",
      {Value(w.transaction_id), Value(w.energy_kwh), Value(w.moved_at), Value(w.volume), Value(w.amount), Value(w.now),
       Value(w.fueling_order_id), Value(w.transaction_id)}));
  if (changed != 1) return false;
  DORVANT_TRY(write_ev_line_and_total(db, w.line_id, w.order_id, w.volume, w.amount, w.now, true));
  // Reached only once the end is written, so a refused end leaves no guess behind. The conflict
  // clause keeps one guess per fuelling order and renews its transaction, energy and time, while
  // order_id stays as first inserted.
  if (w.guessed) {
    DORVANT_TRY(run_ev_sql(
        db,
        "INSERT INTO ev_guessed_ends (fueling_order_id, order_id, transaction_id, energy_kwh, "
        "created_at) VALUES (?, ?, ?, ?, ?) ON CONFLICT (fueling_order_id) DO UPDATE SET "
        "transaction_id = excluded.transaction_id, energy_kwh = excluded.energy_kwh, "
        "created_at = excluded.created_at",
        {Value(w.fueling_order_id), Value(w.order_id), Value(w.transaction_id), Value(w.energy_kwh), Value(w.now)}));
  }
  return true;
}

// Reads the guess table alone, without a look at the state of the charge, its line or its order.
// The answer turns false once the guess has been rebilled or forgotten.
Result<bool> ev_end_guessed(const database::Conn& db, const std::string& fueling_order_id,
                            std::int32_t transaction_id) {
  const database::BuiltStatement select{
      "SELECT COUNT(*) FROM ev_guessed_ends WHERE fueling_order_id = ? AND transaction_id = ?",
      {Value(fueling_order_id), Value(transaction_id)}};
  return DORVANT_TRY(from_db(database::query_integer(db, select))) > 0;
}

// Works on a finished charge, so it spells out its own condition instead of using the open-charge
// one, which asks for the opposite d_move. The d_move already stored is kept: the charge's end
// time stays that of the guess, and w.moved_at is not read.
Result<bool> rebill_guessed_ev_end(const database::Conn& db, const EvFinalWrite& w) {
  const auto changed = DORVANT_TRY(run_ev_sql(
      db,
      "UPDATE fueling_order SET energy_kwh = ?, volume = ?, amount = ?, updated_at = ? WHERE id = ? AND d_move IS NOT "
      "NULL AND deleted_at IS NULL AND csms_transaction_id = ? AND id IN (SELECT fueling_order_id FROM "
      "ev_guessed_ends WHERE transaction_id = ?) AND EXISTS (SELECT 1 FROM order_items oi JOIN orders o ON o.id = "
      "oi.order_id WHERE oi.id = fueling_order.order_item_id AND oi.deleted_at IS NULL AND o.deleted_at IS NULL AND "
      "o.d_move IS NULL)",
      {Value(w.energy_kwh), Value(w.volume), Value(w.amount), Value(w.now), Value(w.fueling_order_id),
       Value(w.transaction_id), Value(w.transaction_id)}));
  if (changed != 1) return false;
  DORVANT_TRY(write_ev_line_and_total(db, w.line_id, w.order_id, w.volume, w.amount, w.now, true));
  // Dropping the guess closes the way back in: the same end sent again finds no row in the
  // subquery above and returns false.
  DORVANT_TRY(run_ev_sql(db, "DELETE FROM ev_guessed_ends WHERE fueling_order_id = ?", {Value(w.fueling_order_id)}));
  return true;
}

namespace {

// The guess of a charge finished under this transaction forgotten where its order is as
// `order_state` says (an SQL condition on `o`, the order, and on the charge `f` and its line `oi`).
Result<bool> forget_guessed_ev_end(const database::Conn& db, const std::string& fueling_order_id,
                                   std::int32_t transaction_id, const char* order_state) {
  // The order_state text becomes part of the statement and is not bound, so it must be a fixed
  // condition; both callers pass literals. The charge must still carry the guess's transaction, so
  // a guess whose charge was linked to another one since is left in place.
  const auto changed = DORVANT_TRY(run_ev_sql(
      db,
      std::string("DELETE FROM ev_guessed_ends WHERE fueling_order_id = ? AND transaction_id = ? AND EXISTS (SELECT 1 "
                  "FROM fueling_order f JOIN order_items oi ON oi.id = f.order_item_id JOIN orders o ON o.id = "
                  "oi.order_id WHERE f.id = ev_guessed_ends.fueling_order_id AND f.csms_transaction_id = "
                  "ev_guessed_ends.transaction_id AND f.d_move IS NOT NULL AND ") +
          order_state + ")",
      {Value(fueling_order_id), Value(transaction_id)}));
  return changed == 1;
}

}  // namespace

// Deletes the guess row and nothing else. The charge, the line and the total keep the guessed
// figures, because the order is already closed.
Result<bool> forget_guessed_ev_end_of_closed_order(const database::Conn& db, const std::string& fueling_order_id,
                                                   std::int32_t transaction_id) {
  return forget_guessed_ev_end(
      db, fueling_order_id, transaction_id,
      "f.deleted_at IS NULL AND oi.deleted_at IS NULL AND o.deleted_at IS NULL AND o.d_move IS NOT NULL");
}

// The deleted marks of the charge and its line are not tested here, only the order's. The charge's
// line must still belong to the order the guess was recorded for.
Result<bool> forget_guessed_ev_end_of_deleted_order(const database::Conn& db, const std::string& fueling_order_id,
                                                    std::int32_t transaction_id) {
  return forget_guessed_ev_end(db, fueling_order_id, transaction_id,
                               "o.id = ev_guessed_ends.order_id AND o.deleted_at IS NOT NULL");
}

// Asks for the same state as forget_guessed_ev_end_of_deleted_order, but starts from the order
// instead of the charge. With several matching charges the one with the lowest rowid is taken.
Result<std::optional<std::string>> guessed_ev_line_of_deleted_order(const database::Conn& db,
                                                                    const std::string& order_id,
                                                                    std::int32_t transaction_id) {
  const database::BuiltStatement select{
      "SELECT oi.id FROM ev_guessed_ends g JOIN fueling_order f ON f.id = g.fueling_order_id JOIN order_items oi ON "
      "oi.id = f.order_item_id JOIN orders o ON o.id = oi.order_id WHERE g.order_id = ? AND g.transaction_id = ? AND "
      "o.id = g.order_id AND f.csms_transaction_id = g.transaction_id AND f.d_move IS NOT NULL AND o.deleted_at IS "
      "NOT NULL ORDER BY f.rowid LIMIT 1",
      {Value(order_id), Value(transaction_id)}};
  auto rows = DORVANT_TRY(from_db(database::run(db, select)));
  if (!DORVANT_TRY(from_db(rows.next()))) return std::optional<std::string>();
  return std::optional<std::string>(reinterpret_cast<const char*>(sqlite3_column_text(rows.stmt(), 0)));
}

// Closes the charge at zero under three conditions beyond being open: no transaction, no energy
// and no hold. A NULL energy counts as 0, while a reading of 0.2 kWh makes the call return false.
Result<bool> end_unstarted_ev_charge(const database::Conn& db, const EvUnstartedEnd& e) {
  const auto changed = DORVANT_TRY(run_ev_sql(
      db,
      "UPDATE fueling_order SET energy_kwh = 0, power_kw = 0, d_move = ?, volume = ?, amount = ?, updated_at = ?" +
          std::string(kOpenEvCharge) +
          " AND csms_transaction_id IS NULL AND COALESCE(energy_kwh, 0) = 0"
          " AND id NOT IN (SELECT fueling_order_id FROM ev_charge_holds)",
      {Value(e.moved_at), Value(types::Decimal()), Value(types::Decimal()), Value(e.now), Value(e.fueling_order_id)}));
  if (changed != 1) return false;
  // The line stays live with count 0 and cost 0, so the order's total is left to its other live
  // lines.
  DORVANT_TRY(write_ev_line_and_total(db, e.line_id, e.order_id, types::Decimal(), types::Decimal(), e.now, true));
  return true;
}

// The conditions on the nozzle, the dispenser and its type are in the query, so no row gives an
// empty result and not an error. Within a row, a NULL or unusable optional column leaves just that
// field empty.
Result<std::optional<EvConnectorRow>> find_ev_connector(const database::Conn& db, const std::string& nozzle_id) {
  const database::BuiltStatement select{
      "SELECT COALESCE(d.csms_charge_point_id, ''), n.csms_connector_id, n.max_power_kw, d.max_single_volume "
      "FROM nozzles n JOIN dispensers d ON d.id = n.dispenser_id WHERE n.id = ? AND n.deleted_at IS NULL "
      "AND d.deleted_at IS NULL AND d.dispenser_type = 'EvCharger'",
      {Value(nozzle_id)}};
  auto rows = DORVANT_TRY(from_db(database::run(db, select)));
  if (!DORVANT_TRY(from_db(rows.next()))) return std::optional<EvConnectorRow>();
  sqlite3_stmt* st = rows.stmt();
  EvConnectorRow row;
  // The COALESCE in the query makes this column non-NULL, so the pointer can go straight into the
  // string; a charger that is not linked gives an empty id.
  row.charge_point_id = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  // SQLite reads a NULL integer as 0, which would pass for a connector numbered 0, so the type is
  // tested first.
  if (sqlite3_column_type(st, 1) != SQLITE_NULL) {
    const auto connector = sqlite3_column_int64(st, 1);
    // The range is that of the 32-bit field. Without the test a stored -1 would wrap to
    // 4294967295; here it leaves the connector empty.
    if (connector >= 0 && connector <= 0xFFFFFFFFLL) row.connector_id = static_cast<std::uint32_t>(connector);
  }
  if (sqlite3_column_type(st, 2) != SQLITE_NULL) row.max_power_kw = sqlite3_column_double(st, 2);
  // The type has to be read before the text, since SQLite leaves it undefined once a value was
  // converted. Text that does not parse gives no limit.
  if (sqlite3_column_type(st, 3) == SQLITE_TEXT) {
    if (auto limit = types::Decimal::parse(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))))
      row.session_limit_kwh = *limit;
  }
  return std::optional<EvConnectorRow>(std::move(row));
}

Result<void> keep_ev_charge_hold(const database::Conn& db, const EvChargeHold& hold, std::string_view now) {
  // The new values are taken as they are, so a later hold without an energy figure also clears the
  // earlier one. The order_id is not in the update list and stays as first inserted.
  DORVANT_TRY(
      run_ev_sql(db,
                 "INSERT INTO ev_charge_holds (fueling_order_id, order_id, transaction_id, energy_kwh, message, "
                 "created_at) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (fueling_order_id) DO UPDATE SET "
                 "transaction_id = excluded.transaction_id, energy_kwh = excluded.energy_kwh, "
                 "message = excluded.message, created_at = excluded.created_at",
                 {Value(hold.fueling_order_id), Value(hold.order_id), Value(hold.transaction_id),
                  Value(hold.energy_kwh), Value(hold.message), Value(now)}));
  return {};
}

// Settling a hold leaves its row in the table, so it is the charge's d_move that takes it out of
// this list. The line and the order are not checked for deletion or closing here, as
// open_held_ev_charges does.
Result<std::vector<EvChargeHold>> open_ev_charge_holds(const database::Conn& db, const std::string& order_id) {
  const database::BuiltStatement select{
      "SELECT h.fueling_order_id, h.transaction_id, h.energy_kwh, h.message FROM ev_charge_holds h "
      "JOIN fueling_order f ON f.id = h.fueling_order_id WHERE h.order_id = ? AND f.d_move IS NULL "
      "AND f.deleted_at IS NULL",
      {Value(order_id)}};
  auto rows = DORVANT_TRY(from_db(database::run(db, select)));
  std::vector<EvChargeHold> out;
  while (DORVANT_TRY(from_db(rows.next()))) {
    sqlite3_stmt* st = rows.stmt();
    EvChargeHold hold;
    hold.fueling_order_id = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    hold.order_id = order_id;
    // NULL stays an empty optional; read as a number it would become 0, which for the energy below
    // is a figure of its own.
    if (sqlite3_column_type(st, 1) != SQLITE_NULL)
      hold.transaction_id = static_cast<std::int32_t>(sqlite3_column_int64(st, 1));
    if (sqlite3_column_type(st, 2) != SQLITE_NULL) hold.energy_kwh = sqlite3_column_double(st, 2);
    hold.message = reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
    out.push_back(std::move(hold));
  }
  return out;
}

// Joins through the line to the order, so a hold drops out as soon as its charge ends or its line
// or order is deleted or closed. Holds with the same created_at are ordered by fuelling order id,
// which keeps the list stable between calls.
Result<std::vector<EvHeldChargeRow>> open_held_ev_charges(const database::Conn& db) {
  const database::BuiltStatement select{
      "SELECT h.fueling_order_id, h.order_id, h.transaction_id, h.energy_kwh, h.message, h.created_at, f.energy_kwh, "
      "f.nozzle_id, f.d_created FROM ev_charge_holds h JOIN fueling_order f ON f.id = h.fueling_order_id "
      "JOIN order_items oi ON oi.id = f.order_item_id JOIN orders o ON o.id = oi.order_id "
      "WHERE f.d_move IS NULL AND f.deleted_at IS NULL AND oi.deleted_at IS NULL AND o.d_move IS NULL "
      "AND o.deleted_at IS NULL ORDER BY h.created_at, h.fueling_order_id",
      {}};
  auto rows = DORVANT_TRY(from_db(database::run(db, select)));
  // A NULL column becomes an empty string, as a std::string must not be built from a null pointer.
  const auto text = [](sqlite3_stmt* st, int column) {
    const auto* value = sqlite3_column_text(st, column);
    return value == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(value));
  };
  std::vector<EvHeldChargeRow> out;
  while (DORVANT_TRY(from_db(rows.next()))) {
    sqlite3_stmt* st = rows.stmt();
    EvHeldChargeRow row;
    row.hold.fueling_order_id = text(st, 0);
    row.hold.order_id = text(st, 1);
    if (sqlite3_column_type(st, 2) != SQLITE_NULL)
      row.hold.transaction_id = static_cast<std::int32_t>(sqlite3_column_int64(st, 2));
    if (sqlite3_column_type(st, 3) != SQLITE_NULL) row.hold.energy_kwh = sqlite3_column_double(st, 3);
    row.hold.message = text(st, 4);
    row.held_at = text(st, 5);
    // Column 6 is the energy on the fuelling order itself, column 3 the refused figure on the
    // hold. They are easily swapped, as both are named energy_kwh in the query.
    if (sqlite3_column_type(st, 6) != SQLITE_NULL) row.checked_kwh = sqlite3_column_double(st, 6);
    row.nozzle_id = text(st, 7);
    row.began_at = text(st, 8);
    out.push_back(std::move(row));
  }
  return out;
}

// Takes only a charge that has a hold, while end_unstarted_ev_charge refuses such a charge, so the
// two never end the same one. The stored transaction is left as it is, and the d_move set here
// makes a second call return false.
Result<bool> settle_ev_charge_hold(const database::Conn& db, const EvHoldSettle& s) {
  const auto changed = DORVANT_TRY(run_ev_sql(
      db,
      "UPDATE fueling_order SET energy_kwh = ?, power_kw = 0, d_move = ?, volume = ?, amount = ?, updated_at = ?" +
          std::string(kOpenEvCharge) +
          " AND EXISTS (SELECT 1 FROM ev_charge_holds h WHERE h.fueling_order_id = fueling_order.id)",
      {Value(s.energy_kwh), Value(s.moved_at), Value(s.volume), Value(s.amount), Value(s.now),
       Value(s.fueling_order_id)}));
  if (changed != 1) return false;
  DORVANT_TRY(write_ev_line_and_total(db, s.line_id, s.order_id, s.volume, s.amount, s.now, true));
  return true;
}

// The link between the two orders is text: the id of the first is searched for inside the comment
// of the other. The order_id is bound twice, once to leave that order itself out and once for the
// search.
Result<std::optional<std::string>> own_order_of_ev_session(const database::Conn& db, std::int32_t transaction_id,
                                                           const std::string& order_id) {
  // The sort expression is 0 when order, line and charge are all live and 1 when one of them is
  // deleted, so a live match wins over a deleted one.
  const database::BuiltStatement select{
      "SELECT o.id FROM fueling_order f JOIN order_items oi ON oi.id = f.order_item_id "
      "JOIN orders o ON o.id = oi.order_id WHERE f.csms_transaction_id = ? AND o.id <> ? "
      "AND instr(COALESCE(o.comment, ''), ?) > 0 "
      "ORDER BY (o.deleted_at IS NOT NULL OR oi.deleted_at IS NOT NULL OR f.deleted_at IS NOT NULL) LIMIT 1",
      {Value(transaction_id), Value(order_id), Value(order_id)}};
  auto rows = DORVANT_TRY(from_db(database::run(db, select)));
  if (!DORVANT_TRY(from_db(rows.next()))) return std::optional<std::string>();
  return std::optional<std::string>(reinterpret_cast<const char*>(sqlite3_column_text(rows.stmt(), 0)));
}

// Price and preset are cast to text so that they reach Decimal::parse as digits and not through a
// double. The lowest rowid decides which line is first.
Result<std::optional<EvOrderLine>> find_untied_ev_line(const database::Conn& db, const std::string& order_id) {
  const database::BuiltStatement select{
      "SELECT f.nozzle_id, CAST(oi.price AS TEXT), CAST(COALESCE(f.preset_volume, 0) AS TEXT) FROM fueling_order f "
      "JOIN order_items oi ON oi.id = f.order_item_id WHERE oi.order_id = ? AND f.csms_transaction_id IS NULL "
      "ORDER BY f.rowid LIMIT 1",
      {Value(order_id)}};
  auto rows = DORVANT_TRY(from_db(database::run(db, select)));
  if (!DORVANT_TRY(from_db(rows.next()))) return std::optional<EvOrderLine>();
  sqlite3_stmt* st = rows.stmt();
  const auto text = [st](int column) {
    const auto* at = sqlite3_column_text(st, column);
    return at ? std::string(reinterpret_cast<const char*>(at)) : std::string();
  };
  EvOrderLine line;
  line.nozzle_id = text(0);
  const auto price = types::Decimal::parse(text(1));
  // A missing price is an error, since a NULL arrives as empty text and does not parse, whereas a
  // preset that cannot be read merely counts as 0, meaning no energy limit.
  if (!price) return std::unexpected(types::AppError::Validation("the line's price is no number"));
  line.price = *price;
  line.preset_kwh = types::Decimal::parse(text(2)).value_or(types::Decimal());
  return std::optional<EvOrderLine>(std::move(line));
}

// An order comes once however many of its charges match. It is left out as soon as another order's
// comment contains its id, the same text link own_order_of_ev_session follows. The bound is passed
// as text, so since must have the form in which d_created is stored.
Result<std::vector<std::string>> ev_orders_ended_unstarted(const database::Conn& db, std::string_view since) {
  const database::BuiltStatement select{
      "SELECT DISTINCT oi.order_id FROM fueling_order f JOIN order_items oi ON oi.id = f.order_item_id "
      "JOIN orders o ON o.id = oi.order_id JOIN nozzles n ON n.id = f.nozzle_id JOIN dispensers d ON "
      "d.id = n.dispenser_id WHERE d.dispenser_type = 'EvCharger' AND f.csms_transaction_id IS NULL AND "
      "f.d_created >= ? AND COALESCE(f.volume, 0) = 0 AND (f.d_move IS NOT NULL OR o.deleted_at IS NOT NULL OR "
      "oi.deleted_at IS NOT NULL) AND NOT EXISTS (SELECT 1 FROM orders x WHERE x.id <> oi.order_id AND "
      "instr(COALESCE(x.comment, ''), oi.order_id) > 0)",
      {Value(std::string(since))}};
  auto rows = DORVANT_TRY(from_db(database::run(db, select)));
  std::vector<std::string> out;
  // The join on the order's id lets no line with a NULL order_id through, so the column can be
  // read without a null check.
  while (DORVANT_TRY(from_db(rows.next())))
    out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(rows.stmt(), 0)));
  return out;
}

// Two states pass: charge, line and order all live, or the order deleted. A charge or line deleted
// from an order that is still live is left out. The created_at compared here is the now given to
// write_ev_final, so since needs the same form.
Result<std::vector<EvGuessedEnd>> ev_guessed_ends_since(const database::Conn& db, std::string_view since) {
  const database::BuiltStatement select{
      "SELECT g.order_id, g.transaction_id FROM ev_guessed_ends g JOIN fueling_order f ON f.id = g.fueling_order_id "
      "JOIN order_items oi ON oi.id = f.order_item_id JOIN orders o ON o.id = oi.order_id WHERE g.created_at >= ? "
      "AND f.csms_transaction_id = g.transaction_id AND f.d_move IS NOT NULL AND ((f.deleted_at IS NULL AND "
      "oi.deleted_at IS NULL AND o.deleted_at IS NULL) OR o.deleted_at IS NOT NULL) AND o.id = g.order_id ORDER BY "
      "g.created_at, g.fueling_order_id",
      {Value(std::string(since))}};
  auto rows = DORVANT_TRY(from_db(database::run(db, select)));
  std::vector<EvGuessedEnd> out;
  while (DORVANT_TRY(from_db(rows.next()))) {
    sqlite3_stmt* st = rows.stmt();
    out.push_back({reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                   static_cast<std::int32_t>(sqlite3_column_int64(st, 1))});
  }
  return out;
}

}  // namespace dorvant::repositories
