#include "usecases/fuelling/fueling_start.hpp"

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <limits>

#include "repositories/clients/client_errors.hpp"
#include "repositories/contracts/contract_errors.hpp"
#include "repositories/fuelling/fuelling_errors.hpp"
#include "usecases/equipment/dispenser_command_dispatch.hpp"
#include "usecases/fuelling/fueling_answer_run.hpp"
#include "usecases/fuelling/fueling_nozzle_state.hpp"
#include "usecases/fuelling/fueling_response_support.hpp"
#include "usecases/contracts/limit_period.hpp"
#include "usecases/kill_point.hpp"
#include "usecases/pricing/line_pricing.hpp"
#include "usecases/orders/order_store_creation.hpp"
#include "usecases/orders/order_sync.hpp"
#include "usecases/usecases_log.hpp"
#include "repositories/fuelling/fueling_arming_repository.hpp"
#include "repositories/fuelling/fueling_hold_repository.hpp"
#include "repositories/contracts/limit_repository.hpp"
#include "repositories/orders/order_sql.hpp"
#include "station/dispenser_ops.hpp"
#include "station/dispenser_routing.hpp"
#include "station/event_hub.hpp"
#include "shared/types/decimal_convert.hpp"

namespace dorvant::usecases {

template <class T>
using Result = types::Result<T>;

namespace {

namespace repo = repositories;
using K = station::DispenserCommandKind;
using records::PresetType;
using types::AppError;
using types::Decimal;

constexpr std::uint64_t kStartU32Max = std::numeric_limits<std::uint32_t>::max();

Decimal decimal_text_or_zero(const std::optional<std::string>& text) {
  if (!text) return Decimal();
  return repo::order_sql::parse_decimal_text(*text).value_or(Decimal());
}

AppError quota_exceeded(const Decimal& available, const Decimal& required) {
  return AppError::Validation("contract_quota_exceeded: available=" + available.to_string() +
                              ", required=" + required.to_string());
}

// The holds of one start, taken on the start's transaction: a refusal returns and the
// transaction rolls every hold back with the rest.
class StartHolds {
 public:
  StartHolds(const database::Conn& conn, const repo::HoldTargets& targets, const types::UtcTime& now)
      : conn_(conn), targets_(targets), now_(now) {}

  Result<void> lock_card(const std::string& card_id) {
    return targets_.set_card_state(conn_, card_id, records::CardState::Pour);
  }
  // The conditional update decides; the early test only words the refusal.
  Result<void> hold_quota(const entity::contract_products::Model& quota, const Decimal& required) const {
    const auto available = quota.count - quota.reserved;
    if (available < required) return std::unexpected(quota_exceeded(available, required));
    if (!DORVANT_TRY(repo::reserve_contract_product_quota(conn_, quota.id, required, now_)))
      return std::unexpected(quota_exceeded(available, required));
    return {};
  }
  Result<void> hold_amount(const entity::contracts::Model& contract, const Decimal& required) const {
    if (!contract.limit_amount) return {};
    const auto available = decimal_text_or_zero(contract.limit_amount) - decimal_text_or_zero(contract.limit_spent) -
                           decimal_text_or_zero(contract.limit_reserved);
    if (available < required) return std::unexpected(quota_exceeded(available, required));
    if (!DORVANT_TRY(repo::reserve_contract_limit(conn_, contract.id, required, now_)))
      return std::unexpected(quota_exceeded(available, required));
    return {};
  }

 private:
  const database::Conn& conn_;
  const repo::HoldTargets& targets_;
  const types::UtcTime& now_;
};

// The payment rows a start reads once, before any hold.
struct PaymentRows {
  std::optional<entity::contract_products::Model> quota;
  std::optional<entity::contracts::Model> contract;
  std::optional<entity::cards::Model> card;
};

Result<PaymentRows> read_payment_rows(const database::Conn& conn, const records::DispenserStartDTO& request) {
  PaymentRows rows;
  if (request.contract_product_id)
    rows.quota = DORVANT_TRY(repo::find_live_contract_product(conn, *request.contract_product_id));
  const auto contract_id =
      request.contract_id ? request.contract_id : (rows.quota ? std::optional(rows.quota->contract_id) : std::nullopt);
  if (contract_id) rows.contract = DORVANT_TRY(repo::find_live_contract(conn, *contract_id));
  if (request.card_id) rows.card = DORVANT_TRY(repo::find_live_card(conn, *request.card_id));
  return rows;
}

Result<void> check_payment_rows(const PaymentRows& rows, const types::UtcTime& now) {
  if (rows.contract) {
    if (rows.contract->status != types::enum_name(records::ContractStatus::Active))
      return std::unexpected(AppError::Validation(error_codes::kContractNotActive));
    if (rows.contract->d_end < now) return std::unexpected(AppError::Validation(error_codes::kContractExpired));
  }
  if (rows.card) {
    if (rows.card->state == types::enum_name(records::CardState::Blocked))
      return std::unexpected(AppError::Validation(error_codes::kCardBlocked));
    if (rows.card->d_end < now) return std::unexpected(AppError::Validation(error_codes::kCardExpired));
  }
  return {};
}

bool is_sum_quota(const entity::contract_products::Model& quota) {
  return quota.limit_type == types::enum_name(records::ContractLimitType::Sum);
}

// The litres left on the quota, or else on the contract's money limit.
std::vector<Decimal> remaining_volumes(const PaymentRows& rows, const Decimal& price) {
  std::vector<Decimal> out;
  if (rows.quota) {
    const auto left = rows.quota->count - rows.quota->reserved;
    out.push_back(is_sum_quota(*rows.quota) ? money_to_volume(left, price) : left);
  } else if (rows.contract && rows.contract->limit_amount) {
    out.push_back(money_to_volume(decimal_text_or_zero(rows.contract->limit_amount) -
                                      decimal_text_or_zero(rows.contract->limit_spent) -
                                      decimal_text_or_zero(rows.contract->limit_reserved),
                                  price));
  }
  return out;
}

// What the order's client is: the named contract's, else the card's; none when unknown.
std::optional<std::string> client_of(const PaymentRows& rows, const records::DispenserStartDTO& request) {
  if (request.contract_id && rows.contract) return rows.contract->client_id;
  if (request.card_id && rows.card) return rows.card->client_id;
  return std::nullopt;
}

// One limit of the car in force now, with what the car has taken in its period.
struct CarLimitUse {
  records::LimitType type = records::LimitType::Unlimited;
  Decimal value;
  Decimal taken_volume;
  Decimal taken_amount;
};

Decimal start_decimal_or_zero(double value) { return types::decimal_from_f64(value).value_or(Decimal()); }

// The car's live limits in force (deleted ones are not), each counted over its own period and,
// for a product limit, over that product only. The car's orders not yet moved count too (their
// completed pours, and the holds of their open ones): a sale poured but not yet paid is taken.
Result<std::vector<CarLimitUse>> car_limits_in_use(const database::Conn& conn, const std::string& car_id,
                                                   const types::UtcTime& now) {
  std::vector<CarLimitUse> out;
  for (const auto& limit : DORVANT_TRY(repo::find_limits_in_force(conn, car_id, now))) {
    const auto begin = limit_period_start(limit.period_type, now, limit.d_begin);
    std::optional<std::string> product_id;
    if (limit.product) product_id = limit.product->id;
    const auto moved = DORVANT_TRY(repo::limit_consumption_totals(conn, car_id, product_id, begin, now));
    const auto open = DORVANT_TRY(repo::open_fuel_order_totals(conn, car_id, product_id));
    out.push_back({limit.limit_type, start_decimal_or_zero(limit.limit_value),
                   start_decimal_or_zero(moved.total_volume) + start_decimal_or_zero(open.total_volume),
                   start_decimal_or_zero(moved.total_amount) + start_decimal_or_zero(open.total_amount)});
  }
  return out;
}

// "limit_summ_exceeded" / "limit_volume_exceeded" for the first limit the pour would pass.
std::optional<AppError> car_limit_refusal(const std::vector<CarLimitUse>& limits, const Decimal& amount,
                                          const Decimal& volume) {
  for (const auto& l : limits) {
    if (l.type == records::LimitType::LimitSumm && l.taken_amount + amount > l.value)
      return AppError::Validation(error_codes::kLimitSummExceeded);
    if (l.type == records::LimitType::LimitVolume && l.taken_volume + volume > l.value)
      return AppError::Validation(error_codes::kLimitVolumeExceeded);
  }
  return std::nullopt;
}

// The litres each car limit still allows.
void append_car_limit_volumes(std::vector<Decimal>& out, const std::vector<CarLimitUse>& limits, const Decimal& price) {
  for (const auto& l : limits) {
    if (l.type == records::LimitType::LimitVolume) out.push_back(l.value - l.taken_volume);
    if (l.type == records::LimitType::LimitSumm) out.push_back(money_to_volume(l.value - l.taken_amount, price));
  }
}

Result<void> price_line(records::OrderItemEntity& line, records::OrderType type) {
  recalc_order_line(line, type);
  return {};
}

// The price the nozzle's pump pours at where the till knows it is not the catalogue's, none where
// it is the catalogue's or not known. A sale's order is priced at the price the pump pours it at,
// so a sale started there is billed at it, its order's total what the pump charged. The till knows
// the price it last set on the pump (find_nozzle_set_price: the newest price the pump accepted or
// gave), which stands until a write of another one is taken: a write the pump's answer shows it
// did not take, one held back (write_nozzle_price) and one a core stopped before it went leave
// the pump at it. While a write is held back, with no price set there yet, the pump holds the
// price the till last sold at there (find_nozzle_poured_price), else the sale price when the till
// took the nozzle's newest reading (a write held back stays so while the sale is open: the count
// is not known until its pour is billed). Where the till never set a price there, on a pump that
// can say its price, it reads the pump's as it first meets the nozzle and keeps the answer as one
// the pump gave (PriceRead): from that answer on, a sale after a catalogue change with no write
// made is at the price the pump holds, and none starts before it (pump_price_untold). On a pump
// that cannot say its price (Azt), with none taken there, the price its record of a sale's pour
// tells is kept as one the pump gave (FuelingAnswerRun::keep_price_told_by_pour); before any
// such record, the sale is at the catalogue's: the till cannot know another.
// Pumps whose presets carry the sale's price (Shelf) pour at the sale's price: none.
std::optional<Decimal> pump_held_price(const station::CommandContext& ctx, const records::NozzleEntity& nozzle,
                                       std::optional<records::DispenserProtocolType> protocol) {
  if (!nozzle.id || !nozzle.tank || !nozzle.tank->product) return std::nullopt;
  if (protocol == records::DispenserProtocolType::Shelf) return std::nullopt;
  const bool held = fueling_nozzles(ctx.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(*nozzle.id);
    return it != nozzles.end() && price_write_held(it->second);
  });
  const auto& product = *nozzle.tank->product;
  auto poured = [&]() -> Result<std::optional<Decimal>> {
    auto lease = DORVANT_TRY(ctx.store().acquire());
    const database::Conn conn(lease.db());
    if (auto set = DORVANT_TRY(repo::find_nozzle_set_price(conn, *nozzle.id))) return set;
    if (!held) return std::optional<Decimal>();
    if (auto sold = DORVANT_TRY(repo::find_nozzle_poured_price(conn, *nozzle.id, false, repo::UnsoldPour::Seen)))
      return sold;
    return price_when_read(conn, *nozzle.id, product.prices,
                           static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
  }();
  if (!poured) {
    usecases_logger()->warn("price nozzle {} pours at not read, the catalogue's taken: {}", *nozzle.id,
                            types::fmt_app_error(poured.error()));
    return std::nullopt;
  }
  if (!*poured || **poured == product.sale_price) return std::nullopt;
  return *poured;
}

// The rule of a sale's price: a sale's order is priced at the price the pump pours it at. A price
// write out to the nozzle's pump whose answer has not told what became of it (not come yet, lost,
// or one that may be another request's late answer; see PriceWrite) leaves that price unknown: the
// pump may have taken the new price or kept the old one. The sale's price, its preset and its
// holds are fixed together in the start's transaction, so a sale is not started there until the
// pump's answer has told the price it holds; the start is refused (the nozzle is not free for a
// sale yet) and taken again once the till knows. That covers a write a core stopped before its
// answer left out in the station's file, not yet taken up by the answer path. A write that goes
// while a sale is open is held until the sale is billed (write_nozzle_price: the count is not
// known), as one held back is; the start holds price_write_order() from its price to its arming,
// so no write goes between the two. Pumps whose presets carry the sale's price (Shelf) pour at
// the sale's price whatever they held: not refused.
// The invariant: a start sees a write as out from the moment it is kept out in the station's file
// until the transaction that keeps what the pump told of it (its set price) takes it off there.
// The answer path lets go of the write in memory first (take_price_write) and keeps the pump's
// price after, in its own transaction, so memory alone would show no write out while the set
// price is still the one before it: a sale started then was priced at the price before though
// the pump had taken the new one. The file is asked whenever memory shows none out.
bool price_write_outcome_unknown(const station::CommandContext& ctx, const std::string& nozzle_id,
                                 std::optional<records::DispenserProtocolType> protocol) {
  if (protocol == records::DispenserProtocolType::Shelf) return false;
  const bool out = fueling_nozzles(ctx.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(nozzle_id);
    return it != nozzles.end() && price_write_out(it->second);
  });
  if (out) return true;
  auto kept = [&]() -> Result<std::optional<std::uint32_t>> {
    auto lease = DORVANT_TRY(ctx.store().acquire());
    return repo::find_nozzle_price_write(database::Conn(lease.db()), nozzle_id);
  }();
  if (!kept) {
    // Not read, it may be out: the sale waits as for one that is.
    usecases_logger()->warn("price write out on nozzle {} not read: {}", nozzle_id, types::fmt_app_error(kept.error()));
    return true;
  }
  return kept->has_value();
}

// The rule of a sale's price where the till never set one on the pump (see PriceRead): on a pump
// that can say its price, a nozzle with no price kept (none accepted, none read) is asked the one
// it holds as the till first meets it, and until the pump's own answer has told it, the price the
// pump would pour a sale at is not known, as while a price write is out: the read not sent yet
// (the line not heard since the core started), or out, its answer not had. The invariant: a sale
// there is priced only from a price the pump accepted or gave, or, once the pump has answered the
// read with none or left it unanswered kPriceReadAsks times, at the catalogue's. So the start is
// refused (the nozzle is not free for a sale yet) and taken again once the pump has told; nothing
// waits for the read. Pumps whose presets carry the sale's price (Shelf) and those that cannot
// say it (Azt) are not refused.
bool pump_price_untold(const station::CommandContext& ctx, const std::string& nozzle_id,
                       std::optional<records::DispenserProtocolType> protocol) {
  if (!reads_unset_price(protocol)) return false;
  const bool settled = fueling_nozzles(ctx.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(nozzle_id);
    return it != nozzles.end() && (it->second.price_read.known || it->second.price_read.untold);
  });
  if (settled) return false;
  auto kept = [&]() -> Result<std::optional<Decimal>> {
    auto lease = DORVANT_TRY(ctx.store().acquire());
    return repo::find_nozzle_set_price(database::Conn(lease.db()), nozzle_id);
  }();
  if (!kept) {
    // Not read, none may be kept: the sale waits as for a price not told.
    usecases_logger()->warn("price set on nozzle {} not read: {}", nozzle_id, types::fmt_app_error(kept.error()));
    return true;
  }
  return !kept->has_value();
}

// A side that serves one sale at a time (serves_one_sale_per_side) binds its new sale in place of
// its other nozzles' (clear_other_nozzle_orders). A sale unbound while its pour is open is one the
// answer path never reaches again (no acknowledgement starts it, no status releases it, no
// read-back after a restart ends it): open unpoured, its holds taken. So while another nozzle of
// the side has a sale whose pour is not closed (its preset held back, sent, or pouring) or a pour
// being adopted, a start there is refused before any hold is taken, and what a start lets go of is
// only a closed pour waiting for its payment. The caller holds the dispenser, so two starts on one
// side, or the same start twice, see each other.
bool side_busy_elsewhere(const station::CommandContext& ctx, const records::DispenserEntity& dispenser,
                         const records::NozzleEntity& nozzle) {
  if (!serves_one_sale_per_side(dispenser)) return false;
  std::vector<const records::NozzleEntity*> others;
  for (const auto& n : dispenser.nozzles) {
    if (n.address != nozzle.address) others.push_back(&n);
  }
  if (others.empty()) return false;
  const bool adopting = fueling_nozzles(ctx.app().state).with([&](const auto& nozzles) {
    return std::ranges::any_of(others, [&](const auto* n) {
      const auto it = n->id ? nozzles.find(*n->id) : nozzles.end();
      return it != nozzles.end() && it->second.adopting;
    });
  });
  return adopting || ctx.active_orders().with([&](const auto& orders) {
    return std::ranges::any_of(others, [&](const auto* n) { return has_open_fueling(*n, orders); });
  });
}

}  // namespace

bool has_open_fueling(const records::NozzleEntity& nozzle, const std::vector<records::OrderEntity>& active_orders) {
  if (!nozzle.fueling_order_id) return false;
  const auto order =
      std::ranges::find_if(active_orders, [&](const auto& o) { return o.id == nozzle.fueling_order_id; });
  if (order == active_orders.end()) return false;
  return std::ranges::any_of(order->items,
                             [](const auto& line) { return line.fueling_order && !line.fueling_order->d_move; });
}

Decimal money_to_volume(const Decimal& money, const Decimal& price) {
  if (price.signum() <= 0) return Decimal();
  const auto volume = money / price;
  return volume.signum() < 0 ? Decimal() : volume;
}

Result<Decimal> full_tank_volume(const std::optional<station::PresetLimits>& limits,
                                 const std::optional<Decimal>& max_single_volume,
                                 const std::vector<Decimal>& remaining) {
  if (!max_single_volume) return std::unexpected(full_tank_error(FullTankRefusal::LimitNotSet));
  if (!limits) return std::unexpected(full_tank_error(FullTankRefusal::MaxUnknown));
  std::uint64_t cap = limits->max;
  const auto narrow = [&](const Decimal& litres) {
    const auto units = litres.to_scaled_u64(2, types::RoundingMode::Floor);
    cap = units ? std::min(cap, *units) : 0;
  };
  narrow(*max_single_volume);
  for (const auto& litres : remaining) narrow(litres);
  const std::uint64_t step = std::max<std::uint64_t>(limits->min, 1);
  cap -= cap % step;
  if (cap == 0) return std::unexpected(full_tank_error(FullTankRefusal::NothingLeft));
  return Decimal::from_parts(cap, 2)->normalized();
}

Result<records::DispenserEntity> start_fueling(const station::CommandContext& ctx,
                                               const records::DispenserStartDTO& request,
                                               const repo::HoldTargets& targets) {
  if (!ctx.current_shift().with([](const auto& shift) { return shift.has_value(); }))
    return std::unexpected(AppError::Dispenser(error_codes::kShiftIsNotOpened));
  return start_fueling_usecase(ctx, request, targets);
}

Result<records::DispenserEntity> start_fueling_usecase(const station::CommandContext& ctx,
                                                       const records::DispenserStartDTO& request,
                                                       const repo::HoldTargets& targets) {
  // The dispenser stays held until the start returns.
  auto entry = station::find_dispenser_by_nozzle(ctx, request.nozzle_id);
  if (!entry) return std::unexpected(AppError::Dispenser("Dispenser not found"));
  records::DispenserEntity& dispenser = **entry;
  const auto found = std::ranges::find_if(dispenser.nozzles, [&](const auto& n) { return n.id == request.nozzle_id; });
  if (found == dispenser.nozzles.end()) return std::unexpected(AppError::Dispenser("No nozzle selected"));
  // Priced as the sale starts: a price dated to start later than the record was read is in
  // effect once its start has passed, on the preset and on the order's line alike.
  const auto started_at = ctx.clock().now_utc();
  records::NozzleEntity nozzle = station::nozzle_priced_at(*found, started_at);
  // A pour the answer path is adopting on the nozzle is open there as well, its order not yet linked.
  const bool adopting = fueling_nozzles(ctx.app().state).with([&](const auto& nozzles) {
    const auto it = nozzles.find(request.nozzle_id);
    return it != nozzles.end() && it->second.adopting;
  });
  if (adopting || ctx.active_orders().with([&](const auto& orders) { return has_open_fueling(nozzle, orders); }))
    return std::unexpected(AppError::Dispenser(error_codes::kNozzleHasOpenFueling));
  if (side_busy_elsewhere(ctx, dispenser, nozzle))
    return std::unexpected(AppError::Dispenser(error_codes::kSideHasOpenFueling));

  std::optional<records::DispenserProtocolType> protocol;
  if (dispenser.port) protocol = dispenser.port->protocol;
  // No price write goes to the nozzle from its price to its arming (price_write_outcome_unknown).
  std::unique_lock write_order(price_write_order());
  if (price_write_outcome_unknown(ctx, request.nozzle_id, protocol)) {
    usecases_logger()->warn(
        "sale on nozzle {} refused: a price write is out there and the pump has not told what it did with it, so the "
        "price it would pour at is not known yet",
        request.nozzle_id);
    return std::unexpected(AppError::Dispenser(error_codes::kNozzleHasOpenFueling));
  }
  if (pump_price_untold(ctx, request.nozzle_id, protocol)) {
    usecases_logger()->warn(
        "sale on nozzle {} refused: the till has set no price there and the pump has not said the one it holds yet, "
        "so the price it would pour at is not known",
        request.nozzle_id);
    return std::unexpected(AppError::Dispenser(error_codes::kNozzleHasOpenFueling));
  }
  // Price and the pump's price rule: the price the pump pours at, where the till knows it holds
  // another than the catalogue's (pump_held_price).
  if (const auto held = pump_held_price(ctx, nozzle, protocol)) {
    usecases_logger()->info(
        "sale on nozzle {} priced at {}, the price its pump holds: the sale price {} has not been taken by the pump "
        "(not written, held back, or not taken)",
        request.nozzle_id, held->to_string(), nozzle.tank->product->sale_price.to_string());
    nozzle.tank->product->sale_price = *held;
  }
  std::optional<Decimal> sale_price;
  if (nozzle.tank && nozzle.tank->product) sale_price = nozzle.tank->product->sale_price;
  const Decimal price = positive_or_default(sale_price, request.price);
  std::optional<std::uint32_t> price_limit;
  if (const auto units = price.to_scaled_u64(2, types::RoundingMode::HalfEven); units && *units <= kStartU32Max)
    price_limit = station::protocol_price_limit(ctx, request.nozzle_id, static_cast<std::uint32_t>(*units));
  const auto device_id = DORVANT_TRY(station::current_device_id(ctx));
  // The pump's totaliser, when no pour has come since it was read and the line answers: stored
  // with the order.
  const auto arming = volume_total_to_arm_at(ctx, request.nozzle_id, dispenser.id);
  const auto armed_total = arming.armed;

  struct Started {
    records::OrderEntity order;
    station::DispenserCommand preset;
  };
  // The checks, the holds and the order commit together: a refusal anywhere leaves nothing
  // behind, and two starts on the same card, quota, money limit or car see each other's holds.
  auto started = DORVANT_TRY(ctx.store().in_transaction([&](SQLite::Database& tx) -> Result<Started> {
    const database::Conn conn(tx);
    const auto rows = DORVANT_TRY(read_payment_rows(conn, request));
    std::vector<CarLimitUse> car_limits;
    if (request.contract_car_id)
      car_limits = DORVANT_TRY(car_limits_in_use(conn, *request.contract_car_id, started_at));
    Decimal preset = request.preset;
    PresetType preset_type = request.preset_type;
    if (request.full_tank) {
      auto limits = station::protocol_preset_limits(ctx, request.nozzle_id);
      if (limits && price_limit) limits->max = std::min(limits->max, *price_limit);
      auto remaining = remaining_volumes(rows, price);
      append_car_limit_volumes(remaining, car_limits, price);
      preset = DORVANT_TRY(full_tank_volume(limits, dispenser.max_single_volume, remaining));
      preset_type = PresetType::Volume;
    }
    const auto units = DORVANT_TRY(compute_preset_units(preset, price));
    const station::DispenserCommand preset_command =
        preset_type == PresetType::Amount ? station::DispenserCommand{K::PresetAmount, units.value / 100, units.price}
                                          : station::DispenserCommand{K::PresetVolume, units.value, units.price};
    if (auto refusal = station::protocol_validate_preset(ctx, request.nozzle_id, preset_command))
      return std::unexpected(AppError::Validation(std::move(*refusal)));
    if (protocol) DORVANT_TRY(check_command_supported(*protocol, preset_command));

    const Decimal hold_amount = preset_type == PresetType::Amount ? preset : preset * price;
    const Decimal required_volume =
        preset_type == PresetType::Amount ? (price.signum() > 0 ? preset / price : preset) : preset;
    DORVANT_TRY(check_payment_rows(rows, started_at));

    StartHolds holds(conn, targets, started_at);
    if (request.card_id) DORVANT_TRY(holds.lock_card(*request.card_id));
    if (rows.quota) {
      DORVANT_TRY(holds.hold_quota(*rows.quota, is_sum_quota(*rows.quota) ? hold_amount : required_volume));
    } else if (rows.contract) {
      DORVANT_TRY(holds.hold_amount(*rows.contract, hold_amount));
    }
    if (auto refusal = car_limit_refusal(car_limits, hold_amount, required_volume))
      return std::unexpected(std::move(*refusal));

    DispenserOrderRequest order_request;
    order_request.device_id = device_id;
    order_request.client_id = client_of(rows, request);
    order_request.contract_id = request.contract_id;
    order_request.contract_car_id = request.contract_car_id;
    order_request.card_id = request.card_id;
    order_request.contract_product_id = request.contract_product_id;
    order_request.nozzle = nozzle;
    order_request.preset = preset;
    order_request.price = price;
    order_request.preset_type = preset_type;
    auto order = DORVANT_TRY(insert_dispenser_order(tx, order_request, price_line, started_at));
    // The held rows go to the server with the holds.
    DORVANT_TRY(push_held_rows(tx, order, rows.contract ? std::optional(rows.contract->id) : std::nullopt));
    const auto* line = fueling_line_of(order);
    if (armed_total && line && line->fueling_order && line->fueling_order->id)
      DORVANT_TRY(
          repo::insert_fueling_arming(conn, *line->fueling_order->id, request.nozzle_id, *armed_total, started_at));
    return Started{std::move(order), preset_command};
  }));
  if (armed_total) kill_point("sale armed");

  return ctx.active_orders().with([&](auto& orders) -> Result<records::DispenserEntity> {
    orders.push_back(started.order);
    // Only closed pours waiting for their payment are let go of here (side_busy_elsewhere).
    if (protocol == records::DispenserProtocolType::Sanki) clear_other_nozzle_orders(dispenser, nozzle.address);
    if (auto* bound = find_nozzle_by_address(dispenser, nozzle.address)) bound->fueling_order_id = started.order.id;
    station::emit_hub_event(ctx.app(), records::hub::ActiveOrder{started.order});
    // Without a current totaliser the preset waits: the answer path stores the pump's reading
    // with the order, then sends it.
    note_order_armed(ctx, request.nozzle_id, *started.order.id, started.preset, armed_total, arming.to_check);
    if (!armed_total) {
      // An undeliverable read is logged by the routing layer; the order waits for the pump's
      // answer as it would for a slow pump.
      const K asked = arming.to_check ? K::ReadTransaction : K::ReadTotal;
      (void)station::route_dispenser_command(ctx, station::NozzleTarget{request.nozzle_id, {asked}});
      return dispenser;
    }
    if (protocol) {
      DORVANT_TRY(send_command_for_protocol(ctx, *protocol, request.nozzle_id, started.preset));
    } else {
      DORVANT_TRY(station::route_dispenser_command(ctx, station::NozzleTarget{request.nozzle_id, started.preset}));
    }
    kill_point("preset sent");
    return dispenser;
  });
}

}  // namespace dorvant::usecases
