// The receiving side of the sync entity mapper: received items stored in the local tables.

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <string>
#include <vector>

#include "entity/crud.hpp"
#include "entity/roles.hpp"
#include "entity/user_to_role.hpp"
#include "shared/types/clock.hpp"
#include "shared/types/time_format.hpp"
#include "sync/client_passwords.hpp"
#include "sync/discount_links.hpp"
#include "sync/entity_mapper.hpp"
#include "sync/entity_tables.hpp"
#include "sync/entity_types.hpp"
#include "sync/line_balance.hpp"
#include "sync/remap.hpp"
#include "sync/savepoint.hpp"
#include "sync/sync_log.hpp"

namespace dorvant::sync {
namespace {

using database::BuiltStatement;
using database::Value;
using types::AppError;
using types::Json;

struct KeptFields {
  std::string_view entity_type;
  std::span<const std::string_view> fields;
};

constexpr std::array<std::string_view, 4> kCardKept{"contract_car_id", "hw_id", "balance", "reserved"};
constexpr std::array<std::string_view, 2> kLimitKept{"contract_car_id", "period_type"};
constexpr std::array<std::string_view, 3> kOrderKept{"d_received", "created_by_user_id", "moved_by_user_id"};
constexpr std::array<std::string_view, 1> kNozzleKept{"nozzle_no"};
constexpr std::array<std::string_view, 2> kDiscountKept{"order_types", "only_above_bound"};
constexpr std::array<std::string_view, 1> kDispenserKept{"max_single_volume"};
constexpr std::array<std::string_view, 1> kOrderItemKept{"base_price"};
constexpr std::array<std::string_view, 2> kContractProductKept{"reserved", "limit_type"};

constexpr std::array<KeptFields, 8> kKeptFields{{
    {"cards", kCardKept},
    {"limits", kLimitKept},
    {"orders", kOrderKept},
    {"nozzles", kNozzleKept},
    {"discounts", kDiscountKept},
    {"dispensers", kDispenserKept},
    {"order_items", kOrderItemKept},
    {"contract_products", kContractProductKept},
}};

// The tables a received deletion may soft-delete.
constexpr std::array<std::string_view, 22> kSoftDeletable{
    "users",   "products",    "prices",        "orders",           "shifts",  "clients",
    "tanks",   "units",       "dispensers",    "groups",           "marks",   "taxes",
    "cards",   "discounts",   "contracts",     "limits",           "nozzles", "dispenser_ports",
    "cameras", "order_items", "contract_cars", "contract_products"};

std::shared_ptr<spdlog::logger> mapper_log() { return logging::logger(kMapperTarget); }

AppError db_error(const database::DbError& e) { return AppError::Database(e.text); }

const std::string* text_member(const Json& value, std::string_view key) {
  const Json* member = value.find(key);
  return member != nullptr ? member->as_string() : nullptr;
}

// The item as a log line may show it: compact, keys in order, no password of any kind.
std::string loggable(Json data) {
  if (auto* members = data.as_object())
    std::erase_if(*members, [](const types::JsonMember& m) { return m.key == "password"; });
  return types::to_json_text(data);
}

// Some(["a", "b"]) or None: the member names of the item, in byte order.
std::string member_names(const Json& item) {
  const auto* members = item.as_object();
  if (members == nullptr) return "None";
  std::string out = "Some([";
  bool first = true;
  for (const auto* m : types::sorted_members(*members)) {
    if (!first) out += ", ";
    first = false;
    out += database::quoted_for_message(m->key);
  }
  return out + "])";
}

// Defaults every received row gets before it is read.
Json normalised(Json item) {
  if (!item.is_object()) return item;
  if (item.find("device_id") == nullptr) item.set("device_id", Json(""));
  if (item.find("created_at") == nullptr) {
    const Json* updated = item.find("updated_at");
    item.set("created_at", updated != nullptr ? *updated : Json(""));
  }
  for (const std::string_view key : {"short_name", "bar_code", "article", "unit_id", "group_id"}) {
    const Json* value = item.find(key);
    if (value == nullptr || value->is_null()) item.set(key, Json(""));
  }
  if (item.find("version") == nullptr) item.set("version", Json(0));
  return item;
}

// A received user keeps the stored password and version when the server leaves them out; seed
// users of the same name (made on this till before it was paired) give way to the server's.
Json prepared_user(SQLite::Database& db, const Json& item) {
  const database::Conn conn(db);
  const std::string* id_text = text_member(item, "id");
  const std::string id = id_text != nullptr ? *id_text : std::string();
  auto existing = entity::find_by_key<entity::users::Entity>(conn, {Value(id)});
  const entity::users::Model* stored = existing && *existing ? &**existing : nullptr;
  Json user = item;
  if (user.is_object()) {
    if (user.find("password") == nullptr) user.set("password", Json(stored != nullptr ? stored->password : ""));
    if (user.find("version") == nullptr) user.set("version", Json(stored != nullptr ? stored->version : 1));
    if (const Json* phone = user.find("phone_number"); phone == nullptr || phone->is_null())
      user.set("phone_number", Json(""));
  }
  const std::string* name_text = text_member(item, "username");
  const std::string name = name_text != nullptr ? *name_text : std::string();
  if (name.empty() || id.empty()) return user;
  namespace u = entity::users;
  database::Select same_name(u::table);
  same_name.where(database::eq(u::ref(u::Column::username), Value(name)));
  same_name.where(database::ne(u::ref(u::Column::id), Value(id)));
  auto seeds = entity::fetch_all<u::Entity>(conn, same_name);
  if (!seeds) return user;
  for (const auto& seed : *seeds) {
    mapper_log()->warn("👤 User dedup: soft-deleting seed user {} (username='{}') — superseded by server canonical {}",
                       seed.id, name, id);
    const std::string now = types::format_log_time(types::SystemClock::instance().now_utc());
    (void)database::execute(conn, BuiltStatement{"UPDATE users SET deleted_at = ? WHERE id = ? AND deleted_at IS NULL",
                                                 {Value(now), Value(seed.id)}});
    (void)database::execute(
        conn, BuiltStatement{"DELETE FROM sync_queue WHERE entity_type = 'users' AND entity_id = ?", {Value(seed.id)}});
  }
  return user;
}

database::DbError record_not_updated() {
  return database::DbError{database::DbErrorKind::Custom, "RecordNotUpdated Error: no row has this id"};
}

// Stores the row record as the table's row: UPDATE when the id is stored, else INSERT.
template <class E>
types::Result<void> write_row(SQLite::Database& db, const typename E::Model& row, const Json& held) {
  const database::Conn conn(db);
  const std::string_view entity = E::name;
  const std::string id = row.id;
  auto form = detail::RowJson<E>::to_json(row);
  if (!form) return std::unexpected(AppError::Database(form.error().message));
  auto stored = entity::find_by_key<E>(conn, {Value(id)});
  if (!stored) return std::unexpected(db_error(stored.error()));
  auto active = detail::RowJson<E>::active_from_json(*form);
  if (!active) {
    mapper_log()->error("❌ JSON->AM FAIL entity::{} {}: {}", entity, id, active.error().text);
    return std::unexpected(db_error(active.error()));
  }
  if (*stored) {
    auto done = entity::update(conn, *active);
    if (done && *done == 0) done = std::unexpected(record_not_updated());
    if (!done) {
      mapper_log()->error("❌ UPDATE FAIL entity::{} {}: {}", entity, id, done.error().text);
      return std::unexpected(db_error(done.error()));
    }
    mapper_log()->debug("Updated entity::{} {}", entity, id);
  } else {
    auto done = entity::insert(conn, std::move(*active));
    if (!done) {
      mapper_log()->error("❌ INSERT FAIL entity::{} {}: {} | data: {}", entity, id, done.error().text, loggable(held));
      return std::unexpected(db_error(done.error()));
    }
    mapper_log()->debug("Inserted entity::{} {}", entity, id);
  }
  return {};
}

// A received client with its password sealed for storage.
Json prepared_client(const Json& item) {
  Json client = item;
  if (const std::string* password = text_member(item, "password"))
    client.set("password", Json(client_password_for_storage(*password)));
  return client;
}

// The item as the row is read from it: users prepared, clients' passwords sealed, discounts
// without their link lists.
template <class E>
Json prepared_item(SQLite::Database& db, const Json& completed, DiscountLinkLists& links) {
  if constexpr (std::is_same_v<E, entity::users::Entity>) {
    return prepared_user(db, completed);
  } else if constexpr (std::is_same_v<E, entity::clients::Entity>) {
    return prepared_client(completed);
  } else if constexpr (std::is_same_v<E, entity::discounts::Entity>) {
    auto taken = take_discount_links(completed);
    links = std::move(taken.links);
    return std::move(taken.data);
  } else {
    return completed;
  }
}

template <class E>
types::Result<void> upsert_row_with_links(SQLite::Database& db, const Json& completed) {
  DiscountLinkLists links;
  const Json held = prepared_item<E>(db, completed, links);
  auto row = detail::RowJson<E>::model_from_json(normalised(held));
  if (!row) {
    mapper_log()->error("❌ DESER FAIL entity::{}: {} | keys: {}", E::name, row.error().message, member_names(held));
    return std::unexpected(
        AppError::Database(fmt::format("Failed to deserialize entity::{}: {}", E::name, row.error().message)));
  }
  DORVANT_TRY(write_row<E>(db, *row, held));
  if constexpr (std::is_same_v<E, entity::discounts::Entity>) {
    const std::string* id = text_member(held, "id");
    DORVANT_TRY(apply_discount_links(db, id != nullptr ? *id : row->id, links));
  } else if constexpr (std::is_same_v<E, entity::users::Entity>) {
    const Json* roles = completed.find("roles");
    const std::string* id = text_member(completed, "id");
    if (roles != nullptr && roles->is_array() && id != nullptr && !id->empty())
      DORVANT_TRY(sync_user_roles(db, *id, *roles->as_array()));
  }
  return {};
}

// A user (its seed twins retired, its role links) and a discount (its link tables) are written
// whole or not at all: a failed link write rolls the row back too.
template <class E>
types::Result<void> upsert_row(SQLite::Database& db, const Json& completed) {
  if constexpr (std::is_same_v<E, entity::users::Entity> || std::is_same_v<E, entity::discounts::Entity>) {
    auto item = DORVANT_TRY(Savepoint::begin(db, "apply_server_item_links"));
    DORVANT_TRY(upsert_row_with_links<E>(db, completed));
    return item.release();
  } else {
    return upsert_row_with_links<E>(db, completed);
  }
}

types::Result<std::vector<std::string>> products_merged_into(SQLite::Database& db, std::string_view kept) {
  const BuiltStatement select{"SELECT id FROM products WHERE merged_into_id = ? AND id <> ?",
                              {Value(kept), Value(kept)}};
  auto rows = database::run(database::Conn(db), select);
  if (!rows) return std::unexpected(db_error(rows.error()));
  std::vector<std::string> ids;
  for (;;) {
    auto more = rows->next();
    if (!more) return std::unexpected(db_error(more.error()));
    if (!*more) return ids;
    auto id = database::FieldCodec<std::string>::decode(rows->stmt(), 0, "id");
    if (!id) return std::unexpected(db_error(id.error()));
    ids.push_back(std::move(*id));
  }
}

types::Result<void> execute_text(SQLite::Database& db, std::string sql, std::vector<Value> binds) {
  const BuiltStatement stmt{std::move(sql), std::move(binds)};
  if (auto done = database::execute(database::Conn(db), stmt); !done) return std::unexpected(db_error(done.error()));
  return {};
}

types::Result<void> apply_product_item(SQLite::Database& db, std::string_view id, const Json& data,
                                       const std::optional<std::string>& deleted_at) {
  const std::string* merged = text_member(data, "merged_into_id");
  const bool is_merged = merged != nullptr && !merged->empty() && *merged != id;
  if (deleted_at) {
    DORVANT_TRY(soft_delete_entity(db, "products", id, *deleted_at));
    if (is_merged)
      DORVANT_TRY(execute_text(db, "UPDATE products SET merged_into_id = ? WHERE id = ?", {Value(*merged), Value(id)}));
  } else {
    DORVANT_TRY(upsert_entity_from_json(db, "products", data));
  }
  std::string target(id);
  if (is_merged) {
    DORVANT_TRY(apply_product_merge(db, id, *merged));
    DORVANT_TRY(execute_text(db, "UPDATE products SET merged_into_id = ? WHERE merged_into_id = ?",
                             {Value(*merged), Value(id)}));
    target = *merged;
  }
  for (const auto& waiting : DORVANT_TRY(products_merged_into(db, target)))
    DORVANT_TRY(apply_product_merge(db, waiting, target));
  return {};
}

}  // namespace

std::span<const std::string_view> locally_kept_fields(std::string_view entity_type) {
  for (const auto& kept : kKeptFields)
    if (kept.entity_type == entity_type) return kept.fields;
  return {};
}

Json fill_missing_from_local(const Json& item, std::span<const std::string_view> fields, const Json* local) {
  Json out = item;
  if (!out.is_object() || local == nullptr) return out;
  for (const auto field : fields) {
    if (out.find(field) != nullptr) continue;
    if (const Json* value = local->find(field)) out.set(field, *value);
  }
  return out;
}

types::Result<void> upsert_entity_from_json(SQLite::Database& db, std::string_view entity_type, const Json& item) {
  const auto type = find_sync_entity_type(entity_type);
  if (!type) {
    mapper_log()->warn("Unknown entity type for upsert: {}", entity_type);
    return std::unexpected(AppError::Database("Unknown entity type: " + std::string(entity_type)));
  }
  if (type->entity_type == kDepartmentProduct) return upsert_department_product(db, item);

  const auto kept = locally_kept_fields(entity_type);
  std::optional<Json> completed_copy;
  if (!kept.empty()) {
    std::optional<Json> local;
    if (const std::string* id = text_member(item, "id")) {
      if (auto found = serialize_entity_by_id(db, entity_type, *id); found && *found) local = std::move(**found);
    }
    completed_copy = fill_missing_from_local(item, kept, local ? &*local : nullptr);
  }
  const Json& completed = completed_copy ? *completed_copy : item;
  types::Result<void> out;
  detail::with_table(type->table, [&]<class E>(std::type_identity<E>) { out = upsert_row<E>(db, completed); });
  return out;
}

types::Result<void> soft_delete_entity(SQLite::Database& db, std::string_view entity_type, std::string_view id,
                                       std::string_view deleted_at) {
  if (std::find(kSoftDeletable.begin(), kSoftDeletable.end(), entity_type) == kSoftDeletable.end()) {
    mapper_log()->warn("Unknown entity type for soft-delete: {}", entity_type);
    return std::unexpected(AppError::Database("Unknown entity type for soft-delete: " + std::string(entity_type)));
  }
  DORVANT_TRY(execute_text(
      db, fmt::format("UPDATE {} SET deleted_at = ? WHERE id = ?", database::quote_identifier(entity_type)),
      {Value(deleted_at), Value(id)}));
  mapper_log()->debug("Soft-deleted {} {}", entity_type, id);
  return {};
}

types::Result<void> upsert_department_product(SQLite::Database& db, const Json& data) {
  const std::string* department = text_member(data, "department_id");
  if (department == nullptr) return std::unexpected(AppError::Database("department_product: missing department_id"));
  const std::string* product = text_member(data, "product_id");
  if (product == nullptr) return std::unexpected(AppError::Database("department_product: missing product_id"));
  const auto text_or = [&](std::string_view key, std::string_view fallback) {
    const std::string* t = text_member(data, key);
    return t != nullptr ? *t : std::string(fallback);
  };
  std::string balance = "0";
  if (const Json* b = data.find("balance")) balance = b->is_string() ? *b->as_string() : types::to_json_text(*b);
  const std::string* deleted = text_member(data, "deleted_at");
  std::int64_t version = 0;
  if (const Json* v = data.find("version"); v != nullptr && v->is_integer()) {
    if (auto n = v->as_i64()) version = *n;
  }
  const BuiltStatement upsert{
      "INSERT INTO department_product (department_id, product_id, company_id, balance, created_at, updated_at, "
      "deleted_at, version) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(department_id, product_id) DO UPDATE SET "
      "company_id = excluded.company_id, balance    = excluded.balance, updated_at = excluded.updated_at, deleted_at = "
      "excluded.deleted_at, version    = excluded.version WHERE excluded.version >= department_product.version",
      {Value(*department), Value(*product), Value(text_or("company_id", "")), Value(balance),
       Value(text_or("created_at", "")), Value(text_or("updated_at", "")),
       deleted != nullptr ? Value(*deleted) : Value(), Value(version)}};
  auto written = database::execute(database::Conn(db), upsert);
  if (!written) return std::unexpected(AppError::Database("department_product upsert: " + written.error().text));
  mapper_log()->debug("Upserted department_product ({}, {}) v{}", *department, *product, version);
  // An older row than the stored one was not written: the stock cache stays as it is.
  if (*written > 0)
    (void)execute_text(db, "UPDATE products SET balance = ? WHERE id = ? AND deleted_at IS NULL",
                       {Value(balance), Value(*product)});
  return {};
}

types::Result<void> sync_user_roles(SQLite::Database& db, std::string_view user_id, const types::JsonArray& roles) {
  std::vector<Value> names;
  for (const auto& role : roles)
    if (const auto* name = role.as_string()) names.emplace_back(*name);
  const std::size_t named = names.size();
  const database::Conn conn(db);
  std::vector<entity::roles::Model> found;
  if (!names.empty()) {
    database::Select select(entity::roles::table);
    select.where(database::is_in(entity::roles::ref(entity::roles::Column::name), std::move(names)));
    found = DORVANT_TRY(database::to_result(entity::fetch_all<entity::roles::Entity>(conn, select)));
  }
  namespace link = entity::user_to_role;
  auto remove = database::delete_statement(link::table, database::eq(link::ref(link::Column::user_id), Value(user_id)));
  if (!remove) return std::unexpected(db_error(remove.error()));
  DORVANT_TRY(database::to_result(database::execute(conn, *remove)));
  for (const auto& role : found) {
    link::ActiveModel row;
    row.put<link::Column::user_id>(std::string(user_id));
    row.put<link::Column::role_id>(role.id);
    DORVANT_TRY(database::to_result(entity::insert(conn, std::move(row))));
  }
  mapper_log()->debug("Synced {} roles for user {}", named, user_id);
  return {};
}

types::Result<void> apply_product_merge(SQLite::Database& db, std::string_view source, std::string_view target) {
  const BuiltStatement probe{"SELECT COUNT(*) FROM products WHERE id = ?", {Value(target)}};
  const auto present = DORVANT_TRY(database::to_result(database::query_integer(database::Conn(db), probe)));
  if (present == 0) {
    mapper_log()->debug("product merge deferred: kept product not pulled yet source={} target={}", source, target);
    return {};
  }
  DORVANT_TRY(execute_text(db, "DELETE FROM department_product WHERE product_id = ?", {Value(source)}));
  // The merged product's counted lines count for the kept product from now on.
  const database::Conn conn(db);
  const auto moved = DORVANT_TRY(count_lines(conn, CountedLines::of_product(source)));
  DORVANT_TRY(apply_remap(db, "products", source, target, false));
  CountedByProduct kept;
  for (const auto& entry : moved) kept.emplace_back(std::string(target), entry.second);
  return move_balances(conn, moved, kept);
}

types::Result<void> apply_server_item(SQLite::Database& db, std::string_view entity_type, std::string_view id,
                                      const Json& data, const std::optional<std::string>& deleted_at) {
  if (entity_type == "products") return apply_product_item(db, id, data, deleted_at);
  if (entity_type == kDepartmentProduct) return upsert_entity_from_json(db, entity_type, data);
  const auto apply = [&] {
    return deleted_at ? soft_delete_entity(db, entity_type, id, *deleted_at)
                      : upsert_entity_from_json(db, entity_type, data);
  };
  // A received order or line moves the stock its lines count, as the till's own writes do.
  if (entity_type == "orders") return following_balances(database::Conn(db), CountedLines::of_order(id), apply);
  if (entity_type == "order_items") return following_balances(database::Conn(db), CountedLines::of_line(id), apply);
  return apply();
}

}  // namespace dorvant::sync
