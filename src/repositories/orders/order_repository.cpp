/*
 * Turns stored order rows into whole orders and writes order rows back. Reading starts from a row,
 * collects its lines, client and payments, and joins them in order_entity_from_model; lists gather
 * the relations of all rows together, while single orders can share a product map between reads.
 * Writing goes through an active model, whose slot states tell which columns were put. Writes that
 * can change what an order's lines count run inside following_balances, so product balances move
 * with them. The overloads taking a DataStore lease a connection and pass on to those taking a
 * Conn, and no function here opens a transaction.
 */
#include "repositories/orders/order_repository.hpp"

#include "repositories/clients/client_repository.hpp"

#include <unordered_set>

#include "entity/clients.hpp"
#include "entity/crud.hpp"
#include "entity/order_items.hpp"
#include "entity/photos.hpp"
#include "entity/sync_queue.hpp"
#include "database/statement.hpp"
#include "repositories/db_result.hpp"
#include "repositories/orders/order_errors.hpp"
#include "repositories/orders/order_item_repository.hpp"
#include "repositories/orders/order_sql.hpp"
#include "repositories/orders/product_record_cache.hpp"
#include "sync/line_balance.hpp"

namespace dorvant::repositories {

using sync::CountedLines;
using sync::following_balances;

namespace orders = entity::orders;
using database::Value;
using records::OrderEntity;
using types::Decimal;
template <class T>
using Result = types::Result<T>;
using OrderCol = orders::Column;

namespace {

// The first line in the given order wins when several have a fuelling. The result is also empty
// when that line has no id yet.
std::optional<std::string> first_fueling_line_id(const std::vector<records::OrderItemEntity>& lines) {
  for (const auto& line : lines)
    if (line.fueling_order) return line.id;
  return std::nullopt;
}

}  // namespace

types::AppError err_order_not_found() { return types::AppError::Dispenser(error_codes::kOrderNotFound); }

// ---- Conversions ----

OrderEntity order_entity_from_model(OrderRow row, std::vector<records::OrderItemEntity> lines,
                                    const ClientsById& clients, const PaymentsByOrder& payments) {
  // Row fields are moved out one after another, so the order of steps matters: row.id serves the
  // payments lookup before it is moved, and the fuelling line is searched before the lines are
  // handed over.
  OrderEntity o;
  // A client id that is not in the map leaves the order without client and raises no error;
  // callers decide by the map which clients may be attached.
  if (row.client_id) {
    if (auto it = clients.find(*row.client_id); it != clients.end()) o.client = it->second;
  }
  if (auto it = payments.find(row.id); it != payments.end()) o.payments = it->second;
  o.fueling_order_item_id = first_fueling_line_id(lines);
  o.items = std::move(lines);
  o.id = std::move(row.id);
  // A type text that does not parse is read as Income rather than failing the order.
  o.order_type = types::parse_enum_text<records::OrderType>(row.order_type).value_or(records::OrderType::Income);
  o.d_created = row.d_created;
  o.d_move = row.d_move;
  o.summ = row.summ;
  o.tax = row.tax;
  o.discard = std::move(row.discard);
  o.comment = std::move(row.comment);
  o.device_id = std::move(row.device_id);
  o.created_at = std::move(row.created_at);
  o.updated_at = std::move(row.updated_at);
  o.deleted_at = std::move(row.deleted_at);
  o.version = row.version;
  o.d_received = row.d_received;
  o.created_by_user_id = std::move(row.created_by_user_id);
  o.moved_by_user_id = std::move(row.moved_by_user_id);
  o.contract_id = std::move(row.contract_id);
  o.contract_car_id = std::move(row.contract_car_id);
  return o;
}

// The reverse of order_entity_from_model for the order row alone; lines and payments are not
// written. An order without id leaves that slot unset, which recalc_order_totals and
// update_order_row both test for.
orders::ActiveModel order_to_active_model(const OrderEntity& o) {
  orders::ActiveModel form;
  if (o.id) form.put<OrderCol::id>(*o.id);
  form.put<OrderCol::order_type>(std::string(types::enum_name(o.order_type)));
  form.put<OrderCol::d_created>(o.d_created);
  form.put<OrderCol::d_move>(o.d_move);
  form.put<OrderCol::summ>(o.summ);
  form.put<OrderCol::tax>(o.tax);
  form.put<OrderCol::discard>(o.discard);
  // The client id comes from the attached client only: with no client, or one without id, NULL is
  // put.
  form.put<OrderCol::client_id>(o.client ? o.client->id : std::nullopt);
  // An attached contract that has an id wins over the plain contract_id field: with contract id
  // "A" and contract_id "B", "A" is written. The plain field counts when no contract is attached
  // or it has no id. The car follows the same rule.
  form.put<OrderCol::contract_id>(o.contract && o.contract->id ? o.contract->id : o.contract_id);
  form.put<OrderCol::contract_car_id>(o.contract_car && o.contract_car->id ? o.contract_car->id : o.contract_car_id);
  form.put<OrderCol::device_id>(o.device_id);
  form.put<OrderCol::comment>(o.comment);
  form.put<OrderCol::created_at>(o.created_at);
  form.put<OrderCol::updated_at>(o.updated_at);
  form.put<OrderCol::deleted_at>(o.deleted_at);
  form.put<OrderCol::version>(o.version);
  form.put<OrderCol::d_received>(o.d_received);
  form.put<OrderCol::created_by_user_id>(o.created_by_user_id);
  form.put<OrderCol::moved_by_user_id>(o.moved_by_user_id);
  return form;
}

// ---- Reading ----

Result<std::optional<OrderRow>> find_order_row(const database::Conn& conn, std::string_view id) {
  return from_db(entity::find_by_key<orders::Entity>(conn, {Value(id)}));
}

// Deleted clients are returned too, as the query has no deleted_at condition. Lists therefore show
// the client of an old order, while live_client_of filters the result for single orders.
Result<ClientsById> find_clients_by_ids(const database::Conn& conn, const std::vector<std::string>& ids) {
  namespace clients = entity::clients;
  database::Select select(clients::table);
  select.where(database::is_in(clients::ref(clients::Column::id), order_sql::text_values(ids)));
  auto rows = DORVANT_TRY(from_db(entity::fetch_all<clients::Entity>(conn, select)));
  ClientsById out;
  for (auto& row : rows) {
    // The key is copied first because the next line moves the whole row away.
    auto id = row.id;
    out.insert_or_assign(std::move(id), client_from_model(std::move(row)));
  }
  return out;
}

Result<LinesByOrder> load_lines_for_orders(const database::Conn& conn, const std::vector<std::string>& order_ids,
                                           const types::UtcTime& now) {
  // An order without live lines gets no entry in the map, so readers must use find and treat a
  // miss as no lines. Within one order the lines keep the order in which load_lines returned them.
  LinesByOrder out;
  if (order_ids.empty()) return out;
  auto lines = DORVANT_TRY(load_lines(conn, live_lines_of_orders(order_ids), now));
  for (auto& line : lines) {
    // Copied out before the line is moved; taking it from the line in the same expression would
    // depend on evaluation order.
    auto order_id = line.order_id;
    out[std::move(order_id)].push_back(std::move(line));
  }
  return out;
}

// Relations are fetched for the whole list at once, not order by order, so the number of calls
// made here stays the same however long the list is. The orders come back in the order of the
// rows.
Result<std::vector<OrderEntity>> load_orders_with_relations(const database::Conn& conn, std::vector<OrderRow> rows,
                                                            const types::UtcTime& now) {
  std::vector<OrderEntity> out;
  if (rows.empty()) return out;
  std::vector<std::string> order_ids;
  std::vector<std::string> client_ids;
  order_ids.reserve(rows.size());
  for (const auto& row : rows) {
    order_ids.push_back(row.id);
    if (row.client_id) client_ids.push_back(*row.client_id);
  }
  const auto lines = DORVANT_TRY(load_lines_for_orders(conn, order_ids, now));
  // Several orders may share a client, so the ids are made distinct before the query; three orders
  // of clients B, A and B ask for A and B.
  const auto clients = DORVANT_TRY(find_clients_by_ids(conn, order_sql::distinct_sorted(std::move(client_ids))));
  const auto payments = DORVANT_TRY(find_payments_by_order_ids(conn, order_ids));
  out.reserve(rows.size());
  for (auto& row : rows) {
    std::vector<records::OrderItemEntity> order_lines;
    // The lookup by row.id has to come before the row is moved on the next line. The lines are
    // copied, since the map is const.
    if (auto it = lines.find(row.id); it != lines.end()) order_lines = it->second;
    out.push_back(order_entity_from_model(std::move(row), std::move(order_lines), clients, payments));
  }
  return out;
}

Result<std::vector<OrderEntity>> load_orders_with_relations(const database::DataStore& store,
                                                            std::vector<OrderRow> rows, const types::UtcTime& now) {
  // An empty list returns before a connection is leased. Otherwise the lease must live until the
  // load has ended, because the Conn works on its database.
  if (rows.empty()) return std::vector<OrderEntity>();
  auto lease = DORVANT_TRY(store.acquire());
  return load_orders_with_relations(database::Conn(lease.db()), std::move(rows), now);
}

Result<OrderEntity> load_order(const database::Conn& conn, OrderRow row, const types::UtcTime& now) {
  // The map lives for this call alone. A caller that reads more than once can use the overload
  // with `known` to keep the products loaded.
  ProductsById products;
  return load_order(conn, std::move(row), products, now);
}

Result<OrderEntity> load_order(const database::Conn& conn, OrderRow row, ProductsById& known,
                               const types::UtcTime& now) {
  // The id is copied into the condition here, so the row can be moved in the next statement.
  auto lines = DORVANT_TRY(load_lines(conn, live_lines_of_orders({row.id}), known, now));
  return order_entity_from_row(conn, std::move(row), std::move(lines));
}

// Refreshes the balance alone, leaving the rest of the record as loaded, for a product kept in
// memory while its balance moved in the database. A product without id, or one whose row is gone,
// keeps the balance it had.
Result<void> reread_balance(const database::Conn& conn, records::ProductEntity& product) {
  static const std::string read = "SELECT \"balance\" FROM \"products\" WHERE \"id\" = ?";
  if (!product.id) return {};
  const database::BuiltStatement statement{read, {Value(*product.id)}};
  auto rows = DORVANT_TRY(from_db(database::run(conn, statement)));
  if (DORVANT_TRY(from_db(rows.next()))) product.balance = DORVANT_TRY(order_sql::read_sum(rows, 0));
  return {};
}

Result<void> reread_balances(const database::Conn& conn, ProductsById& known) {
  // With no product the loop does nothing, and with one it uses the single-row statement, which
  // spares building an id list and a result map.
  if (known.size() <= 1) {
    for (auto& [id, product] : known) DORVANT_TRY(reread_balance(conn, product));
    return {};
  }
  // One statement for them all.
  std::vector<std::string> ids;
  ids.reserve(known.size());
  for (const auto& [id, product] : known)
    if (product.id) ids.push_back(*product.id);
  const auto balances = DORVANT_TRY(read_product_balances(conn, ids));
  for (auto& [id, product] : known) {
    if (!product.id) continue;
    // An id missing from the result leaves that product's balance untouched instead of setting it
    // to zero.
    if (const auto found = balances.find(*product.id); found != balances.end()) product.balance = found->second;
  }
  return {};
}

namespace {

// Only a live client is attached; one that cannot be read leaves the order without client.
ClientsById live_client_of(const database::Conn& conn, const OrderRow& row) {
  ClientsById clients;
  if (row.client_id) {
    // The error is dropped here on purpose of the rule above: a failed lookup ends in an empty
    // map, and the order is still returned.
    if (auto found = find_clients_by_ids(conn, {*row.client_id})) {
      for (auto& [id, client] : *found)
        if (!client.deleted_at) clients.emplace(id, std::move(client));
    }
  }
  return clients;
}

}  // namespace

Result<OrderEntity> order_entity_from_row(const database::Conn& conn, OrderRow row,
                                          std::vector<records::OrderItemEntity> lines) {
  // The client is looked up while the row is still whole, as the last line moves it. Unlike the
  // client, payments that cannot be read fail the call.
  const auto clients = live_client_of(conn, row);
  const auto payments = DORVANT_TRY(find_payments_by_order_ids(conn, {row.id}));
  return order_entity_from_model(std::move(row), std::move(lines), clients, payments);
}

// Takes lines and payments as empty without querying them, so it suits a row just inserted; for an
// order that already has some, they would be left out of the result.
Result<OrderEntity> new_order_from_row(const database::Conn& conn, OrderRow row) {
  const auto clients = live_client_of(conn, row);
  return order_entity_from_model(std::move(row), {}, clients, {});
}

// Uses payment rows the caller already holds in place of a query. They are all filed under this
// order's id without looking at their own order_id, so the caller must pass the rows of this order
// and no others.
Result<OrderEntity> load_order(const database::Conn& conn, OrderRow row, ProductsById& known,
                               const std::vector<PaymentRow>& payment_rows, const types::UtcTime& now) {
  auto lines = DORVANT_TRY(load_lines(conn, live_lines_of_orders({row.id}), known, now));
  const auto clients = live_client_of(conn, row);
  PaymentsByOrder payments;
  if (!payment_rows.empty()) {
    auto& of_order = payments[row.id];
    of_order.reserve(payment_rows.size());
    for (const auto& payment : payment_rows) of_order.push_back(payment_from_model(payment));
  }
  return order_entity_from_model(std::move(row), std::move(lines), clients, payments);
}

Result<OrderEntity> find_order_by_id(const database::DataStore& store, std::string_view id, const types::UtcTime& now) {
  auto lease = DORVANT_TRY(store.acquire());
  return find_order_by_id(database::Conn(lease.db()), id, now);
}

Result<OrderEntity> find_order_by_id(const database::Conn& conn, std::string_view id, const types::UtcTime& now) {
  ProductsById products;
  return find_order_by_id(conn, id, products, now);
}

Result<OrderEntity> find_order_by_id(const database::Conn& conn, std::string_view id, ProductsById& known,
                                     const types::UtcTime& now) {
  // The missing row is turned into order_not_found here, before any of the relations are read.
  auto row = DORVANT_TRY(find_order_row(conn, id));
  if (!row) return std::unexpected(err_order_not_found());
  return load_order(conn, std::move(*row), known, now);
}

// Returns the order's contract id, not the order. An empty optional means an order without
// contract, while a missing order is an error.
Result<std::optional<std::string>> find_order_model(const database::DataStore& store, std::string_view id) {
  auto lease = DORVANT_TRY(store.acquire());
  auto row = DORVANT_TRY(find_order_row(database::Conn(lease.db()), id));
  if (!row) return std::unexpected(err_order_not_found());
  return std::move(row->contract_id);
}

// Starts an update from the stored row: callers put the columns to change and pass the form to
// update_order_row.
Result<orders::ActiveModel> find_order_active_model(const database::Conn& conn, std::string_view id) {
  auto row = DORVANT_TRY(find_order_row(conn, id));
  if (!row) return std::unexpected(err_order_not_found());
  return orders::ActiveModel::from_model(std::move(*row));
}

// ---- Totals ----

Result<std::pair<Decimal, Decimal>> sum_order_line_totals(const database::Conn& conn, std::string_view order_id) {
  // An aggregate without GROUP BY gives one row even when no line matches, so an order without
  // live lines still has sums to read.
  const database::BuiltStatement statement{
      "SELECT " + order_sql::exact_sum("\"order_items\".\"cost\"") + " AS \"sum_of_cost\", " +
          order_sql::exact_sum("\"order_items\".\"tax\"") +
          " AS \"sum_of_tax\" "
          "FROM \"order_items\" WHERE \"order_items\".\"order_id\" = ? AND \"order_items\".\"deleted_at\" IS NULL "
          "LIMIT 1",
      {Value(order_id)}};
  const auto sums = DORVANT_TRY(order_sql::query_sums(conn, statement, 2));
  // The positions follow the SELECT list, cost first and tax second; swapping the columns there
  // would swap the totals of every caller.
  return std::pair{sums[0], sums[1]};
}

Result<void> recalc_order_totals(const database::Conn& conn, orders::ActiveModel& form) {
  // Without an id there are no stored lines to add up, so the totals already in the form stay.
  // Otherwise the sums replace them, in the form only; writing it is up to the caller.
  if (form.state(OrderCol::id) == entity::SlotState::NotSet) return {};
  const auto [cost, tax] = DORVANT_TRY(sum_order_line_totals(conn, form.values().id));
  form.put<OrderCol::summ>(cost);
  form.put<OrderCol::tax>(tax);
  return {};
}

// ---- Writing ----

Result<OrderRow> insert_order(const database::Conn& db, const OrderEntity& order) {
  return insert_order(db, order_to_active_model(order));
}

Result<OrderRow> insert_order(const database::Conn& db, orders::ActiveModel form) {
  // For an order with an id, the totals handed in do not survive: the sums of the lines stored
  // under that id take their place.
  DORVANT_TRY(recalc_order_totals(db, form));
  // A new order has no counted line yet (the store makes its lines after it).
  return from_db(entity::insert_and_fetch<orders::Entity>(db, std::move(form)));
}

// Writes both totals as zero without the query that insert_order makes, whatever the order handed
// in holds. They have to be set once its lines are stored.
Result<OrderRow> insert_new_order(const database::Conn& db, const OrderEntity& order) {
  auto form = order_to_active_model(order);
  form.put<OrderCol::summ>(Decimal());
  form.put<OrderCol::tax>(Decimal());
  return from_db(entity::insert_and_fetch<orders::Entity>(db, std::move(form)));
}

Result<std::int64_t> update_order_row(const database::Conn& db, const orders::ActiveModel& form) {
  // What the order's lines count follows its type and deletion mark, and for a goods receipt
  // its move date: any other write leaves it as it is.
  const auto set = [&](OrderCol c) { return form.state(c) == entity::SlotState::Set; };
  // A move date matters when the type is Income or is not in the form and so cannot be ruled out.
  // Putting d_move on a form holding "SaleDispenser" takes the plain update; putting it on one
  // with no type recounts. Leaving out a column that affects counting would let balances drift
  // from the lines.
  const bool recounts = set(OrderCol::order_type) || set(OrderCol::deleted_at) ||
                        (set(OrderCol::d_move) && (form.state(OrderCol::order_type) == entity::SlotState::NotSet ||
                                                   form.values().order_type == "Income"));
  // Without an id there is no order whose lines could be followed, so the update runs on its own.
  if (!recounts || form.state(OrderCol::id) == entity::SlotState::NotSet) return from_db(entity::update(db, form));
  return following_balances(db, CountedLines::of_order(form.values().id),
                            [&] { return from_db(entity::update(db, form)); });
}

Result<void> mark_order_deleted(const database::Conn& db, std::string_view id, std::string_view now) {
  // The stamp goes on the order row alone and its lines are not written, yet they may stop
  // counting with it, which is why the write runs inside following_balances.
  return following_balances(db, CountedLines::of_order(id), [&] {
    return order_sql::stamp_deleted(db, orders::table, database::eq(orders::ref(OrderCol::id), Value(id)), now);
  });
}

Result<std::int64_t> delete_order_row(const database::Conn& db, std::string_view id) {
  namespace photos = entity::photos;
  // The photos are deleted first, and an error there returns with the order row still in place.
  // The number returned is that of order rows, so photos are not part of it.
  const auto photo_rows = database::eq(photos::ref(photos::Column::order_id), Value(id));
  DORVANT_TRY(
      from_db(database::execute(db, DORVANT_TRY(from_db(database::delete_statement(photos::table, photo_rows))))));
  // The order row is deleted inside the call because what its lines count depends on that row's
  // type and deletion mark.
  return following_balances(db, CountedLines::of_order(id),
                            [&] { return from_db(entity::delete_by_key<orders::Entity>(db, {Value(id)})); });
}

// True for an entry in any state, since the queue is searched by type and id alone.
Result<bool> order_was_queued(const database::Conn& db, std::string_view id) {
  namespace queue = entity::sync_queue;
  database::Select select(queue::table);
  select.where(database::eq(queue::ref(queue::Column::entity_type), Value("orders")));
  select.where(database::eq(queue::ref(queue::Column::entity_id), Value(id)));
  const auto count = DORVANT_TRY(from_db(database::query_integer(db, DORVANT_TRY(from_db(select.build_count())))));
  return count > 0;
}

}  // namespace dorvant::repositories
