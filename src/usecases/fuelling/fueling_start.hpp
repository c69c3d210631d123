#pragma once
// The start of a pour: a nozzle, a preset and a payment way become an order ready to pour.
//
//   auto dispenser = DORVANT_TRY(start_fueling(ctx, dto, repositories::table_hold_targets()));
//
// In order: an open shift (`start_fueling` only), the dispenser and nozzle (held for the whole
// start, so the answer path sees the start as one step), no open pour on the nozzle, the unit
// price (the tank product's sale price when above zero, else the request's), then in one
// transaction: the payment rows, the car's limits (with what its orders not yet moved hold), the
// preset (or, for a full tank, the least volume every limit allows), the pump units and the
// preset command, the protocol's own preset rule, the contract, quota and card checks, the holds
// (card to Pour; a quota hold, or else an amount hold on the contract's money limit), the car
// limit check, the order with its fuel line and fuelling order, and the pump's totaliser at
// arming when it is current. A refusal anywhere rolls all of it back: no card is left in Pour
// and no reserve leaks. At last the binding of the nozzle, the "ActiveOrder" event and the
// preset queued for the pump; without a current totaliser the totaliser is asked for instead
// and the answer path sends the preset once it has stored the reading with the order. The pump
// is started later by the answer path, once it has taken the preset. Once the order exists it
// stays: its holds are then the order's, released when it is dropped.

#include <optional>
#include <vector>

#include "records/equipment_records.hpp"
#include "records/order_records.hpp"
#include "repositories/orders/settlement_journal_repository.hpp"
#include "station/command_context.hpp"
#include "station/port_manager.hpp"

namespace dorvant::usecases {

// The command's start: Dispenser("shift_is_not_opened") without an open shift, else the start below.
types::Result<records::DispenserEntity> start_fueling(const station::CommandContext& ctx,
                                                      const records::DispenserStartDTO& request,
                                                      const repositories::HoldTargets& targets);

types::Result<records::DispenserEntity> start_fueling_usecase(const station::CommandContext& ctx,
                                                              const records::DispenserStartDTO& request,
                                                              const repositories::HoldTargets& targets);

// Whether the nozzle's order still has a fuelling order without a move date.
bool has_open_fueling(const records::NozzleEntity& nozzle, const std::vector<records::OrderEntity>& active_orders);

// Money as litres at the unit price; 0 for a price not above zero or a negative result.
types::Decimal money_to_volume(const types::Decimal& money, const types::Decimal& price);

// The largest volume a full tank may ask for: the protocol maximum (hundredths), capped by the
// dispenser's single-pour setting and every remaining volume, rounded down to the protocol's
// step. "full_tank_limit_not_set" without the setting, "full_tank_max_unknown" without protocol
// limits, "full_tank_nothing_left" when it comes to zero.
types::Result<types::Decimal> full_tank_volume(const std::optional<station::PresetLimits>& limits,
                                               const std::optional<types::Decimal>& max_single_volume,
                                               const std::vector<types::Decimal>& remaining);

}  // namespace dorvant::usecases
