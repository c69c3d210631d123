#include "repositories/catalogue/price_repository.hpp"

#include <SQLiteCpp/Database.h>

#include "entity/crud.hpp"
#include "database/statement.hpp"
#include "repositories/db_result.hpp"
#include "shared/types/ids.hpp"
#include "shared/types/record_enum.hpp"
#include "sync/entity_mapper.hpp"
#include "sync/queue.hpp"

namespace dorvant::repositories {

namespace prices = entity::prices;
using database::Value;

namespace {

database::Select prices_newest_first() {
  database::Select select(prices::table);
  select.order_by(prices::ref(prices::Column::start_time), database::Order::Desc);
  return select;
}

}  // namespace

records::PriceEntity price_from_model(PriceRow row) {
  records::PriceEntity p;
  p.id = std::move(row.id);
  p.product_id = std::move(row.product_id);
  p.start_time = row.start_time;
  p.value = row.value;
  auto type = types::parse_enum_text<records::PriceType>(row.price_type);
  p.price_type = type ? *type : records::PriceType::Sale;
  p.device_id = std::move(row.device_id);
  p.created_at = std::move(row.created_at);
  p.updated_at = std::move(row.updated_at);
  p.deleted_at = std::move(row.deleted_at);
  p.version = row.version;
  return p;
}

types::Result<std::vector<records::PriceEntity>> find_prices_by_product_id(const database::Conn& conn,
                                                                           std::string_view product_id) {
  auto select = prices_newest_first();
  select.where(database::eq(prices::ref(prices::Column::product_id), Value(product_id)));
  auto rows = DORVANT_TRY(from_db(entity::fetch_all<prices::Entity>(conn, select)));
  std::vector<records::PriceEntity> out;
  out.reserve(rows.size());
  for (auto& row : rows) out.push_back(price_from_model(std::move(row)));
  return out;
}

types::Result<void> for_each_price_of_products(const database::Conn& conn, std::span<const std::string> ids,
                                               const std::function<void(records::PriceEntity&&)>& take) {
  for (const auto& chunk : id_chunks(ids)) {
    std::vector<Value> bound;
    bound.reserve(chunk.size());
    for (const auto& id : chunk) bound.emplace_back(std::string_view(id));
    // The order of prices_newest_first.
    for (auto& row : DORVANT_TRY(from_db(entity::fetch_where_in<prices::Entity>(
             conn, prices::Column::product_id, bound, std::pair{prices::Column::start_time, database::Order::Desc}))))
      take(price_from_model(std::move(row)));
  }
  return {};
}

types::Result<ById<std::vector<records::PriceEntity>>> find_prices_by_product_ids(const database::Conn& conn,
                                                                                  std::span<const std::string> ids) {
  ById<std::vector<records::PriceEntity>> out;
  // Each product's ids sit in one chunk, so its rows keep the statement's order.
  DORVANT_TRY(for_each_price_of_products(conn, ids, [&](records::PriceEntity&& price) {
    auto& list = out[price.product_id];
    list.push_back(std::move(price));
  }));
  return out;
}

types::Result<std::optional<PriceRow>> find_price_row(const database::Conn& conn, std::string_view id) {
  return from_db(entity::find_by_key<prices::Entity>(conn, {Value(id)}));
}

types::Result<std::optional<PriceRow>> find_previous_price(const database::Conn& conn, const PriceRow& row) {
  auto select = prices_newest_first();
  select.where(database::eq(prices::ref(prices::Column::product_id), Value(row.product_id)));
  select.where(database::eq(prices::ref(prices::Column::device_id), Value(row.device_id)));
  select.where(database::eq(prices::ref(prices::Column::price_type), Value(row.price_type)));
  select.where(database::is_null(prices::ref(prices::Column::deleted_at)));
  select.where(database::lt(prices::ref(prices::Column::start_time), Value(row.start_time)));
  select.where(database::ne(prices::ref(prices::Column::id), Value(row.id)));
  return from_db(entity::fetch_one<prices::Entity>(conn, std::move(select)));
}

types::Result<PriceRow> upsert_price_row(SQLite::Database& tx, const records::PriceDTO& price,
                                         const sync::ChangeStamp& stamp) {
  const database::Conn conn(tx);
  prices::ActiveModel form;
  if (price.id) {
    if (!DORVANT_TRY(find_price_row(conn, *price.id)))
      return std::unexpected(types::AppError::Database("None of the records are updated"));
    form.put<prices::Column::id>(*price.id);
  } else {
    form.put<prices::Column::id>(types::uuid_v4());
  }
  form.put<prices::Column::product_id>(price.product_id);
  form.put<prices::Column::start_time>(price.start_time);
  form.put<prices::Column::value>(price.value);
  form.put<prices::Column::price_type>(std::string(types::enum_name(price.price_type)));
  form.put<prices::Column::deleted_at>(std::nullopt);
  return sync::save_and_queue_change(tx, "prices", std::move(form), stamp, sync::kSave);
}

types::Result<std::optional<PriceRow>> delete_price_row(SQLite::Database& tx, std::string_view id,
                                                        std::string_view now) {
  const database::Conn conn(tx);
  auto stored = DORVANT_TRY(find_price_row(conn, id));
  if (!stored) return std::optional<PriceRow>();
  // The row is serialised while it still exists; the server learns of the removal as a
  // soft deletion with the next version.
  if (auto json = DORVANT_TRY(sync::serialize_entity_by_id(tx, "prices", id))) {
    const std::int64_t version = stored->version + 1;
    json->set("deleted_at", types::Json(std::string(now)));
    json->set("version", types::Json(version));
    DORVANT_TRY(sync::enqueue_sync_change(tx, "prices", id, sync::kUpsert, *json, version));
  }
  DORVANT_TRY(from_db(entity::delete_by_key<prices::Entity>(conn, {Value(id)})));
  return stored;
}

}  // namespace dorvant::repositories
