/*
 * Converts a product's sale price to whole tiyin and sends it to the EV connectors that sell the
 * product. Control enters at post_ev_price, which drops products with nothing to send, marks the
 * product as queued on the client slot and hands a job to the peer lane. The job reads the
 * dispensers afresh and passes the record they hold to push_ev_price_to_csms. The queued mark
 * folds repeated changes into one push, so both the job and a refused post must clear it.
 */
#include "usecases/ev/ev_price_push.hpp"

#include "shared/host/peer_lanes.hpp"
#include "station/dispenser_ops.hpp"
#include "usecases/usecases_log.hpp"

namespace dorvant::usecases {

std::optional<std::int64_t> price_per_kwh_tiyin(const types::Decimal& sale_price) {
  // 12.50 becomes 1250 with scale 0 and passes; 12.345 becomes 1234.5 with scale 1 and is refused,
  // not rounded.
  const auto tiyin = (sale_price * types::Decimal(100)).normalized();
  if (tiyin.scale() != 0) return std::nullopt;
  const auto magnitude = tiyin.coefficient();
  // Checked before the cast, so neither the cast nor the negation below can overflow; a magnitude
  // of 2^63 is refused even for a negative price.
  if (magnitude > static_cast<types::Decimal::Coefficient>(INT64_MAX)) return std::nullopt;
  const auto value = static_cast<std::int64_t>(magnitude);
  return tiyin.is_negative() ? -value : value;
}

bool sold_on_ev_connector(std::span<const records::DispenserEntity> dispensers, const records::ProductEntity& product) {
  for (const auto& dispenser : dispensers) {
    if (dispenser.dispenser_type != records::DispenserType::EvCharger || !dispenser.csms_charge_point_id) continue;
    for (const auto& nozzle : dispenser.nozzles) {
      if (nozzle.tank && nozzle.tank->product && nozzle.csms_connector_id && nozzle.tank->product->id == product.id)
        return true;
    }
  }
  return false;
}

std::uint32_t push_ev_price_to_csms(const csms::PricingClient* client,
                                    std::span<const records::DispenserEntity> dispensers,
                                    const records::ProductEntity& product) {
  if (!client) return 0;
  const auto log = usecases_logger();
  const auto tiyin = price_per_kwh_tiyin(product.sale_price);
  if (!tiyin) {
    log->warn("EV price {} is not a whole number of tiyin; not sent to CSMS", product.sale_price.to_string());
    return 0;
  }
  const csms::ConnectorPricing pricing{*tiyin};
  std::uint32_t accepted = 0;
  for (const auto& dispenser : dispensers) {
    // Keep these conditions in step with sold_on_ev_connector, which decides whether a push is
    // queued at all.
    if (dispenser.dispenser_type != records::DispenserType::EvCharger || !dispenser.csms_charge_point_id) continue;
    const auto& charge_point = *dispenser.csms_charge_point_id;
    for (const auto& nozzle : dispenser.nozzles) {
      if (!nozzle.tank || !nozzle.tank->product || !nozzle.csms_connector_id) continue;
      if (nozzle.tank->product->id != product.id) continue;
      const auto connector = *nozzle.csms_connector_id;
      if (auto done = client->update_connector_pricing(charge_point, connector, pricing); done) {
        ++accepted;
        log->info("Synced price {} tiyin/kWh to CSMS connector {}/{}", *tiyin, charge_point, connector);
      } else {
        log->warn("Failed to sync price to CSMS connector {}/{}: {}", charge_point, connector, done.error().display());
      }
    }
  }
  if (accepted > 0) log->info("Synced EV price to {} CSMS connector(s): {} tiyin/kWh", accepted, *tiyin);
  return accepted;
}

namespace {

// The product's record as the running dispensers hold it now (every nozzle that sells it holds the
// same one).
std::optional<records::ProductEntity> held_product(std::span<const records::DispenserEntity> dispensers,
                                                   const std::string& product_id) {
  for (const auto& dispenser : dispensers)
    for (const auto& nozzle : dispenser.nozzles)
      if (nozzle.tank && nozzle.tank->product && nozzle.tank->product->id == product_id) return nozzle.tank->product;
  // None when the product has left the dispensers since the push was queued; the job then sends
  // nothing.
  return std::nullopt;
}

}  // namespace

void post_ev_price(const station::CommandContext& ctx, const records::ProductEntity& product) {
  const auto slot = ctx.app().state.try_get<csms::PricingClientSlot>();
  if (!slot || !slot->get() || !product.id) return;
  if (!sold_on_ev_connector(station::list_dispensers(ctx), product)) return;
  const std::string id = *product.id;
  if (!slot->push_queued(id)) return;
  auto push = [slot, ctx, id] {
    // Cleared before the dispensers are read: a price changed after that read can then queue its
    // own push. Cleared later, that change would be folded into a push already carrying the old
    // price.
    slot->push_taken(id);
    const auto client = slot->get();
    const auto dispensers = station::list_dispensers(ctx);
    if (const auto held = held_product(dispensers, id)) push_ev_price_to_csms(client.get(), dispensers, *held);
  };
  if (ctx.app().peers == nullptr) {
    push();
  } else if (!ctx.app().peers->post(host::Peer::ChargingMoney, std::move(push))) {
    // The refused job will never clear the mark, and leaving it set would block later pushes of
    // this product.
    slot->push_taken(id);
    usecases_logger()->warn("EV price of product {}: the charging service's lane is full, not sent", id);
  }
}

}  // namespace dorvant::usecases
