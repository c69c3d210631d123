// The receiving side of the sync entity mapper: received items stored in the local tables.

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fmt/format.h>
#include <string>
#include <vector>

#include "entity/crud.hpp"
#include "entity/roles.hpp"
#include "entity/user_to_role.hpp"
#include "shared/types/blank_text.hpp"
#include "shared/types/clock.hpp"
#include "shared/types/time_format.hpp"
#include "shared/types/time_parse.hpp"
#include "sync/change_record.hpp"
#include "sync/client_passwords.hpp"
#include "sync/discount_links.hpp"
#include "sync/entity_mapper.hpp"
#include "sync/entity_tables.hpp"
#include "sync/entity_types.hpp"
#include "sync/line_balance.hpp"
#include "sync/queue.hpp"
#include "sync/remap.hpp"
#include "sync/savepoint.hpp"
#include "sync/sync_log.hpp"

namespace dorvant::sync {
namespace {

using database::BuiltStatement;
using database::Value;
using types::AppError;
using types::Json;

// Whether applying a received row may queue a change of that row itself (a seed user or a
// product of the same code given way, whose deletion the server is to learn). Not when the row
// is the server's answer to a change of it that the server has just rejected: the server has
// refused that change, and asking again would only bring the same row back, without end.
enum class SelfChange : std::uint8_t { Queue, Withhold };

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
  // A code of nothing but white space is no code.
  for (const std::string_view key : {"bar_code", "article"})
    if (const std::string* code = text_member(item, key); code != nullptr && types::is_blank(*code))
      item.set(key, Json(""));
  if (item.find("version") == nullptr) item.set("version", Json(0));
  return item;
}

types::Result<void> execute_text(SQLite::Database& db, std::string sql, std::vector<Value> binds) {
  const BuiltStatement stmt{std::move(sql), std::move(binds)};
  if (auto done = database::execute(database::Conn(db), stmt); !done) return std::unexpected(db_error(done.error()));
  return {};
}

// The text columns of every row a statement gives (a NULL reads as the empty text).
types::Result<std::vector<std::vector<std::string>>> text_rows(SQLite::Database& db, const BuiltStatement& stmt,
                                                               int columns) {
  auto rows = database::run(database::Conn(db), stmt);
  if (!rows) return std::unexpected(db_error(rows.error()));
  std::vector<std::vector<std::string>> out;
  for (;;) {
    auto more = rows->next();
    if (!more) return std::unexpected(db_error(more.error()));
    if (!*more) return out;
    std::vector<std::string> row;
    for (int c = 0; c < columns; ++c) {
      auto v = database::FieldReader<std::optional<std::string>>::read(rows->stmt(), c, "text");
      if (!v) return std::unexpected(db_error(v.error()));
      row.push_back(v->value_or(""));
    }
    out.push_back(std::move(row));
  }
}

std::string text_or_empty(const Json& item, std::string_view key) {
  const std::string* t = text_member(item, key);
  return t != nullptr ? *t : std::string();
}

bool carries_deletion(const Json& item) {
  const Json* deleted = item.find("deleted_at");
  return deleted != nullptr && !deleted->is_null();
}

// ---- users of the same name

// What decides which of two users of the same name stays: the one created first, then the one
// changed first (pairing stamps every row, so of two seed users the first till paired keeps its
// own), then the smaller id. A known time stands before one that does not read as a time (the
// seed rows carry none). Every till compares the same two rows (the server's copies), so every
// till keeps the same one.
struct UserStanding {
  std::string id;
  std::string created_at;
  std::string updated_at;
};

// A row time as the tables hold them: RFC 3339, or the store's "2026-03-01 08:15:00" (UTC).
std::optional<types::UtcTime> row_instant(std::string_view text) {
  if (auto t = types::parse_datetime_lenient(text)) return *t;
  if (auto t = types::parse_datetime_format(text, "%Y-%m-%d %H:%M:%S%.f")) return *t;
  return std::nullopt;
}

bool stands_before(const UserStanding& a, const UserStanding& b) {
  for (auto field : {&UserStanding::created_at, &UserStanding::updated_at}) {
    const auto ta = row_instant(a.*field);
    const auto tb = row_instant(b.*field);
    if (ta.has_value() != tb.has_value()) return ta.has_value();
    if (ta && tb && *ta != *tb) return *ta < *tb;
  }
  return a.id < b.id;
}

bool names_role(const Json& item, std::string_view role) {
  const Json* roles = item.find("roles");
  if (roles == nullptr || roles->as_array() == nullptr) return false;
  return std::any_of(roles->as_array()->begin(), roles->as_array()->end(),
                     [&](const Json& r) { return r.as_string() != nullptr && *r.as_string() == role; });
}

// Live users that hold the Administrator role, but for `except`.
types::Result<std::int64_t> other_live_administrators(SQLite::Database& db, std::string_view except) {
  const BuiltStatement count{
      "SELECT COUNT(DISTINCT u.id) FROM users u JOIN user_to_role l ON l.user_id = u.id JOIN roles r ON r.id = "
      "l.role_id WHERE r.name = 'Administrator' AND u.deleted_at IS NULL AND u.id <> ?",
      {Value(except)}};
  return database::to_result(database::query_integer(database::Conn(db), count));
}

// Soft-deletes a local user that gives way to the server's user of the same name, and queues the
// deletion: the server (and every other till) drops it too, so the name keeps one live row.
types::Result<void> retire_local_user(SQLite::Database& db, const UserStanding& local, std::string_view name,
                                      std::string_view canonical) {
  mapper_log()->warn("👤 User dedup: soft-deleting seed user {} (username='{}') — superseded by server canonical {}",
                     local.id, name, canonical);
  const std::string now = types::format_log_time(types::SystemClock::instance().now_utc());
  auto scope = DORVANT_TRY(Savepoint::begin(db, "retire_local_user"));
  DORVANT_TRY(execute_text(db,
                           "UPDATE users SET deleted_at = ?, updated_at = ?, version = version + 1 WHERE id = ? AND "
                           "deleted_at IS NULL",
                           {Value(now), Value(now), Value(local.id)}));
  DORVANT_TRY(
      execute_text(db, "DELETE FROM sync_queue WHERE entity_type = 'users' AND entity_id = ?", {Value(local.id)}));
  DORVANT_TRY(queue_row_change(db, "users", local.id, change_record_version(kSoftDeletion, 0)));
  return scope.release();
}

// A received user keeps the stored password and version when the server leaves them out. Of the
// live users of one name, one stays (`stands_before`): a local one that gives way is retired
// here and on the server; a received one that gives way is stored deleted, and its deletion is
// queued (`queue_deletion`) so the server keeps one live row of the name too. A local user is
// never retired when that would leave the till without a live administrator (the received one
// is then stored deleted here only).
Json prepared_user(SQLite::Database& db, const Json& item, bool& queue_deletion) {
  queue_deletion = false;
  const database::Conn conn(db);
  const std::string id = text_or_empty(item, "id");
  auto existing = entity::find_by_key<entity::users::Entity>(conn, {Value(id)});
  const entity::users::Model* stored = existing && *existing ? &**existing : nullptr;
  Json user = item;
  if (user.is_object()) {
    if (user.find("password") == nullptr) user.set("password", Json(stored != nullptr ? stored->password : ""));
    if (user.find("version") == nullptr) user.set("version", Json(stored != nullptr ? stored->version : 1));
    if (const Json* phone = user.find("phone_number"); phone == nullptr || phone->is_null())
      user.set("phone_number", Json(""));
  }
  const std::string name = text_or_empty(item, "username");
  if (name.empty() || id.empty() || !user.is_object() || carries_deletion(item)) return user;
  auto locals = text_rows(db,
                          {"SELECT id, created_at, updated_at FROM users WHERE username = ? AND id <> ? AND "
                           "deleted_at IS NULL ORDER BY id",
                           {Value(name), Value(id)}},
                          3);
  if (!locals || locals->empty()) return user;
  const Json* updated = item.find("updated_at");
  const UserStanding received{id, text_or_empty(item, "created_at"),
                              updated != nullptr && updated->as_string() != nullptr ? *updated->as_string() : ""};
  const UserStanding* first = &received;
  std::vector<UserStanding> local_users;
  for (auto& row : *locals) local_users.push_back({std::move(row[0]), std::move(row[1]), std::move(row[2])});
  for (const auto& local : local_users)
    if (stands_before(local, *first)) first = &local;
  queue_deletion = first != &received;
  const bool brings_administrator = names_role(item, "Administrator");
  if (first == &received) {
    for (const auto& local : local_users) {
      if (!brings_administrator && other_live_administrators(db, local.id).value_or(1) == 0) {
        first = &local;  // the till's last administrator stays
        break;
      }
    }
  }
  if (first == &received) {
    for (const auto& local : local_users) {
      if (auto retired = retire_local_user(db, local, name, id); !retired)
        mapper_log()->warn("👤 User dedup: user {} not retired: {}", local.id, retired.error().text());
    }
    return user;
  }
  mapper_log()->warn("👤 User dedup: server user {} (username='{}') stored deleted — the local user {} stays", id, name,
                     first->id);
  user.set("deleted_at", Json(types::format_log_time(types::SystemClock::instance().now_utc())));
  if (const Json* version = user.find("version"); version != nullptr && version->as_i64())
    user.set("version", Json(*version->as_i64() + 1));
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

// What the preparation of an item leaves for the steps after the write.
struct ItemFollowUp {
  DiscountLinkLists links;           // discounts
  bool queue_user_deletion = false;  // users: stored deleted, and the server is to drop it too
};

// The item as the row is read from it: users prepared, clients' passwords sealed, discounts
// without their link lists.
template <class E>
Json prepared_item(SQLite::Database& db, const Json& completed, ItemFollowUp& follow_up) {
  if constexpr (std::is_same_v<E, entity::users::Entity>) {
    return prepared_user(db, completed, follow_up.queue_user_deletion);
  } else if constexpr (std::is_same_v<E, entity::clients::Entity>) {
    return prepared_client(completed);
  } else if constexpr (std::is_same_v<E, entity::discounts::Entity>) {
    auto taken = take_discount_links(completed);
    follow_up.links = std::move(taken.links);
    return std::move(taken.data);
  } else {
    return completed;
  }
}

template <class E>
types::Result<void> upsert_row_with_links(SQLite::Database& db, const Json& completed, SelfChange self) {
  ItemFollowUp follow_up;
  const Json held = prepared_item<E>(db, completed, follow_up);
  auto row = detail::RowJson<E>::model_from_json(normalised(held));
  if (!row) {
    mapper_log()->error("❌ DESER FAIL entity::{}: {} | keys: {}", E::name, row.error().message, member_names(held));
    return std::unexpected(
        AppError::Database(fmt::format("Failed to deserialize entity::{}: {}", E::name, row.error().message)));
  }
  DORVANT_TRY(write_row<E>(db, *row, held));
  if constexpr (std::is_same_v<E, entity::discounts::Entity>) {
    const std::string* id = text_member(held, "id");
    DORVANT_TRY(apply_discount_links(db, id != nullptr ? *id : row->id, follow_up.links));
  } else if constexpr (std::is_same_v<E, entity::users::Entity>) {
    const Json* roles = completed.find("roles");
    const std::string* id = text_member(completed, "id");
    if (roles != nullptr && roles->is_array() && id != nullptr && !id->empty())
      DORVANT_TRY(sync_user_roles(db, *id, *roles->as_array()));
    if (follow_up.queue_user_deletion && self == SelfChange::Queue)
      DORVANT_TRY(queue_row_change(db, "users", row->id, change_record_version(kSoftDeletion, row->version)));
  }
  return {};
}

// A user (its seed twins retired, its role links) and a discount (its link tables) are written
// whole or not at all: a failed link write rolls the row back too.
template <class E>
types::Result<void> upsert_row(SQLite::Database& db, const Json& completed, SelfChange self) {
  if constexpr (std::is_same_v<E, entity::users::Entity> || std::is_same_v<E, entity::discounts::Entity>) {
    auto item = DORVANT_TRY(Savepoint::begin(db, "apply_server_item_links"));
    DORVANT_TRY(upsert_row_with_links<E>(db, completed, self));
    return item.release();
  } else {
    return upsert_row_with_links<E>(db, completed, self);
  }
}

types::Result<void> upsert_received(SQLite::Database& db, std::string_view entity_type, const Json& item,
                                    SelfChange self);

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

// ---- products that share an article or a bar code

// A product whose article or bar code the received one holds too; the UNIQUE indexes allow one.
struct ProductStanding {
  std::string id;
  bool live = false;  // not deleted and not merged into another
  std::string merged_into;
};

// Which of two products sharing a code stays: a live one before one that is not, then the
// smaller id. Every till compares the same two rows, so every till keeps the same one.
bool product_stands_before(const ProductStanding& a, const ProductStanding& b) {
  if (a.live != b.live) return a.live;
  return a.id < b.id;
}

types::Result<std::vector<ProductStanding>> products_sharing_codes(SQLite::Database& db, std::string_view id,
                                                                   const Json& data) {
  // A code of nothing but white space is no code: it names no other product.
  const std::string article = types::code_or_empty(text_or_empty(data, "article"));
  const std::string bar_code = types::code_or_empty(text_or_empty(data, "bar_code"));
  if (article.empty() && bar_code.empty()) return std::vector<ProductStanding>();
  auto rows = DORVANT_TRY(text_rows(db,
                                    {"SELECT id, CASE WHEN deleted_at IS NULL AND IFNULL(merged_into_id, '') = '' "
                                     "THEN '1' ELSE '0' END, IFNULL(merged_into_id, '') FROM products WHERE id <> ? "
                                     "AND ((article = ? AND article <> '') OR (bar_code = ? AND bar_code <> '')) "
                                     "ORDER BY id",
                                     {Value(id), Value(article), Value(bar_code)}},
                                    3));
  std::vector<ProductStanding> out;
  out.reserve(rows.size());
  for (auto& row : rows) out.push_back({std::move(row[0]), row[1] == "1", std::move(row[2])});
  return out;
}

// Queues the merged-away product as the server records a merge: deleted, naming the kept one.
types::Result<void> queue_merged_product(SQLite::Database& db, std::string_view id, Json data, std::string_view kept) {
  if (!data.is_object()) data = Json::object();
  const std::string now = types::format_row_time(types::SystemClock::instance().now_utc());
  std::int64_t version = 1;
  if (const Json* v = data.find("version"); v != nullptr && v->as_i64()) version = *v->as_i64() + 1;
  data.set("id", Json(std::string(id)));
  data.set("deleted_at", Json(now));
  data.set("updated_at", Json(now));
  data.set("merged_into_id", Json(std::string(kept)));
  data.set("version", Json(version));
  return enqueue_sync_change(db, "products", id, kUpsert, data, change_record_version(kSoftDeletion, version));
}

// Folds `source` into the kept product: its references move, its department rows and its row
// go, and the rows that moved are queued again (the other tills hold them with the old id).
types::Result<void> fold_product(SQLite::Database& db, std::string_view source, std::string_view kept) {
  DORVANT_TRY(execute_text(db, "DELETE FROM department_product WHERE product_id = ?", {Value(source)}));
  // The folded product's counted lines count for the kept product from now on.
  const database::Conn conn(db);
  const auto moved = DORVANT_TRY(count_lines(conn, CountedLines::of_product(source)));
  DORVANT_TRY(apply_remap(db, "products", source, kept, false, MovedChildren::Queue));
  CountedByProduct to_kept;
  for (const auto& entry : moved) to_kept.emplace_back(std::string(kept), entry.second);
  DORVANT_TRY(move_balances(conn, moved, to_kept));
  return execute_text(db, "UPDATE products SET merged_into_id = ? WHERE merged_into_id = ?",
                      {Value(kept), Value(source)});
}

std::string product_codes_text(const Json& data) {
  return fmt::format("article '{}', bar code '{}'", text_or_empty(data, "article"), text_or_empty(data, "bar_code"));
}

// A received product that shares its article or bar code with local products under other ids.
// Of them one stays on every till: when it is the received one, the local ones are folded into
// it and their merge queued; otherwise the received one is folded into the local one (and its
// merge queued unless the server has it deleted or merged already, or has just refused that
// merge). True when the received item is still to be stored.
types::Result<bool> settle_shared_codes(SQLite::Database& db, std::string_view id, const Json& data,
                                        const std::string* merged_into, SelfChange self) {
  const auto sharing = DORVANT_TRY(products_sharing_codes(db, id, data));
  if (sharing.empty()) return true;
  if (merged_into != nullptr) {
    // The server folds this product into another: it is not stored beside the local one.
    mapper_log()->info("🔀 Product {} ({}) merged into {} as the server says; not stored beside local {}", id,
                       product_codes_text(data), *merged_into, sharing.front().id);
    return false;
  }
  const ProductStanding received{std::string(id), !carries_deletion(data), {}};
  const ProductStanding* kept = &received;
  for (const auto& local : sharing)
    if (product_stands_before(local, *kept)) kept = &local;
  if (kept == &received) {
    for (const auto& local : sharing) {
      auto local_json = DORVANT_TRY(serialize_entity_by_id(db, "products", local.id));
      DORVANT_TRY(fold_product(db, local.id, id));
      if (local_json && local.merged_into != id)
        DORVANT_TRY(queue_merged_product(db, local.id, std::move(*local_json), id));
      mapper_log()->info("🔀 Product {} merged into received product {} ({})", local.id, id, product_codes_text(data));
    }
    return true;
  }
  DORVANT_TRY(fold_product(db, id, kept->id));
  if (received.live && self == SelfChange::Queue) DORVANT_TRY(queue_merged_product(db, id, data, kept->id));
  mapper_log()->info("🔀 Received product {} merged into local product {} ({})", id, kept->id, product_codes_text(data));
  return false;
}

types::Result<void> apply_product_item(SQLite::Database& db, std::string_view id, const Json& data,
                                       const std::optional<std::string>& deleted_at, SelfChange self) {
  const std::string* merged = text_member(data, "merged_into_id");
  const bool is_merged = merged != nullptr && !merged->empty() && *merged != id;
  if (deleted_at) {
    DORVANT_TRY(soft_delete_entity(db, "products", id, *deleted_at));
    if (is_merged)
      DORVANT_TRY(execute_text(db, "UPDATE products SET merged_into_id = ? WHERE id = ?", {Value(*merged), Value(id)}));
  } else {
    // Folding and storing go together: a failed store leaves no product folded away.
    auto scope = DORVANT_TRY(Savepoint::begin(db, "apply_product_item"));
    if (DORVANT_TRY(settle_shared_codes(db, id, data, is_merged ? merged : nullptr, self)))
      DORVANT_TRY(keeping_balance(database::Conn(db), id, [&] { return upsert_received(db, "products", data, self); }));
    DORVANT_TRY(scope.release());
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

namespace {

types::Result<void> upsert_received(SQLite::Database& db, std::string_view entity_type, const Json& item,
                                    SelfChange self) {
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
  detail::with_table(type->table, [&]<class E>(std::type_identity<E>) { out = upsert_row<E>(db, completed, self); });
  return out;
}

}  // namespace

types::Result<void> upsert_entity_from_json(SQLite::Database& db, std::string_view entity_type, const Json& item) {
  return upsert_received(db, entity_type, item, SelfChange::Queue);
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
  // The row is applied whatever the product's copy of the balance says: a failed refresh of it is
  // logged, and the next row received for the product carries it again.
  if (*written > 0) {
    if (auto refreshed = execute_text(db, "UPDATE products SET balance = ? WHERE id = ? AND deleted_at IS NULL",
                                      {Value(balance), Value(*product)});
        !refreshed)
      mapper_log()->warn("product {} balance not refreshed: {}", *product, refreshed.error().text());
  }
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

namespace {

types::Result<void> apply_item_rows(SQLite::Database& db, std::string_view entity_type, std::string_view id,
                                    const Json& data, const std::optional<std::string>& deleted_at,
                                    ReceivedRow received) {
  const SelfChange self = received == ReceivedRow::AnswersRejectedChange ? SelfChange::Withhold : SelfChange::Queue;
  if (entity_type == "products") return apply_product_item(db, id, data, deleted_at, self);
  if (entity_type == kDepartmentProduct) return upsert_entity_from_json(db, entity_type, data);
  const auto apply = [&] {
    return deleted_at ? soft_delete_entity(db, entity_type, id, *deleted_at)
                      : upsert_received(db, entity_type, data, self);
  };
  // A received order or line moves the stock its lines count, as the till's own writes do.
  if (entity_type == "orders") return following_balances(database::Conn(db), CountedLines::of_order(id), apply);
  if (entity_type == "order_items") return following_balances(database::Conn(db), CountedLines::of_line(id), apply);
  return apply();
}

}  // namespace

types::Result<void> apply_server_item(SQLite::Database& db, std::string_view entity_type, std::string_view id,
                                      const Json& data, const std::optional<std::string>& deleted_at,
                                      ReceivedRow received) {
  auto scope = DORVANT_TRY(Savepoint::begin(db, "apply_server_item"));
  DORVANT_TRY(apply_item_rows(db, entity_type, id, data, deleted_at, received));
  return scope.release();
}

}  // namespace dorvant::sync
