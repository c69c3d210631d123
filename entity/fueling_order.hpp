#pragma once
// Table `fueling_order`. One row per pour: the order line, the nozzle, preset, delivery and EV values.

#include "entity/active_model.hpp"
#include "entity/relation.hpp"

namespace dorvant::entity::fueling_order {

#define DORVANT_FUELING_ORDER_COLUMNS(C) \
  C(id, Text)                            \
  C(title, Text)                         \
  C(d_created, Time)                     \
  C(d_move, OptTime)                     \
  C(order_item_id, UniqueText)           \
  C(nozzle_id, Text)                     \
  C(preset_volume, Dec)                  \
  C(preset_amount, Dec)                  \
  C(volume, Dec)                         \
  C(amount, Dec)                         \
  C(preset_type, Text)                   \
  C(fueling_type, Text)                  \
  C(csms_transaction_id, OptI32)         \
  C(energy_kwh, OptDouble)               \
  C(power_kw, OptDouble)                 \
  C(soc_percent, OptI32)                 \
  C(soc_start, OptI32)                   \
  C(preset_soc, OptI32)                  \
  C(card_id, OptText)                    \
  C(contract_product_id, OptText)        \
  C(unit_price, Text)                    \
  C(created_at, Text)                    \
  C(updated_at, Text)                    \
  C(deleted_at, OptText)                 \
  C(version, I64)
DORVANT_ENTITY(fueling_order, DORVANT_FUELING_ORDER_COLUMNS, natural_key, Column::id)
#undef DORVANT_FUELING_ORDER_COLUMNS

// Relations, one per related table in alphabetical order.
enum class Relation { Nozzles, OrderItems };

constexpr RelationDef relation_def(Relation r) {
  switch (r) {
    case Relation::Nozzles:
      return belongs_to("fueling_order", "nozzle_id", "nozzles", "id", ForeignKeyAction::NoAction,
                        ForeignKeyAction::NoAction);
    case Relation::OrderItems:
      return belongs_to("fueling_order", "order_item_id", "order_items", "id", ForeignKeyAction::Cascade,
                        ForeignKeyAction::NoAction);
  }
  return {};
}

inline constexpr std::array all_relations{Relation::Nozzles, Relation::OrderItems};

// From a pour to its order line.
constexpr JoinPath order_items_path() { return {relation_def(Relation::OrderItems), std::nullopt}; }

}  // namespace dorvant::entity::fueling_order
