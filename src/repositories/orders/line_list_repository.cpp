#include "repositories/orders/line_list_repository.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "entity/crud.hpp"
#include "entity/fueling_order.hpp"
#include "entity/order_item_discounts.hpp"
#include "entity/order_item_taxes.hpp"
#include "entity/order_items.hpp"
#include "entity/products.hpp"
#include "database/statement_exec.hpp"
#include "repositories/db_result.hpp"
#include "repositories/catalogue/product_repository.hpp"

namespace dorvant::repositories {

using database::BuiltStatement;
using database::Value;
using types::Decimal;

namespace {

struct Clauses {
  std::string sql;
  std::vector<Value> values;

  template <class V>
  void add(const std::optional<V>& v, std::string_view clause) {
    if (!v) return;
    sql += clause;
    values.emplace_back(*v);
  }
};

template <class T>
Result<T> single(const database::Conn& conn, const BuiltStatement& statement, T fallback) {
  auto rows = DORVANT_TRY(from_db(database::run(conn, statement)));
  if (!DORVANT_TRY(from_db(rows.next()))) return fallback;
  return from_db(database::FieldReader<T>::read(rows.stmt(), 0, "value"));
}

std::vector<Value> id_values(const std::vector<std::string>& ids) {
  std::vector<Value> out;
  out.reserve(ids.size());
  for (const auto& id : ids) out.emplace_back(id);
  return out;
}

template <class E>
Result<std::vector<typename E::Model>> rows_where_in(const database::Conn& conn, std::string_view column,
                                                     const std::vector<std::string>& ids) {
  if (ids.empty()) return std::vector<typename E::Model>{};
  database::Select select(E::info);
  select.where(database::is_in(database::ColumnRef::named(E::info, column), id_values(ids)));
  return from_db(entity::fetch_all<E>(conn, select));
}

records::FuelingOrderEntity fueling_order_entity(const entity::fueling_order::Model& r) {
  records::FuelingOrderEntity f;
  f.id = r.id;
  f.title = r.title;
  f.order_item_id = r.order_item_id;
  f.nozzle_id = r.nozzle_id;
  f.d_created = r.d_created;
  f.d_move = r.d_move;
  f.volume = r.volume;
  f.amount = r.amount;
  f.preset_volume = r.preset_volume;
  f.preset_amount = r.preset_amount;
  f.preset_type = types::parse_enum_or(r.preset_type, records::PresetType::Volume);
  f.fueling_type = types::parse_enum_or(r.fueling_type, records::FuelingType::Regular);
  f.energy_kwh = r.energy_kwh;
  f.power_kw = r.power_kw;
  f.card_id = r.card_id;
  f.contract_product_id = r.contract_product_id;
  f.unit_price = Decimal::parse(r.unit_price).value_or(Decimal());
  return f;
}

// The order lines with these ids, in this order, with their relations; products as the product
// store loads them (soft-deleted ones too), their current prices taken at `now`.
Result<std::vector<records::OrderItemEntity>> order_item_entities(const database::Conn& conn,
                                                                  const std::vector<std::string>& ids,
                                                                  const types::UtcTime& now) {
  const auto lines = DORVANT_TRY(rows_where_in<entity::order_items::Entity>(conn, "id", ids));
  std::vector<std::string> product_ids;
  product_ids.reserve(lines.size());
  for (const auto& l : lines) product_ids.push_back(l.product_id);
  std::sort(product_ids.begin(), product_ids.end());
  product_ids.erase(std::unique(product_ids.begin(), product_ids.end()), product_ids.end());
  std::map<std::string, records::ProductEntity, std::less<>> products;
  for (auto& p : DORVANT_TRY(load_products_with_relations(
           conn, DORVANT_TRY(rows_where_in<entity::products::Entity>(conn, "id", product_ids)), now))) {
    if (p.id) products.emplace(*p.id, std::move(p));
  }
  std::map<std::string, records::FuelingOrderEntity, std::less<>> pours;
  for (const auto& f : DORVANT_TRY(rows_where_in<entity::fueling_order::Entity>(conn, "order_item_id", ids)))
    pours.emplace(f.order_item_id, fueling_order_entity(f));
  std::map<std::string, std::vector<records::OrderItemTaxEntity>, std::less<>> taxes;
  for (const auto& t : DORVANT_TRY(rows_where_in<entity::order_item_taxes::Entity>(conn, "order_item_id", ids)))
    taxes[t.order_item_id].push_back({t.id, t.order_item_id, t.name, t.value, t.rate});
  std::map<std::string, std::vector<records::OrderItemDiscountEntity>, std::less<>> discounts;
  for (const auto& d : DORVANT_TRY(rows_where_in<entity::order_item_discounts::Entity>(conn, "order_item_id", ids))) {
    records::OrderItemDiscountEntity e;
    e.id = d.id;
    e.order_item_id = d.order_item_id;
    e.name = d.name;
    e.value = d.value;
    if (d.unit_type) e.unit_type = types::parse_enum_or(*d.unit_type, records::DiscountUnitType::Percent);
    e.rate = d.rate;
    e.bound = d.bound;
    if (d.bound_type) e.bound_type = types::parse_enum_or(*d.bound_type, records::DiscountBoundType::Money);
    e.only_above_bound = d.only_above_bound;
    e.applied_count = d.applied_count;
    discounts[d.order_item_id].push_back(std::move(e));
  }
  std::map<std::string, const entity::order_items::Model*, std::less<>> by_id;
  for (const auto& l : lines) by_id.emplace(l.id, &l);
  std::vector<records::OrderItemEntity> out;
  out.reserve(ids.size());
  for (const auto& id : ids) {
    const auto found = by_id.find(id);
    if (found == by_id.end()) continue;
    const auto& l = *found->second;
    records::OrderItemEntity item;
    item.id = l.id;
    item.order_id = l.order_id;
    if (auto p = products.find(l.product_id); p != products.end()) item.product = p->second;
    if (auto f = pours.find(l.id); f != pours.end()) item.fueling_order = f->second;
    item.count = l.count;
    item.price = l.price;
    item.discount = l.discount;
    item.cost = l.cost;
    item.tax = l.tax;
    if (auto t = taxes.find(l.id); t != taxes.end()) item.taxes = std::move(t->second);
    if (auto d = discounts.find(l.id); d != discounts.end()) item.discounts = std::move(d->second);
    if (l.base_price) item.base_price = Decimal::parse(*l.base_price).value_or(Decimal());
    out.push_back(std::move(item));
  }
  return out;
}

Result<std::vector<std::string>> ids_of(const database::Conn& conn, const BuiltStatement& statement) {
  auto rows = DORVANT_TRY(from_db(database::run(conn, statement)));
  std::vector<std::string> ids;
  while (DORVANT_TRY(from_db(rows.next())))
    ids.push_back(DORVANT_TRY(from_db(database::FieldReader<std::string>::read(rows.stmt(), 0, "id"))));
  return ids;
}

template <class Request>
void finish_page(OrderItemListPage& page, const Request& request, std::uint64_t count) {
  const auto window = records::page_window(request.page, request.rows);
  page.page = static_cast<std::uint32_t>(window.page);
  page.count = static_cast<std::uint32_t>(count);
  page.limit = static_cast<std::uint32_t>(request.rows);
  page.pageCount = static_cast<std::uint32_t>(records::page_count(count, request.rows));
}

std::string limit_clause(std::uint64_t page, std::uint64_t rows, std::vector<Value>& values) {
  const auto window = records::page_window(page, rows);
  values.emplace_back(static_cast<std::int64_t>(rows == 0 ? 1 : rows));
  values.emplace_back(static_cast<std::int64_t>(window.offset));
  return " LIMIT ? OFFSET ?";
}

}  // namespace

Result<OrderItemListPage> list_order_items_page(const database::Conn& conn,
                                                const records::OrderItemTableRequest& request,
                                                const types::UtcTime& now) {
  const auto& f = request.filters;
  Clauses c;
  c.sql = " FROM order_items oi WHERE oi.deleted_at IS NULL";
  c.add(f.id, " AND oi.id = ?");
  c.add(f.order_id, " AND oi.order_id = ?");
  c.add(f.product_id, " AND oi.product_id = ?");
  c.add(f.min_count, " AND oi.count >= ?");
  c.add(f.max_count, " AND oi.count <= ?");
  c.add(f.min_price, " AND oi.price >= ?");
  c.add(f.max_price, " AND oi.price <= ?");
  c.add(f.min_cost, " AND oi.cost >= ?");
  c.add(f.max_cost, " AND oi.cost <= ?");
  c.add(f.min_tax, " AND oi.tax >= ?");
  c.add(f.max_tax, " AND oi.tax <= ?");
  c.add(f.min_discount, " AND oi.discount >= ?");
  c.add(f.max_discount, " AND oi.discount <= ?");
  if (f.product_name && !f.product_name->empty()) {
    c.sql += " AND oi.product_id IN (SELECT p.id FROM products p WHERE p.name LIKE ?)";
    c.values.emplace_back("%" + *f.product_name + "%");
  }
  if (f.has_fueling_order) {
    c.sql += *f.has_fueling_order ? " AND EXISTS" : " AND NOT EXISTS";
    c.sql += " (SELECT 1 FROM fueling_order fo WHERE fo.order_item_id = oi.id)";
  }
  const BuiltStatement counting{"SELECT COUNT(*)" + c.sql, c.values};
  const auto count = DORVANT_TRY(single<std::int64_t>(conn, counting, 0));

  std::string sql = "SELECT oi.id" + c.sql + " ORDER BY oi.\"" + std::string(records::column_name(request.sort_field)) +
                    "\"" + (request.sort_order == records::SortOrder::Asc ? " ASC" : " DESC");
  sql += limit_clause(request.page, request.rows, c.values);
  const BuiltStatement paging{std::move(sql), std::move(c.values)};
  const auto ids = DORVANT_TRY(ids_of(conn, paging));

  OrderItemListPage page;
  page.items = DORVANT_TRY(order_item_entities(conn, ids, now));
  finish_page(page, request, static_cast<std::uint64_t>(count));
  return page;
}

Result<OrderItemListPage> list_fueling_order_items_page(const database::Conn& conn,
                                                        const records::FuelingOrderTableRequest& request,
                                                        const types::UtcTime& now) {
  const auto& f = request.filters;
  Clauses c;
  c.sql = " FROM fueling_order fo WHERE fo.deleted_at IS NULL";
  c.add(f.id, " AND fo.id = ?");
  c.add(f.order_item_id, " AND fo.order_item_id = ?");
  c.add(f.nozzle_id, " AND fo.nozzle_id = ?");
  for (const auto& [range, column] : {std::pair{&f.d_created, "d_created"}, std::pair{&f.d_move, "d_move"}}) {
    if (!*range) continue;
    c.sql += std::string(" AND fo.") + column + " >= ? AND fo." + column + " <= ?";
    c.values.emplace_back((*range)->from);
    c.values.emplace_back((*range)->to);
  }
  if (f.fueling_type) {
    c.sql += " AND fo.fueling_type = ?";
    c.values.emplace_back(types::enum_name(*f.fueling_type));
  }
  if (f.preset_type) {
    c.sql += " AND fo.preset_type = ?";
    c.values.emplace_back(types::enum_name(*f.preset_type));
  }
  if (f.title) {
    c.sql += " AND fo.title LIKE ?";
    c.values.emplace_back("%" + *f.title + "%");
  }
  OrderItemListPage page;
  std::int64_t count = 0;
  {
    const BuiltStatement totals{"SELECT COUNT(*), COALESCE(SUM(fo.volume), 0.0), COALESCE(SUM(fo.amount), 0.0)" + c.sql,
                                c.values};
    auto rows = DORVANT_TRY(from_db(database::run(conn, totals)));
    if (DORVANT_TRY(from_db(rows.next()))) {
      count = DORVANT_TRY(from_db(database::FieldReader<std::int64_t>::read(rows.stmt(), 0, "count")));
      page.meta.totalVolume = DORVANT_TRY(from_db(database::FieldReader<Decimal>::read(rows.stmt(), 1, "volume")));
      page.meta.totalAmount = DORVANT_TRY(from_db(database::FieldReader<Decimal>::read(rows.stmt(), 2, "amount")));
    }
  }
  std::string sql = "SELECT fo.order_item_id" + c.sql + " ORDER BY fo.\"" +
                    std::string(records::column_name(request.sort_field)) + "\"" +
                    (request.sort_order == records::SortOrder::Asc ? " ASC" : " DESC");
  sql += limit_clause(request.page, request.rows, c.values);
  const BuiltStatement paging{std::move(sql), std::move(c.values)};
  const auto ids = DORVANT_TRY(ids_of(conn, paging));
  page.items = DORVANT_TRY(order_item_entities(conn, ids, now));
  finish_page(page, request, static_cast<std::uint64_t>(count));
  return page;
}

}  // namespace dorvant::repositories
