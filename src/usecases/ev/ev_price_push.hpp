#pragma once
// The EV price push: a product's current sale price sent to every charging connector that
// dispenses it. Best effort: it never fails and reports only in the log.

#include <cstdint>
#include <optional>
#include <span>

#include "records/equipment_records.hpp"
#include "peers/csms/csms_pricing.hpp"
#include "station/command_context.hpp"

namespace dorvant::usecases {

// True when a connector (with its id, on an EvCharger dispenser with a charge point id) sells the
// product: the push would ask the service.
bool sold_on_ev_connector(std::span<const records::DispenserEntity> dispensers, const records::ProductEntity& product);

// The price in whole tiyin (price × 100); none when that is no whole number in range.
std::optional<std::int64_t> price_per_kwh_tiyin(const types::Decimal& sale_price);

// With a client: for each EvCharger dispenser with a charge point id, each nozzle (in order)
// whose tank holds this product (by id) and that has a connector id gets one PUT, awaited before
// the next; failures are logged as warnings and the walk goes on. Returns the number of
// connectors that accepted the price. Without a client nothing happens.
std::uint32_t push_ev_price_to_csms(const csms::PricingClient* client,
                                    std::span<const records::DispenserEntity> dispensers,
                                    const records::ProductEntity& product);

// The product's sale price to the EV charger connectors that sell it, when a charging service is
// set up: in the background on the room of the till's own calls to the service (Peer::ChargingMoney),
// so the caller never waits on it. The push sends the price the running dispensers hold for the
// product when it runs, so the caller puts the product there first (apply_price_to_dispensers);
// a push that already waits for the product carries a later change too, and none other is queued.
// A product no connector sells asks nothing; a full lane is a warning in the log. A price saved
// at the till or received from the central server, or one dated to start later at its start, is
// sent so.
void post_ev_price(const station::CommandContext& ctx, const records::ProductEntity& product);

}  // namespace dorvant::usecases
