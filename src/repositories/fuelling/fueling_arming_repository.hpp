#pragma once
// What the pump showed when an order was armed on its nozzle: its volume totaliser just before
// the preset was sent. A pour open since before a restart takes figures from its pump only when
// the totaliser has moved past this reading; otherwise the pump's figures are an older sale's.
// Kept in `fueling_order_arming`, one row per fuelling order, on this till only, and as a
// reading in the nozzle's record `nozzle_totaliser_readings` (every reading the till took of the
// totaliser, with its time and source, in series: a reading below what the series reached begins
// the next one, and nothing is billed across two series).
//
//   DORVANT_TRY(insert_fueling_arming(conn, fueling_order_id, nozzle_id, total, now));   // in the start's transaction
//   const auto armed = DORVANT_TRY(find_fueling_arming(conn, fueling_order_id));     // none: never armed
//   const auto billed = DORVANT_TRY(find_nozzle_billed_total(conn, nozzle_id));       // none: not known
//   const bool kept = DORVANT_TRY(keep_nozzle_first_reading(conn, nozzle_id, total, now));
//
// A nozzle that never sold through the till has no arming: its first reading the till took while
// no pour could run there is kept in `nozzle_first_reading` (one row per nozzle, this till only)
// and stands for the billed reading until a sale is armed there.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "database/statement_exec.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/decimal.hpp"
#include "shared/types/time.hpp"

namespace dorvant::repositories {

// One reading in the nozzle's record of totaliser readings: the series it belongs to (a
// reading below what the series already reached begins the next one), whether it began it, and
// how far the series reached before it.
struct TotaliserReading {
  std::int64_t series = 0;
  bool new_series = false;
  std::optional<std::uint64_t> reach;
  bool kept = false;  // added to the record (else it was the newest reading again)
};

// Keeps a reading the till took of the nozzle's totaliser (source: how it was taken, "idle"),
// unless it is the record's newest reading again. `begins_series`: the reading begins the next
// series whatever it stands at (a jump past what the nozzle could pour, confirmed). A reading
// that begins a series arms the nozzle's open fuelling orders again at it: a pour is measured
// within one series (call it in a transaction).
[[nodiscard]] types::Result<TotaliserReading> record_totaliser_reading(
    const database::Conn& conn, std::string_view nozzle_id, std::uint64_t volume_total, std::string_view source,
    const types::UtcTime& now, bool begins_series = false);

// The source of the reading a confirmed count begins its series at when pours were billed on the
// nozzle while it was doubted: the series begins past them (they were poured on the new count),
// and so they are the new series' own pours (see find_nozzle_last_pour), whichever series their
// armings stand in.
inline constexpr std::string_view kConfirmedPastPoursSource = "confirmed past pours";

// A reading of the nozzle's totaliser its record could not believe, and the readings since that
// agreed with it (see fueling_answer_belief.cpp): the first of them, the newest (read past the
// protocol's width when it wrapped), how many, and when the first and the newest were read (on
// the station's clock). Kept in `nozzle_totaliser_doubts` (one row per nozzle, this till only)
// until the readings confirm it or one believed refutes it, so a core started again goes on
// confirming it where the last one stopped. With it, the doubt it took the place of (`superseded`:
// a doubted answer that did not agree with that one, kept behind it), none when there is none.
struct TotaliserDoubt {
  std::uint64_t first_volume = 0;
  std::uint64_t volume = 0;
  int readings = 0;
  types::UtcTime first_seen;
  types::UtcTime last_seen;
};
[[nodiscard]] types::Result<void> save_totaliser_doubt(const database::Conn& conn, std::string_view nozzle_id,
                                                       const TotaliserDoubt& doubt,
                                                       const std::optional<TotaliserDoubt>& superseded = std::nullopt);
[[nodiscard]] types::Result<void> drop_totaliser_doubt(const database::Conn& conn, std::string_view nozzle_id);

// Hundredths of a litre the fuelling orders armed on the nozzle in its current series and closed
// at or after `since` poured: pours billed while a doubted count awaited its confirmation were
// poured on that count, a sale armed on the old count just before it was first read included
// (the caller bounds the sum by the readings' own move). With `armed_since`, only those armed after
// `since` too: begun once the count was read, poured wholly on it.
[[nodiscard]] types::Result<std::uint64_t> find_nozzle_billed_since(const database::Conn& conn,
                                                                    std::string_view nozzle_id,
                                                                    const types::UtcTime& since,
                                                                    bool armed_since = false);

// Where the nozzle's record stands: how far its current series reaches (none before any reading),
// when its newest reading was taken, the flow bound of its own (whole litres a minute; none: the
// default) its readings are held to, the doubt kept on it (none: no reading is doubted), and the
// doubt that one took the place of.
struct TotaliserReach {
  std::optional<std::uint64_t> reach;
  std::optional<types::UtcTime> taken_at;
  std::optional<std::uint32_t> flow_litres_per_minute;
  std::optional<TotaliserDoubt> doubt;
  std::optional<TotaliserDoubt> superseded_doubt;
  // The current series is one begun at a reading believed only across the wrap with no pour
  // (kAcrossTheWrapSource), nothing kept in it since: the count the series before it reached.
  std::optional<std::uint64_t> before_wrap;
  // The reading the current series began at (its first kept; the series reads on from it): none
  // with no series.
  std::optional<std::uint64_t> series_begun;
};
[[nodiscard]] types::Result<TotaliserReach> find_totaliser_reach(const database::Conn& conn,
                                                                 std::string_view nozzle_id);

// Sets the nozzle's flow bound of its own (whole litres a minute, in `nozzle_flow_bounds`, this
// till only), or with none takes it off so the default holds again.
[[nodiscard]] types::Result<void> save_nozzle_flow_bound(const database::Conn& conn, std::string_view nozzle_id,
                                                         std::optional<std::uint32_t> litres_per_minute,
                                                         const types::UtcTime& now);

// The nozzle's flow bound of its own, or none where the default holds.
[[nodiscard]] types::Result<std::optional<std::uint32_t>> find_nozzle_flow_bound(const database::Conn& conn,
                                                                                 std::string_view nozzle_id);

// Records the totaliser read at arming, in the nozzle's current series too (the reading itself
// went through record_totaliser_reading first); a second record of the same fuelling order keeps
// the first.
[[nodiscard]] types::Result<void> insert_fueling_arming(const database::Conn& conn, std::string_view fueling_order_id,
                                                        std::string_view nozzle_id, std::uint64_t volume_total,
                                                        const types::UtcTime& now);
// The order's start has gone out to the pump (`fueling_order_start_sent`, this till only; a second
// note keeps the first), and whether it has. A pump that pours a sale only on the till's start
// has poured nothing for an armed order whose start never went, across a restart too.
[[nodiscard]] types::Result<void> note_fueling_start_sent(const database::Conn& conn, std::string_view fueling_order_id,
                                                          const types::UtcTime& now);
[[nodiscard]] types::Result<bool> fueling_start_sent(const database::Conn& conn, std::string_view fueling_order_id);
// Arms an open fuelling order again, at `volume_total`: its arming and the reading the record
// keeps of it move there, in the series it stands in (the count at its arming was stale, and the
// move past it a pour before the order's; see the answer path's bill_move_before_the_start), and
// the running figures the order took from that move go back to 0.
[[nodiscard]] types::Result<void> move_fueling_arming(const database::Conn& conn, std::string_view fueling_order_id,
                                                      std::uint64_t volume_total);
// Arms a fuelling order made for an interval of the record no order explains, at the reading
// the interval begins (taken before, so it begins no series).
[[nodiscard]] types::Result<void> insert_interval_arming(const database::Conn& conn, std::string_view fueling_order_id,
                                                         std::string_view nozzle_id, std::uint64_t volume_total,
                                                         const types::UtcTime& now);

// The newest pour billed on the nozzle (the fuelling order armed there closed last with litres on
// it; none before any): its volume (hundredths), and whether it was armed in an earlier series of
// the nozzle's record than the current one (a series begun after it closed: an open order is armed
// again in a series begun under it). A pour armed in the series just before a current one begun
// past the pours billed while its count was doubted (kConfirmedPastPoursSource) is of the current
// one: that series' first reading stands past it, counted on the new count. And whether its end
// went unread: armed at the billed reading rather than at a reading of its own (a pour adopted as
// it ran, insert_interval_arming), with no reading of the record where that arming and its volume
// end. Its pour may have begun past that reading, and the count past its end may hold pours keyed
// unseen before it. (A recovered order's interval ends at the reading that found it.) And whether
// its end was read: a reading the pump gave (idle, or one a series began at) is kept after its
// arming, in that arming's series, at the arming plus its volume; or, for an order made for an
// interval no order explained (a pour recovered past a reading), kept in that series at its end
// before it: the reading that found it, which the pump gave once that pour had ended.
// And the reading it was armed at (its fuelling arming), where its pour began.
struct LastBilledPour {
  std::uint64_t volume = 0;
  bool earlier_series = false;
  bool end_unread = false;
  bool end_read = false;
  std::uint64_t armed_at = 0;
};
[[nodiscard]] types::Result<std::optional<LastBilledPour>> find_nozzle_last_pour(const database::Conn& conn,
                                                                                 std::string_view nozzle_id);

// A new series of the nozzle's record begins at `volume_total`, whatever the series before
// reached (the count moved with no pour: see FuelingAnswerRun::moved_without_a_pour); the
// nozzle's open fuelling orders are armed again at it (call it in a transaction). `source`:
// kAcrossTheWrapSource where the count was believed only across the wrap.
[[nodiscard]] types::Result<void> begin_totaliser_series(const database::Conn& conn, std::string_view nozzle_id,
                                                         std::uint64_t volume_total, const types::UtcTime& now,
                                                         std::string_view source = "confirmed");

// The source of a series' first reading believed only across the wrap, with no pour the pump's
// figures of its last pour show (a zero answer after the counter was set just below its wrap
// reads so): a reading after it short of its place, on from the series before, shows that one
// false (see FuelingAnswerRun::believed_total).
inline constexpr std::string_view kAcrossTheWrapSource = "across the wrap";

// Where the price the till knows a nozzle's pump holds came from: a price write the pump accepted,
// or the pump's own answer to a price read.
enum class NozzlePriceSource { Written, Read };

// How a pour no sale explains reached the till: seen on the pump as it ran (it began after every
// price the pump had accepted by then), or found past a reading billed before (it may have come
// before a price set since that reading).
enum class UnsoldPour { Seen, FoundPast };

// The nozzle's pump holds `price` (whole currency units, as a price write carries it) from now on,
// kept with the newest arming of the nozzle so far. `count_known`: the till held a current reading
// of the nozzle when it was set, every pour up to it billed, so every pour found past a reading
// later came after it; else the price is kept as pending with the price set before it (the
// earliest one, when pending already), for the pours found past that reading
// (find_nozzle_poured_price); `unset_price` stands for it where the till set none before and sold
// none there. Call it in a transaction.
[[nodiscard]] types::Result<void> save_nozzle_set_price(const database::Conn& conn, std::string_view nozzle_id,
                                                        std::uint32_t price, NozzlePriceSource source, bool count_known,
                                                        bool presets_carry_price,
                                                        std::optional<types::Decimal> unset_price,
                                                        const types::UtcTime& now);

// The price the nozzle's pump held is pending (set before the till knew its count), none when the
// till set none.
[[nodiscard]] types::Result<std::optional<bool>> find_nozzle_set_price_pending(const database::Conn& conn,
                                                                               std::string_view nozzle_id);

// The till knows the nozzle's count now (a current reading) and every pour past it is billed: the
// price set while pending holds from here on. True when one was pending.
[[nodiscard]] types::Result<bool> settle_nozzle_set_price(const database::Conn& conn, std::string_view nozzle_id);

// A price write to the nozzle's pump is out, its outcome not told yet: `price` kept before the
// write's bytes go, so a core stopped after they went finds it (find_nozzle_price_write). Call
// it before the write is handed to the line; a write kept there replaces the one before.
[[nodiscard]] types::Result<void> save_nozzle_price_write(const database::Conn& conn, std::string_view nozzle_id,
                                                          std::uint32_t price, const types::UtcTime& now);

// The pump's own answer told what became of the write of `price` out on the nozzle: it is no
// longer out. A write of another price kept since stays. Call it in the transaction that keeps
// what the answer told.
[[nodiscard]] types::Result<void> clear_nozzle_price_write(const database::Conn& conn, std::string_view nozzle_id,
                                                           std::uint32_t price);

// The price of the write out on the nozzle (save_nozzle_price_write), none when none is.
[[nodiscard]] types::Result<std::optional<std::uint32_t>> find_nozzle_price_write(const database::Conn& conn,
                                                                                  std::string_view nozzle_id);

// The price the till last set on the nozzle's pump (save_nozzle_set_price: the newest price the
// pump accepted or gave, pending or not), none where it set none.
[[nodiscard]] types::Result<std::optional<types::Decimal>> find_nozzle_set_price(const database::Conn& conn,
                                                                                 std::string_view nozzle_id);

// The price the pump last poured at on the nozzle: the price the till last set there. That is
// the newest price the pump accepted or gave (save_nozzle_set_price), or the one set before it
// for a pour found past a reading while it is pending, unless `presets_carry_price` (a pump that
// takes the sale's price with each preset) and a sale was armed there after it (not an order made
// for a pour no sale explains), whose unit price it then is. With no price set, the unit price of the newest fuelling
// order armed there (the price the station sold at on it); none before any, or where the price set before a pending one
// was none (the catalogue's then). `read_at`, when the till took the reading the pour began
// past: with no price set, an order armed after it counts only where `presets_carry_price` (its
// preset gave the pump its price); none where no other was armed by then.
[[nodiscard]] types::Result<std::optional<types::Decimal>> find_nozzle_poured_price(
    const database::Conn& conn, std::string_view nozzle_id, bool presets_carry_price, UnsoldPour pour,
    std::optional<types::UtcTime> read_at = std::nullopt);

// The figures of the last pour billed on the nozzle (the newest fuelling order there closed with
// a pour, `except_fueling_order_id` left out): its volume and its amount, both in hundredths (of
// a litre, of the money unit). None before any.
struct BilledPourFigures {
  std::uint64_t volume = 0;
  std::uint64_t amount = 0;
};
[[nodiscard]] types::Result<std::optional<BilledPourFigures>> find_nozzle_last_billed_pour(
    const database::Conn& conn, std::string_view nozzle_id, std::string_view except_fueling_order_id);

// The pump's figures of its last pour as last read on the idle nozzle (their volume, in
// hundredths of a litre) and a count its totaliser stood at by then, kept in
// `nozzle_last_pour_figures` (one row per nozzle, this till only) with the series of the
// nozzle's record that count belongs to. Read back, a count of an earlier series than the
// record's current one stands at 0 and is not `bounded`: the pour the figures show may have run
// across the counter's new start, so no count of the new series bounds it; none before any.
//
//   DORVANT_TRY(save_nozzle_last_pour_figures(conn, nozzle_id, {volume, at_total}, now));
//   const auto kept = DORVANT_TRY(find_nozzle_last_pour_figures(conn, nozzle_id));
struct LastPourFigures {
  std::uint32_t volume = 0;
  std::uint64_t at_total = 0;
  bool bounded = true;  // read back: `at_total` is a count of the current series
};
[[nodiscard]] types::Result<void> save_nozzle_last_pour_figures(const database::Conn& conn, std::string_view nozzle_id,
                                                                const LastPourFigures& figures,
                                                                const types::UtcTime& now);
[[nodiscard]] types::Result<std::optional<LastPourFigures>> find_nozzle_last_pour_figures(const database::Conn& conn,
                                                                                          std::string_view nozzle_id);

// The pump's record of the newest pour billed on the nozzle, kept in the nozzle's row of
// `nozzle_last_pour_figures` with the order that pour was billed to: the record's number (0 where
// the pump numbers none), volume and amount (hundredths), as the pump gave them. Read back only
// while that order's pour is the newest billed on the nozzle (a pour billed since, from anything,
// leaves no record of an older one standing); none otherwise. A row made for it alone holds no
// figures read on the idle nozzle: find_nozzle_last_pour_figures reads none from it.
//
//   DORVANT_TRY(save_nozzle_billed_pour_record(conn, nozzle_id, {order_id, snr, volume, amount}, now));
//   const auto record = DORVANT_TRY(find_nozzle_billed_pour_record(conn, nozzle_id));
struct BilledPourRecord {
  std::string order_id;
  std::uint8_t snr = 0;
  std::uint32_t volume = 0;
  std::uint32_t amount = 0;
  friend bool operator==(const BilledPourRecord&, const BilledPourRecord&) = default;
};
[[nodiscard]] types::Result<void> save_nozzle_billed_pour_record(const database::Conn& conn, std::string_view nozzle_id,
                                                                 const BilledPourRecord& record,
                                                                 const types::UtcTime& now);
[[nodiscard]] types::Result<std::optional<BilledPourRecord>> find_nozzle_billed_pour_record(const database::Conn& conn,
                                                                                            std::string_view nozzle_id);

// The record kept for the pour billed on the nozzle just before the newest one, where that is
// the record the row still holds (the newest pour's own was never kept: it closed from the pump's
// figures or its totaliser, its record unread) and the newest pour is no order recovered from the
// totaliser (which may hold several pours). A sale, or a pour nobody sold seen as it ran, is one
// pour on the pump, so its record is numbered next after this one. None otherwise.
//
//   const auto before = DORVANT_TRY(find_nozzle_record_before_newest_pour(conn, nozzle_id));
[[nodiscard]] types::Result<std::optional<BilledPourRecord>> find_nozzle_record_before_newest_pour(
    const database::Conn& conn, std::string_view nozzle_id);

// The tank the nozzle drew from at its newest reading at or below `volume_total` in the current
// series of its record (the tank it had when the reading was taken, or last taken again): a pour
// past that reading came from it. None when no such reading kept its tank.
[[nodiscard]] types::Result<std::optional<std::string>> find_nozzle_tank_at(const database::Conn& conn,
                                                                            std::string_view nozzle_id,
                                                                            std::uint64_t volume_total);

// A nozzle moved to another tank (save_nozzle) is kept on its record, in the transaction of the
// save, as a boundary after its newest reading (its count and the tank it kept; source "moved",
// no reading of its own, never the reading a pour begins at): the next reading taken is kept as a
// reading of its own even at the same count, so the pours past it are the new tank's. A pour found
// past a reading with a move after it, no reading between, may be either tank's. Nothing is kept
// for a nozzle never read, or whose newest reading is of the tank it has now. True when a move
// waits for its reading (kept now, or before with no reading since).
[[nodiscard]] types::Result<bool> keep_nozzle_tank_move(const database::Conn& conn, std::string_view nozzle_id,
                                                        const types::UtcTime& now);

// When the till took the nozzle's newest reading at or below `volume_total` in the current series
// of its record (a count it read, not the start of an interval it billed): a pour past that reading
// came after it. For the reading that begins the series (a counter set or reset confirmed), when it
// took the reading before that one: the pump gave the count before the readings confirmed it. None
// when no such reading is kept. `first_at_its_count`: when the till first read that count, the
// first of the readings in a row at it (a sale armed there later read the same count again), as
// the pump stood at that count since then.
[[nodiscard]] types::Result<std::optional<types::UtcTime>> find_nozzle_reading_taken_at(
    const database::Conn& conn, std::string_view nozzle_id, std::uint64_t volume_total,
    bool first_at_its_count = false);

// The first move kept after the reading find_nozzle_tank_at takes for `volume_total`: the tank the
// nozzle left and when. None when no move came after that reading (or there is no such reading).
struct NozzleTankMove {
  std::optional<std::string> from_tank_id;
  std::optional<types::UtcTime> moved_at;
};
[[nodiscard]] types::Result<std::optional<NozzleTankMove>> find_nozzle_tank_move_since(const database::Conn& conn,
                                                                                       std::string_view nozzle_id,
                                                                                       std::uint64_t volume_total);

// The totaliser the fuelling order was armed at, or none.
[[nodiscard]] types::Result<std::optional<std::uint64_t>> find_fueling_arming(const database::Conn& conn,
                                                                              std::string_view fueling_order_id);

// The order of the newest sale armed on the nozzle (an order made for a pour nobody sold is no
// sale), when it is gone (its pour closed, or the order removed) without a litre poured: the pump
// may still hold its preset. None otherwise.
[[nodiscard]] types::Result<std::optional<std::string>> find_unpoured_gone_sale(const database::Conn& conn,
                                                                                std::string_view nozzle_id);

// The totaliser reading up to which every pour of the nozzle is billed, in the current series of
// its record: the highest reading an arming of the series stored plus that fuelling order's pour
// (hundredths), once the order is closed or removed; in a later series no sale was armed in yet,
// its first reading; on a nozzle never armed, its kept first reading. None when it is not known:
// that fuelling line is gone or still open, a fuelling order without an arming came after it (or
// after the first reading), or the nozzle was never armed and has no first reading. The sale
// whose preset still waits for its totaliser, or one armed that the pump cannot have poured for
// (`unsent_fueling_order_id`), poured nothing: its arming is not counted.
[[nodiscard]] types::Result<std::optional<std::uint64_t>> find_nozzle_billed_total(
    const database::Conn& conn, std::string_view nozzle_id,
    std::optional<std::string_view> unsent_fueling_order_id = std::nullopt);

// Keeps a reading of an idle nozzle's totaliser as its first one, with the newest fuelling order
// of the nozzle then, when the nozzle has no arming, no first reading yet and no open fuelling
// order. True when it was kept.
[[nodiscard]] types::Result<bool> keep_nozzle_first_reading(const database::Conn& conn, std::string_view nozzle_id,
                                                            std::uint64_t volume_total, const types::UtcTime& now);

}  // namespace dorvant::repositories
