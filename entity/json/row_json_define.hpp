#pragma once
// Defines the named operations of entity/json/row_json.hpp for one table; used only by the
// row_json_*.cpp files, each of which instantiates a few tables.

#include "entity/json/row_codec.hpp"
#include "entity/json/row_json.hpp"

#define DORVANT_ROW_JSON_DEFINE(table, row)                                                   \
  types::JsonResult<types::Json> row##_model_to_json(const entity::table::Model& model) {     \
    return row_value<entity::table::Entity>(model);                                           \
  }                                                                                           \
  types::JsonResult<entity::table::Model> row##_model_from_value(const types::Json& value) {  \
    return row_from_value<entity::table::Entity>(value);                                      \
  }                                                                                           \
  types::JsonResult<entity::table::Model> row##_model_from_json(const types::Json& value) {   \
    return row_from_value<entity::table::Entity>(value);                                      \
  }                                                                                           \
  types::JsonResult<entity::table::Model> row##_model_from_object(const types::Json& value) { \
    return row_from_object<entity::table::Entity>(value);                                     \
  }                                                                                           \
  types::JsonResult<entity::table::Model> row##_model_from_array(const types::Json& value) {  \
    return row_from_array<entity::table::Entity>(value);                                      \
  }                                                                                           \
  database::DbResult<entity::table::ActiveModel> row##_from_json(const types::Json& value) {  \
    return active_from_json<entity::table::Entity>(value);                                    \
  }                                                                                           \
  entity::table::ActiveModel table##_into_active_model(entity::table::Model model) {          \
    return entity::table::ActiveModel::from_model(std::move(model));                          \
  }
