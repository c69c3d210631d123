#pragma once
// Table `discount_to_group`. Links discounts to groups.

#include "entity/active_model.hpp"
#include "entity/relation.hpp"

namespace dorvant::entity::discount_to_group {

#define DORVANT_DISCOUNT_TO_GROUP_COLUMNS(C) \
  C(discount_id, Text)                       \
  C(group_id, Text)
DORVANT_ENTITY(discount_to_group, DORVANT_DISCOUNT_TO_GROUP_COLUMNS, natural_key, Column::discount_id, Column::group_id)
#undef DORVANT_DISCOUNT_TO_GROUP_COLUMNS

// Relations, one per related table in alphabetical order.
enum class Relation { Discounts, Groups };

constexpr RelationDef relation_def(Relation r) {
  switch (r) {
    case Relation::Discounts:
      return belongs_to("discount_to_group", "discount_id", "discounts", "id", ForeignKeyAction::SetNull,
                        ForeignKeyAction::Cascade);
    case Relation::Groups:
      return belongs_to("discount_to_group", "group_id", "groups", "id", ForeignKeyAction::SetNull,
                        ForeignKeyAction::Cascade);
  }
  return {};
}

inline constexpr std::array all_relations{Relation::Discounts, Relation::Groups};

// From a link row to its discount.
constexpr JoinPath discounts_path() { return {relation_def(Relation::Discounts), std::nullopt}; }

}  // namespace dorvant::entity::discount_to_group
