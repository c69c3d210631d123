#pragma once
// The till ends the pour of an open order (the close_fueling command): the pour is completed
// with the figures its order holds and the nozzle lets the order go; the order itself stays
// open for its payment.
//
//   auto settled = DORVANT_TRY(close_fueling(ctx, order_id));
//
// Refused while the order's pump delivers ("dispenser_is_fueling", after printing the pump's
// state) or settles ("dispenser_is_settling"). A pour still open is stopped first (its pump told
// to stop, not awaited) and its preset taken off the pump, so that the next lift or start pours
// nothing for the order: a Genuine pump, which has no stop, has its preset set to zero, and so
// have the pumps that keep a preset across a stop (all but Shelf), after the stop. The settled
// order is queued for the central server.

#include <string>

#include "records/order_records.hpp"
#include "station/command_context.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::usecases {

// Dispenser("order_not_found") when the till does not hold the order.
[[nodiscard]] types::Result<records::OrderEntity> close_fueling(const station::CommandContext& ctx,
                                                                const std::string& order_id);

}  // namespace dorvant::usecases
