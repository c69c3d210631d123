#include "repositories/orders/order_item_repository.hpp"

#include <unordered_set>

#include "entity/crud.hpp"
#include "entity/fueling_order.hpp"
#include "repositories/db_result.hpp"
#include "repositories/fuelling/fueling_order_repository.hpp"
#include "repositories/orders/order_sql.hpp"
#include "repositories/orders/product_record_cache.hpp"
#include "sync/line_balance.hpp"
#include "repositories/catalogue/product_repository.hpp"
#include "shared/types/ids.hpp"

namespace dorvant::repositories {

using sync::CountedLines;
using sync::following_balances;

namespace items = entity::order_items;
namespace item_taxes = entity::order_item_taxes;
namespace item_discounts = entity::order_item_discounts;
namespace products = entity::products;
using database::Value;
using records::OrderItemEntity;
using records::ProductEntity;
using types::Decimal;
template <class T>
using Result = types::Result<T>;

namespace {

// The products of the rows as every other reader gets them: unit, group, price rows, discounts,
// taxes and the current prices (the catalogue's batched loader).
Result<ProductsById> load_products(const database::Conn& conn, const database::Select& select,
                                   const types::UtcTime& now) {
  auto rows = DORVANT_TRY(from_db(entity::fetch_all<products::Entity>(conn, select)));
  if (rows.empty()) return ProductsById{};
  return index_products_by_id(DORVANT_TRY(load_products_with_relations(conn, std::move(rows), now)));
}

// The rows of a line's child table (taxes or discounts) for these lines, grouped by line id in row order.
template <class E, class Entity, class Convert>
Result<std::unordered_map<std::string, std::vector<Entity>>> children_by_line(const database::Conn& conn,
                                                                              const std::vector<std::string>& line_ids,
                                                                              Convert convert) {
  database::Select select(E::info);
  select.where(database::is_in(database::ColumnRef::named(E::info, "order_item_id"), order_sql::text_values(line_ids)));
  auto rows = DORVANT_TRY(from_db(entity::fetch_all<E>(conn, select)));
  std::unordered_map<std::string, std::vector<Entity>> out;
  for (auto& row : rows) {
    auto key = row.order_item_id;
    out[std::move(key)].push_back(convert(std::move(row)));
  }
  return out;
}

Result<void> replace_taxes(const database::Conn& db, const std::string& line_id,
                           std::vector<records::OrderItemTaxEntity>& taxes) {
  for (auto& tax : taxes) {
    tax.order_item_id = line_id;
    item_taxes::Model row{types::uuid_v4(), line_id, tax.name, tax.value, tax.rate.value_or(Decimal())};
    DORVANT_TRY(from_db(entity::insert(db, item_taxes::ActiveModel::from_model(row))));
    tax.id = std::move(row.id);
  }
  return {};
}

Result<void> replace_discounts(const database::Conn& db, const std::string& line_id,
                               std::vector<records::OrderItemDiscountEntity>& discounts) {
  for (auto& d : discounts) {
    d.order_item_id = line_id;
    item_discounts::Model row;
    row.id = types::uuid_v4();
    row.order_item_id = line_id;
    row.name = d.name;
    row.value = d.value;
    if (d.unit_type) row.unit_type = std::string(types::enum_name(*d.unit_type));
    row.rate = d.rate;
    row.bound = d.bound;
    if (d.bound_type) row.bound_type = std::string(types::enum_name(*d.bound_type));
    row.only_above_bound = d.only_above_bound;
    row.applied_count = d.applied_count;
    DORVANT_TRY(from_db(entity::insert(db, item_discounts::ActiveModel::from_model(row))));
    d.id = std::move(row.id);
  }
  return {};
}

// The number of rows changed (0: no line has the id).
Result<std::int64_t> update_stored_line(const database::Conn& db, const OrderItemEntity& line,
                                        const types::UtcTime& now) {
  const std::string& id = *line.id;
  const auto base_price = line.base_price ? Value(std::optional<std::string>(line.base_price->to_string()))
                                          : Value::null(database::ValueKind::Text);
  const std::string sql =
      "UPDATE \"order_items\" SET \"count\" = ?, \"price\" = ?, \"discount\" = ?, \"cost\" = ?, \"tax\" = ?, "
      "\"base_price\" = ?, \"updated_at\" = ?, \"version\" = \"version\" + 1 WHERE \"id\" = ?";
  return from_db(database::execute(
      db, database::BuiltStatement{sql,
                                   {Value(line.count), Value(line.price), Value(line.discount), Value(line.cost),
                                    Value(line.tax), base_price, Value(database::datetime_to_text(now)), Value(id)}}));
}

Result<void> delete_children(const database::Conn& db, const std::string& line_id) {
  for (const auto* table : {&item_taxes::table, &item_discounts::table}) {
    const auto where = database::eq(database::ColumnRef::named(*table, "order_item_id"), Value(line_id));
    DORVANT_TRY(from_db(database::execute(db, DORVANT_TRY(from_db(database::delete_statement(*table, where))))));
  }
  return {};
}

}  // namespace

// ---- Products ----

Result<ProductsById> load_products_by_ids(const database::Conn& conn, const std::vector<std::string>& ids,
                                          const types::UtcTime& now) {
  return load_products_through_cache(
      conn, ids, now, [&now](const database::Conn& db, const std::vector<std::string>& wanted) -> Result<ProductsById> {
        auto rows = DORVANT_TRY(from_db(
            entity::fetch_where_in<products::Entity>(db, products::Column::id, order_sql::text_values(wanted))));
        if (rows.empty()) return ProductsById{};
        return index_products_by_id(DORVANT_TRY(load_products_with_relations(db, std::move(rows), now)));
      });
}

Result<std::optional<ProductEntity>> find_live_product(const database::Conn& conn, std::string_view id,
                                                       const types::UtcTime& now) {
  database::Select select(products::table);
  select.where(database::eq(products::ref(products::Column::id), Value(id)));
  select.where(database::is_null(products::ref(products::Column::deleted_at)));
  auto found = DORVANT_TRY(load_products(conn, select, now));
  if (found.empty()) return std::optional<ProductEntity>();
  return std::optional<ProductEntity>(std::move(found.begin()->second));
}

ProductsById index_products_by_id(std::vector<ProductEntity> list) {
  ProductsById out;
  for (auto& p : list) {
    if (!p.id) continue;
    auto id = *p.id;
    out.insert_or_assign(std::move(id), std::move(p));
  }
  return out;
}

// ---- Row conversions ----

records::OrderItemTaxEntity line_tax_from_model(item_taxes::Model row) {
  return records::OrderItemTaxEntity{std::move(row.id), std::move(row.order_item_id), std::move(row.name), row.value,
                                     row.rate};
}

records::OrderItemDiscountEntity line_discount_from_model(item_discounts::Model row) {
  records::OrderItemDiscountEntity d;
  d.id = std::move(row.id);
  d.order_item_id = std::move(row.order_item_id);
  d.name = std::move(row.name);
  d.value = row.value;
  if (row.unit_type) {
    if (auto u = types::parse_enum_text<records::DiscountUnitType>(*row.unit_type)) d.unit_type = *u;
  }
  d.rate = row.rate;
  d.bound = row.bound;
  if (row.bound_type) {
    if (auto b = types::parse_enum_text<records::DiscountBoundType>(*row.bound_type)) d.bound_type = *b;
  }
  d.only_above_bound = row.only_above_bound;
  d.applied_count = row.applied_count;
  return d;
}

OrderItemEntity assemble_order_line(OrderItemRow row, std::optional<records::FuelingOrderEntity> fueling,
                                    std::vector<records::OrderItemTaxEntity> taxes,
                                    std::vector<records::OrderItemDiscountEntity> discounts,
                                    const ProductsById& products_by_id) {
  OrderItemEntity line;
  if (auto it = products_by_id.find(row.product_id); it != products_by_id.end()) line.product = it->second;
  line.id = std::move(row.id);
  line.order_id = std::move(row.order_id);
  line.fueling_order = std::move(fueling);
  line.count = row.count;
  line.price = row.price;
  line.discount = row.discount;
  line.cost = row.cost;
  line.tax = row.tax;
  line.taxes = std::move(taxes);
  line.discounts = std::move(discounts);
  if (row.base_price) line.base_price = order_sql::parse_decimal_text(*row.base_price);
  return line;
}

items::ActiveModel order_line_to_active_model(const OrderItemEntity& line, const types::UtcTime& now) {
  OrderItemRow row;
  row.id = line.id.value_or(types::uuid_v4());
  row.order_id = line.order_id;
  row.product_id = line.product && line.product->id ? *line.product->id : std::string();
  row.count = line.count;
  row.price = line.price;
  row.discount = line.discount;
  row.cost = line.cost;
  row.tax = line.tax;
  row.created_at = database::datetime_to_text(now);
  row.updated_at = row.created_at;
  row.version = 1;
  if (line.base_price) row.base_price = line.base_price->to_string();
  return items::ActiveModel::from_model(std::move(row));
}

// ---- Reading ----

database::Condition live_lines_of_orders(const std::vector<std::string>& order_ids) {
  return database::all_of({database::is_in(items::ref(items::Column::order_id), order_sql::text_values(order_ids)),
                           database::is_null(items::ref(items::Column::deleted_at))});
}

database::Condition lines_with_ids(const std::vector<std::string>& line_ids) {
  return database::is_in(items::ref(items::Column::id), order_sql::text_values(line_ids));
}

Result<std::vector<OrderItemEntity>> load_lines(const database::Conn& conn, const database::Condition& where,
                                                const types::UtcTime& now) {
  ProductsById products;
  return load_lines(conn, where, products, now);
}

Result<std::vector<JoinedLineRow>> read_line_rows(const database::Conn& conn, const database::Condition& where) {
  namespace fo = entity::fueling_order;
  database::Select select(items::table, "A_");
  select.join(database::JoinKind::Left, fo::table, items::ref(items::Column::id), fo::ref(fo::Column::order_item_id),
              "B_");
  select.where(where);
  const auto built = DORVANT_TRY(from_db(select.build()));
  std::vector<JoinedLineRow> joined;
  auto rows = DORVANT_TRY(from_db(database::run(conn, built)));
  const entity::RowReader<items::Entity> line_reader(rows, "A_");
  const entity::RowReader<fo::Entity> fueling_reader(rows, "B_");
  while (DORVANT_TRY(from_db(rows.next()))) {
    auto line = DORVANT_TRY(from_db(line_reader.read(rows)));
    std::optional<FuelingOrderRow> fueling;
    if (!fueling_reader.key_is_null(rows)) {
      if (auto f = fueling_reader.read(rows)) fueling = std::move(*f);
    }
    joined.emplace_back(std::move(line), std::move(fueling));
  }
  return joined;
}

Result<std::vector<OrderItemEntity>> load_lines(const database::Conn& conn, const database::Condition& where,
                                                ProductsById& known, const types::UtcTime& now) {
  return assemble_lines(conn, DORVANT_TRY(read_line_rows(conn, where)), known, now);
}

Result<std::vector<OrderItemEntity>> assemble_lines(const database::Conn& conn, std::vector<JoinedLineRow>&& joined,
                                                    ProductsById& known, const types::UtcTime& now) {
  std::vector<OrderItemEntity> out;
  if (joined.empty()) return out;

  std::vector<std::string> line_ids;
  std::vector<std::string> product_ids;
  line_ids.reserve(joined.size());
  for (const auto& [line, fueling] : joined) {
    line_ids.push_back(line.id);
    if (!known.contains(line.product_id)) product_ids.push_back(line.product_id);
  }
  auto taxes = DORVANT_TRY(
      (children_by_line<item_taxes::Entity, records::OrderItemTaxEntity>(conn, line_ids, &line_tax_from_model)));
  auto discounts = DORVANT_TRY((children_by_line<item_discounts::Entity, records::OrderItemDiscountEntity>(
      conn, line_ids, &line_discount_from_model)));
  for (auto& [id, product] :
       DORVANT_TRY(load_products_by_ids(conn, order_sql::distinct_sorted(std::move(product_ids)), now)))
    known.insert_or_assign(id, std::move(product));

  out.reserve(joined.size());
  for (auto& [line, fueling] : joined) {
    std::optional<records::FuelingOrderEntity> fo_entity;
    if (fueling) fo_entity = fueling_order_from_model(std::move(*fueling));
    std::vector<records::OrderItemTaxEntity> line_taxes;
    std::vector<records::OrderItemDiscountEntity> line_discounts;
    // A line is joined to one fuelling order at most (its id is unique there): each list goes to
    // its one line.
    if (auto it = taxes.find(line.id); it != taxes.end()) line_taxes = std::move(it->second);
    if (auto it = discounts.find(line.id); it != discounts.end()) line_discounts = std::move(it->second);
    out.push_back(assemble_order_line(std::move(line), std::move(fo_entity), std::move(line_taxes),
                                      std::move(line_discounts), known));
  }
  return out;
}

// ---- Writing ----

Result<std::string> write_order_line(const database::Conn& db, OrderItemEntity& line, const types::UtcTime& now) {
  const bool stored = line.id.has_value();
  std::string saved_id = stored ? *line.id : std::string();
  auto form = stored ? std::optional<items::ActiveModel>() : std::optional(order_line_to_active_model(line, now));
  if (form) saved_id = form->values().id;
  if (stored) {
    DORVANT_TRY(following_balances(db, CountedLines::of_line(saved_id), [&]() -> Result<void> {
      if (DORVANT_TRY(update_stored_line(db, line, now)) == 0)
        return std::unexpected(types::AppError::Database("Order item not found after save"));
      return {};
    }));
  } else {
    // A new line counted nothing before.
    DORVANT_TRY(from_db(entity::insert(db, std::move(*form))));
    DORVANT_TRY(sync::move_balances(db, {}, DORVANT_TRY(sync::count_lines(db, CountedLines::of_line(saved_id)))));
  }
  if (stored) DORVANT_TRY(delete_children(db, saved_id));
  DORVANT_TRY(replace_taxes(db, saved_id, line.taxes));
  DORVANT_TRY(replace_discounts(db, saved_id, line.discounts));
  return saved_id;
}

Result<OrderItemEntity> save_order_item(const database::Conn& db, OrderItemEntity line, const types::UtcTime& now) {
  const auto saved_id = DORVANT_TRY(write_order_line(db, line, now));
  auto row = DORVANT_TRY(from_db(entity::find_by_key<items::Entity>(db, {Value(saved_id)})));
  if (!row) return std::unexpected(types::AppError::Database("Order item not found after save"));
  auto fueling = std::move(line.fueling_order);
  auto taxes = std::move(line.taxes);
  auto discounts = std::move(line.discounts);

  // A product that cannot be read (missing, deleted, failing statement) leaves the line without one.
  ProductsById product;
  if (auto found = find_live_product(db, row->product_id, now); found && *found) {
    auto id = row->product_id;
    product.emplace(std::move(id), std::move(**found));
  }
  return assemble_order_line(std::move(*row), std::move(fueling), std::move(taxes), std::move(discounts), product);
}

Result<void> mark_order_lines_deleted(const database::Conn& db, std::string_view order_id, std::string_view now) {
  return following_balances(db, CountedLines::of_order(order_id), [&] {
    return order_sql::stamp_deleted(db, items::table,
                                    database::eq(items::ref(items::Column::order_id), Value(order_id)), now);
  });
}

Result<std::int64_t> delete_order_lines(const database::Conn& db, std::string_view order_id) {
  const auto where = database::eq(items::ref(items::Column::order_id), Value(order_id));
  const auto statement = DORVANT_TRY(from_db(database::delete_statement(items::table, where)));
  return following_balances(db, CountedLines::of_order(order_id),
                            [&] { return from_db(database::execute(db, statement)); });
}

}  // namespace dorvant::repositories
