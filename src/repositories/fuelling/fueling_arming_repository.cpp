/*
 * Keeps a nozzle's totaliser record in SQL rows and works out from it what has been billed, which
 * tank a pour drew from and what price it ran at. Readings are grouped in numbered series, and a
 * count that falls below what the record already reaches begins a new one. Arming an order writes
 * an arming row and a reading of the same count, so the order's interval runs from that count to
 * the count plus its volume. Counts are whole hundredths of the volume unit, which is why volumes
 * are multiplied by 100 and rounded before being added to them. Lookups return an empty optional
 * where the rows give no usable answer, and rows are ordered by id or rowid, so the order of
 * writing matters.
 */
#include "repositories/fuelling/fueling_arming_repository.hpp"

#include <algorithm>
#include <limits>

#include <sqlite3.h>

#include "repositories/db_result.hpp"
#include "repositories/orders/order_sql.hpp"

namespace dorvant::repositories {

namespace {

// The source of the row a move of the nozzle to another tank leaves on its record: no reading,
// the boundary between the pours of the tank it names and those of the next.
constexpr std::string_view kMovedSource = "moved";
constexpr std::string_view kIntervalSource = "interval";  // the arming of an order made for an interval

// The pours billed on nozzle ?1 (an arming of a fuelling order closed with a pour, neither it nor
// its order deleted), and their order newest first: the one order every read of "the newest
// billed pour" takes them in.
constexpr std::string_view kBilledPoursOnNozzle =
    "fueling_order_arming a JOIN fueling_order f ON f.id = a.fueling_order_id JOIN order_items i ON i.id = "
    "f.order_item_id JOIN orders o ON o.id = i.order_id WHERE a.nozzle_id = ?1 AND f.d_move IS NOT NULL AND "
    "f.deleted_at IS NULL AND o.deleted_at IS NULL AND CAST(f.volume AS REAL) > 0";
// Two pours closed at the same d_move are told apart by the rowid, the later written one counting
// as the newer. Without the second key a LIMIT 1 could pick either of them, and two lookups could
// disagree on which pour is the newest.
constexpr std::string_view kNewestBilledFirst = " ORDER BY f.d_move DESC, f.rowid DESC";

// The nozzle's current series of readings: the newest one's, 0 before any.
types::Result<std::int64_t> current_series(const database::Conn& conn, std::string_view nozzle_id) {
  // MAX over no rows is NULL, which COALESCE turns into 0, the number the first reading is then
  // written under. A result of 0 therefore does not tell an empty record from one still in its
  // first series; series_reach does, by coming back empty.
  const database::BuiltStatement select{
      "SELECT COALESCE(MAX(series), 0) FROM nozzle_totaliser_readings WHERE nozzle_id = ?",
      {database::Value(nozzle_id)}};
  return DORVANT_TRY(from_db(database::query_integer(conn, select)));
}

// The furthest point the record of the series reaches: its highest reading, and every arming of
// the series with its order's pour so far.
types::Result<std::optional<std::uint64_t>> series_reach(const database::Conn& conn, std::string_view nozzle_id,
                                                         std::int64_t series) {
  // An arming reading of 100000 whose order has poured 12.34 reaches 100000 + 1234 = 101234. The
  // first half of the union takes the bare readings, so a nozzle with no fuelling orders still has
  // a reach. A deleted order adds no pour, though its arming reading still counts in the first
  // half.
  const database::BuiltStatement select{
      "SELECT MAX(reach) FROM (SELECT volume_total AS reach FROM nozzle_totaliser_readings WHERE nozzle_id = ?1 AND "
      "series = ?2 UNION ALL SELECT r.volume_total + CAST(ROUND(COALESCE(f.volume, 0) * 100) AS INTEGER) "
      "FROM nozzle_totaliser_readings r JOIN fueling_order f ON f.id = r.fueling_order_id "
      "WHERE r.nozzle_id = ?1 AND r.series = ?2 AND f.deleted_at IS NULL)",
      {database::Value(nozzle_id), database::Value(series)}};
  auto rows = DORVANT_TRY(from_db(database::run(conn, select)));
  // An aggregate returns a row even when nothing matched, so the NULL has to be tested as well.
  // Read as an integer it would be 0, and an empty record would look like one that reaches 0.
  if (!DORVANT_TRY(from_db(rows.next())) || sqlite3_column_type(rows.stmt(), 0) == SQLITE_NULL)
    return std::optional<std::uint64_t>();
  const auto reach = sqlite3_column_int64(rows.stmt(), 0);
  // A negative sum cast to unsigned would become a huge reach, and the next readings would all
  // seem to have gone back below it. It is taken as no reach instead.
  return reach < 0 ? std::optional<std::uint64_t>() : std::optional<std::uint64_t>(static_cast<std::uint64_t>(reach));
}

// Files one reading under the series the caller has settled on; nothing here checks the count
// against the record. The tank is looked up at the moment of writing, so the row keeps the tank
// the nozzle drew from then, whatever happens to the nozzle later. A nozzle with no row or no tank
// leaves tank_id NULL, and tank_reading_at passes over such a reading.
types::Result<void> insert_reading(const database::Conn& conn, std::string_view nozzle_id, std::int64_t series,
                                   std::uint64_t volume_total, std::string_view source,
                                   std::optional<std::string_view> fueling_order_id, const types::UtcTime& now) {
  // A reading with no fuelling order gets a NULL fueling_order_id. The queries that join readings
  // to orders on that column leave it out, and the test for a lone wrap reading in
  // find_totaliser_reach asks for that NULL.
  const database::BuiltStatement insert{
      "INSERT INTO nozzle_totaliser_readings (nozzle_id, series, volume_total, source, fueling_order_id, taken_at, "
      "tank_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, (SELECT tank_id FROM nozzles WHERE id = ?1))",
      {database::Value(nozzle_id), database::Value(series), database::Value(static_cast<std::int64_t>(volume_total)),
       database::Value(source), fueling_order_id ? database::Value(*fueling_order_id) : database::Value(),
       database::Value(database::datetime_to_text(now))}};
  DORVANT_TRY(from_db(database::execute(conn, insert)));
  return {};
}

// Tells whether the order has an arming row, on whichever nozzle it was armed. insert_arming_as
// asks this before it writes, which is what keeps a repeated call from adding a second reading.
types::Result<bool> arming_kept(const database::Conn& conn, std::string_view fueling_order_id) {
  const database::BuiltStatement select{"SELECT COUNT(*) FROM fueling_order_arming WHERE fueling_order_id = ?",
                                        {database::Value(fueling_order_id)}};
  return DORVANT_TRY(from_db(database::query_integer(conn, select))) != 0;
}

types::Result<void> insert_arming_row(const database::Conn& conn, std::string_view fueling_order_id,
                                      std::string_view nozzle_id, std::uint64_t volume_total,
                                      const types::UtcTime& now) {
  // A row that conflicts with one already kept is dropped without an error, so the first arming
  // stands. To change the count of an armed order, go through move_fueling_arming or
  // rearm_open_orders, which update the row.
  const database::BuiltStatement insert{
      "INSERT OR IGNORE INTO fueling_order_arming (fueling_order_id, nozzle_id, volume_total, created_at) "
      "VALUES (?, ?, ?, ?)",
      {database::Value(fueling_order_id), database::Value(nozzle_id),
       database::Value(static_cast<std::int64_t>(volume_total)), database::Value(database::datetime_to_text(now))}};
  DORVANT_TRY(from_db(database::execute(conn, insert)));
  return {};
}

// A pour is measured within one series of the record: the fuelling orders of the nozzle still
// open when a new series begins are armed again at its first reading (their arming and its
// reading move into it), so no interval of theirs spans the two counts, and the billed reading of
// the new series stands past their pours. What such an order poured on the old count before the
// counter began again is not billed from the totaliser.
types::Result<void> rearm_open_orders(const database::Conn& conn, std::string_view nozzle_id, std::int64_t series,
                                      std::uint64_t first) {
  // An open order is one with neither d_move nor deleted_at set, whose reading lies in a series
  // before the new one. Both updates below pick their rows with this same query, so the arming row
  // and its reading change together. Closed orders are left in the series they were measured in.
  const std::string open_before =
      "SELECT r.fueling_order_id FROM nozzle_totaliser_readings r JOIN fueling_order f ON f.id = r.fueling_order_id "
      "WHERE r.nozzle_id = ?1 AND r.series < ?2 AND f.d_move IS NULL AND f.deleted_at IS NULL";
  // The armings have to be updated before the readings. The second update lifts the readings into
  // series ?2, after which `r.series < ?2` no longer finds these orders and their arming rows
  // would keep the old count.
  const database::BuiltStatement arming{
      "UPDATE fueling_order_arming SET volume_total = ?3 WHERE fueling_order_id IN (" + open_before + ")",
      {database::Value(nozzle_id), database::Value(series), database::Value(static_cast<std::int64_t>(first))}};
  DORVANT_TRY(from_db(database::execute(conn, arming)));
  // With series 3 beginning at 500, an order armed at 99000 in series 2 ends up with a count of
  // 500 in both tables and its reading in series 3. Its interval then starts where the new count
  // does.
  const database::BuiltStatement reading{
      "UPDATE nozzle_totaliser_readings SET series = ?2, volume_total = ?3 WHERE fueling_order_id IN (" + open_before +
          ")",
      {database::Value(nozzle_id), database::Value(series), database::Value(static_cast<std::int64_t>(first))}};
  DORVANT_TRY(from_db(database::execute(conn, reading)));
  return {};
}

// A doubt as the row keeps it from `column` on (its first reading, the newest, how many, when the
// first and the newest were read); columns that cannot be read back are none.
std::optional<TotaliserDoubt> doubt_at(sqlite3_stmt* row, int column) {
  // A NULL in the first of the five columns means that no doubt is kept there. That is the normal
  // state of the superseded half of a row, which save_totaliser_doubt fills with NULLs when there
  // is none.
  if (sqlite3_column_type(row, column) == SQLITE_NULL) return std::nullopt;
  // A NULL column gives a null text pointer, which has to be caught before it is passed on as a
  // string. Text that does not parse as a time comes out empty as well, and the check below
  // refuses the doubt for it.
  const auto time_at = [&](int at) -> std::optional<types::UtcTime> {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, at));
    return text ? database::datetime_from_text(text) : std::nullopt;
  };
  const auto first = sqlite3_column_int64(row, column);
  const auto volume = sqlite3_column_int64(row, column + 1);
  const auto readings = sqlite3_column_int64(row, column + 2);
  const auto first_seen = time_at(column + 3);
  const auto last_seen = time_at(column + 4);
  // A doubt's newest count may equal its first but not lie below it: first 1200 with newest 1200
  // is accepted, first 1200 with newest 1100 is not. The tests also come before the casts to
  // unsigned, where a negative count would turn into a very large one.
  if (first < 0 || volume < first || readings < 1 || !first_seen || !last_seen) return std::nullopt;
  TotaliserDoubt doubt;
  doubt.first_volume = static_cast<std::uint64_t>(first);
  doubt.volume = static_cast<std::uint64_t>(volume);
  // The column is 64 bits wide and the field is an int, so the number is capped at the largest
  // int. A plain cast could turn a very large number into a negative one.
  doubt.readings = static_cast<int>(std::min<std::int64_t>(readings, std::numeric_limits<int>::max()));
  doubt.first_seen = *first_seen;
  doubt.last_seen = *last_seen;
  return doubt;
}

// The doubt kept on the nozzle's record and the one it took the place of; a row that cannot be
// read back is none (the next reading begins one again).
struct KeptDoubts {
  // Both come from one row of nozzle_totaliser_doubts. The superseded one is filled in only when
  // the doubt itself could be read, so it does not appear without the one that replaced it.
  std::optional<TotaliserDoubt> doubt;
  std::optional<TotaliserDoubt> superseded;
};
// Reads both doubts in one query. A nozzle without a row gives two empty optionals, the same
// result as a row whose first half cannot be read.
types::Result<KeptDoubts> find_totaliser_doubts(const database::Conn& conn, std::string_view nozzle_id) {
  const database::BuiltStatement select{
      "SELECT first_volume, volume, readings, first_seen, last_seen, superseded_first_volume, superseded_volume, "
      "superseded_readings, superseded_first_seen, superseded_last_seen FROM nozzle_totaliser_doubts WHERE "
      "nozzle_id = ?",
      {database::Value(nozzle_id)}};
  auto rows = DORVANT_TRY(from_db(database::run(conn, select)));
  KeptDoubts kept;
  if (!DORVANT_TRY(from_db(rows.next()))) return kept;
  // The offsets follow the column list of the SELECT: 0 to 4 hold the doubt and 5 to 9 the
  // superseded one, each in the order doubt_at expects. A column added or moved in that list has
  // to be matched here.
  kept.doubt = doubt_at(rows.stmt(), 0);
  if (kept.doubt) kept.superseded = doubt_at(rows.stmt(), 5);
  return kept;
}

}  // namespace

// Compares a count with the reach of the current series and either adds it there, folds it into an
// identical newest reading, or begins a new series with it. With a reach of 101234, a count of
// 101300 joins the series and 101200 begins a new one. When begins_series is set, 101300 begins a
// new one too, while exactly 101234 still continues the old. The reach returned is that of the
// series as it stood before the call, also when a new one begins.
types::Result<TotaliserReading> record_totaliser_reading(const database::Conn& conn, std::string_view nozzle_id,
                                                         std::uint64_t volume_total, std::string_view source,
                                                         const types::UtcTime& now, bool begins_series) {
  TotaliserReading reading;
  reading.series = DORVANT_TRY(current_series(conn, nozzle_id));
  reading.reach = DORVANT_TRY(series_reach(conn, nozzle_id, reading.series));
  // An empty record has no reach, so its first reading goes into series 0 even when begins_series
  // is set. The comparison is with the reach and not with the last reading: after an arming at
  // 1000 and a pour of 5.00, a count of 1200 has already gone back, because the record reaches
  // 1500.
  if (reading.reach && (volume_total < *reading.reach || (begins_series && volume_total != *reading.reach))) {
    ++reading.series;
    reading.new_series = true;
  } else {
    // The same reading again adds nothing to the record but the tank the nozzle draws from now:
    // the newest reading stands for the nozzle as last seen there. Not after a move to another
    // tank kept since (keep_nozzle_tank_move): the reading is where the new tank's pours begin.
    const auto newest_if_same = [&]() -> types::Result<std::optional<std::int64_t>> {
      const database::BuiltStatement last{
          "SELECT id, volume_total, source = ?2 FROM nozzle_totaliser_readings WHERE nozzle_id = ?1 ORDER BY id DESC "
          "LIMIT 1",
          {database::Value(nozzle_id), database::Value(kMovedSource)}};
      auto rows = DORVANT_TRY(from_db(database::run(conn, last)));
      // The newest row is taken by id, whatever wrote it, so an arming at the same count also
      // counts as a repeat. After an arming at 1000 and a pour of 5.00, a reading of 1500 differs
      // from that newest row and is kept as a row of its own.
      if (!DORVANT_TRY(from_db(rows.next())) ||
          sqlite3_column_int64(rows.stmt(), 1) != static_cast<std::int64_t>(volume_total) ||
          sqlite3_column_int(rows.stmt(), 2) != 0)
        return std::optional<std::int64_t>();
      return std::optional<std::int64_t>(static_cast<std::int64_t>(sqlite3_column_int64(rows.stmt(), 0)));
    };
    const auto repeated = DORVANT_TRY(newest_if_same());
    if (repeated) {
      // IS NOT treats NULL as an ordinary value, so a nozzle that gains its first tank or loses
      // its tank is noticed too, where `<>` would give NULL and update nothing. When the tank is
      // unchanged no row is written.
      const database::BuiltStatement seen{
          "UPDATE nozzle_totaliser_readings SET tank_id = (SELECT tank_id FROM nozzles WHERE id = ?1) WHERE id = ?2 "
          "AND tank_id IS NOT (SELECT tank_id FROM nozzles WHERE id = ?1)",
          {database::Value(nozzle_id), database::Value(*repeated)}};
      DORVANT_TRY(from_db(database::execute(conn, seen)));
      // Leaves with `kept` not set, which tells the caller that the record gained no row. The time
      // of the repeated reading is not refreshed either: taken_at stays that of the first
      // sighting.
      return reading;
    }
  }
  DORVANT_TRY(insert_reading(conn, nozzle_id, reading.series, volume_total, source, std::nullopt, now));
  reading.kept = true;
  // Orders still open were armed on the old count, so they have to follow into the new series at
  // its first reading. Within the same series their armings still hold and must not be touched.
  if (reading.new_series) DORVANT_TRY(rearm_open_orders(conn, nozzle_id, reading.series, volume_total));
  return reading;
}

// Collects in one result what a fresh count is judged against: the reach of the current series,
// when the nozzle was last read, how fast it can flow, where the series began and the doubts kept.
// It writes nothing. A part that is missing or unreadable is left unset and does not fail the
// call.
types::Result<TotaliserReach> find_totaliser_reach(const database::Conn& conn, std::string_view nozzle_id) {
  TotaliserReach found;
  const auto series = DORVANT_TRY(current_series(conn, nozzle_id));
  found.reach = DORVANT_TRY(series_reach(conn, nozzle_id, series));
  // Two scalar subqueries are used so that one row comes back even when either value is missing,
  // the missing one being NULL. Rows of source "moved" are passed over because their taken_at is
  // the time of the move, at which nothing was read from the pump.
  const database::BuiltStatement newest{
      "SELECT (SELECT taken_at FROM nozzle_totaliser_readings WHERE nozzle_id = ?1 AND source <> ?2 ORDER BY id DESC "
      "LIMIT 1), (SELECT litres_per_minute FROM nozzle_flow_bounds WHERE nozzle_id = ?1)",
      {database::Value(nozzle_id), database::Value(kMovedSource)}};
  auto rows = DORVANT_TRY(from_db(database::run(conn, newest)));
  if (DORVANT_TRY(from_db(rows.next()))) {
    if (const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(rows.stmt(), 0)))
      found.taken_at = database::datetime_from_text(text);
    if (sqlite3_column_type(rows.stmt(), 1) != SQLITE_NULL) {
      const auto per_minute = sqlite3_column_int64(rows.stmt(), 1);
      // A bound outside 1 to the 32-bit maximum counts as no bound, the same rule
      // find_nozzle_flow_bound applies. Change the two together, or the same row would be read in
      // two ways.
      if (per_minute > 0 && per_minute <= std::numeric_limits<std::uint32_t>::max())
        found.flow_litres_per_minute = static_cast<std::uint32_t>(per_minute);
    }
  }
  // One seek on the (nozzle, series, id) index: this runs for every reading the pump gives.
  const database::BuiltStatement first{
      "SELECT volume_total FROM nozzle_totaliser_readings WHERE nozzle_id = ?1 AND series = ?2 ORDER BY id LIMIT 1",
      {database::Value(nozzle_id), database::Value(series)}};
  // The row with the lowest id need not be the reading that opened the series: rearm_open_orders
  // may have lifted an older arming reading into it. That reading was given the opening count as
  // it moved, so the count found here is the same.
  auto begun = DORVANT_TRY(from_db(database::run(conn, first)));
  if (DORVANT_TRY(from_db(begun.next()))) {
    const auto value = sqlite3_column_int64(begun.stmt(), 0);
    if (value >= 0) found.series_begun = static_cast<std::uint64_t>(value);
  }
  const auto kept = DORVANT_TRY(find_totaliser_doubts(conn, nozzle_id));
  found.doubt = kept.doubt;
  found.superseded_doubt = kept.superseded;
  // Series 0 has no series before it, so there is nothing to look back to.
  if (series > 0) {
    const std::string_view wrap = kAcrossTheWrapSource;
    const database::BuiltStatement lone{
        "SELECT COUNT(*) = 1 AND COALESCE(SUM(source = ?3 AND fueling_order_id IS NULL), 0) = 1 "
        "FROM nozzle_totaliser_readings WHERE nozzle_id = ?1 AND series = ?2",
        {database::Value(nozzle_id), database::Value(series), database::Value(wrap)}};
    // before_wrap is filled only while the series consists of a single reading, written with
    // kAcrossTheWrapSource and belonging to no order. It is then the reach of the series before,
    // worked out the same way as the current one. A second reading, or an open order lifted into
    // the series, makes the row count 2 and leaves before_wrap unset.
    if (DORVANT_TRY(from_db(database::query_integer(conn, lone))) != 0)
      found.before_wrap = DORVANT_TRY(series_reach(conn, nozzle_id, series - 1));
  }
  return found;
}

// Writes the nozzle's single row of doubts, replacing both halves at once. Passing no superseded
// doubt clears the one kept before, so a caller that wants to keep it has to pass it in again.
types::Result<void> save_totaliser_doubt(const database::Conn& conn, std::string_view nozzle_id,
                                         const TotaliserDoubt& doubt, const std::optional<TotaliserDoubt>& superseded) {
  // Both helpers look at `superseded` and not at the value they are given: without one they bind
  // NULL. The five columns are thus either all filled or all NULL, and doubt_at tells the two
  // apart by the first.
  const auto integer_of = [&](auto value) {
    return superseded ? database::Value(static_cast<std::int64_t>(value)) : database::Value();
  };
  const auto time_of = [&](const types::UtcTime& at) {
    return superseded ? database::Value(database::datetime_to_text(at)) : database::Value();
  };
  // A default doubt stands in when there is none, so that the bindings below have fields to read.
  // Its values do not reach the table, since the helpers turn them into NULL in that case.
  const TotaliserDoubt before = superseded.value_or(TotaliserDoubt{});
  const database::BuiltStatement upsert{
      "INSERT INTO nozzle_totaliser_doubts (nozzle_id, first_volume, volume, readings, first_seen, last_seen, "
      "superseded_first_volume, superseded_volume, superseded_readings, superseded_first_seen, superseded_last_seen) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (nozzle_id) DO UPDATE SET first_volume = "
      "excluded.first_volume, volume = excluded.volume, readings = excluded.readings, first_seen = "
      "excluded.first_seen, last_seen = excluded.last_seen, superseded_first_volume = "
      "excluded.superseded_first_volume, superseded_volume = excluded.superseded_volume, superseded_readings = "
      "excluded.superseded_readings, superseded_first_seen = excluded.superseded_first_seen, superseded_last_seen = "
      "excluded.superseded_last_seen",
      {database::Value(nozzle_id), database::Value(static_cast<std::int64_t>(doubt.first_volume)),
       database::Value(static_cast<std::int64_t>(doubt.volume)), database::Value(std::int64_t{doubt.readings}),
       database::Value(database::datetime_to_text(doubt.first_seen)),
       database::Value(database::datetime_to_text(doubt.last_seen)), integer_of(before.first_volume),
       integer_of(before.volume), integer_of(before.readings), time_of(before.first_seen), time_of(before.last_seen)}};
  DORVANT_TRY(from_db(database::execute(conn, upsert)));
  return {};
}

// Removes the doubt together with the one it superseded, as they share a row. A nozzle without a
// row is not an error.
types::Result<void> drop_totaliser_doubt(const database::Conn& conn, std::string_view nozzle_id) {
  const database::BuiltStatement erase{"DELETE FROM nozzle_totaliser_doubts WHERE nozzle_id = ?",
                                       {database::Value(nozzle_id)}};
  DORVANT_TRY(from_db(database::execute(conn, erase)));
  return {};
}

// Adds up, in hundredths, the pours of the current series that were closed at or after `since`.
// With `armed_since` the order must also have been armed strictly later than `since`. For a
// `since` of 10:00, an order armed at 09:58 and closed at 10:03 with 20.00 adds 2000 without the
// flag and nothing with it. No matching pour gives 0.
types::Result<std::uint64_t> find_nozzle_billed_since(const database::Conn& conn, std::string_view nozzle_id,
                                                      const types::UtcTime& since, bool armed_since) {
  const auto series = DORVANT_TRY(current_series(conn, nozzle_id));
  // The inner join to the readings is what limits the sum to the current series, because the
  // arming row itself carries no series. An order armed before the count last began again is left
  // out, unless it was open then and was moved along.
  const database::BuiltStatement select{
      "SELECT f.d_move, CAST(ROUND(COALESCE(f.volume, 0) * 100) AS INTEGER), a.created_at FROM fueling_order_arming a "
      "JOIN fueling_order f ON f.id = a.fueling_order_id JOIN nozzle_totaliser_readings r ON r.fueling_order_id = "
      "f.id WHERE a.nozzle_id = ?1 AND r.series = ?2 AND f.d_move IS NOT NULL AND f.deleted_at IS NULL",
      {database::Value(nozzle_id), database::Value(series)}};
  auto rows = DORVANT_TRY(from_db(database::run(conn, select)));
  std::uint64_t poured = 0;
  while (DORVANT_TRY(from_db(rows.next()))) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(rows.stmt(), 0));
    // The times are parsed and compared as times here, not as text in the query. A closing time
    // that cannot be read leaves its pour out of the sum.
    const auto closed = text ? database::datetime_from_text(text) : std::nullopt;
    const auto volume = sqlite3_column_int64(rows.stmt(), 1);
    const auto* armed_text = reinterpret_cast<const char*>(sqlite3_column_text(rows.stmt(), 2));
    const auto armed = armed_text ? database::datetime_from_text(armed_text) : std::nullopt;
    // An arming time that cannot be read counts as not later than `since`, so with the flag set
    // such a pour is passed over.
    if (armed_since && !(armed && *armed > since)) continue;
    if (closed && *closed >= since && volume > 0) poured += static_cast<std::uint64_t>(volume);
  }
  return poured;
}

// Returns the stored bound in litres per minute, or none when the nozzle has no row or the number
// does not fit the return type. A caller cannot tell these two cases apart.
types::Result<std::optional<std::uint32_t>> find_nozzle_flow_bound(const database::Conn& conn,
                                                                   std::string_view nozzle_id) {
  const database::BuiltStatement select{"SELECT litres_per_minute FROM nozzle_flow_bounds WHERE nozzle_id = ?",
                                        {database::Value(nozzle_id)}};
  auto rows = DORVANT_TRY(from_db(database::run(conn, select)));
  if (!DORVANT_TRY(from_db(rows.next()))) return std::nullopt;
  const auto per_minute = sqlite3_column_int64(rows.stmt(), 0);
  if (per_minute <= 0 || per_minute > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(per_minute);
}

// Having no bound is stored as having no row, so an empty optional deletes where a number inserts
// or replaces. Readers therefore need no special number for "unbounded". An empty optional for a
// nozzle without a row changes nothing.
types::Result<void> save_nozzle_flow_bound(const database::Conn& conn, std::string_view nozzle_id,
                                           std::optional<std::uint32_t> litres_per_minute, const types::UtcTime& now) {
  if (!litres_per_minute) {
    const database::BuiltStatement erase{"DELETE FROM nozzle_flow_bounds WHERE nozzle_id = ?",
                                         {database::Value(nozzle_id)}};
    DORVANT_TRY(from_db(database::execute(conn, erase)));
    return {};
  }
  const database::BuiltStatement upsert{
      "INSERT INTO nozzle_flow_bounds (nozzle_id, litres_per_minute, updated_at) VALUES (?, ?, ?) "
      "ON CONFLICT (nozzle_id) DO UPDATE SET litres_per_minute = excluded.litres_per_minute, "
      "updated_at = excluded.updated_at",
      {database::Value(nozzle_id), database::Value(static_cast<std::int64_t>(*litres_per_minute)),
       database::Value(database::datetime_to_text(now))}};
  DORVANT_TRY(from_db(database::execute(conn, upsert)));
  return {};
}

namespace {

// The order's arming row and its reading in the nozzle's current series, once per order.
types::Result<void> insert_arming_as(const database::Conn& conn, std::string_view fueling_order_id,
                                     std::string_view nozzle_id, std::uint64_t volume_total, std::string_view source,
                                     const types::UtcTime& now) {
  // This guard is needed for the reading more than for the arming row: the arming insert ignores a
  // conflict, while insert_reading would add another row on each call. An order already armed
  // keeps its first count, even when it is called with a different one.
  if (DORVANT_TRY(arming_kept(conn, fueling_order_id))) return {};
  // The count is filed under the current series as it stands, without comparing it to the reach. A
  // count that has gone back must first pass through record_totaliser_reading or
  // begin_totaliser_series, so that the new series exists before the order is armed in it.
  const auto series = DORVANT_TRY(current_series(conn, nozzle_id));
  DORVANT_TRY(insert_reading(conn, nozzle_id, series, volume_total, source, fueling_order_id, now));
  return insert_arming_row(conn, fueling_order_id, nozzle_id, volume_total, now);
}

}  // namespace

types::Result<void> insert_fueling_arming(const database::Conn& conn, std::string_view fueling_order_id,
                                          std::string_view nozzle_id, std::uint64_t volume_total,
                                          const types::UtcTime& now) {
  // The source text is matched literally elsewhere: move_fueling_arming updates readings with
  // source 'arming', and find_nozzle_last_pour looks for it too. Changing it here alone would make
  // both miss the readings.
  return insert_arming_as(conn, fueling_order_id, nozzle_id, volume_total, "arming", now);
}

// Arms an order at the start of an interval that is already known. Its own source keeps such
// orders out of newest_armed_price when only sales are asked for, and keeps their readings out of
// find_nozzle_reading_taken_at. In the arming table itself they look like any other order.
types::Result<void> insert_interval_arming(const database::Conn& conn, std::string_view fueling_order_id,
                                           std::string_view nozzle_id, std::uint64_t volume_total,
                                           const types::UtcTime& now) {
  return insert_arming_as(conn, fueling_order_id, nozzle_id, volume_total, kIntervalSource, now);
}

// Records when the start was sent. A repeated call that conflicts with the kept row leaves the
// earlier time as it is, so a resend does not move it.
types::Result<void> note_fueling_start_sent(const database::Conn& conn, std::string_view fueling_order_id,
                                            const types::UtcTime& now) {
  const database::BuiltStatement insert{
      "INSERT OR IGNORE INTO fueling_order_start_sent (fueling_order_id, sent_at) VALUES (?, ?)",
      {database::Value(fueling_order_id), database::Value(database::datetime_to_text(now))}};
  DORVANT_TRY(from_db(database::execute(conn, insert)));
  return {};
}

// Asks whether a start was noted for the order; the time is not looked at. False means that
// note_fueling_start_sent left no row for it.
types::Result<bool> fueling_start_sent(const database::Conn& conn, std::string_view fueling_order_id) {
  const database::BuiltStatement select{"SELECT COUNT(*) FROM fueling_order_start_sent WHERE fueling_order_id = ?",
                                        {database::Value(fueling_order_id)}};
  return DORVANT_TRY(from_db(database::query_integer(conn, select))) != 0;
}

// Moves the start of an order's interval to a new count. The arming row and the reading written
// with it are both changed so that they go on agreeing, since some lookups use the one and some
// the other. The reading stays in its series, so the new count has to belong to that same series.
types::Result<void> move_fueling_arming(const database::Conn& conn, std::string_view fueling_order_id,
                                        std::uint64_t volume_total) {
  const auto total = static_cast<std::int64_t>(volume_total);
  const database::BuiltStatement arming{"UPDATE fueling_order_arming SET volume_total = ?2 WHERE fueling_order_id = ?1",
                                        {database::Value(fueling_order_id), database::Value(total)}};
  DORVANT_TRY(from_db(database::execute(conn, arming)));
  const database::BuiltStatement reading{
      "UPDATE nozzle_totaliser_readings SET volume_total = ?2 WHERE fueling_order_id = ?1 AND source = 'arming'",
      {database::Value(fueling_order_id), database::Value(total)}};
  // The volume is reset next because series_reach adds it to the arming count. An order armed at
  // 1000 with 5.00 noted and moved to 1500 would otherwise reach 2000, and a true reading of 1600
  // would seem to have gone back. A closed order keeps its figures, as the update asks for d_move
  // to be NULL.
  DORVANT_TRY(from_db(database::execute(conn, reading)));
  // Figures the open pour took before are the move's, none of its own.
  const database::BuiltStatement figures{
      "UPDATE fueling_order SET volume = 0, amount = 0 WHERE id = ?1 AND d_move IS NULL",
      {database::Value(fueling_order_id)}};
  DORVANT_TRY(from_db(database::execute(conn, figures)));
  return {};
}

// Describes the newest billed pour of the nozzle: its volume, three flags on how it fits the
// readings, and the count it was armed at. The pour is chosen from the whole record and not just
// the current series, so the first flag is needed to tell whether it belongs to an earlier count.
types::Result<std::optional<LastBilledPour>> find_nozzle_last_pour(const database::Conn& conn,
                                                                   std::string_view nozzle_id) {
  const auto series = DORVANT_TRY(current_series(conn, nozzle_id));
  // The first flag compares the order's series with the current one, less 1 when the current
  // series holds a reading of kConfirmedPastPoursSource. With series 4 current, an order of series
  // 3 is flagged (3 < 4), but not when series 4 has such a reading (3 < 3). The second flags an
  // interval order with no other reading at its end: started at 1000 with 5.00 poured, it looks
  // for 1500. The third flags a pour that does have a reading at its end, written after the arming
  // unless the order was made for an interval.
  const database::BuiltStatement select{
      "SELECT CAST(ROUND(f.volume * 100) AS INTEGER), COALESCE((SELECT MAX(r.series) FROM "
      "nozzle_totaliser_readings r WHERE r.fueling_order_id = a.fueling_order_id) < ?2 - EXISTS (SELECT 1 FROM "
      "nozzle_totaliser_readings c WHERE c.nozzle_id = ?1 AND c.series = ?2 AND c.source = ?3), 0), EXISTS (SELECT "
      "1 FROM nozzle_totaliser_readings v WHERE v.fueling_order_id = a.fueling_order_id AND v.source = ?4 AND NOT "
      "EXISTS (SELECT 1 FROM nozzle_totaliser_readings e WHERE e.nozzle_id = ?1 AND e.series = v.series AND "
      "e.source <> ?4 AND e.volume_total = v.volume_total + CAST(ROUND(f.volume * 100) AS INTEGER))), EXISTS (SELECT "
      "1 FROM nozzle_totaliser_readings v JOIN nozzle_totaliser_readings e ON e.nozzle_id = v.nozzle_id AND e.series "
      "= v.series AND (e.rowid > v.rowid OR v.source = ?4) AND e.volume_total = v.volume_total + CAST(ROUND(f.volume * "
      "100) AS INTEGER) "
      "AND e.source NOT IN ('arming', ?3, ?4) WHERE v.fueling_order_id = a.fueling_order_id AND v.source IN "
      "('arming', ?4)), a.volume_total FROM " +
          std::string(kBilledPoursOnNozzle) + std::string(kNewestBilledFirst) + " LIMIT 1",
      {database::Value(nozzle_id), database::Value(series), database::Value(kConfirmedPastPoursSource),
       database::Value(kIntervalSource)}};
  auto rows = DORVANT_TRY(from_db(database::run(conn, select)));
  if (!DORVANT_TRY(from_db(rows.next()))) return std::optional<LastBilledPour>();
  const auto volume = sqlite3_column_int64(rows.stmt(), 0);
  // The query admits volumes above 0 before rounding, so 0.004 gets through it and becomes 0 here.
  // The answer is then none; the search does not go on to an older pour.
  if (volume <= 0) return std::optional<LastBilledPour>();
  return std::optional<LastBilledPour>(
      LastBilledPour{static_cast<std::uint64_t>(volume), sqlite3_column_int(rows.stmt(), 1) != 0,
                     sqlite3_column_int(rows.stmt(), 2) != 0, sqlite3_column_int(rows.stmt(), 3) != 0,
                     static_cast<std::uint64_t>(std::max<std::int64_t>(sqlite3_column_int64(rows.stmt(), 4), 0))});
}

// Begins a new series at the given count without asking whether the count went back, for a caller
// that has already decided so. On an empty record the series begun is 1, not 0. The source is kept
// on the reading because later lookups treat some sources differently, such as
// kAcrossTheWrapSource in find_totaliser_reach.
types::Result<void> begin_totaliser_series(const database::Conn& conn, std::string_view nozzle_id,
                                           std::uint64_t volume_total, const types::UtcTime& now,
                                           std::string_view source) {
  const auto series = DORVANT_TRY(current_series(conn, nozzle_id)) + 1;
  DORVANT_TRY(insert_reading(conn, nozzle_id, series, volume_total, source, std::nullopt, now));
  return rearm_open_orders(conn, nozzle_id, series, volume_total);
}

namespace {

// The nozzle's row of nozzle_set_prices.
struct SetPriceRow {
  // Empty when the column holds 0 or less. The row then still exists, which is why callers test
  // both the row and this field.
  std::optional<types::Decimal> price;
  // The rowid of the nozzle's newest arming when the price was saved. Sales armed after it can
  // override the price; those at or before it cannot.
  std::int64_t after_arming = 0;
  // Set when the price was saved without the count at that moment being known, so it is open
  // whether a pour found later ran before or after the change.
  bool pending = false;
  // The price in force before the pending one. It is empty when there was none to keep, and also
  // once the price is settled.
  std::optional<types::Decimal> previous;
};

types::Result<std::optional<SetPriceRow>> find_set_price_row(const database::Conn& conn, std::string_view nozzle_id) {
  const database::BuiltStatement select{
      "SELECT price, after_arming, pending, previous_price FROM nozzle_set_prices WHERE nozzle_id = ?",
      {database::Value(nozzle_id)}};
  auto rows = DORVANT_TRY(from_db(database::run(conn, select)));
  if (!DORVANT_TRY(from_db(rows.next()))) return std::optional<SetPriceRow>();
  SetPriceRow row;
  // The price column holds a whole number with no decimals, whereas previous_price is text that
  // may have them. That is why the two are read in different ways.
  if (const auto price = sqlite3_column_int64(rows.stmt(), 0); price > 0)
    row.price = types::Decimal::from_parts(static_cast<types::Decimal::Coefficient>(price), 0);
  row.after_arming = sqlite3_column_int64(rows.stmt(), 1);
  row.pending = sqlite3_column_int64(rows.stmt(), 2) != 0;
  if (const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(rows.stmt(), 3))) {
    // Text that does not parse, or a price of 0 or less, leaves the field empty, so a caller does
    // not have to check the sign again.
    if (auto previous = order_sql::parse_decimal_text(text); previous && previous->signum() > 0)
      row.previous = previous;
  }
  return std::optional<SetPriceRow>(row);
}

// The unit price of the newest fuelling order armed on the nozzle after arming `after` (a rowid);
// `sales_only` leaves out the orders made for pours no sale explained (adopted as they ran, or
// found past a reading), armed at the start of an interval: they sent the pump no price. With
// `armed_by`, the orders armed after that time are passed over.
types::Result<std::optional<types::Decimal>> newest_armed_price(const database::Conn& conn, std::string_view nozzle_id,
                                                                std::int64_t after, bool sales_only,
                                                                std::optional<types::UtcTime> armed_by = std::nullopt) {
  // The two forms of the query take the same three bindings. `?3 IS NOT NULL` holds for the source
  // bound to it and is there so that ?3 still appears when interval orders are wanted. LIMIT 1 is
  // dropped when armed_by is given, because the newest rows may then be passed over in the loop
  // and an older one needed.
  const database::BuiltStatement select{
      std::string("SELECT f.unit_price, a.created_at FROM fueling_order_arming a JOIN fueling_order f ON f.id = "
                  "a.fueling_order_id WHERE a.nozzle_id = ?1 AND a.rowid > ?2 AND f.deleted_at IS NULL") +
          (sales_only ? " AND NOT EXISTS (SELECT 1 FROM nozzle_totaliser_readings r WHERE r.fueling_order_id = f.id "
                        "AND r.source = ?3)"
                      : " AND ?3 IS NOT NULL") +
          " ORDER BY a.rowid DESC" + (armed_by ? "" : " LIMIT 1"),
      {database::Value(nozzle_id), database::Value(after), database::Value(kIntervalSource)}};
  auto rows = DORVANT_TRY(from_db(database::run(conn, select)));
  while (DORVANT_TRY(from_db(rows.next()))) {
    if (armed_by) {
      const auto* armed_text = reinterpret_cast<const char*>(sqlite3_column_text(rows.stmt(), 1));
      const auto armed = armed_text ? database::datetime_from_text(armed_text) : std::nullopt;
      // Passes over orders armed after the limit; one armed exactly at it counts. An order whose
      // arming time cannot be read is not passed over.
      if (armed && *armed_by < *armed) continue;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(rows.stmt(), 0));
    if (!text) return std::optional<types::Decimal>();
    auto price = order_sql::parse_decimal_text(text);
    // The first order not passed over decides the answer. If its price is missing, unreadable or
    // not above 0, the result is none, and the price of an older order is not put in its place.
    if (!price || price->signum() <= 0) return std::optional<types::Decimal>();
    return std::optional<types::Decimal>(*price);
  }
  return std::optional<types::Decimal>();
}

}  // namespace

// Saves the price now set on the nozzle and, when the count is not known, the price that held
// before it. With the count known the price takes effect from there, so it is saved as settled and
// without a previous one. The earlier price has to be worked out before the upsert, which
// overwrites the row it is read from.
types::Result<void> save_nozzle_set_price(const database::Conn& conn, std::string_view nozzle_id, std::uint32_t price,
                                          NozzlePriceSource source, bool count_known, bool presets_carry_price,
                                          std::optional<types::Decimal> unset_price, const types::UtcTime& now) {
  std::optional<std::string> previous;
  if (!count_known) {
    const auto row = DORVANT_TRY(find_set_price_row(conn, nozzle_id));
    // While a change is still pending, its previous price is carried over and not replaced by the
    // pending one. If 50 was settled, 52 is pending and 54 is set now, the previous price stays
    // 50. If the pending row had no previous price the new row has none either, and unset_price is
    // not used.
    if (row && row->pending) {
      if (row->previous) previous = row->previous->to_string();
    } else if (const auto before =
                   DORVANT_TRY(find_nozzle_poured_price(conn, nozzle_id, presets_carry_price, UnsoldPour::Seen))) {
      previous = before->to_string();
    } else if (unset_price) {
      previous = unset_price->to_string();
    }
  }
  // after_arming is read inside the statement, so it marks the nozzle's newest arming at the
  // moment of saving, or 0 without one. Orders armed from then on have a higher rowid, which is
  // how a later sale is told from an earlier one. On conflict the mark moves forward with the new
  // price.
  const database::BuiltStatement upsert{
      "INSERT INTO nozzle_set_prices (nozzle_id, price, source, after_arming, pending, previous_price, set_at) "
      "VALUES (?1, ?2, ?3, (SELECT COALESCE(MAX(rowid), 0) FROM fueling_order_arming WHERE nozzle_id = ?1), ?4, ?5, "
      "?6) ON CONFLICT (nozzle_id) DO UPDATE SET price = excluded.price, source = excluded.source, after_arming = "
      "excluded.after_arming, pending = excluded.pending, previous_price = excluded.previous_price, set_at = "
      "excluded.set_at",
      {database::Value(nozzle_id), database::Value(std::int64_t{price}),
       database::Value(source == NozzlePriceSource::Written ? "written" : "read"),
       database::Value(std::int64_t{count_known ? 0 : 1}),
       previous ? database::Value(*previous) : database::Value(std::optional<std::string>()),
       database::Value(database::datetime_to_text(now))}};
  DORVANT_TRY(from_db(database::execute(conn, upsert)));
  return {};
}

// Has three outcomes: none when no price was ever saved for the nozzle, true while the change is
// pending, and false once it is settled.
types::Result<std::optional<bool>> find_nozzle_set_price_pending(const database::Conn& conn,
                                                                 std::string_view nozzle_id) {
  const auto row = DORVANT_TRY(find_set_price_row(conn, nozzle_id));
  if (!row) return std::optional<bool>();
  return std::optional<bool>(row->pending);
}

// Turns a pending price into a settled one and drops the price before it, after which a pour found
// past a reading is priced at the new price too. Returns true when this call did it; a second call
// finds nothing pending and returns false. The price and its arming mark stay as they were.
types::Result<bool> settle_nozzle_set_price(const database::Conn& conn, std::string_view nozzle_id) {
  const database::BuiltStatement update{
      "UPDATE nozzle_set_prices SET pending = 0, previous_price = NULL WHERE nozzle_id = ? AND pending <> 0",
      {database::Value(nozzle_id)}};
  return DORVANT_TRY(from_db(database::execute(conn, update))) > 0;
}

// Remembers the last price sent to the nozzle, one per nozzle, a newer one replacing the older. It
// is kept apart from the set price, so noting a write does not change what pours are billed at.
types::Result<void> save_nozzle_price_write(const database::Conn& conn, std::string_view nozzle_id, std::uint32_t price,
                                            const types::UtcTime& now) {
  const database::BuiltStatement upsert{
      "INSERT INTO nozzle_price_writes (nozzle_id, price, sent_at) VALUES (?1, ?2, ?3) ON CONFLICT (nozzle_id) DO "
      "UPDATE SET price = excluded.price, sent_at = excluded.sent_at",
      {database::Value(nozzle_id), database::Value(std::int64_t{price}),
       database::Value(database::datetime_to_text(now))}};
  DORVANT_TRY(from_db(database::execute(conn, upsert)));
  return {};
}

types::Result<void> clear_nozzle_price_write(const database::Conn& conn, std::string_view nozzle_id,
                                             std::uint32_t price) {
  // The price is part of the condition so that a late answer to an older write cannot remove a
  // newer one. If 52 and then 54 were written, clearing 52 deletes nothing and 54 stays.
  const database::BuiltStatement remove{"DELETE FROM nozzle_price_writes WHERE nozzle_id = ? AND price = ?",
                                        {database::Value(nozzle_id), database::Value(std::int64_t{price})}};
  DORVANT_TRY(from_db(database::execute(conn, remove)));
  return {};
}

types::Result<std::optional<std::uint32_t>> find_nozzle_price_write(const database::Conn& conn,
                                                                    std::string_view nozzle_id) {
  const database::BuiltStatement select{"SELECT price FROM nozzle_price_writes WHERE nozzle_id = ?",
                                        {database::Value(nozzle_id)}};
  auto rows = DORVANT_TRY(from_db(database::run(conn, select)));
  if (!DORVANT_TRY(from_db(rows.next()))) return std::optional<std::uint32_t>();
  const auto price = sqlite3_column_int64(rows.stmt(), 0);
  // The value is checked before it is narrowed to 32 bits, since a larger one would wrap round to
  // some other price. A number out of range is reported as no write at all.
  if (price <= 0 || price > std::int64_t{UINT32_MAX}) return std::optional<std::uint32_t>();
  return std::optional<std::uint32_t>(static_cast<std::uint32_t>(price));
}

// Gives the set price, whether or not it is still pending. None can mean either that the nozzle
// has no row or that its row holds no price above 0.
types::Result<std::optional<types::Decimal>> find_nozzle_set_price(const database::Conn& conn,
                                                                   std::string_view nozzle_id) {
  const auto row = DORVANT_TRY(find_set_price_row(conn, nozzle_id));
  if (!row) return std::optional<types::Decimal>();
  return row->price;
}

// Decides at what price a pour without a sale of its own ran. A price set on the nozzle is the
// base, and a sale armed since then takes precedence when presets carry their price. With no set
// price, the newest armed order is the only source left.
types::Result<std::optional<types::Decimal>> find_nozzle_poured_price(const database::Conn& conn,
                                                                      std::string_view nozzle_id,
                                                                      bool presets_carry_price, UnsoldPour pour,
                                                                      std::optional<types::UtcTime> read_at) {
  const auto row = DORVANT_TRY(find_set_price_row(conn, nozzle_id));
  // With no price set there, an order armed after the reading the pour began past tells nothing
  // of the price it poured at, unless its preset carried its price: the pour may have been keyed
  // before that order, and the order gave the pump no price.
  if (!row || !row->price)
    return newest_armed_price(conn, nozzle_id, 0, false, presets_carry_price ? std::nullopt : read_at);
  // A pour found past a reading may have run before a change that is still pending, so it gets the
  // previous price. A pour seen as it runs gets the new one. The previous price can itself be
  // empty, and then so is the base.
  const bool before_it = row->pending && pour == UnsoldPour::FoundPast;
  const auto set = before_it ? row->previous : row->price;
  if (!presets_carry_price) return set;
  // Take 52 set after arming 40, pending, with 50 before it. A pour found past a reading costs 50
  // and one seen running costs 52. If a sale was armed as row 41 at 53, both cost 53 where presets
  // carry their price. Interval orders are left out here, because their price did not come from
  // the pump being told.
  const auto sold = DORVANT_TRY(newest_armed_price(conn, nozzle_id, row->after_arming, true));
  return sold ? sold : set;
}

// Finds the newest closed pour by the nozzle on the fuelling order itself, so orders that were not
// armed count here, unlike in find_nozzle_last_pour. The order named by the last argument is left
// out, which lets a caller compare an order with the one before it. The test for a volume is made
// after rounding, so a pour of 0.004 is skipped and the one before it is found.
types::Result<std::optional<BilledPourFigures>> find_nozzle_last_billed_pour(const database::Conn& conn,
                                                                             std::string_view nozzle_id,
                                                                             std::string_view except_fueling_order_id) {
  const database::BuiltStatement select{
      "SELECT CAST(ROUND(COALESCE(volume, 0) * 100) AS INTEGER), CAST(ROUND(COALESCE(amount, 0) * 100) AS INTEGER) "
      "FROM fueling_order WHERE nozzle_id = ? AND id <> ? AND d_move IS NOT NULL AND deleted_at IS NULL AND "
      "CAST(ROUND(COALESCE(volume, 0) * 100) AS INTEGER) > 0 ORDER BY d_move DESC, rowid DESC LIMIT 1",
      {database::Value(nozzle_id), database::Value(except_fueling_order_id)}};
  auto rows = DORVANT_TRY(from_db(database::run(conn, select)));
  if (!DORVANT_TRY(from_db(rows.next()))) return std::optional<BilledPourFigures>();
  const auto volume = sqlite3_column_int64(rows.stmt(), 0);
  const auto amount = sqlite3_column_int64(rows.stmt(), 1);
  // A negative amount would turn into a huge one when cast to unsigned, so such a row gives no
  // figures.
  if (volume < 0 || amount < 0) return std::optional<BilledPourFigures>();
  return std::optional<BilledPourFigures>(
      BilledPourFigures{static_cast<std::uint64_t>(volume), static_cast<std::uint64_t>(amount)});
}

namespace {

// The series of a row of nozzle_last_pour_figures made for the record of a billed pour alone, with
// no figures read on the idle nozzle yet (save_nozzle_billed_pour_record): no series of the record
// is below 0.
constexpr std::int64_t kNoFiguresSeries = -1;

// The record kept for `order_id` from a row's columns `at` to `at + 2` (its number, volume and
// amount): none where they cannot be a pump's record.
std::optional<BilledPourRecord> kept_record_at(sqlite3_stmt* stmt, int at, std::string order_id) {
  // The values are read at full 64-bit width and tested before they are narrowed. Cast directly, a
  // stored number of 256 would become 0 and pass for a valid one.
  const auto snr = sqlite3_column_int64(stmt, at);
  const auto volume = sqlite3_column_int64(stmt, at + 1);
  const auto amount = sqlite3_column_int64(stmt, at + 2);
  // A volume of 0 is refused while an amount of 0 is allowed: a record has to stand for a pour,
  // but the pour may have cost nothing.
  if (snr < 0 || snr > UINT8_MAX || volume <= 0 || volume > UINT32_MAX || amount < 0 || amount > UINT32_MAX)
    return std::nullopt;
  return BilledPourRecord{std::move(order_id), static_cast<std::uint8_t>(snr), static_cast<std::uint32_t>(volume),
                          static_cast<std::uint32_t>(amount)};
}

}  // namespace

// Stores the figures read on the idle nozzle, marked with the series current at that time so that
// a later lookup can tell whether at_total still belongs to the running count. The row also holds
// the billed record of save_nozzle_billed_pour_record; the update does not name those columns, so
// they survive.
types::Result<void> save_nozzle_last_pour_figures(const database::Conn& conn, std::string_view nozzle_id,
                                                  const LastPourFigures& figures, const types::UtcTime& now) {
  const auto series = DORVANT_TRY(current_series(conn, nozzle_id));
  // SQLite integers are signed 64-bit, so at_total is capped at their maximum. A larger value
  // would be stored as negative, and the lookup would then refuse the whole row.
  const database::BuiltStatement upsert{
      "INSERT INTO nozzle_last_pour_figures (nozzle_id, volume, at_total, series, read_at) VALUES (?, ?, ?, ?, ?) "
      "ON CONFLICT (nozzle_id) DO UPDATE SET volume = excluded.volume, at_total = excluded.at_total, series = "
      "excluded.series, read_at = excluded.read_at",
      {database::Value(nozzle_id), database::Value(std::int64_t{figures.volume}),
       database::Value(static_cast<std::int64_t>(std::min<std::uint64_t>(figures.at_total, INT64_MAX))),
       database::Value(series), database::Value(database::datetime_to_text(now))}};
  DORVANT_TRY(from_db(database::execute(conn, upsert)));
  return {};
}

// Returns the kept figures, adjusted to the series that is current now. None means that there is
// no row, that its numbers are out of range, or that the row was made for a billed record alone.
types::Result<std::optional<LastPourFigures>> find_nozzle_last_pour_figures(const database::Conn& conn,
                                                                            std::string_view nozzle_id) {
  const auto series = DORVANT_TRY(current_series(conn, nozzle_id));
  const database::BuiltStatement select{
      "SELECT volume, at_total, series FROM nozzle_last_pour_figures WHERE nozzle_id = ?",
      {database::Value(nozzle_id)}};
  auto rows = DORVANT_TRY(from_db(database::run(conn, select)));
  if (!DORVANT_TRY(from_db(rows.next()))) return std::optional<LastPourFigures>();
  const auto volume = sqlite3_column_int64(rows.stmt(), 0);
  const auto at_total = sqlite3_column_int64(rows.stmt(), 1);
  if (volume < 0 || volume > UINT32_MAX || at_total < 0) return std::optional<LastPourFigures>();
  // A row made for a billed record carries that pour's volume and an at_total of 0, which would
  // pass the range test above. The series mark is what keeps it from being taken for figures read
  // on the nozzle.
  if (sqlite3_column_int64(rows.stmt(), 2) == kNoFiguresSeries) return std::optional<LastPourFigures>();
  LastPourFigures kept{static_cast<std::uint32_t>(volume), static_cast<std::uint64_t>(at_total)};
  // Once the count has begun again, a total from the old series cannot be compared with the new
  // one. The volume is still good and is returned, with at_total set to 0 and `bounded` to false
  // so that the total is not relied on.
  if (sqlite3_column_int64(rows.stmt(), 2) != series) {
    kept.at_total = 0;
    kept.bounded = false;
  }
  return std::optional<LastPourFigures>(kept);
}

// Keeps the pump's record of one billed pour in the row that also holds the idle figures. On
// conflict the four billed columns alone are replaced, so figures already read keep their series
// and their time. One record is held per nozzle, and saving the next pour's record drops the one
// before.
types::Result<void> save_nozzle_billed_pour_record(const database::Conn& conn, std::string_view nozzle_id,
                                                   const BilledPourRecord& record, const types::UtcTime& now) {
  // A row made here holds no figures read on the idle nozzle: series -1 (before every series of the
  // record) marks it, and find_nozzle_last_pour_figures reads none from it until they are read.
  const database::BuiltStatement upsert{
      "INSERT INTO nozzle_last_pour_figures (nozzle_id, volume, at_total, series, read_at, billed_order_id, "
      "billed_snr, billed_volume, billed_amount) VALUES (?1, ?3, 0, ?7, ?6, ?2, ?4, ?3, ?5) ON CONFLICT (nozzle_id) "
      "DO UPDATE SET billed_order_id = excluded.billed_order_id, billed_snr = excluded.billed_snr, billed_volume = "
      "excluded.billed_volume, billed_amount = excluded.billed_amount",
      {database::Value(nozzle_id), database::Value(record.order_id), database::Value(std::int64_t{record.volume}),
       database::Value(std::int64_t{record.snr}), database::Value(std::int64_t{record.amount}),
       database::Value(database::datetime_to_text(now)), database::Value(kNoFiguresSeries)}};
  DORVANT_TRY(from_db(database::execute(conn, upsert)));
  return {};
}

types::Result<std::optional<BilledPourRecord>> find_nozzle_billed_pour_record(const database::Conn& conn,
                                                                              std::string_view nozzle_id) {
  // The newest pour billed on the nozzle as find_nozzle_last_pour takes it, and the record kept
  // only where it is that pour's order's.
  const database::BuiltStatement select{
      "SELECT p.billed_order_id, p.billed_snr, p.billed_volume, p.billed_amount FROM nozzle_last_pour_figures p "
      "WHERE p.nozzle_id = ?1 AND p.billed_order_id IS NOT NULL AND p.billed_order_id = (SELECT o.id FROM " +
          std::string(kBilledPoursOnNozzle) + std::string(kNewestBilledFirst) + " LIMIT 1)",
      {database::Value(nozzle_id)}};
  // If the record kept is for order A and a newer pour of order B has been billed since, the ids
  // differ and no record is returned. A's can then still be had from
  // find_nozzle_record_before_newest_pour.
  auto rows = DORVANT_TRY(from_db(database::run(conn, select)));
  if (!DORVANT_TRY(from_db(rows.next()))) return std::optional<BilledPourRecord>();
  const auto* order = reinterpret_cast<const char*>(sqlite3_column_text(rows.stmt(), 0));
  if (!order) return std::optional<BilledPourRecord>();
  return kept_record_at(rows.stmt(), 1, order);
}

// Serves the time between the billing of a pour and the saving of its record, when the row still
// holds the record of the pour before. The result is none when fewer than two pours are billed,
// when the newest was recovered, or when the kept record belongs to some other order.
types::Result<std::optional<BilledPourRecord>> find_nozzle_record_before_newest_pour(const database::Conn& conn,
                                                                                     std::string_view nozzle_id) {
  // The two newest pours billed on the nozzle, ordered as find_nozzle_billed_pour_record takes
  // them (one row a fuelling order, however often it was armed), and whether the newest was
  // recovered from the totaliser.
  const database::BuiltStatement billed{
      "SELECT o.id, EXISTS (SELECT 1 FROM recovered_pour_orders r WHERE r.order_id = o.id) FROM " +
          std::string(kBilledPoursOnNozzle) + " GROUP BY f.id" + std::string(kNewestBilledFirst) + " LIMIT 2",
      {database::Value(nozzle_id)}};
  auto rows = DORVANT_TRY(from_db(database::run(conn, billed)));
  if (!DORVANT_TRY(from_db(rows.next()))) return std::optional<BilledPourRecord>();
  // The first row is the newest pour and is used for this test alone; the next step moves on to
  // the pour before it, whose order id is wanted.
  if (sqlite3_column_int(rows.stmt(), 1) != 0) return std::optional<BilledPourRecord>();
  if (!DORVANT_TRY(from_db(rows.next()))) return std::optional<BilledPourRecord>();
  const auto* before = reinterpret_cast<const char*>(sqlite3_column_text(rows.stmt(), 0));
  if (!before) return std::optional<BilledPourRecord>();
  // SQLite's text pointer lasts only until the statement is stepped or reset, so the id is copied
  // into a string before it goes into the second query and the result.
  const std::string before_id(before);
  const database::BuiltStatement select{
      "SELECT billed_snr, billed_volume, billed_amount FROM nozzle_last_pour_figures WHERE "
      "nozzle_id = ? AND billed_order_id = ?",
      {database::Value(nozzle_id), database::Value(before_id)}};
  auto kept = DORVANT_TRY(from_db(database::run(conn, select)));
  if (!DORVANT_TRY(from_db(kept.next()))) return std::optional<BilledPourRecord>();
  return kept_record_at(kept.stmt(), 0, before_id);
}

namespace {

// The reading a pour past `volume_total` begins at: the nozzle's newest reading at or below it in
// the current series of its record that kept its tank (its id and that tank), none without one.
struct TankReading {
  // Kept along with the tank because find_nozzle_tank_move_since looks for moves written after
  // this very row.
  std::int64_t id = 0;
  std::string tank_id;
};
// The newest row by id at or below the count is taken. With 1000 read on tank T1, then a move,
// then 1500 read on T2, a count of 1200 gives the first reading and T1, and 1500 gives the last
// and T2.
types::Result<std::optional<TankReading>> tank_reading_at(const database::Conn& conn, std::string_view nozzle_id,
                                                          std::uint64_t volume_total) {
  const auto series = DORVANT_TRY(current_series(conn, nozzle_id));
  // The row of a move repeats the count and tank of the reading before it under a higher id. Were
  // it accepted here, the tank would come out the same, but find_nozzle_tank_move_since would
  // start its search past the move and miss it.
  const database::BuiltStatement select{
      "SELECT id, tank_id FROM nozzle_totaliser_readings WHERE nozzle_id = ?1 AND series = ?2 AND volume_total <= ?3 "
      "AND tank_id IS NOT NULL AND source <> ?4 ORDER BY id DESC LIMIT 1",
      {database::Value(nozzle_id), database::Value(series), database::Value(static_cast<std::int64_t>(volume_total)),
       database::Value(kMovedSource)}};
  auto rows = DORVANT_TRY(from_db(database::run(conn, select)));
  if (!DORVANT_TRY(from_db(rows.next()))) return std::optional<TankReading>();
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(rows.stmt(), 1));
  if (!text) return std::optional<TankReading>();
  return std::optional<TankReading>(TankReading{sqlite3_column_int64(rows.stmt(), 0), text});
}

}  // namespace

// Names the tank a pour beginning at this count drew from when it began. None means that the
// current series has no reading at or below the count that kept a tank. A move made after that
// reading does not show here; find_nozzle_tank_move_since reports it.
types::Result<std::optional<std::string>> find_nozzle_tank_at(const database::Conn& conn, std::string_view nozzle_id,
                                                              std::uint64_t volume_total) {
  const auto reading = DORVANT_TRY(tank_reading_at(conn, nozzle_id, volume_total));
  if (!reading) return std::optional<std::string>();
  return std::optional<std::string>(reading->tank_id);
}

// Gives the time of the newest reading at or below the count in the current series, leaving out
// moves and interval armings. Suppose 900 was read at 09:00, 1000 at 09:10 and 1000 again, as an
// arming, at 09:20. For a count of 1000 the answer is 09:20, or 09:10 with first_at_its_count,
// which goes back over the unbroken run at that count.
types::Result<std::optional<types::UtcTime>> find_nozzle_reading_taken_at(const database::Conn& conn,
                                                                          std::string_view nozzle_id,
                                                                          std::uint64_t volume_total,
                                                                          bool first_at_its_count) {
  // `n` is the newest fitting reading. The run before it is bounded by the last earlier reading
  // with another count or series, and COALESCE to 0 lets the run go back to the first row when
  // there is none. Ordering by id with LIMIT 1 then takes the earliest of the run. A reading of
  // source ?6, ?7 or ?9 gives the time of the reading before it, in whichever series, or its own
  // time when it has no predecessor.
  const auto series = DORVANT_TRY(current_series(conn, nozzle_id));
  // The reading that begins a series was kept when the readings confirmed the set (or the pump's
  // figures found the move to it no pour), maybe long after the pump first answered that count
  // (the core stopped meanwhile): the till last read a count before it with the reading before.
  // With `first_at_its_count`, the first of the readings in a row at the newest one's count (?8).
  const database::BuiltStatement select{
      "WITH n AS (SELECT id, volume_total FROM nozzle_totaliser_readings WHERE nozzle_id = ?1 AND series = ?2 AND "
      "volume_total <= ?3 AND source NOT IN (?4, ?5) ORDER BY id DESC LIMIT 1) "
      "SELECT CASE WHEN r.source IN (?6, ?7, ?9) THEN COALESCE((SELECT p.taken_at FROM nozzle_totaliser_readings p "
      "WHERE p.nozzle_id = ?1 AND p.id < r.id AND p.source NOT IN (?4, ?5) ORDER BY p.id DESC LIMIT 1), r.taken_at) "
      "ELSE r.taken_at END FROM nozzle_totaliser_readings r, n WHERE r.nozzle_id = ?1 AND r.series = ?2 AND "
      "r.source NOT IN (?4, ?5) AND (r.id = n.id OR (?8 AND r.id < n.id AND r.volume_total = n.volume_total AND "
      "r.id > COALESCE((SELECT MAX(o.id) FROM nozzle_totaliser_readings o WHERE o.nozzle_id = ?1 AND o.id < n.id "
      "AND o.source NOT IN (?4, ?5) AND (o.series <> ?2 OR o.volume_total <> n.volume_total)), 0))) "
      "ORDER BY r.id LIMIT 1",
      {database::Value(nozzle_id), database::Value(series), database::Value(static_cast<std::int64_t>(volume_total)),
       database::Value(kMovedSource), database::Value(kIntervalSource), database::Value(std::string_view("confirmed")),
       database::Value(kConfirmedPastPoursSource), database::Value(std::int64_t{first_at_its_count ? 1 : 0}),
       database::Value(kAcrossTheWrapSource)}};
  auto rows = DORVANT_TRY(from_db(database::run(conn, select)));
  if (!DORVANT_TRY(from_db(rows.next()))) return std::optional<types::UtcTime>();
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(rows.stmt(), 0));
  return text ? database::datetime_from_text(text) : std::optional<types::UtcTime>();
}

// Notes on the record that the nozzle now draws from another tank. It has to be called after the
// nozzle's row has its new tank, because the change is found by comparing that row with the newest
// reading. The result is true when a move stands at the end of the record, whether written now or
// before. Without a reading there is no boundary to mark, so the answer is false.
types::Result<bool> keep_nozzle_tank_move(const database::Conn& conn, std::string_view nozzle_id,
                                          const types::UtcTime& now) {
  const database::BuiltStatement newest{
      "SELECT r.source = ?2, r.tank_id IS (SELECT tank_id FROM nozzles WHERE id = ?1) FROM nozzle_totaliser_readings r "
      "WHERE r.nozzle_id = ?1 ORDER BY r.id DESC LIMIT 1",
      {database::Value(nozzle_id), database::Value(kMovedSource)}};
  auto rows = DORVANT_TRY(from_db(database::run(conn, newest)));
  if (!DORVANT_TRY(from_db(rows.next()))) return false;
  // Two moves with no reading between them share one row, which names the tank of the last real
  // reading. Going from T1 to T2 to T3 leaves a single move from T1.
  if (sqlite3_column_int(rows.stmt(), 0) != 0) return true;  // a move already waits for its reading
  // The tank was compared with IS, so a nozzle without a tank whose reading has none either counts
  // as unchanged.
  if (sqlite3_column_int(rows.stmt(), 1) != 0) return false;
  // The count and the tank of the newest reading: the move reaches no further than it, and the
  // pours past it until the next reading may be either tank's.
  const database::BuiltStatement insert{
      "INSERT INTO nozzle_totaliser_readings (nozzle_id, series, volume_total, source, fueling_order_id, taken_at, "
      "tank_id) SELECT nozzle_id, series, volume_total, ?2, NULL, ?3, tank_id FROM nozzle_totaliser_readings "
      "WHERE nozzle_id = ?1 ORDER BY id DESC LIMIT 1",
      {database::Value(nozzle_id), database::Value(kMovedSource), database::Value(database::datetime_to_text(now))}};
  // This row also makes record_totaliser_reading keep the next reading even when its count is the
  // same. That reading carries the new tank and ends the stretch that may belong to either.
  DORVANT_TRY(from_db(database::execute(conn, insert)));
  return true;
}

// Tells whether the nozzle was moved after the reading a pour at this count begins from. With 1000
// read on T1, a move, and 1500 read on T2, a count of 1200 finds the move away from T1, while 1500
// finds none. If several moves followed, the earliest is returned, as it is the one that ended the
// stretch on the first tank.
types::Result<std::optional<NozzleTankMove>> find_nozzle_tank_move_since(const database::Conn& conn,
                                                                         std::string_view nozzle_id,
                                                                         std::uint64_t volume_total) {
  const auto reading = DORVANT_TRY(tank_reading_at(conn, nozzle_id, volume_total));
  if (!reading) return std::optional<NozzleTankMove>();
  const database::BuiltStatement select{
      "SELECT tank_id, taken_at FROM nozzle_totaliser_readings WHERE nozzle_id = ?1 AND id > ?2 AND source = ?3 "
      "ORDER BY id LIMIT 1",
      {database::Value(nozzle_id), database::Value(reading->id), database::Value(kMovedSource)}};
  auto rows = DORVANT_TRY(from_db(database::run(conn, select)));
  if (!DORVANT_TRY(from_db(rows.next()))) return std::optional<NozzleTankMove>();
  NozzleTankMove move;
  // Either column may be NULL, and then the field keeps its default. The move is still reported,
  // so a caller has to allow for a missing tank or time.
  if (const auto* tank = reinterpret_cast<const char*>(sqlite3_column_text(rows.stmt(), 0))) move.from_tank_id = tank;
  if (const auto* at = reinterpret_cast<const char*>(sqlite3_column_text(rows.stmt(), 1)))
    move.moved_at = database::datetime_from_text(at);
  return std::optional<NozzleTankMove>(std::move(move));
}

// Returns the count the order's interval starts at, after any move or new series has changed it.
// None means the order was not armed, which is different from being armed at 0.
types::Result<std::optional<std::uint64_t>> find_fueling_arming(const database::Conn& conn,
                                                                std::string_view fueling_order_id) {
  const database::BuiltStatement select{"SELECT volume_total FROM fueling_order_arming WHERE fueling_order_id = ?",
                                        {database::Value(fueling_order_id)}};
  auto rows = DORVANT_TRY(from_db(database::run(conn, select)));
  if (!DORVANT_TRY(from_db(rows.next()))) return std::optional<std::uint64_t>();
  return std::optional<std::uint64_t>(static_cast<std::uint64_t>(sqlite3_column_int64(rows.stmt(), 0)));
}

// Looks at the newest armed sale of the nozzle, leaving out recovered orders, and returns its
// order id if it ended without pouring. Ended means closed, or deleted on either the fuelling
// order or its order. An earlier sale of that kind is not reported once a newer one has been
// armed.
types::Result<std::optional<std::string>> find_unpoured_gone_sale(const database::Conn& conn,
                                                                  std::string_view nozzle_id) {
  const database::BuiltStatement newest{
      "SELECT i.order_id, CAST(ROUND(COALESCE(f.volume, 0) * 100) AS INTEGER) = 0 AND (f.d_move IS NOT NULL OR "
      "f.deleted_at IS NOT NULL OR o.deleted_at IS NOT NULL) "
      "FROM fueling_order_arming a JOIN fueling_order f ON f.id = a.fueling_order_id "
      "JOIN order_items i ON i.id = f.order_item_id JOIN orders o ON o.id = i.order_id "
      "WHERE a.nozzle_id = ? AND i.order_id NOT IN (SELECT order_id FROM recovered_pour_orders) "
      "ORDER BY a.rowid DESC LIMIT 1",
      {database::Value(nozzle_id)}};
  auto rows = DORVANT_TRY(from_db(database::run(conn, newest)));
  // The second column is 0 for a sale still open or one that poured something. A volume is judged
  // after rounding, so 0.004 counts as not poured.
  if (!DORVANT_TRY(from_db(rows.next())) || sqlite3_column_int64(rows.stmt(), 1) == 0)
    return std::optional<std::string>();
  const auto* order_id = reinterpret_cast<const char*>(sqlite3_column_text(rows.stmt(), 0));
  return order_id ? std::optional<std::string>(order_id) : std::nullopt;
}

// Works out the count up to which the nozzle's pours are billed, so that anything past it is
// unbilled. The start is the highest arming of the current series, else the first reading of a
// later series, else the first reading kept for a nozzle not yet armed. None means it cannot be
// told, for example while a sale is open, and must not be read as 0. The order passed in is one
// whose preset has not gone out, and it is ignored throughout.
types::Result<std::optional<std::uint64_t>> find_nozzle_billed_total(
    const database::Conn& conn, std::string_view nozzle_id, std::optional<std::string_view> unsent_fueling_order_id) {
  // Only the current series counts: a totaliser that went back (a pump replaced, a counter reset)
  // began a new one, and no pour is billed against an older series. The pump's totaliser only
  // grows within a series, so its newest sale is the one armed at the highest reading (a sale
  // released unpoured and the next one may share it), whatever order the rows were written in.
  // Each such fuelling order must still be there and be done with.
  const auto series = DORVANT_TRY(current_series(conn, nozzle_id));
  // The joins are outer ones so that an arming whose fuelling order is gone still yields a row,
  // with `present` 0, and makes the total unknown. Inner joins would hide it, and the next lower
  // arming would not be found either, as the count must equal the maximum. An arming without a
  // reading is counted in series 0.
  const database::BuiltStatement newest{
      "SELECT a.volume_total, f.id IS NOT NULL, CAST(ROUND(COALESCE(f.volume, 0) * 100) AS INTEGER), "
      "f.d_move IS NOT NULL OR f.deleted_at IS NOT NULL OR o.deleted_at IS NOT NULL, COALESCE(f.rowid, 0) "
      "FROM fueling_order_arming a LEFT JOIN fueling_order f ON f.id = a.fueling_order_id "
      "LEFT JOIN order_items i ON i.id = f.order_item_id LEFT JOIN orders o ON o.id = i.order_id "
      "LEFT JOIN nozzle_totaliser_readings r ON r.fueling_order_id = a.fueling_order_id "
      "WHERE a.nozzle_id = ?1 AND COALESCE(r.series, 0) = ?2 AND a.fueling_order_id <> ?3 AND a.volume_total = "
      "(SELECT MAX(b.volume_total) FROM fueling_order_arming b LEFT JOIN nozzle_totaliser_readings s "
      "ON s.fueling_order_id = b.fueling_order_id WHERE b.nozzle_id = ?1 AND COALESCE(s.series, 0) = ?2 AND "
      "b.fueling_order_id <> ?3)",
      {database::Value(nozzle_id), database::Value(series),
       database::Value(unsent_fueling_order_id.value_or(std::string_view()))}};
  std::optional<std::uint64_t> billed;
  std::int64_t last_row = 0;
  bool armed_there = false;
  auto rows = DORVANT_TRY(from_db(database::run(conn, newest)));
  while (DORVANT_TRY(from_db(rows.next()))) {
    armed_there = true;
    const auto armed = sqlite3_column_int64(rows.stmt(), 0);
    const bool present = sqlite3_column_int(rows.stmt(), 1) != 0;
    const auto poured = sqlite3_column_int64(rows.stmt(), 2);
    const bool done = sqlite3_column_int(rows.stmt(), 3) != 0;
    // One order at the highest arming that is missing or still open makes the whole answer none,
    // because what it pours is not settled.
    if (!present || !done || armed < 0 || poured < 0) return std::optional<std::uint64_t>();
    const auto total = static_cast<std::uint64_t>(armed) + static_cast<std::uint64_t>(poured);
    // Orders may share the highest arming: one released with nothing poured and one with 7.50,
    // both armed at 1000, give 1000 and 1750, and 1750 stands.
    billed = std::max(billed.value_or(0), total);
    // The highest rowid among these fuelling orders marks the point after which the check at the
    // end looks for orders that were not armed.
    last_row = std::max<std::int64_t>(last_row, sqlite3_column_int64(rows.stmt(), 4));
  }
  const database::Value unsent =
      unsent_fueling_order_id ? database::Value(*unsent_fueling_order_id) : database::Value("");
  // Series 0 is left to the branch below, which relies on nozzle_first_reading instead.
  if (!armed_there && series > 0) {
    // A series no sale was armed in yet begins at its first reading; a sale of the nozzle still
    // open without an arming may have poured on it.
    const database::BuiltStatement first{
        "SELECT volume_total FROM nozzle_totaliser_readings WHERE nozzle_id = ? AND series = ? ORDER BY id LIMIT 1",
        {database::Value(nozzle_id), database::Value(series)}};
    const auto reading = DORVANT_TRY(from_db(database::query_integer(conn, first)));
    if (reading < 0) return std::optional<std::uint64_t>();
    const database::BuiltStatement open_unarmed{
        "SELECT COUNT(*) FROM fueling_order g LEFT JOIN fueling_order_arming b ON b.fueling_order_id = g.id "
        "WHERE g.nozzle_id = ? AND g.d_move IS NULL AND g.deleted_at IS NULL AND b.fueling_order_id IS NULL "
        "AND g.id <> ?",
        {database::Value(nozzle_id), unsent}};
    // An order open without an arming may be pouring on the new count by an amount that is not
    // known, so no total is given. Otherwise the series' first reading is the total as it stands,
    // and the check at the end is not run for it.
    if (DORVANT_TRY(from_db(database::query_integer(conn, open_unarmed))) != 0) return std::optional<std::uint64_t>();
    return std::optional<std::uint64_t>(static_cast<std::uint64_t>(reading));
  }
  if (!armed_there) {
    // Never armed: the first reading the till kept, when no fuelling order came after it.
    const database::BuiltStatement first{
        "SELECT volume_total, fueling_rowid FROM nozzle_first_reading WHERE nozzle_id = ?",
        {database::Value(nozzle_id)}};
    auto kept = DORVANT_TRY(from_db(database::run(conn, first)));
    // `billed` is still empty here, so a nozzle with neither an arming nor a first reading gives
    // none.
    if (!DORVANT_TRY(from_db(kept.next()))) return billed;
    const auto reading = sqlite3_column_int64(kept.stmt(), 0);
    if (reading < 0) return billed;
    billed = static_cast<std::uint64_t>(reading);
    // The rowid kept with the first reading takes the place of the last armed order's. Fuelling
    // orders up to it were written before that reading, so their pours are already in the count.
    last_row = sqlite3_column_int64(kept.stmt(), 1);
  }
  if (!billed) return billed;
  // A fuelling order of the nozzle written after those and never armed: its pour is not counted.
  // The sale whose preset still waits for this reading has poured nothing, and so has one removed
  // unpoured (a sale refused before its preset went to the pump).
  const database::BuiltStatement unarmed{
      "SELECT COUNT(*) FROM fueling_order g LEFT JOIN fueling_order_arming b ON b.fueling_order_id = g.id "
      "LEFT JOIN order_items i ON i.id = g.order_item_id LEFT JOIN orders o ON o.id = i.order_id "
      "WHERE g.nozzle_id = ? AND g.rowid > ? AND b.fueling_order_id IS NULL AND g.id <> ? "
      "AND NOT ((g.deleted_at IS NOT NULL OR o.deleted_at IS NOT NULL) AND COALESCE(CAST(g.volume AS REAL), 0) = 0)",
      {database::Value(nozzle_id), database::Value(last_row), unsent}};
  // With last_row at 30, an unarmed order in row 31 that was closed with 5.00 makes the total
  // unknown, as its pour shows in no arming. The same order deleted with a volume of 0 is not
  // counted and the total stands.
  if (DORVANT_TRY(from_db(database::query_integer(conn, unarmed))) != 0) return std::optional<std::uint64_t>();
  return billed;
}

// Keeps the first count seen on a nozzle that has no arming, as the starting point
// find_nozzle_billed_total falls back on. Nothing is kept while a fuelling order is open there,
// because its pour could lie on either side of the count. Returns true if this call wrote the row;
// one already kept is not replaced.
types::Result<bool> keep_nozzle_first_reading(const database::Conn& conn, std::string_view nozzle_id,
                                              std::uint64_t volume_total, const types::UtcTime& now) {
  // The conditions and the newest fuelling order's rowid are read in the same statement that
  // inserts, so they describe one state of the tables. A nozzle without fuelling orders gets rowid
  // 0, and an order written later then counts as coming after the reading.
  const database::BuiltStatement insert{
      "INSERT OR IGNORE INTO nozzle_first_reading (nozzle_id, volume_total, fueling_rowid, created_at) "
      "SELECT ?1, ?2, (SELECT COALESCE(MAX(rowid), 0) FROM fueling_order WHERE nozzle_id = ?1), ?3 "
      "WHERE NOT EXISTS (SELECT 1 FROM fueling_order_arming WHERE nozzle_id = ?1) "
      "AND NOT EXISTS (SELECT 1 FROM fueling_order WHERE nozzle_id = ?1 AND d_move IS NULL AND deleted_at IS NULL)",
      {database::Value(nozzle_id), database::Value(static_cast<std::int64_t>(volume_total)),
       database::Value(database::datetime_to_text(now))}};
  return DORVANT_TRY(from_db(database::execute(conn, insert))) > 0;
}

}  // namespace dorvant::repositories
