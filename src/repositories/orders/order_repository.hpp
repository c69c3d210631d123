#pragma once
// The order store's head rows: `orders` to and from the order aggregate, the single-order and
// list loads with their relations, the totals of an order's live lines, and the statements of
// deletion.
//
// An aggregate is built from a fixed number of statements whatever the number of orders or
// lines: the order rows, then one statement per relation (lines with fuelling orders, taxes,
// discounts, products, clients, payments), every id list sent whole as one IN list; the rows
// are attached in memory through maps keyed by id.
//
//   auto order = DORVANT_TRY(find_order_by_id(store, id));   // Dispenser("order_not_found")
//   auto form = DORVANT_TRY(find_order_active_model(conn, id));
//   DORVANT_TRY(recalc_order_totals(conn, form));           // summ / tax from the live lines
//
// The aggregate keeps the row's `contract_id` / `contract_car_id`; `order_to_active_model`
// writes them back unchanged unless the `contract` / `contract_car` records carry ids.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "records/order_records.hpp"
#include "entity/clients.hpp"
#include "entity/orders.hpp"
#include "database/data_store.hpp"
#include "repositories/orders/order_item_repository.hpp"
#include "repositories/orders/payment_repository.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::repositories {

using OrderRow = entity::orders::Model;
using ClientsById = std::unordered_map<std::string, records::ClientEntity>;
using LinesByOrder = std::unordered_map<std::string, std::vector<records::OrderItemEntity>>;

// Dispenser("order_not_found"): the lookups of an order by id.
types::AppError err_order_not_found();

// ---- Conversions ----

// The aggregate of a row with its lines (in the caller's order), the client under its
// `client_id` and the payments under its id. An unknown `order_type` text reads as Income;
// `fueling_order_item_id` is the id of the first line that has a fuelling order.
records::OrderEntity order_entity_from_model(OrderRow row, std::vector<records::OrderItemEntity> lines,
                                             const ClientsById& clients, const PaymentsByOrder& payments);
// The row's columns from the aggregate (`id` not set when absent). `client_id` is the client's id;
// `contract_id` / `contract_car_id` the records' ids when they have one, else the stored ids the
// aggregate carries.
entity::orders::ActiveModel order_to_active_model(const records::OrderEntity& order);

// ---- Reading ----

// The row with this id, live or not.
[[nodiscard]] types::Result<std::optional<OrderRow>> find_order_row(const database::Conn& conn, std::string_view id);
// The whole aggregate: the row (deleted or moved included), its live lines with their
// relations (the products' prices at `now`), its client (absent when not live or unreadable)
// and every payment.
[[nodiscard]] types::Result<records::OrderEntity> find_order_by_id(const database::DataStore& store,
                                                                   std::string_view id, const types::UtcTime& now);
// The same read on `conn` (inside a transaction, it sees the transaction's rows); with `known`,
// the lines' products are taken from it or loaded into it (load_lines).
[[nodiscard]] types::Result<records::OrderEntity> find_order_by_id(const database::Conn& conn, std::string_view id,
                                                                   const types::UtcTime& now);
[[nodiscard]] types::Result<records::OrderEntity> find_order_by_id(const database::Conn& conn, std::string_view id,
                                                                   ProductsById& known, const types::UtcTime& now);
// The aggregate of a row with the lines given: its live client (none when missing, deleted or
// unreadable) and every payment, read on `conn`.
[[nodiscard]] types::Result<records::OrderEntity> order_entity_from_row(const database::Conn& conn, OrderRow row,
                                                                        std::vector<records::OrderItemEntity> lines);
// The aggregate of a row the caller's transaction has just inserted under a new id: no line and
// no payment can name it yet, so only its live client is read.
[[nodiscard]] types::Result<records::OrderEntity> new_order_from_row(const database::Conn& conn, OrderRow row);
// The aggregate of a row read on `conn` (inside a transaction, it sees the transaction's rows).
[[nodiscard]] types::Result<records::OrderEntity> load_order(const database::Conn& conn, OrderRow row,
                                                             const types::UtcTime& now);
[[nodiscard]] types::Result<records::OrderEntity> load_order(const database::Conn& conn, OrderRow row,
                                                             ProductsById& known, const types::UtcTime& now);
// The same with the order's payment rows as the caller read them in this transaction (all of them,
// soft-deleted ones included, as payment_rows_of_order gives them): they are not read again.
[[nodiscard]] types::Result<records::OrderEntity> load_order(const database::Conn& conn, OrderRow row,
                                                             ProductsById& known,
                                                             const std::vector<PaymentRow>& payment_rows,
                                                             const types::UtcTime& now);
// The stored balance of the product (of each product in `known`) read again into its record,
// after a write that moved it.
[[nodiscard]] types::Result<void> reread_balance(const database::Conn& conn, records::ProductEntity& product);
[[nodiscard]] types::Result<void> reread_balances(const database::Conn& conn, ProductsById& known);
// The contract id of the stored row (absent when NULL); Dispenser("order_not_found") when none.
[[nodiscard]] types::Result<std::optional<std::string>> find_order_model(const database::DataStore& store,
                                                                         std::string_view id);
// The aggregates of these rows, one per row in row order (a repeated row gives two).
[[nodiscard]] types::Result<std::vector<records::OrderEntity>> load_orders_with_relations(const database::Conn& conn,
                                                                                          std::vector<OrderRow> rows,
                                                                                          const types::UtcTime& now);
[[nodiscard]] types::Result<std::vector<records::OrderEntity>> load_orders_with_relations(
    const database::DataStore& store, std::vector<OrderRow> rows, const types::UtcTime& now);
// The live lines of these orders, grouped by order id.
[[nodiscard]] types::Result<LinesByOrder> load_lines_for_orders(const database::Conn& conn,
                                                                const std::vector<std::string>& order_ids,
                                                                const types::UtcTime& now);
// Every client with these ids (deleted ones included).
[[nodiscard]] types::Result<ClientsById> find_clients_by_ids(const database::Conn& conn,
                                                             const std::vector<std::string>& ids);
// The row as a change-tracking form with every slot unchanged.
[[nodiscard]] types::Result<entity::orders::ActiveModel> find_order_active_model(const database::Conn& conn,
                                                                                 std::string_view id);

// ---- Totals ----

// (SUM(cost), SUM(tax)) over the live lines of the order; no line gives (0, 0).
[[nodiscard]] types::Result<std::pair<types::Decimal, types::Decimal>> sum_order_line_totals(const database::Conn& conn,
                                                                                             std::string_view order_id);
// Sets `summ` / `tax` of the form to those sums (nothing when the form has no id).
[[nodiscard]] types::Result<void> recalc_order_totals(const database::Conn& conn, entity::orders::ActiveModel& form);

// ---- Writing ----
// Each write that changes what the order's lines count (the move date of a goods receipt, the
// type, the deletion mark, the row removed) moves their products' balances by that change.

// Inserts the order's row with its totals taken from the lines already stored under its id.
[[nodiscard]] types::Result<OrderRow> insert_order(const database::Conn& db, const records::OrderEntity& order);
// The same for a form the caller completed (a form without id is refused by the schema).
[[nodiscard]] types::Result<OrderRow> insert_order(const database::Conn& db, entity::orders::ActiveModel form);
// Inserts an order whose id was made for it just now (no stored line can name it yet): its totals
// are those of no line, (0, 0), without a read of the lines.
[[nodiscard]] types::Result<OrderRow> insert_new_order(const database::Conn& db, const records::OrderEntity& order);
// Writes the set slots of the form over its row; the number of rows changed.
[[nodiscard]] types::Result<std::int64_t> update_order_row(const database::Conn& db,
                                                           const entity::orders::ActiveModel& form);
// Sets `deleted_at` / `updated_at` of the row.
[[nodiscard]] types::Result<void> mark_order_deleted(const database::Conn& db, std::string_view id,
                                                     std::string_view now);
// Deletes the order's photos, then its row; the number of order rows removed.
[[nodiscard]] types::Result<std::int64_t> delete_order_row(const database::Conn& db, std::string_view id);
// True when a change of this order was ever queued for the central server.
[[nodiscard]] types::Result<bool> order_was_queued(const database::Conn& db, std::string_view id);

}  // namespace dorvant::repositories
