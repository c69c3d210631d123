#include "sync/entity_mapper.hpp"

#include <SQLiteCpp/Database.h>

#include <type_traits>

#include "entity/crud.hpp"
#include "entity/department_product.hpp"
#include "entity/json/row_codec.hpp"
#include "entity/json/row_json.hpp"
#include "entity/roles.hpp"
#include "entity/user_to_role.hpp"
#include "sync/discount_links.hpp"
#include "sync/entity_tables.hpp"
#include "sync/entity_types.hpp"
#include "sync/sync_log.hpp"

namespace dorvant::sync {
namespace {

using database::Value;
using detail::with_table;
using types::AppError;
using types::Json;

AppError unknown_entity_type(std::string_view what, std::string_view entity_type) {
  logging::logger(kMapperTarget)->warn("Unknown entity type for {}: {}", what, entity_type);
  return AppError::Database("Unknown entity type: " + std::string(entity_type));
}

// The names of the user's roles, soft-deleted roles included, in the database's order.
types::Result<Json> role_names(SQLite::Database& db, const entity::users::Model& user) {
  auto roles = entity::find_related<entity::users::Entity, entity::roles::Entity>(
      database::Conn(db), entity::users::roles_path(), user, &entity::user_to_role::table);
  if (!roles) return std::unexpected(database::to_app_error(roles.error()));
  types::JsonArray names;
  names.reserve(roles->size());
  for (auto& role : *roles) names.emplace_back(std::move(role.name));
  return Json(std::move(names));
}

// The row's payload with the completion its entity type takes (a user's roles, a discount's
// links). A client's password stays sealed: it is opened only in the message for the server.
template <class E>
types::Result<Json> payload_of(SQLite::Database& db, const typename E::Model& row) {
  Json data = entity::json::row_value<E>(row);
  if constexpr (std::is_same_v<E, entity::users::Entity>) {
    data.set("roles", DORVANT_TRY(role_names(db, row)));
  } else if constexpr (std::is_same_v<E, entity::discounts::Entity>) {
    const auto links = DORVANT_TRY(load_discount_links(db, row.id));
    data = discount_json_with_links(std::move(data), links);
  }
  return data;
}

// The row's payload as change record text: written straight from the row where its entity type
// takes no completion, else the completed payload's text.
template <class E>
types::Result<std::string> payload_text_of(SQLite::Database& db, const typename E::Model& row) {
  if constexpr (std::is_same_v<E, entity::users::Entity> || std::is_same_v<E, entity::discounts::Entity>) {
    return types::to_json_text(DORVANT_TRY(payload_of<E>(db, row)));
  } else {
    return entity::json::row_text<E>(row);
  }
}

// The rows with their payloads, as change records carry them.
template <class E>
types::Result<std::vector<SyncRowData>> sync_rows(SQLite::Database& db, std::vector<typename E::Model> rows) {
  std::vector<SyncRowData> out;
  out.reserve(rows.size());
  for (auto& row : rows) {
    auto data = DORVANT_TRY(payload_of<E>(db, row));
    out.push_back(SyncRowData{std::move(row.id), std::move(data), row.version});
  }
  return out;
}

// The rows the selection reads, with their payloads.
template <class E>
types::Result<std::vector<SyncRowData>> selected_sync_rows(SQLite::Database& db, const database::Select& select) {
  auto rows = entity::fetch_all<E>(database::Conn(db), select);
  if (!rows) return std::unexpected(database::to_app_error(rows.error()));
  return sync_rows<E>(db, std::move(*rows));
}

}  // namespace

types::Result<std::optional<Json>> serialize_entity_by_id(SQLite::Database& db, std::string_view entity_type,
                                                          std::string_view id) {
  const auto type = find_sync_entity_type(entity_type);
  if (!type) return std::unexpected(unknown_entity_type("serialize", entity_type));
  types::Result<std::optional<Json>> out = std::optional<Json>();
  with_table(type->table, [&]<class E>(std::type_identity<E>) {
    auto row = entity::find_by_key<E>(database::Conn(db), {Value(id)});
    if (!row) {
      out = std::unexpected(database::to_app_error(row.error()));
    } else if (*row) {
      auto data = payload_of<E>(db, **row);
      if (data) {
        out = std::optional<Json>(std::move(*data));
      } else {
        out = std::unexpected(data.error());
      }
    }
  });
  return out;
}

types::Result<std::vector<SyncRowData>> read_all_rows_of_type(SQLite::Database& db, std::string_view entity_type) {
  const auto type = find_sync_entity_type(entity_type);
  if (!type) return std::unexpected(unknown_entity_type("get_all", entity_type));
  types::Result<std::vector<SyncRowData>> out = std::vector<SyncRowData>();
  with_table(type->table,
             [&]<class E>(std::type_identity<E>) { out = selected_sync_rows<E>(db, database::Select(E::info)); });
  return out;
}

types::Result<std::vector<SyncRowData>> read_rows_where(SQLite::Database& db, std::string_view entity_type,
                                                        std::string_view column, std::string_view value) {
  const auto type = find_sync_entity_type(entity_type);
  if (!type) return std::unexpected(unknown_entity_type("get_all", entity_type));
  types::Result<std::vector<SyncRowData>> out = std::vector<SyncRowData>();
  with_table(type->table, [&]<class E>(std::type_identity<E>) {
    database::Select select(E::info);
    select.where(database::eq(database::ColumnRef::named(E::info, column), Value(value)));
    out = selected_sync_rows<E>(db, select);
  });
  return out;
}

types::Result<types::Json> serialize_order_row(SQLite::Database& db, const entity::orders::Model& row) {
  return payload_of<entity::orders::Entity>(db, row);
}

std::string order_row_text(const entity::orders::Model& row) {
  return entity::json::row_text<entity::orders::Entity>(row);
}

std::vector<SyncRowText> payment_row_texts(const std::vector<entity::payments::Model>& rows) {
  std::vector<SyncRowText> out;
  out.reserve(rows.size());
  for (const auto& row : rows)
    out.push_back(SyncRowText{row.id, entity::json::row_text<entity::payments::Entity>(row), row.version});
  return out;
}

types::Result<std::vector<SyncRowText>> read_row_texts_where(SQLite::Database& db, std::string_view entity_type,
                                                             std::string_view column, std::string_view value) {
  const auto type = find_sync_entity_type(entity_type);
  if (!type) return std::unexpected(unknown_entity_type("get_all", entity_type));
  types::Result<std::vector<SyncRowText>> out = std::vector<SyncRowText>();
  with_table(type->table, [&]<class E>(std::type_identity<E>) {
    database::Select select(E::info);
    select.where(database::eq(database::ColumnRef::named(E::info, column), Value(value)));
    auto rows = entity::fetch_all<E>(database::Conn(db), select);
    if (!rows) {
      out = std::unexpected(database::to_app_error(rows.error()));
      return;
    }
    std::vector<SyncRowText> texts;
    texts.reserve(rows->size());
    for (auto& row : *rows) {
      auto data = payload_text_of<E>(db, row);
      if (!data) {
        out = std::unexpected(data.error());
        return;
      }
      texts.push_back(SyncRowText{std::move(row.id), std::move(*data), row.version});
    }
    out = std::move(texts);
  });
  return out;
}

types::Result<std::vector<SyncRowData>> read_upload_page(SQLite::Database& db, std::string_view entity_type,
                                                         UploadRows which, const std::optional<std::string>& after_id,
                                                         std::size_t limit) {
  const auto type = find_sync_entity_type(entity_type);
  if (!type) return std::unexpected(unknown_entity_type("get_all", entity_type));
  types::Result<std::vector<SyncRowData>> out = std::vector<SyncRowData>();
  with_table(type->table, [&]<class E>(std::type_identity<E>) {
    using C = typename E::Column;
    const auto column = [](C c) { return database::ColumnRef(E::info, static_cast<std::size_t>(c)); };
    database::Select select(E::info);
    if constexpr (requires { C::deleted_at; }) {
      select.where(which == UploadRows::Deleted ? database::is_not_null(column(C::deleted_at))
                                                : database::is_null(column(C::deleted_at)));
    } else if (which == UploadRows::Deleted) {
      return;
    }
    if (after_id) select.where(database::gt(column(C::id), Value(*after_id)));
    select.order_by(column(C::id)).limit(limit);
    out = selected_sync_rows<E>(db, select);
  });
  return out;
}

types::Result<std::uint64_t> count_local_rows(SQLite::Database& db) {
  std::uint64_t total = 0;
  for (const auto& type : SYNC_ENTITY_TYPES) {
    const database::TableInfo* info = nullptr;
    if (type.table == entity::department_product::table.name) info = &entity::department_product::table;
    with_table(type.table, [&]<class E>(std::type_identity<E>) { info = &E::info; });
    if (info == nullptr) continue;
    auto stmt = database::Select(*info).build_count();
    auto n = stmt ? database::query_integer(database::Conn(db), *stmt) : std::unexpected(stmt.error());
    if (!n) return std::unexpected(database::to_app_error(n.error()));
    total += static_cast<std::uint64_t>(*n);
  }
  return total;
}

}  // namespace dorvant::sync
