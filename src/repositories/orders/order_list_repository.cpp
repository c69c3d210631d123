/*
 * Answers the three order-list questions with plain order rows, without attaching lines, clients
 * or payments. The open list and the paged table are put together with the Select builder, while
 * the dispenser history is one hand-written statement across orders, lines, pours and nozzles. For
 * the paged table, filtered_orders turns the request's filter into conditions, and that same
 * Select yields first the count and then, once sorted and cut to the page, the rows. The functions
 * only read.
 */
#include "repositories/orders/order_list_repository.hpp"

#include <algorithm>
#include <cstdint>

#include "entity/clients.hpp"
#include "entity/crud.hpp"
#include "entity/orders.hpp"
#include "database/statement.hpp"
#include "repositories/db_result.hpp"
#include "repositories/orders/order_errors.hpp"

namespace dorvant::repositories {

namespace orders = entity::orders;
using database::Value;
template <class T>
using Result = types::Result<T>;

namespace {

// Conditions add up: an order must meet them all, and an absent field adds none. A filter with
// just client_id set gives two conditions, the deleted_at test and the client.
database::Select filtered_orders(const records::OrderFilter& f) {
  namespace clients = entity::clients;
  database::Select select(orders::table);
  if (!f.include_deleted.value_or(false)) select.where(database::is_null(orders::ref(orders::Column::deleted_at)));
  if (f.id) select.where(database::eq(orders::ref(orders::Column::id), Value(*f.id)));
  if (f.client_id) select.where(database::eq(orders::ref(orders::Column::client_id), Value(*f.client_id)));
  if (f.company) {
    // The join is made for this filter alone. Being an inner one, it also drops orders that have
    // no client. The name is matched anywhere in the text: "Oil" is bound as "%Oil%".
    select.join(database::JoinKind::Inner, clients::table, clients::ref(clients::Column::id),
                orders::ref(orders::Column::client_id));
    select.where(database::like(clients::ref(clients::Column::name), Value("%" + *f.company + "%")));
  }
  if (f.order_type) {
    select.where(database::eq(orders::ref(orders::Column::order_type), Value(types::enum_name(*f.order_type))));
  }
  if (f.d_move) {
    // Both ends belong to the range. An order not yet moved falls out, because comparing a NULL
    // d_move is not true in SQL.
    select.where(database::ge(orders::ref(orders::Column::d_move), Value(f.d_move->from)));
    select.where(database::le(orders::ref(orders::Column::d_move), Value(f.d_move->to)));
  }
  return select;
}

}  // namespace

Result<std::vector<OrderRow>> find_open_order_rows(const database::Conn& conn) {
  database::Select select(orders::table);
  select.where(database::is_null(orders::ref(orders::Column::deleted_at)));
  select.where(database::is_null(orders::ref(orders::Column::d_move)));
  select.order_by(orders::ref(orders::Column::d_created), database::Order::Desc);
  return from_db(entity::fetch_all<orders::Entity>(conn, select));
}

Result<OrderRowsPage> list_order_rows_page(const database::Conn& conn, const records::OrderTableRequest& request) {
  if (request.rows == 0) return std::unexpected(types::AppError::Validation(error_codes::kRowsMustBePositive));
  const auto window = records::page_window(request.page, request.rows);
  auto select = filtered_orders(request.filters);
  // The count is taken before the sort and the limit are put on the Select, so it covers the whole
  // filter: with 45 matches and 20 rows a page, page 3 returns 5 rows and a count of 45.
  const auto count = DORVANT_TRY(from_db(database::query_integer(conn, DORVANT_TRY(from_db(select.build_count())))));
  select.order_by(database::ColumnRef::named(orders::table, records::column_name(request.sort_field)),
                  request.sort_order == records::SortOrder::Desc ? database::Order::Desc : database::Order::Asc);
  select.limit(request.rows).offset(window.offset);
  OrderRowsPage page;
  page.rows = DORVANT_TRY(from_db(entity::fetch_all<orders::Entity>(conn, select)));
  page.count = static_cast<std::uint64_t>(count);
  return page;
}

Result<std::vector<OrderRow>> find_dispenser_history_rows(const database::Conn& conn, std::string_view dispenser_id,
                                                          std::uint64_t limit) {
  // The joins give an order once for each matching pour, so without DISTINCT an order with two
  // pours would appear twice and use up two places of the limit. The limit is capped at INT64_MAX
  // because a larger unsigned value would turn negative in the cast, and SQLite takes a negative
  // LIMIT as no limit.
  const database::BuiltStatement statement{
      "SELECT DISTINCT \"orders\".* FROM \"orders\" "
      "INNER JOIN \"order_items\" ON \"order_items\".\"order_id\" = \"orders\".\"id\" "
      "INNER JOIN \"fueling_order\" ON \"fueling_order\".\"order_item_id\" = \"order_items\".\"id\" "
      "INNER JOIN \"nozzles\" ON \"nozzles\".\"id\" = \"fueling_order\".\"nozzle_id\" "
      "WHERE \"orders\".\"deleted_at\" IS NULL AND \"orders\".\"order_type\" = ? "
      "AND \"fueling_order\".\"d_move\" IS NOT NULL AND \"nozzles\".\"dispenser_id\" = ? "
      "ORDER BY \"orders\".\"d_created\" DESC LIMIT ?",
      {Value(types::enum_name(records::OrderType::SaleDispenser)), Value(dispenser_id),
       Value(static_cast<std::int64_t>(std::min<std::uint64_t>(limit, INT64_MAX)))}};
  auto rows = DORVANT_TRY(from_db(database::run(conn, statement)));
  const entity::RowReader<orders::Entity> reader(rows, "");
  std::vector<OrderRow> out;
  while (DORVANT_TRY(from_db(rows.next()))) out.push_back(DORVANT_TRY(from_db(reader.read(rows))));
  return out;
}

}  // namespace dorvant::repositories
