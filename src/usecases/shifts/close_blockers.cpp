/*
 * Collects the reasons a shift cannot close yet, in two passes over the caller's lists. The first
 * reports active dispensers and remembers their ids; the second reports orders and consults those
 * ids, so that a pour is not reported again through its own order. An empty result means nothing
 * blocks.
 */
#include "usecases/shifts/close_blockers.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace dorvant::usecases {

namespace {

using records::DispenserEntity;
using records::NozzleEntity;
using records::OrderEntity;
using records::OrderType;
using records::ShiftCloseBlocker;

// Points into the dispenser list given to compute_close_blockers, so it is valid only while that
// list stays unchanged.
struct Place {
  const DispenserEntity* dispenser;
  const NozzleEntity* nozzle;
};

bool can_block(const OrderEntity& order) {
  if (order.items.empty()) return false;
  switch (order.order_type) {
    case OrderType::Sale:
    case OrderType::SaleDispenser:
    case OrderType::ContractSaleDispenser:
    case OrderType::Returns:
      return true;
    default:
      return false;
  }
}

std::optional<Place> place_of(const std::vector<DispenserEntity>& dispensers, const std::string& nozzle_id) {
  for (const auto& d : dispensers)
    for (const auto& n : d.nozzles)
      if (n.id && *n.id == nozzle_id) return Place{&d, &n};
  return std::nullopt;
}

ShiftCloseBlocker order_blocker(std::string reason, const OrderEntity& order, const std::optional<Place>& place) {
  ShiftCloseBlocker b;
  b.reason = std::move(reason);
  if (place) {
    b.dispenser = place->dispenser->name;
    b.nozzle = place->nozzle->address;
  }
  b.order_id = order.id;
  b.summ = order.summ;
  return b;
}

}  // namespace

std::vector<ShiftCloseBlocker> compute_close_blockers(const std::vector<DispenserEntity>& dispensers,
                                                      const std::vector<OrderEntity>& orders) {
  std::vector<ShiftCloseBlocker> out;
  std::vector<std::string> busy;
  for (const auto& d : dispensers) {
    if (!d.fueling_state.start && !d.settling) continue;
    if (d.id) busy.push_back(*d.id);
    ShiftCloseBlocker b;
    b.reason = "Pouring";
    b.dispenser = d.name;
    out.push_back(std::move(b));
  }
  for (const auto& order : orders) {
    if (!can_block(order)) continue;
    // The first item with a fuelling stands for the whole order; later fuellings are not looked
    // at.
    const auto item = std::ranges::find_if(order.items, [](const auto& i) { return i.fueling_order.has_value(); });
    const records::FuelingOrderEntity* fueling = item == order.items.end() ? nullptr : &*item->fueling_order;
    const auto place = fueling ? place_of(dispensers, fueling->nozzle_id) : std::nullopt;
    if (fueling && !fueling->d_move) {
      // An order skipped here is not tested for Unpaid either: with dispenser d1 pouring and its
      // order at sum 50, the result is one Pouring entry. A dispenser without an id is never in
      // busy, so its open order is reported as well.
      const bool already_pouring =
          place && place->dispenser->id && std::ranges::find(busy, *place->dispenser->id) != busy.end();
      if (!already_pouring) out.push_back(order_blocker("FuelingOpen", order, place));
    } else if (order.summ.signum() > 0) {
      // Reached without a fuelling or with d_move set; a sum of zero or less does not block.
      out.push_back(order_blocker("Unpaid", order, place));
    }
  }
  return out;
}

}  // namespace dorvant::usecases
