#pragma once
// The order-line store: `order_items` rows with their `order_item_taxes`, `order_item_discounts`
// and joined `fueling_order`, and the products the lines name.
//
// Reading: `load_lines` runs one lines statement (lines left-joined with their fuelling orders)
// and then one statement each for the taxes, the discounts and the products of all the lines
// found, whatever their number; the rows are attached in memory through maps keyed by id.
//
//   auto lines = DORVANT_TRY(load_lines(conn, live_lines_of_orders({id})));
//
// Writing: `save_order_item` updates a stored line (by id) or inserts a new one, replaces its
// taxes and discounts, and returns the line as stored. It runs on the caller's connection and
// never begins or ends a transaction; it writes no change record. Every write of lines moves
// the balances of their products by what it changes in them (sync/line_balance.hpp).

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "records/order_records.hpp"
#include "entity/fueling_order.hpp"
#include "entity/order_item_discounts.hpp"
#include "entity/order_item_taxes.hpp"
#include "entity/order_items.hpp"
#include "entity/products.hpp"
#include "database/statement.hpp"
#include "database/statement_exec.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/time.hpp"

namespace dorvant::repositories {

using OrderItemRow = entity::order_items::Model;
using ProductsById = std::unordered_map<std::string, records::ProductEntity>;

// ---- Products of the lines (read with the order store's own statements) ----

// The products with these ids (distinct), whole: prices with the current ones (sale, income,
// outcome) taken at `now`, taxes, discounts, group and unit. Records are kept between calls while
// the catalogue is unchanged (repositories/orders/product_record_cache.hpp).
[[nodiscard]] types::Result<ProductsById> load_products_by_ids(const database::Conn& conn,
                                                               const std::vector<std::string>& ids,
                                                               const types::UtcTime& now);
// The live product (deleted_at NULL) with this id and its prices at `now`, or none.
[[nodiscard]] types::Result<std::optional<records::ProductEntity>> find_live_product(const database::Conn& conn,
                                                                                     std::string_view id,
                                                                                     const types::UtcTime& now);
// Products keyed by id: a product without id is left out, a repeated id keeps the later one.
ProductsById index_products_by_id(std::vector<records::ProductEntity> products);

// ---- Row conversions ----

records::OrderItemTaxEntity line_tax_from_model(entity::order_item_taxes::Model row);
// Unknown `unit_type` and `bound_type` texts read as absent.
records::OrderItemDiscountEntity line_discount_from_model(entity::order_item_discounts::Model row);
// The line of a row: the product copied from the map (absent when not there), the fuelling
// order, taxes and discounts as handed in, `base_price` parsed (absent when no decimal).
records::OrderItemEntity assemble_order_line(OrderItemRow row, std::optional<records::FuelingOrderEntity> fueling,
                                             std::vector<records::OrderItemTaxEntity> taxes,
                                             std::vector<records::OrderItemDiscountEntity> discounts,
                                             const ProductsById& products);
// The row of a new line: a new id when the line has none, `product_id` the product's id (empty
// text without one), stamps `now`, version 1, `base_price` as decimal text or NULL.
entity::order_items::ActiveModel order_line_to_active_model(const records::OrderItemEntity& line,
                                                            const types::UtcTime& now);

// ---- Reading ----

// The live lines of these orders (order_items.deleted_at IS NULL).
database::Condition live_lines_of_orders(const std::vector<std::string>& order_ids);
// The lines with these ids, live or not.
database::Condition lines_with_ids(const std::vector<std::string>& line_ids);

// The lines the condition selects, in the order the rows come, each with its fuelling order
// (absent when none is joined or its columns cannot be decoded), taxes, discounts and product.
// A line row that cannot be decoded fails the call. The products' prices are those at `now`.
[[nodiscard]] types::Result<std::vector<records::OrderItemEntity>> load_lines(const database::Conn& conn,
                                                                              const database::Condition& where,
                                                                              const types::UtcTime& now);
// The same, each product taken from `known` when it is there, else loaded and added to it: the
// reads of one command load a product's record once.
[[nodiscard]] types::Result<std::vector<records::OrderItemEntity>> load_lines(const database::Conn& conn,
                                                                              const database::Condition& where,
                                                                              ProductsById& known,
                                                                              const types::UtcTime& now);

// `load_lines` in its two steps, for a reader that looks at the rows before it takes them whole:
// the line rows the condition selects, in the order they come, each with its fuelling order
// (one statement); then the taxes, discounts and products of the rows kept, each line assembled.
using JoinedLineRow = std::pair<OrderItemRow, std::optional<entity::fueling_order::Model>>;
[[nodiscard]] types::Result<std::vector<JoinedLineRow>> read_line_rows(const database::Conn& conn,
                                                                       const database::Condition& where);
[[nodiscard]] types::Result<std::vector<records::OrderItemEntity>> assemble_lines(const database::Conn& conn,
                                                                                  std::vector<JoinedLineRow>&& rows,
                                                                                  ProductsById& known,
                                                                                  const types::UtcTime& now);

// ---- Writing ----

// Stores the line: `id` present updates the amounts, `base_price`, `updated_at` and `version` + 1
// of that row (order, product and stamps of creation stay); absent inserts a new row. The row is
// read back (Database("Order item not found after save") when the id is not stored), the taxes
// and discounts of a stored line are replaced (new ids), and the line comes back with the product
// its row names (absent when that product is missing or deleted), no contract product, and the
// fuelling order it was handed in with. Statements run on `db` one after another; the stamps and
// the product's prices are those of `now`.
[[nodiscard]] types::Result<records::OrderItemEntity> save_order_item(const database::Conn& db,
                                                                      records::OrderItemEntity line,
                                                                      const types::UtcTime& now);
// The writes of save_order_item without the reading back: the stored line's id. The line's
// taxes and discounts get their new ids.
[[nodiscard]] types::Result<std::string> write_order_line(const database::Conn& db, records::OrderItemEntity& line,
                                                          const types::UtcTime& now);

// Sets `deleted_at` / `updated_at` of every row of the order, live or not.
[[nodiscard]] types::Result<void> mark_order_lines_deleted(const database::Conn& db, std::string_view order_id,
                                                           std::string_view now);
// Deletes every row of the order (their taxes and discounts go by the schema's cascade).
[[nodiscard]] types::Result<std::int64_t> delete_order_lines(const database::Conn& db, std::string_view order_id);

}  // namespace dorvant::repositories
