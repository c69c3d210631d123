#pragma once
// The small rules the dispenser answer path runs on: writing a pump reading into the fuelling
// line of an open order, whether a start may be sent, which open order a pour belongs to, the
// settle window of the default protocol, and the checks of a card read at the pump. None of
// these touches the database, a pump or the front end; apart from the warning lines of
// `apply_fueling_reading`, they only read their arguments.
//
//   auto applied = apply_fueling_reading(ctx.active_orders(), addr, order_id, 1234, 15425,
//                                        "fueling tick", ClosedPour::Drop);
//   if (applied) { applied->order ... applied->fueling_order ... applied->was_open }
//
// Pump counters: a volume counter counts hundredths of a litre (1234 -> 12.34 l, 1200 -> 12 l),
// an amount counter whole money units.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/client_records.hpp"
#include "records/equipment_records.hpp"
#include "records/order_records.hpp"
#include "station/shared_state.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::usecases {

// The settle window of the default protocol: the counters must stay unchanged this long after
// the pump stopped, and a window whose ticks stopped ends after `kSettleQuietCeiling`.
inline constexpr std::chrono::seconds kSettleQuietWindow{5};
// `kSettleQuietWindow`; a test run on simulated pumps, whose counters are final the moment they
// stop, may shorten it with DORVANT_TEST_SETTLE_WINDOW_MS=<milliseconds> (read once; a value that
// is no whole number from 1 to 5000 is ignored).
std::chrono::milliseconds settle_quiet_window();
inline constexpr std::chrono::seconds kSettleQuietCeiling{2};
// The pause between a preset acknowledgement and the start on pumps with their own transaction.
inline constexpr std::chrono::milliseconds kStartAfterPresetAck{100};
// The preset volume of a pour adopted on a dispenser without a single-pour setting.
inline constexpr std::string_view kAdoptedPresetLitres = "999.99";

// The count a totaliser answer of the dispenser's protocol carries, past which it wraps to 0
// (hundredths of a litre): none when the protocol is not known.
std::optional<std::uint64_t> totaliser_width_of(const records::DispenserEntity& dispenser);

// A pump with its own transaction: Shelf, Sanki, Genuine or Azt. BlueSky, Korvane and a
// dispenser without a port are not.
bool own_transaction_pump(const records::DispenserEntity& dispenser);
// BlueSky or Korvane.
bool default_protocol_pump(const records::DispenserEntity& dispenser);
// Shelf or Genuine: the pump runs an accepted preset by itself once its nozzle is lifted; the
// others pour only on the station's start.
bool pours_preset_on_lift(const records::DispenserEntity& dispenser);
// Sanki: a side that serves one sale at a time. Its preset names the nozzle, but its start, its
// stop, its record of a pour and its status name the side (the status names the nozzle in hand,
// none while every nozzle hangs up). The invariant kept on such a side: a sale whose pour is not
// closed is never unbound from its nozzle, so at most one such sale is open on the side (a start
// while another nozzle has one is refused), and that sale is read back on every status of the side
// that shows nothing running or held there, whichever nozzle it names.
bool serves_one_sale_per_side(const records::DispenserEntity& dispenser);

// What a reading does to a fuelling line that is already closed (has `d_move`).
enum class ClosedPour : std::uint8_t {
  Drop,       // warn "fueling already closed ..." and give no result (ticks)
  Keep,       // change nothing, result with was_open false (settle ceiling, adopted pour)
  Overwrite,  // write the counters, was_open false (the pump's own transaction record)
};

struct AppliedReading {
  records::FuelingOrderEntity fueling_order;  // after the update
  records::OrderEntity order;                 // after the update
  bool was_open = false;                      // the fuelling line had no d_move before
};

// Volume counter in litres (hundredths), amount counter as a whole number.
types::Decimal litres_of_counter(std::uint32_t volume);
types::Decimal money_of_counter(std::uint32_t amount);

// Writes the reading into the fuelling line of the order held in the list (under the list's
// lock) and returns copies taken after the update. No result, after a warning beginning with
// the label and " dropped (addr=", when the order is not in the list, it has no fuelling line
// or that line no fuelling order, or the line is closed and `closed` is Drop.
std::optional<AppliedReading> apply_fueling_reading(station::ActiveOrders& active, std::uint8_t address,
                                                    const std::string& order_id, std::uint32_t volume,
                                                    std::uint32_t amount, std::string_view label, ClosedPour closed);

// The fuelling line of the order (by `fueling_order_item_id`, two empty ids equal), if any.
const records::OrderItemEntity* fueling_line_of(const records::OrderEntity& order);

// Whether a status answer sends the start for the nozzle's order: the nozzle linked, lifted,
// the pump neither delivering, paused nor in error, no settle window, the order not the one the
// operator stopped, and its fuelling line open with volume zero.
bool should_send_start(const records::DispenserFuelingState& state, bool settling,
                       const std::vector<records::OrderEntity>& orders,
                       const std::optional<std::string>& fueling_order_id,
                       const std::optional<std::string>& no_auto_start_order_id);

// No d_move, and the first line with a fuelling order has it open with volume and amount zero.
bool fueling_not_started(const records::OrderEntity& order);
// The same, not deleted and without payments: an order a refused preset may remove.
bool order_not_started(const records::OrderEntity& order);

struct NozzleOrderMatch {
  enum class Kind : std::uint8_t { NotPouring, Found, NotFound };
  Kind kind = Kind::NotPouring;
  std::string order_id;  // with Found
};
// The open order that owns a pour seen on a nozzle without a link: NotPouring for zero counters
// or a state without `start`; else the first order (not `leave_out`) whose first fuelling line
// is open on that nozzle.
NozzleOrderMatch find_order_holding_nozzle(const records::DispenserFuelingState& state, std::uint32_t volume,
                                           std::uint32_t amount, const std::string& nozzle_id,
                                           const std::vector<records::OrderEntity>& orders,
                                           const std::optional<std::string>& leave_out);

// With an id: that nozzle when linked to an order. Without: the only linked nozzle.
records::NozzleEntity* open_fueling_nozzle(records::DispenserEntity& dispenser,
                                           const std::optional<std::string>& nozzle_id);

// At least two seconds since the window's last tick (exactly two counts).
bool settle_quiet_for_2s(const records::SettlingState& window, const types::UtcTime& now);

struct SettleStep {
  bool close = false;
  std::optional<records::SettlingState> window;
};
// One tick through the settle rules: `gate` false keeps nothing open; a pump with its own
// transaction closes at once; the default protocol closes once the same counters are seen at or
// after `quiet_until`, and opens (or restarts) a 5-second window on new counters.
SettleStep settle_step(bool gate, bool own_transaction, const std::optional<records::SettlingState>& window,
                       std::uint32_t volume, std::uint32_t amount, const types::UtcTime& now);
// Equal for the front end: `quiet_until`, `volume` and `amount` (not `last_seen`).
bool same_settle_window(const std::optional<records::SettlingState>& a, const std::optional<records::SettlingState>& b);

// 1..32 -> E01..E32; Dispenser("Invalid error code") otherwise.
types::Result<records::DispenserErrorCode> decode_dispenser_error_code(std::uint8_t code);

// The card number as eight upper-case hex digits (255 -> "000000FF").
std::string card_hw_id(std::uint32_t card_number);
// Why a card read at the pump may not be used now: "card_blocked", "card_expired",
// "card_not_yet_active" (both validity bounds inclusive); none for a usable card.
std::optional<std::string> card_read_refusal(const records::CardEntity& card, const types::UtcTime& now);

}  // namespace dorvant::usecases
