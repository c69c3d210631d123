/*
 * Reads and writes the rows of the products table and builds full products from them. A read
 * fetches plain rows first, then loads prices, taxes, discounts, groups and units by the ids in
 * those rows, and joins everything in product_from_model. A save writes the row, replaces its
 * discount and tax links, recalculates the balance from the order lines and queues a change record
 * for sync. The functions that take a `tx` make several dependent writes and open no transaction
 * themselves, so the caller must hold one and undo it when an error comes back. Deletion normally
 * only sets `deleted_at`, which is why many lookups take a Liveness.
 */
#include "repositories/catalogue/product_repository.hpp"

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "entity/crud.hpp"
#include "entity/discount_to_product.hpp"
#include "entity/discounts.hpp"
#include "entity/groups.hpp"
#include "entity/tax_to_product.hpp"
#include "entity/taxes.hpp"
#include "entity/units.hpp"
#include "database/statement.hpp"
#include "repositories/db_result.hpp"
#include "repositories/decimal_sum.hpp"
#include "repositories/catalogue/price_repository.hpp"
#include "repositories/catalogue/product_relations.hpp"
#include "shared/logging/console.hpp"
#include "shared/types/debug_text.hpp"
#include "shared/types/ids.hpp"
#include "shared/types/json.hpp"
#include "shared/types/json_writer.hpp"
#include "shared/types/record_enum.hpp"
#include "sync/line_balance.hpp"
#include "repositories/time_bound.hpp"

namespace dorvant::repositories {

namespace products = entity::products;
using database::Value;

namespace {

void say(std::string_view line) { logging::print_line(logging::Console::Out, line); }

// Lenient on purpose of the callers that only show a product: missing text, text that is not JSON
// and JSON that is not an array all give an empty list, never an error.
std::vector<std::string> decode_image_paths(const std::optional<std::string>& text) {
  std::vector<std::string> out;
  if (!text) return out;
  auto json = types::parse_json(*text);
  if (!json || !json->as_array()) return out;
  for (const auto& item : *json->as_array()) {
    // One item that is not a string discards the whole list, including the paths already
    // collected: ["a.png", 3] gives no paths, not one.
    if (!item.as_string()) return {};
    out.push_back(*item.as_string());
  }
  return out;
}

// The counterpart of decode_image_paths. No paths are written as an empty array, which reads back
// as no paths.
std::string encode_image_paths(const std::vector<std::string>& paths) {
  types::Json array = types::Json::array();
  for (const auto& p : paths) array.push_back(types::Json(p));
  return types::write_json(array);
}

// The entry for the key, moved out on its last use and copied before.
template <class T>
T take_or_empty(ById<T>& map, const std::string& key, bool last_use) {
  auto it = map.find(key);
  if (it == map.end()) return T{};
  // After the move the entry is still in the map but its content is gone, so `last_use` may be
  // true only when the key will not be asked for again.
  return last_use ? std::move(it->second) : it->second;
}

// Copies instead of moving, because many products can share one group or unit. An id without a row
// gives nullopt, and the product is then built without that relation.
template <class T>
std::optional<T> find_copy(const ById<T>& map, const std::string& key) {
  auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

// Reads every row of a products statement.
Result<std::vector<ProductRow>> read_product_rows(const database::Conn& conn, const database::BuiltStatement& sql) {
  auto rows = DORVANT_TRY(from_db(database::run(conn, sql)));
  const entity::RowReader<products::Entity> reader(rows, "");
  std::vector<ProductRow> out;
  while (DORVANT_TRY(from_db(rows.next()))) out.push_back(DORVANT_TRY(from_db(reader.read(rows))));
  return out;
}

// The live products that pass the filter, as SQL after "FROM products" with its values.
struct FilterSql {
  // Starts with " WHERE" and holds one ? for each entry of `binds`, in the same order. Further
  // conditions can be appended with AND, and later placeholders need their values added after
  // these.
  std::string where;
  std::vector<Value> binds;
};

constexpr std::string_view kProductEffectiveDate = "COALESCE(\"orders\".\"d_received\", \"orders\".\"d_move\")";

// Ids of the products with a live line on an order whose effective date lies between two bounds,
// both included. An order with neither date compares as NULL and drops out. GROUP BY gives each
// product once, however many lines it has. The two placeholders are the start and then the end.
std::string active_ids_sql() {
  return std::string(
             "SELECT \"order_items\".\"product_id\" AS \"product_id\" FROM \"orders\" INNER JOIN "
             "\"order_items\" ON \"order_items\".\"order_id\" = \"orders\".\"id\" WHERE ") +
         std::string(kProductEffectiveDate) +
         " BETWEEN ? AND ? AND \"order_items\".\"deleted_at\" IS NULL GROUP BY \"order_items\".\"product_id\"";
}

// Each condition appends its SQL and its values together, so the placeholders and `binds` stay in
// step; keep that pairing when adding a filter. `active_period` may be true only when both dates
// are set, since they are dereferenced without a check.
FilterSql product_filter_sql(const records::ProductFilter& f, bool active_period) {
  FilterSql out{" WHERE \"products\".\"deleted_at\" IS NULL", {}};
  if (active_period) {
    // The period's products as a sub-select: no list of ids is bound, however long it is.
    out.where += " AND \"products\".\"id\" IN (" + active_ids_sql() + ")";
    out.binds.push_back(time_bound(*f.activeDateFrom));
    out.binds.push_back(time_bound(*f.activeDateTo));
  }
  if (f.search) {
    std::string_view s = *f.search;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    // A search of nothing but blanks adds no condition, so it lists the same products as no search
    // at all.
    if (!s.empty()) {
      const std::string pattern = "%" + std::string(s) + "%";
      out.where +=
          " AND (\"products\".\"name\" LIKE ? OR \"products\".\"short_name\" LIKE ? OR \"products\".\"bar_code\" "
          "LIKE ? OR \"products\".\"article\" LIKE ?)";
      // The same pattern is bound once for each of the four columns compared above; a fifth column
      // needs a fifth value, or the values of the later conditions shift.
      for (int i = 0; i < 4; ++i) out.binds.emplace_back(std::string_view(pattern));
    }
  }
  if (f.productType) {
    out.where += " AND \"products\".\"product_type\" = ?";
    out.binds.emplace_back(types::enum_name(*f.productType));
  }
  if (f.groupId) {
    out.where += " AND \"products\".\"group_id\" = ?";
    out.binds.emplace_back(std::string_view(*f.groupId));
  }
  return out;
}

// The column name goes into the SQL as text because a placeholder cannot stand for a column; it
// comes from the enum, not from the request's free text. Columns flagged as integers are cast,
// since as text "10" sorts before "9", while as numbers 9 comes first.
std::string product_order_by(records::ProductColumn column, records::SortOrder order) {
  std::string expr = records::sorts_as_integer(column)
                         ? "CAST(\"products\".\"" + std::string(records::column_name(column)) + "\" AS INTEGER)"
                         : "\"products\".\"" + std::string(records::column_name(column)) + "\"";
  return " ORDER BY " + expr + (order == records::SortOrder::Desc ? " DESC" : " ASC");
}

// SQLite integers are signed 64-bit, so a larger value is capped instead of wrapping to a negative
// one: 9223372036854775808 becomes 9223372036854775807.
std::int64_t clamp_i64(std::uint64_t v) {
  return v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
             ? std::numeric_limits<std::int64_t>::max()
             : static_cast<std::int64_t>(v);
}

// The ids of the live rows of `Table` among `ids`, once each.
template <class E>
Result<std::vector<std::string>> live_ids_among(const database::Conn& conn, std::span<const std::string> ids) {
  std::vector<std::string> found;
  // The ids are bound in chunks, which keeps the number of placeholders in one statement bounded
  // for a long list.
  for (const auto& chunk : id_chunks(ids)) {
    std::vector<Value> bound;
    bound.reserve(chunk.size());
    for (const auto& id : chunk) bound.emplace_back(std::string_view(id));
    database::Select select(E::info);
    // Column 0 is taken to be the id, so an entity used with this template must declare its id
    // first and must also have a `deleted_at` column.
    select.where(database::is_in(database::ColumnRef(E::info, 0), std::move(bound)));
    select.where(database::is_null(database::ColumnRef::named(E::info, "deleted_at")));
    for (auto& row : DORVANT_TRY(from_db(entity::fetch_all<E>(conn, select)))) found.push_back(std::move(row.id));
  }
  return found;
}

// The given ids that none of `found` equals, in the given order, repeats kept.
std::vector<std::string> missing_ids(std::span<const std::string> given, const std::vector<std::string>& found) {
  std::vector<std::string> out;
  // A linear search for each id, which is acceptable because the callers use it only to word an
  // error.
  for (const auto& id : given)
    if (std::ranges::find(found, id) == found.end()) out.push_back(id);
  return out;
}

// Removes every link row of one product.
template <class Link>
Result<void> remove_links(const database::Conn& conn, std::string_view product_id) {
  const auto product_col = database::ColumnRef::named(Link::info, "product_id");
  // delete_statement gives a result, not a plain statement, so it is unwrapped before it runs and
  // a failure to build it is reported like a database error.
  auto remove = database::delete_statement(Link::info, database::eq(product_col, Value(product_id)));
  DORVANT_TRY(from_db(database::execute(conn, DORVANT_TRY(from_db(std::move(remove))))));
  return {};
}

// Inserts one link row per id (the ids checked by the caller), in one statement.
template <class Link>
Result<void> insert_links(const database::Conn& conn, std::string_view product_id, std::span<const std::string> ids,
                          typename Link::Column target, typename Link::Column product) {
  // With no ids there is nothing to insert, so callers may pass an empty list after removing the
  // old links.
  if (ids.empty()) return {};
  std::vector<entity::ActiveModel<Link>> rows;
  rows.reserve(ids.size());
  for (const auto& id : ids) {
    entity::ActiveModel<Link> row;
    DORVANT_TRY(from_db(row.set(target, Value(std::string_view(id)))));
    DORVANT_TRY(from_db(row.set(product, Value(product_id))));
    rows.push_back(std::move(row));
  }
  return from_db(entity::insert_many(conn, std::move(rows)));
}

// The id in double quotes, escaped as in a list.
std::string quoted(const std::string& id) {
  // Reuses the list format and cuts off the brackets: for the id p1 the text ["p1"] has 6
  // characters, and the 4 from position 1 are "p1" with its quotes.
  auto text = id_list_text(std::span(&id, 1));
  return text.substr(1, text.size() - 2);
}

// Every products row, or the live ones.
database::Select product_rows_select(Liveness which) {
  database::Select select(products::table);
  if (which == Liveness::LiveOnly) select.where(database::is_null(products::ref(products::Column::deleted_at)));
  return select;
}

}  // namespace

types::AppError err_product_not_found() { return types::err_product_not_found(); }

// Saves each stored discount again without changing its fields here, so that a new change record
// is queued for it under the time `now`. Ids without a row are skipped. The first failure stops
// the loop and leaves the earlier saves in the transaction for the caller to undo.
Result<void> requeue_discounts(SQLite::Database& tx, std::span<const std::string> ids, std::string_view now) {
  namespace discounts = entity::discounts;
  const database::Conn conn(tx);
  for (const auto& id : ids) {
    auto stored = DORVANT_TRY(from_db(entity::find_by_key<discounts::Entity>(conn, {Value(std::string_view(id))})));
    if (!stored) continue;
    // Copies the device id before the row is moved into the form on the next statement; the change
    // therefore stays under the device already stored on the row.
    const sync::ChangeStamp stamp{stored->device_id, std::string(now)};
    DORVANT_TRY(sync::save_and_queue_change(tx, "discounts", discounts::ActiveModel::from_model(std::move(*stored)),
                                            stamp, sync::kSave));
  }
  return {};
}

// Turns an absent row into the "product not found" error. With LiveOnly a deleted product counts
// as absent too.
Result<ProductRow> require_product_row(const database::Conn& conn, std::string_view id, Liveness which) {
  auto row = DORVANT_TRY(find_product_row(conn, id, which));
  if (!row) return std::unexpected(err_product_not_found());
  return std::move(*row);
}

// Keeps the best price seen so far, so prices may be offered in any order. Deleted prices and
// those starting after `now` are ignored, and the latest start wins. With starts at 1, 5 and 9 and
// `now` at 6, the price from 5 is kept.
void CurrentPricePick::offer(const PriceEntity& p, const types::UtcTime& now) {
  if (p.deleted_at || now < p.start_time) return;
  // Only an earlier start is refused, so of two prices with the same start the one offered last
  // wins.
  if (found && p.start_time < start_time) return;
  found = true;
  start_time = p.start_time;
  value = p.value;
}

// When no price of the type applies, the result is the value a fresh pick starts with, not an
// error.
types::Decimal current_price(std::span<const PriceEntity> prices, records::PriceType type, const types::UtcTime& now) {
  CurrentPricePick pick;
  for (const auto& p : prices) {
    if (p.price_type == type) pick.offer(p, now);
  }
  return pick.value;
}

ProductEntity product_from_model(ProductRow row, std::vector<PriceEntity> prices, std::vector<records::TaxEntity> taxes,
                                 std::vector<records::DiscountEntity> discounts,
                                 std::optional<records::GroupEntity> group, std::optional<records::UnitEntity> unit,
                                 const types::UtcTime& now) {
  ProductEntity p;
  // The three current prices are worked out before `prices` is moved into the product below; after
  // that move the list would no longer hold them.
  p.sale_price = current_price(prices, records::PriceType::Sale, now);
  p.income_price = current_price(prices, records::PriceType::Income, now);
  p.outcome_price = current_price(prices, records::PriceType::Outcome, now);
  auto type = types::parse_enum_text<records::ProductType>(row.product_type);
  // A stored type that cannot be parsed falls back to FuelLiquid, so one unknown value does not
  // stop the product from loading.
  p.product_type = type ? *type : records::ProductType::FuelLiquid;
  p.image_paths = decode_image_paths(row.image_paths);
  p.id = std::move(row.id);
  p.name = std::move(row.name);
  p.short_name = std::move(row.short_name);
  p.unit = std::move(unit);
  p.bar_code = std::move(row.bar_code);
  p.article = std::move(row.article);
  p.balance = row.balance;
  p.group = std::move(group);
  p.device_id = std::move(row.device_id);
  p.prices = std::move(prices);
  p.discounts = std::move(discounts);
  p.taxes = std::move(taxes);
  p.created_at = std::move(row.created_at);
  p.updated_at = std::move(row.updated_at);
  p.deleted_at = std::move(row.deleted_at);
  p.version = row.version;
  return p;
}

Result<std::optional<ProductRow>> find_product_row(const database::Conn& conn, std::string_view id, Liveness which) {
  database::Select select(products::table);
  select.where(database::eq(products::ref(products::Column::id), Value(id)));
  if (which == Liveness::LiveOnly) select.where(database::is_null(products::ref(products::Column::deleted_at)));
  return from_db(entity::fetch_one<products::Entity>(conn, std::move(select)));
}

Result<std::vector<ProductRow>> find_product_rows(const database::Conn& conn, Liveness which) {
  return from_db(entity::fetch_all<products::Entity>(conn, product_rows_select(which)));
}

// Counts over the same select that find_product_rows and for_each_product_row_block use, so a
// change to the liveness rule reaches all three.
Result<std::int64_t> count_product_rows(const database::Conn& conn, Liveness which) {
  const auto count = DORVANT_TRY(from_db(product_rows_select(which).build_count()));
  return from_db(database::query_integer(conn, count));
}

// Hands the rows over in blocks, so the whole table is never held here at once. 250 rows with a
// block of 100 arrive as 100, 100 and 50. `block` must be at least 1, because the loop ends only
// after a read finds no more rows. An error from `each` stops the reading and is returned.
Result<void> for_each_product_row_block(const database::Conn& conn, Liveness which, std::size_t block,
                                        const std::function<Result<void>(std::vector<ProductRow>&)>& each) {
  const auto built = DORVANT_TRY(from_db(product_rows_select(which).build()));
  auto rows = DORVANT_TRY(from_db(database::run(conn, built)));
  const entity::RowReader<products::Entity> reader(rows, "");
  std::vector<ProductRow> read;
  read.reserve(block);
  for (bool more = true; more;) {
    read.clear();
    // The size is tested before next() is called. In the other order a full block would step onto
    // one more row and lose it.
    while (read.size() < block && (more = DORVANT_TRY(from_db(rows.next()))))
      read.push_back(DORVANT_TRY(from_db(reader.read(rows))));
    // When the row count is an exact multiple of the block, the last pass reads nothing and `each`
    // is not called with an empty list. The vector is cleared and reused, so `each` may move rows
    // out but must not keep references to them.
    if (!read.empty()) DORVANT_TRY(each(read));
  }
  return {};
}

// Position i of each list belongs to row i, and repeats are kept. The ids are copies, so they stay
// valid when the rows are moved away later.
ProductRelationIds product_relation_ids(std::span<const ProductRow> rows) {
  ProductRelationIds ids;
  ids.products.reserve(rows.size());
  ids.groups.reserve(rows.size());
  ids.units.reserve(rows.size());
  for (const auto& r : rows) {
    ids.products.push_back(r.id);
    ids.groups.push_back(r.group_id);
    ids.units.push_back(r.unit_id);
  }
  return ids;
}

// Returns one product for each row, in the order given, so a sorted page stays sorted. Every
// product of the call is priced at the same `now`.
Result<std::vector<ProductEntity>> load_products_with_relations(const database::Conn& conn,
                                                                std::vector<ProductRow> rows,
                                                                const types::UtcTime& now) {
  if (rows.empty()) return std::vector<ProductEntity>{};
  const auto ids = product_relation_ids(rows);
  const auto& product_ids = ids.products;
  // One connection, one statement per relation and chunk, one after another: a pooled SQLite
  // connection answers these faster in turn than spread over threads.
  auto prices = DORVANT_TRY(find_prices_by_product_ids(conn, product_ids));
  auto taxes = DORVANT_TRY(find_taxes_by_product_ids(conn, product_ids));
  auto discounts = DORVANT_TRY(find_discounts_by_product_ids(conn, product_ids));
  auto groups = DORVANT_TRY(group_map_by_ids(conn, ids.groups));
  auto units = DORVANT_TRY(unit_map_by_ids(conn, ids.units));

  // A product's lists go to its last row (a list rarely names a product twice) instead of a copy.
  std::unordered_map<std::string_view, std::size_t> uses;
  uses.reserve(product_ids.size());
  // The keys are views into `product_ids`, which must stay unchanged while the map is used. For
  // the ids a, b, a the counts are 2 and 1: the first a gets copies of its lists, the second takes
  // the originals.
  for (const auto& id : product_ids) ++uses[id];
  std::vector<ProductEntity> out;
  out.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto& row = rows[i];
    // Uses the id copied earlier, since `row` is moved from in this same pass.
    const std::string& id = product_ids[i];
    const bool last = --uses[id] == 0;
    auto group = find_copy(groups, row.group_id);
    auto unit = find_copy(units, row.unit_id);
    out.push_back(product_from_model(std::move(row), take_or_empty(prices, id, last), take_or_empty(taxes, id, last),
                                     take_or_empty(discounts, id, last), std::move(group), std::move(unit), now));
  }
  return out;
}

Result<ProductEntity> load_product_with_relations(const database::Conn& conn, ProductRow row,
                                                  const types::UtcTime& now) {
  std::vector<ProductRow> one;
  one.push_back(std::move(row));
  auto loaded = DORVANT_TRY(load_products_with_relations(conn, std::move(one), now));
  // One row in always gives one product out, so the result is not empty here.
  return std::move(loaded.front());
}

Result<ProductEntity> find_product_by_id(const database::Conn& conn, std::string_view id, const types::UtcTime& now) {
  return load_product_with_relations(conn, DORVANT_TRY(require_product_row(conn, id, Liveness::LiveOnly)), now);
}

// The lease is a local so that the connection stays held until the product and all its relations
// are read.
Result<ProductEntity> find_product_by_id(const database::DataStore& store, std::string_view id,
                                         const types::UtcTime& now) {
  auto lease = DORVANT_TRY(store.acquire());
  return find_product_by_id(database::Conn(lease.db()), id, now);
}

records::ContractProductEntity contract_product_from_model(const database::Conn& conn,
                                                           entity::contract_products::Model row,
                                                           std::vector<entity::order_items::Model> lines,
                                                           const types::UtcTime& now) {
  records::ContractProductEntity out;
  // A failed lookup is not reported: for a deleted product, for instance, `product` keeps its
  // default and the rest of the contract line is still filled in.
  if (auto product = find_product_by_id(conn, row.product_id, now)) out.product = std::move(*product);
  out.order_items.reserve(lines.size());
  for (auto& l : lines)
    out.order_items.push_back(
        records::OrderItemBrief{std::move(l.id), std::move(l.order_id), l.count, l.price, l.discount, l.cost, l.tax});
  // An unknown limit type falls back to Volume here, although the parser itself reports it as an
  // error.
  out.limit_type = parse_contract_limit_type(row.limit_type).value_or(records::ContractLimitType::Volume);
  out.id = std::move(row.id);
  out.contract_id = std::move(row.contract_id);
  out.article = row.article;
  out.count = row.count;
  out.reserved = row.reserved;
  return out;
}

// Matches the exact stored text, upper and lower case included: "volume" is an error.
types::Result<records::ContractLimitType> parse_contract_limit_type(std::string_view text) {
  if (text == "Volume") return records::ContractLimitType::Volume;
  if (text == "Sum") return records::ContractLimitType::Sum;
  return std::unexpected(types::AppError::Database("Invalid ContractLimitType: " + std::string(text)));
}

Result<std::vector<std::string>> find_active_product_ids(const database::Conn& conn, std::string_view from,
                                                         std::string_view to) {
  const database::BuiltStatement sql{active_ids_sql(), {time_bound(from), time_bound(to)}};
  auto rows = DORVANT_TRY(from_db(database::run(conn, sql)));
  std::vector<std::string> out;
  while (DORVANT_TRY(from_db(rows.next())))
    out.push_back(DORVANT_TRY(from_db(database::FieldReader<std::string>::read(rows.stmt(), 0, "product_id"))));
  return out;
}

Result<records::PagedResponse<ProductEntity>> find_products_page(const database::Conn& conn,
                                                                 const records::ProductTableRequest& request,
                                                                 const types::UtcTime& now) {
  const auto& f = request.filters;
  // Both dates are needed for the period filter; one date alone is ignored.
  const bool period = f.activeDateFrom && f.activeDateTo;
  // Only whether the list is empty matters here. The page query works out the ids again in its
  // sub-select instead of binding them.
  if (period && DORVANT_TRY(find_active_product_ids(conn, *f.activeDateFrom, *f.activeDateTo)).empty()) {
    // Nothing moved in the period: the page and size come back exactly as asked.
    records::PagedResponse<ProductEntity> empty;
    empty.page = records::detail::clamp_u32(request.page);
    empty.limit = records::detail::clamp_u32(request.rows);
    return empty;
  }
  const auto window = records::page_window(request.page, request.rows);
  const auto filter = product_filter_sql(f, period);

  database::BuiltStatement page{"SELECT * FROM \"products\"" + filter.where +
                                    product_order_by(request.sort_field, request.sort_order) + " LIMIT ? OFFSET ?",
                                filter.binds};
  // A request for 0 rows reads one. These two values are added last because LIMIT and OFFSET come
  // after every placeholder of the filter.
  page.binds.emplace_back(clamp_i64(request.rows == 0 ? 1 : request.rows));
  page.binds.emplace_back(clamp_i64(window.offset));
  auto rows = DORVANT_TRY(read_product_rows(conn, page));

  // The same condition and values as the page but without LIMIT, so the total covers all matching
  // products. A new filter belongs in product_filter_sql, where both statements pick it up.
  const database::BuiltStatement count{
      "SELECT COUNT(*) AS num_items FROM (SELECT * FROM \"products\"" + filter.where + ") AS sub_query", filter.binds};
  const auto total = DORVANT_TRY(from_db(database::query_integer(conn, count)));

  // Relations are loaded after paging, for the rows of this page only.
  auto items = DORVANT_TRY(load_products_with_relations(conn, std::move(rows), now));
  return records::make_paged_response(window, static_cast<std::uint64_t>(total), std::move(items));
}

Result<std::vector<std::string>> find_discount_ids_by_product_id(const database::Conn& conn,
                                                                 std::string_view product_id) {
  namespace link = entity::discount_to_product;
  database::Select select(link::table);
  select.where(database::eq(link::ref(link::Column::product_id), Value(product_id)));
  std::vector<std::string> out;
  for (auto& row : DORVANT_TRY(from_db(entity::fetch_all<link::Entity>(conn, select))))
    out.push_back(std::move(row.discount_id));
  return out;
}

// The query refers to "products"."id" of an enclosing statement, so it works only inside one over
// products, such as the update below. When an id is given, its value must be bound at this query's
// place in the outer SQL.
database::BuiltStatement product_balance_expr(std::optional<std::string_view> product_id) {
  // The sum runs over exact decimals (never SQLite's REAL SUM).
  std::string sql = "SELECT dorvant_decimal_sum(" + std::string(sync::kSignedLineCountSql) +
                    ") AS \"new_balance\" FROM \"order_items\" INNER JOIN \"orders\" ON \"order_items\".\"order_id\" = "
                    "\"orders\".\"id\" WHERE \"order_items\".\"product_id\" = \"products\".\"id\" AND " +
                    std::string(sync::kCountedLineSql);
  std::vector<Value> binds;
  if (product_id) {
    sql += " AND \"products\".\"id\" = ?";
    binds.emplace_back(*product_id);
  }
  // The grouping makes a product without counted lines give no row at all; a plain aggregate would
  // give one row.
  sql += " GROUP BY \"order_items\".\"product_id\"";
  return {std::move(sql), std::move(binds)};
}

// Rebuilds the balance from the order lines instead of adjusting the stored one, so running it
// twice gives the same result. Without an id, every product is recalculated, deleted ones
// included.
Result<std::int64_t> recalc_product_balance(SQLite::Database& tx, std::optional<std::string_view> product_id) {
  const database::Conn conn(tx);
  // The statement calls dorvant_decimal_sum, which SQLite does not have built in, so it has to be
  // made ready on this connection first.
  DORVANT_TRY(ensure_decimal_sum(conn));
  auto balance = product_balance_expr(product_id);
  // No counted line: the sub-select yields no row, and the balance is 0.
  std::string sql = "UPDATE \"products\" SET \"balance\" = COALESCE((" + balance.sql + "), 0)";
  if (product_id) {
    // The outer condition is needed as well as the inner one. With the inner one alone, the
    // sub-select would be empty for all other products and their balances would be set to 0. The
    // id is bound twice, first for the sub-select and then here.
    sql += " WHERE \"products\".\"id\" = ?";
    balance.binds.emplace_back(*product_id);
  }
  const database::BuiltStatement statement{std::move(sql), std::move(balance.binds)};
  return from_db(database::execute(conn, statement));
}

// Gives a list such as ["a", "b"], or [] for no ids; used in log lines and error texts.
std::string id_list_text(std::span<const std::string> ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += ", ";
    types::append_debug_quoted(out, ids[i]);
  }
  return out + "]";
}

// Replaces the product's whole set of discounts. An empty list just removes the links, without
// checking that the product exists.
Result<void> set_product_discounts(SQLite::Database& tx, std::string_view product_id,
                                   std::span<const std::string> discount_ids) {
  namespace link = entity::discount_to_product;
  const database::Conn conn(tx);
  say("set_product_discounts called with product_id: " + std::string(product_id) +
      ", discount_ids: " + id_list_text(discount_ids));
  if (!discount_ids.empty()) {
    if (!DORVANT_TRY(find_product_row(conn, product_id, Liveness::Any)))
      return std::unexpected(types::AppError::Database("Product not found: " + std::string(product_id)));
    say("Product exists: " + std::string(product_id));
    const auto found = DORVANT_TRY(live_ids_among<entity::discounts::Entity>(conn, discount_ids));
    say("Found " + std::to_string(found.size()) + " existing discounts out of " + std::to_string(discount_ids.size()) +
        " requested");
    // Comparing sizes is enough because the rows found come only from the ids asked for. It
    // expects distinct ids, as an id repeated within a chunk is found once. The check comes before
    // the removal, so a refused list leaves the old links in place.
    if (found.size() != discount_ids.size())
      return std::unexpected(types::AppError::Database("Discount(s) not found or deleted: " +
                                                       id_list_text(missing_ids(discount_ids, found))));
  }
  DORVANT_TRY(remove_links<link::Entity>(conn, product_id));
  if (discount_ids.empty()) return {};
  say("Removed old discount relations for product: " + std::string(product_id));
  say("Inserting " + std::to_string(discount_ids.size()) + " discount relations...");
  DORVANT_TRY(
      insert_links<link::Entity>(conn, product_id, discount_ids, link::Column::discount_id, link::Column::product_id));
  say("Successfully inserted discount relations");
  return {};
}

// Works like set_product_discounts, but does not check the product itself. With an empty list the
// old links go and the insert does nothing.
Result<void> set_product_taxes(SQLite::Database& tx, std::string_view product_id,
                               std::span<const std::string> tax_ids) {
  namespace link = entity::tax_to_product;
  const database::Conn conn(tx);
  if (!tax_ids.empty()) {
    const auto found = DORVANT_TRY(live_ids_among<entity::taxes::Entity>(conn, tax_ids));
    if (found.size() != tax_ids.size())
      return std::unexpected(
          types::AppError::Database("Tax(es) not found or deleted: " + id_list_text(missing_ids(tax_ids, found))));
  }
  DORVANT_TRY(remove_links<link::Entity>(conn, product_id));
  return insert_links<link::Entity>(conn, product_id, tax_ids, link::Column::tax_id, link::Column::product_id);
}

Result<bool> has_unit_row(const database::Conn& conn, std::string_view id) {
  return DORVANT_TRY(from_db(entity::find_by_key<entity::units::Entity>(conn, {Value(id)}))).has_value();
}

Result<bool> has_group_row(const database::Conn& conn, std::string_view id) {
  return DORVANT_TRY(from_db(entity::find_by_key<entity::groups::Entity>(conn, {Value(id)}))).has_value();
}

namespace {

// Deleted products are not filtered out, so their bar codes and articles still count as taken.
// `except_id` leaves out the product being edited, which would otherwise clash with its own value.
Result<bool> product_value_taken(const database::Conn& conn, products::Column column, std::string_view value,
                                 const std::optional<std::string>& except_id) {
  database::Select select(products::table);
  select.where(database::eq(products::ref(column), Value(value)));
  if (except_id) select.where(database::ne(products::ref(products::Column::id), Value(*except_id)));
  select.limit(1);
  return DORVANT_TRY(from_db(entity::fetch_one<products::Entity>(conn, std::move(select)))).has_value();
}

}  // namespace

Result<bool> product_bar_code_taken(const database::Conn& conn, std::string_view bar_code,
                                    const std::optional<std::string>& except_id) {
  return product_value_taken(conn, products::Column::bar_code, bar_code, except_id);
}

Result<bool> product_article_taken(const database::Conn& conn, std::string_view article,
                                   const std::optional<std::string>& except_id) {
  return product_value_taken(conn, products::Column::article, article, except_id);
}

void print_product_save_start() { say("Starting product save transaction..."); }

// Creates the product, or saves over the one with the given id. The caller's `product` is not
// changed; the stored row is returned.
Result<ProductRow> write_product_with_links(SQLite::Database& tx, const ProductEntity& product,
                                            const ProductLinks& links, const sync::ChangeStamp& stamp) {
  products::ActiveModel form;
  // A product without an id gets a new UUID. The links below use the id from the saved row, so
  // they fit both cases.
  form.put<products::Column::id>(product.id ? *product.id : types::uuid_v4());
  form.put<products::Column::name>(product.name);
  form.put<products::Column::short_name>(product.short_name);
  form.put<products::Column::product_type>(std::string(types::enum_name(product.product_type)));
  // Without an id in `links` the column is left out of the form rather than set to null.
  if (links.unit_id) form.put<products::Column::unit_id>(*links.unit_id);
  if (links.group_id) form.put<products::Column::group_id>(*links.group_id);
  form.put<products::Column::bar_code>(product.bar_code);
  form.put<products::Column::article>(product.article);
  // This balance is provisional: the callback below replaces it with the sum from the order lines.
  form.put<products::Column::balance>(product.balance);
  // Every save clears the deletion mark, so saving a deleted product makes it live again.
  form.put<products::Column::deleted_at>(std::nullopt);
  form.put<products::Column::image_paths>(encode_image_paths(product.image_paths));

  // The links and the balance are written before the row is serialised for its change record,
  // so the record shows them.
  auto saved = DORVANT_TRY(sync::save_and_queue_change(
      tx, "products", std::move(form), stamp, sync::kSave, [&](const ProductRow& row) -> Result<void> {
        say("Product saved with ID: " + quoted(row.id));
        say("Setting product discounts: " + id_list_text(links.discount_ids));
        DORVANT_TRY(set_product_discounts(tx, row.id, links.discount_ids));
        say("Setting product taxes: " + id_list_text(links.tax_ids));
        DORVANT_TRY(set_product_taxes(tx, row.id, links.tax_ids));
        DORVANT_TRY(recalc_product_balance(tx, row.id));
        return {};
      }));
  // Read again: the balance was recalculated after the save.
  return require_product_row(database::Conn(tx), saved.id, Liveness::Any);
}

// Needs a live product, so deleting it a second time reports "not found" and queues nothing. Links
// and prices are not touched here.
Result<ProductRow> soft_delete_product(SQLite::Database& tx, std::string_view id, std::string_view now) {
  auto stored = DORVANT_TRY(require_product_row(database::Conn(tx), id, Liveness::LiveOnly));
  // Read from `stored` before the move into the form, as the row's content is gone afterwards.
  const sync::ChangeStamp stamp{stored.device_id, std::string(now)};
  auto form = products::ActiveModel::from_model(std::move(stored));
  form.put<products::Column::deleted_at>(std::string(now));
  // The change record carries the row's new version with its `deleted_at`.
  return sync::save_and_queue_change(tx, "products", std::move(form), stamp, sync::kSave);
}

// Looks the row up with Any, because a LiveOnly lookup could not find the deleted product it is
// meant to bring back. A product that is already live passes too and is queued as a restoration.
Result<ProductRow> restore_product(SQLite::Database& tx, std::string_view id, std::string_view now) {
  auto stored = DORVANT_TRY(require_product_row(database::Conn(tx), id, Liveness::Any));
  const sync::ChangeStamp stamp{stored.device_id, std::string(now)};
  auto form = products::ActiveModel::from_model(std::move(stored));
  form.put<products::Column::deleted_at>(std::nullopt);
  return sync::save_and_queue_change(tx, "products", std::move(form), stamp, sync::kRestoration);
}

// Removes the row itself, live or deleted, and queues no change record here, unlike
// soft_delete_product. An id without a row is not turned into a "not found" error.
Result<std::int64_t> delete_product_permanently(const database::Conn& conn, std::string_view id) {
  auto remove =
      database::delete_statement(products::table, database::eq(products::ref(products::Column::id), Value(id)));
  return from_db(database::execute(conn, DORVANT_TRY(from_db(std::move(remove)))));
}

}  // namespace dorvant::repositories
