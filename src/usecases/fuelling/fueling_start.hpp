#pragma once
// The start of a pour: a nozzle, a preset and a payment way become an order ready to pour.
//
//   auto dispenser = DORVANT_TRY(start_fueling_usecase(ctx, dto, repositories::table_hold_targets()));
//
// In order: the dispenser and nozzle (held for the whole start, so the answer path sees the start
// as one step), no open pour on the nozzle, the unit price (the tank product's sale price when
// above zero, else the request's), the preset (or, for a full tank, the least volume every limit
// allows), the pump units and the preset command, the protocol's own preset rule, the contract,
// quota and card checks, the holds (card to Pour; a quota hold, or else an amount hold on the
// contract's money limit), the order with its fuel line and fuelling order, and at last the
// binding of the nozzle, the "ActiveOrder" event and the preset queued for the pump. The pump is
// started later by the answer path, once it has taken the preset.
//
// Every failure after a hold was taken gives the holds back before the start answers (quota,
// amount, then the card back to Ready), so no card is left in Pour and no reserve leaks. Once
// the order exists it stays: its holds are then the order's, released when it is dropped.

#include <optional>
#include <vector>

#include "records/equipment_records.hpp"
#include "records/order_records.hpp"
#include "repositories/orders/settlement_journal_repository.hpp"
#include "station/command_context.hpp"
#include "station/port_manager.hpp"

namespace dorvant::usecases {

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
