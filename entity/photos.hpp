#pragma once
// Table `photos`. Camera photos of orders.

#include "entity/active_model.hpp"
#include "entity/relation.hpp"

namespace dorvant::entity::photos {

#define DORVANT_PHOTOS_COLUMNS(C) \
  C(id, Text)                     \
  C(order_id, Text)               \
  C(camera_id, Text)              \
  C(d_created, Time)              \
  C(created_at, Text)             \
  C(updated_at, Text)             \
  C(deleted_at, OptText)          \
  C(version, I64)
DORVANT_ENTITY(photos, DORVANT_PHOTOS_COLUMNS, natural_key, Column::id)
#undef DORVANT_PHOTOS_COLUMNS

// Relations, one per related table in alphabetical order.
enum class Relation { Cameras, Orders };

constexpr RelationDef relation_def(Relation r) {
  switch (r) {
    case Relation::Cameras:
      return belongs_to("photos", "camera_id", "cameras", "id", ForeignKeyAction::Restrict, ForeignKeyAction::NoAction);
    case Relation::Orders:
      return belongs_to("photos", "order_id", "orders", "id", ForeignKeyAction::Restrict, ForeignKeyAction::NoAction);
  }
  return {};
}

inline constexpr std::array all_relations{Relation::Cameras, Relation::Orders};

}  // namespace dorvant::entity::photos
