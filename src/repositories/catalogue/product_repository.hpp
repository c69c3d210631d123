#pragma once
// The product store: `products` rows turned into `ProductEntity` records with their unit, group
// (its mark and discounts), prices, discounts and taxes, and the three current prices; the
// product lists and page; the balance recalculation; the save with its discount and tax links;
// soft deletion, restoration and permanent deletion.
//
//   auto product = repositories::find_product_by_id(store, id, now);          // one live product
//   auto rows = DORVANT_TRY(repositories::find_product_rows(conn, Liveness)); // then, in one batch:
//   auto list = repositories::load_products_with_relations(conn, std::move(rows), now);
//
// Relations are read in batches (one statement per related table and chunk of ids), so a list
// costs the same few statements whatever its length, and lists longer than SQLite's bound-value
// limit work. Soft-deleted relations are attached like live ones; a group or unit row that is
// missing leaves the field empty. Writes take the caller's open transaction and queue their
// change record in it (sync::save_and_queue_change).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "repositories/read_scope.hpp"
#include "records/catalogue_records.hpp"
#include "records/contract_records.hpp"
#include "entity/contract_products.hpp"
#include "entity/order_items.hpp"
#include "records/filters.hpp"
#include "entity/products.hpp"
#include "database/data_store.hpp"
#include "database/statement.hpp"
#include "shared/types/app_error.hpp"
#include "sync/change_record.hpp"

namespace dorvant::repositories {

using ProductRow = entity::products::Model;
using records::PriceEntity;
using records::ProductEntity;
template <class T>
using Result = types::Result<T>;

// DBDataNotFound("product_not_found").
types::AppError err_product_not_found();

// ---- Records ----

// The current price of a type at `now`: among the live rows of that type whose start time is not
// after `now`, the latest; of several with that start time, the one standing last in `prices`.
// Zero when none is in effect. Soft-deleted rows never count.
types::Decimal current_price(std::span<const PriceEntity> prices, records::PriceType type, const types::UtcTime& now);

// The same rule fed one row at a time (a list written as its rows are read keeps no records):
// offer every row of the type in their order; `value` is then the current price.
struct CurrentPricePick {
  bool found = false;
  types::UtcTime start_time;
  types::Decimal value;
  void offer(const PriceEntity& p, const types::UtcTime& now);
};

// The record of a products row and its loaded relations, the current prices taken at `now`.
// An unknown product_type text reads as FuelLiquid; image_paths that is not a JSON array of
// strings reads as an empty list.
ProductEntity product_from_model(ProductRow row, std::vector<PriceEntity> prices, std::vector<records::TaxEntity> taxes,
                                 std::vector<records::DiscountEntity> discounts,
                                 std::optional<records::GroupEntity> group, std::optional<records::UnitEntity> unit,
                                 const types::UtcTime& now);

// ---- Reads ----

// The products row with this id (live only, or any).
Result<std::optional<ProductRow>> find_product_row(const database::Conn& conn, std::string_view id, Liveness which);
// The same row, or DBDataNotFound "product_not_found".
Result<ProductRow> require_product_row(const database::Conn& conn, std::string_view id, Liveness which);

// Every products row (live only, or any), in the table's order.
Result<std::vector<ProductRow>> find_product_rows(const database::Conn& conn, Liveness which);

// The number of products rows (live only, or any).
Result<std::int64_t> count_product_rows(const database::Conn& conn, Liveness which);

// Steps every products row (live only, or any) in the table's order, `block` rows at a time:
// `each(rows)` gets the next rows read, in a vector that serves block after block (its records
// may be moved from). A long list so never holds all its rows.
Result<void> for_each_product_row_block(const database::Conn& conn, Liveness which, std::size_t block,
                                        const std::function<Result<void>(std::vector<ProductRow>&)>& each);

// The ids a list's relations are read by: each row's product, group and unit id, in row order.
struct ProductRelationIds {
  std::vector<std::string> products;
  std::vector<std::string> groups;
  std::vector<std::string> units;
};
ProductRelationIds product_relation_ids(std::span<const ProductRow> rows);

// The records of `rows`, in their order, relations attached in batches.
Result<std::vector<ProductEntity>> load_products_with_relations(const database::Conn& conn,
                                                                std::vector<ProductRow> rows,
                                                                const types::UtcTime& now);

// One row's record (its soft-deleted group or unit attached, as in a list).
Result<ProductEntity> load_product_with_relations(const database::Conn& conn, ProductRow row,
                                                  const types::UtcTime& now);

// The live product with this id; "product_not_found" otherwise.
Result<ProductEntity> find_product_by_id(const database::Conn& conn, std::string_view id, const types::UtcTime& now);
Result<ProductEntity> find_product_by_id(const database::DataStore& store, std::string_view id,
                                         const types::UtcTime& now);

// One page of the live products under the filter and sort, with the number of rows over all
// pages. `rows` 0 serves pages of one row; `page` 0 serves page 1.
Result<records::PagedResponse<ProductEntity>> find_products_page(const database::Conn& conn,
                                                                 const records::ProductTableRequest& request,
                                                                 const types::UtcTime& now);

// The ids of the products with a live order line whose order's effective date (d_received, else
// d_move) lies between the two texts, both ends included.
Result<std::vector<std::string>> find_active_product_ids(const database::Conn& conn, std::string_view from,
                                                         std::string_view to);

// The discount ids linked to the product, in the table's order.
Result<std::vector<std::string>> find_discount_ids_by_product_id(const database::Conn& conn,
                                                                 std::string_view product_id);

// A contract's product with its live product (none when that cannot be loaded, for any reason)
// and the order lines given, in their order; `discount` stays empty. An unknown limit_type
// reads as Volume.
records::ContractProductEntity contract_product_from_model(const database::Conn& conn,
                                                           entity::contract_products::Model row,
                                                           std::vector<entity::order_items::Model> lines,
                                                           const types::UtcTime& now);

// "Volume" or "Sum", exactly; Database("Invalid ContractLimitType: <text>") otherwise.
types::Result<records::ContractLimitType> parse_contract_limit_type(std::string_view text);

// ---- Writes (inside the caller's transaction) ----

// The balance of the products row an UPDATE is at, as a correlated sub-select of one column
// `new_balance` (run `ensure_decimal_sum` on the connection first): the exact sum of the line
// counts, signed by order type, of the live lines of live orders, an Income order counting once
// posted. With a product id, also restricted to it (bound, never spliced). No counted line: no row.
database::BuiltStatement product_balance_expr(std::optional<std::string_view> product_id);

// products.balance from the order lines, summed as exact decimals: Income (once posted) and
// Returns add, every other order type subtracts; soft-deleted lines and orders do not count; no
// line gives 0. One product, or every product row when `product_id` is none. Touches neither
// `updated_at` nor `version` and queues nothing. The number of rows updated.
Result<std::int64_t> recalc_product_balance(SQLite::Database& tx, std::optional<std::string_view> product_id);

// What a product save writes besides the products row.
struct ProductLinks {
  std::optional<std::string> unit_id;
  std::optional<std::string> group_id;
  std::vector<std::string> discount_ids;
  std::vector<std::string> tax_ids;
};

// Whether a `units` / `groups` row has this key, soft-deleted or not.
Result<bool> has_unit_row(const database::Conn& conn, std::string_view id);
Result<bool> has_group_row(const database::Conn& conn, std::string_view id);

// Whether a product row other than `except_id`, soft-deleted or merged ones included (the
// values stay theirs), holds the bar code / the article. Empty bar codes may repeat: the caller
// asks only about one that is set.
Result<bool> product_bar_code_taken(const database::Conn& conn, std::string_view bar_code,
                                    const std::optional<std::string>& except_id);
Result<bool> product_article_taken(const database::Conn& conn, std::string_view article,
                                   const std::optional<std::string>& except_id);

// The first progress line of a product save, "Starting product save transaction...", on
// standard output.
void print_product_save_start();

// Writes the products row (no id: a new id), replaces its discount and tax links, recalculates
// its balance and queues its change record, all in `tx`; the row as stored after the balance.
// A stored row is written with its stored version + 1 (read here, in the transaction) and made
// live again; an id without a row is inserted with version 1 (the product use case refuses an
// edit of a missing row before this). The progress lines of the save go to standard output.
// Refusals of the links: "Discount(s) not found or deleted: [...]", "Tax(es) not found or
// deleted: [...]", each as a Database error.
Result<ProductRow> write_product_with_links(SQLite::Database& tx, const ProductEntity& product,
                                            const ProductLinks& links, const sync::ChangeStamp& stamp);

// Queues each discount row again (version + 1, `updated_at` now, its own device kept), so its
// changed product links reach the server; an id without a row is passed over.
Result<void> requeue_discounts(SQLite::Database& tx, std::span<const std::string> ids, std::string_view now);

// Replaces the product's discount links by exactly these live discounts (an empty list removes
// them all). A missing, soft-deleted or repeated id refuses the whole list.
Result<void> set_product_discounts(SQLite::Database& tx, std::string_view product_id,
                                   std::span<const std::string> discount_ids);

// The same for the tax links.
Result<void> set_product_taxes(SQLite::Database& tx, std::string_view product_id, std::span<const std::string> tax_ids);

// `deleted_at` = `updated_at` = now and `version` + 1 on a live product, queued with version 0;
// "product_not_found" otherwise.
Result<ProductRow> soft_delete_product(SQLite::Database& tx, std::string_view id, std::string_view now);

// `deleted_at` cleared, `updated_at` = now and `version` + 1 on any product row, queued;
// "product_not_found" when there is none.
Result<ProductRow> restore_product(SQLite::Database& tx, std::string_view id, std::string_view now);

// Removes the products row only (prices, links and order lines stay); 0 or 1. Queues nothing.
Result<std::int64_t> delete_product_permanently(const database::Conn& conn, std::string_view id);

// "[\"a1\", \"b2\"]": each id in double quotes (quote, backslash and control characters escaped),
// separated by a comma and a blank.
std::string id_list_text(std::span<const std::string> ids);

}  // namespace dorvant::repositories
