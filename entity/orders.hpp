#pragma once
// Table `orders`. Head rows of every order: sales, fuel sales, returns, receipts, issues, write-offs.

#include "entity/active_model.hpp"
#include "entity/order_items.hpp"
#include "entity/payments.hpp"
#include "entity/photos.hpp"
#include "entity/relation.hpp"

namespace dorvant::entity::orders {

#define DORVANT_ORDERS_COLUMNS(C) \
  C(id, Text)                     \
  C(order_type, Text)             \
  C(d_created, Time)              \
  C(d_move, OptTime)              \
  C(summ, Dec)                    \
  C(tax, Dec)                     \
  C(discard, OptLongText)         \
  C(client_id, OptText)           \
  C(contract_id, OptText)         \
  C(contract_car_id, OptText)     \
  C(device_id, Text)              \
  C(comment, OptLongText)         \
  C(created_at, Text)             \
  C(updated_at, Text)             \
  C(deleted_at, OptText)          \
  C(version, I64)                 \
  C(d_received, OptTime)          \
  C(created_by_user_id, OptText)  \
  C(moved_by_user_id, OptText)
DORVANT_ENTITY(orders, DORVANT_ORDERS_COLUMNS, natural_key, Column::id)
#undef DORVANT_ORDERS_COLUMNS

// Relations, one per related table in alphabetical order.
enum class Relation { Clients, ContractCars, Contracts, DeviceConfig, OrderItems, Payments, Photos };

constexpr RelationDef relation_def(Relation r) {
  switch (r) {
    case Relation::Clients:
      return belongs_to("orders", "client_id", "clients", "id", ForeignKeyAction::NoAction, ForeignKeyAction::NoAction);
    case Relation::ContractCars:
      return belongs_to("orders", "contract_car_id", "contract_cars", "id", ForeignKeyAction::NoAction,
                        ForeignKeyAction::NoAction);
    case Relation::Contracts:
      return belongs_to("orders", "contract_id", "contracts", "id", ForeignKeyAction::NoAction,
                        ForeignKeyAction::NoAction);
    case Relation::DeviceConfig:
      return belongs_to("orders", "device_id", "device_config", "device_id", ForeignKeyAction::NoAction,
                        ForeignKeyAction::NoAction);
    case Relation::OrderItems:
      return has_many_from(order_items::relation_def(order_items::Relation::Orders));
    case Relation::Payments:
      return has_many_from(payments::relation_def(payments::Relation::Orders));
    case Relation::Photos:
      return has_many_from(photos::relation_def(photos::Relation::Orders));
  }
  return {};
}

inline constexpr std::array all_relations{Relation::Clients,      Relation::ContractCars, Relation::Contracts,
                                          Relation::DeviceConfig, Relation::OrderItems,   Relation::Payments,
                                          Relation::Photos};

// From an order to its lines.
constexpr JoinPath order_items_path() { return {relation_def(Relation::OrderItems), std::nullopt}; }

}  // namespace dorvant::entity::orders
