/*
 * Answers the questions a pump status or reading raises: what kind of pump this is, which order
 * and nozzle a pour belongs to, whether a start is due, and when a stopped pour counts as final.
 * The order checks share two lookups, one by the order's fuelling item id and one for the first
 * line carrying a fuelling order, and these can name different lines. Only `apply_fueling_reading`
 * writes to an order, inside the callback of the active order list. The settle rules hold no
 * state: `settle_step` returns the next window, which has to be passed back in on the following
 * tick.
 */
#include "usecases/fuelling/fueling_response_support.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "usecases/usecases_log.hpp"

namespace dorvant::usecases {

template <class T>
using Result = types::Result<T>;

namespace {

using records::DispenserProtocolType;
using records::OrderEntity;

// A dispenser without a port has no protocol, so each pump kind test below answers false for it.
// `own_transaction_pump` and `default_protocol_pump` are therefore not opposites: both are false
// there.
std::optional<DispenserProtocolType> reading_protocol_of(const records::DispenserEntity& d) {
  if (!d.port) return std::nullopt;
  return d.port->protocol;
}

// The index of the order's fuelling line, or none.
std::optional<std::size_t> fueling_line_index(const OrderEntity& order) {
  // Gives an index rather than a pointer so that the read-only `fueling_line_of` and the writing
  // `apply_fueling_reading` can share the lookup. The first match wins.
  for (std::size_t i = 0; i < order.items.size(); ++i) {
    if (order.items[i].id == order.fueling_order_item_id) return i;
  }
  return std::nullopt;
}

// The first line that carries a fuelling order.
const records::FuelingOrderEntity* first_fueling_order(const OrderEntity& order) {
  const auto line = std::ranges::find_if(order.items, [](const auto& i) { return i.fueling_order.has_value(); });
  // Points into the order itself, so it holds only as long as the order and its items stay
  // unchanged.
  return line == order.items.end() ? nullptr : &*line->fueling_order;
}

}  // namespace

bool own_transaction_pump(const records::DispenserEntity& dispenser) {
  const auto p = reading_protocol_of(dispenser);
  // Written as an exclusion: a protocol newly added to the enum would count as having its own
  // transaction until it is named here.
  return p && *p != DispenserProtocolType::BlueSky && *p != DispenserProtocolType::Korvane;
}

std::optional<std::uint64_t> totaliser_width_of(const records::DispenserEntity& dispenser) {
  using P = DispenserProtocolType;
  const auto protocol = reading_protocol_of(dispenser);
  if (!protocol) return std::nullopt;
  switch (*protocol) {
    case P::BlueSky:
    case P::Korvane:
      return 1'000'000'000'000ULL;  // twelve BCD digits
    case P::Shelf:
      // The operand is widened before the shift, as shifting a 32-bit value by 32 is undefined.
      // 4294967295 is the last count, 42949672.95 litres, and the next is 0.
      return std::uint64_t{1} << 32;  // four bytes
    case P::Sanki:
    case P::Genuine:
    case P::Azt:
      return 10'000'000'000ULL;  // ten digits
  }
  return std::nullopt;
}

bool default_protocol_pump(const records::DispenserEntity& dispenser) {
  const auto p = reading_protocol_of(dispenser);
  return p && (*p == DispenserProtocolType::BlueSky || *p == DispenserProtocolType::Korvane);
}

bool pours_preset_on_lift(const records::DispenserEntity& dispenser) {
  const auto p = reading_protocol_of(dispenser);
  return p && (*p == DispenserProtocolType::Shelf || *p == DispenserProtocolType::Genuine);
}

bool serves_one_sale_per_side(const records::DispenserEntity& dispenser) {
  return dispenser.port && dispenser.port->protocol == DispenserProtocolType::Sanki;
}

types::Decimal litres_of_counter(std::uint32_t volume) { return types::Decimal::from_parts(volume, 2)->normalized(); }

// Scale 0 keeps the count whole: 15425 stays 15425, where a volume counter of 15425 would be
// 154.25.
types::Decimal money_of_counter(std::uint32_t amount) { return *types::Decimal::from_parts(amount, 0); }

const records::OrderItemEntity* fueling_line_of(const OrderEntity& order) {
  const auto index = fueling_line_index(order);
  return index ? &order.items[*index] : nullptr;
}

std::optional<AppliedReading> apply_fueling_reading(station::ActiveOrders& active, std::uint8_t address,
                                                    const std::string& order_id, std::uint32_t volume,
                                                    std::uint32_t amount, std::string_view label, ClosedPour closed) {
  // Lookup, checks, write and copying all happen in one callback, so no other user of the list can
  // close or remove the order between them.
  return active.with([&](std::vector<OrderEntity>& orders) -> std::optional<AppliedReading> {
    const auto order = std::ranges::find_if(orders, [&](const OrderEntity& o) { return o.id == order_id; });
    if (order == orders.end()) {
      usecases_logger()->warn("{} dropped (addr={}, order={}, vol={}, amount={}): order not in active_orders", label,
                              address, order_id, volume, amount);
      return std::nullopt;
    }
    const auto index = fueling_line_index(*order);
    if (!index) {
      usecases_logger()->warn("{} dropped (addr={}, order={}): fueling item not found in order", label, address,
                              order_id);
      return std::nullopt;
    }
    auto& line = order->items[*index];
    if (!line.fueling_order) {
      usecases_logger()->warn("{} dropped (addr={}, order={}): item has no fueling_order", label, address, order_id);
      return std::nullopt;
    }
    auto& fo = *line.fueling_order;
    // Taken before the write. Nothing here sets `d_move`, so repeated readings on an open line
    // each report it as open.
    const bool was_open = !fo.d_move.has_value();
    // Take a line closed at 12.34 litres and a late volume of 1300: Drop gives no result, Keep
    // returns the line still at 12.34, and Overwrite returns it at 13.
    if (!was_open && closed == ClosedPour::Drop) {
      usecases_logger()->warn(
          "{} dropped (addr={}, order={}, vol={}, amount={}): fueling already closed with volume={}, amount={}", label,
          address, order_id, volume, amount, fo.volume.to_string(), fo.amount.to_string());
      return std::nullopt;
    }
    // A billed line is never changed by a late reading, save the pump's own transaction record.
    if (was_open || closed == ClosedPour::Overwrite) {
      fo.volume = litres_of_counter(volume);
      fo.amount = money_of_counter(amount);
    }
    // `fo` refers into `*order`, so both copies carry the same updated figures.
    return AppliedReading{fo, *order, was_open};
  });
}

bool should_send_start(const records::DispenserFuelingState& state, bool settling,
                       const std::vector<OrderEntity>& orders, const std::optional<std::string>& fueling_order_id,
                       const std::optional<std::string>& no_auto_start_order_id) {
  // Has to come first: two empty optionals compare equal, so without it a nozzle with no link
  // could match an order that has no id.
  if (!fueling_order_id) return false;
  if (state.nozzle_down || state.start || state.pause || state.is_error || settling) return false;
  if (no_auto_start_order_id == fueling_order_id) return false;
  const auto order = std::ranges::find_if(orders, [&](const OrderEntity& o) { return o.id == fueling_order_id; });
  if (order == orders.end()) return false;
  const auto* line = fueling_line_of(*order);
  // A volume already written by a reading blocks another start, even while the line is still open.
  return line && line->fueling_order && !line->fueling_order->d_move && line->fueling_order->volume.is_zero();
}

bool fueling_not_started(const OrderEntity& order) {
  if (order.d_move) return false;
  // An order with no fuelling order at all gives null here and so does not count as "not started".
  const auto* fo = first_fueling_order(order);
  return fo && !fo->d_move && fo->volume.is_zero() && fo->amount.is_zero();
}

bool order_not_started(const OrderEntity& order) {
  return fueling_not_started(order) && !order.deleted_at && order.payments.empty();
}

NozzleOrderMatch find_order_holding_nozzle(const records::DispenserFuelingState& state, std::uint32_t volume,
                                           std::uint32_t amount, const std::string& nozzle_id,
                                           const std::vector<OrderEntity>& orders,
                                           const std::optional<std::string>& leave_out) {
  // One counter above zero is enough: volume 0 with amount 5 still goes on to the search.
  if ((volume == 0 && amount == 0) || !state.start) return {};
  for (const auto& order : orders) {
    // With no order to leave out, an order without an id equals the empty `leave_out` and is
    // skipped here.
    if (order.id == leave_out) continue;
    const bool open =
        std::ranges::any_of(order.items, [](const auto& i) { return i.fueling_order && !i.fueling_order->d_move; });
    const auto* fo = first_fueling_order(order);
    if (!open || !fo || fo->nozzle_id != nozzle_id) continue;
    if (!order.id) return {NozzleOrderMatch::Kind::NotFound, {}};
    return {NozzleOrderMatch::Kind::Found, *order.id};
  }
  return {NozzleOrderMatch::Kind::NotFound, {}};
}

records::NozzleEntity* open_fueling_nozzle(records::DispenserEntity& dispenser,
                                           const std::optional<std::string>& nozzle_id) {
  if (nozzle_id) {
    const auto n = std::ranges::find_if(dispenser.nozzles, [&](const auto& z) { return z.id == nozzle_id; });
    // A nozzle that is found but has no order gives null, the same as an unknown id. The pointer
    // leads into the dispenser's own list, so changes through it reach the dispenser.
    return n != dispenser.nozzles.end() && n->fueling_order_id ? &*n : nullptr;
  }
  records::NozzleEntity* only = nullptr;
  for (auto& n : dispenser.nozzles) {
    if (!n.fueling_order_id) continue;
    // A second linked nozzle makes the choice ambiguous: with links on the first and third nozzles
    // the answer is null, not the first.
    if (only) return nullptr;
    only = &n;
  }
  return only;
}

std::chrono::milliseconds settle_quiet_window() {
  // A function-local static is initialised once, even with several threads calling, so later
  // changes to the variable have no effect.
  static const std::chrono::milliseconds window = [] {
    const char* text = std::getenv("DORVANT_TEST_SETTLE_WINDOW_MS");
    if (text == nullptr) return std::chrono::milliseconds(kSettleQuietWindow);
    char* end = nullptr;
    const long ms = std::strtol(text, &end, 10);
    // `end == text` catches text without a number, and `*end` catches a tail as in "200ms". A
    // number too large for `long` comes back as its limit, so the range test refuses it too.
    if (end == text || *end != '\0' || ms < 1 || ms > 5000) return std::chrono::milliseconds(kSettleQuietWindow);
    return std::chrono::milliseconds(ms);
  }();
  return window;
}

bool settle_quiet_for_2s(const records::SettlingState& window, const types::UtcTime& now) {
  // Relies on `settle_step` renewing `last_seen` on each matching tick; `quiet_until` plays no
  // part.
  return now - window.last_seen >= kSettleQuietCeiling;
}

SettleStep settle_step(bool gate, bool own_transaction, const std::optional<records::SettlingState>& window,
                       std::uint32_t volume, std::uint32_t amount, const types::UtcTime& now) {
  // The empty step also discards a window in progress, so the quiet time starts afresh once the
  // gate is true again.
  if (!gate) return {};
  if (own_transaction) return {true, std::nullopt};
  if (window && window->volume == volume && window->amount == amount) {
    if (now >= window->quiet_until) return {true, std::nullopt};
    // `quiet_until` is carried over, since moving it on each tick would keep the window from
    // ending. With the five-second window, counters first seen at 0 s and again at 3 s still close
    // at 5 s; a change at 4 s moves the end to 9 s.
    return {false, records::SettlingState{window->quiet_until, now, volume, amount}};
  }
  return {false, records::SettlingState{now + settle_quiet_window(), now, volume, amount}};
}

bool same_settle_window(const std::optional<records::SettlingState>& a,
                        const std::optional<records::SettlingState>& b) {
  // Two missing windows are equal and one missing is a difference; this also guards the
  // dereferences below.
  if (!a || !b) return a.has_value() == b.has_value();
  return a->quiet_until == b->quiet_until && a->volume == b->volume && a->amount == b->amount;
}

Result<records::DispenserErrorCode> decode_dispenser_error_code(std::uint8_t code) {
  if (const auto e = records::dispenser_error_from_code(code)) return *e;
  return std::unexpected(types::AppError::Dispenser("Invalid error code"));
}

std::string card_hw_id(std::uint32_t card_number) {
  // Eight digits and the terminating zero: the largest number, FFFFFFFF, fills it exactly.
  char text[9];
  std::snprintf(text, sizeof text, "%08X", card_number);
  return text;
}

std::optional<std::string> card_read_refusal(const records::CardEntity& card, const types::UtcTime& now) {
  // Tested before the dates, so a card both blocked and expired is reported as blocked.
  if (card.state == records::CardState::Blocked) return "card_blocked";
  if (now > card.d_end) return "card_expired";
  if (now < card.d_begin) return "card_not_yet_active";
  return std::nullopt;
}

}  // namespace dorvant::usecases
