#pragma once
// Table `payments`. Payments made against an order.

#include "entity/active_model.hpp"
#include "entity/relation.hpp"

namespace dorvant::entity::payments {

#define DORVANT_PAYMENTS_COLUMNS(C) \
  C(id, Text)                       \
  C(order_id, Text)                 \
  C(payment_type, Text)             \
  C(summ, Dec)                      \
  C(delivery, I32)                  \
  C(transaction, Text)              \
  C(ticket, Text)                   \
  C(discard, OptText)               \
  C(data, Text)                     \
  C(card_id, OptText)               \
  C(created_at, Text)               \
  C(updated_at, Text)               \
  C(deleted_at, OptText)            \
  C(version, I64)
DORVANT_ENTITY(payments, DORVANT_PAYMENTS_COLUMNS, natural_key, Column::id)
#undef DORVANT_PAYMENTS_COLUMNS

// Relations, one per related table in alphabetical order.
enum class Relation { Cards, Orders };

constexpr RelationDef relation_def(Relation r) {
  switch (r) {
    case Relation::Cards:
      return belongs_to("payments", "card_id", "cards", "id", ForeignKeyAction::NoAction, ForeignKeyAction::NoAction);
    case Relation::Orders:
      return belongs_to("payments", "order_id", "orders", "id", ForeignKeyAction::NoAction, ForeignKeyAction::NoAction);
  }
  return {};
}

inline constexpr std::array all_relations{Relation::Cards, Relation::Orders};

}  // namespace dorvant::entity::payments
