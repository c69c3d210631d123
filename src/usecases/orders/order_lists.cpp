#include "usecases/orders/order_lists.hpp"

#include "repositories/orders/order_list_repository.hpp"
#include "repositories/orders/order_repository.hpp"

namespace dorvant::usecases {

template <class T>
using Result = types::Result<T>;

Result<std::vector<records::OrderEntity>> fetch_active_orders(const database::DataStore& store,
                                                              const types::UtcTime& now) {
  auto lease = DORVANT_TRY(store.acquire());
  const database::Conn conn(lease.db());
  auto rows = DORVANT_TRY(repositories::find_open_order_rows(conn));
  return repositories::load_orders_with_relations(conn, std::move(rows), now);
}

Result<OrderPage> list_orders_paged(const database::DataStore& store, const records::OrderTableRequest& request,
                                    const types::UtcTime& now) {
  auto lease = DORVANT_TRY(store.acquire());
  const database::Conn conn(lease.db());
  auto page = DORVANT_TRY(repositories::list_order_rows_page(conn, request));
  auto items = DORVANT_TRY(repositories::load_orders_with_relations(conn, std::move(page.rows), now));
  return records::make_paged_response(records::page_window(request.page, request.rows), page.count, std::move(items));
}

Result<std::vector<records::OrderEntity>> list_dispenser_history(const database::DataStore& store,
                                                                 const std::string& dispenser_id, std::uint64_t limit,
                                                                 const types::UtcTime& now) {
  auto lease = DORVANT_TRY(store.acquire());
  const database::Conn conn(lease.db());
  auto rows = DORVANT_TRY(repositories::find_dispenser_history_rows(conn, dispenser_id, limit));
  return repositories::load_orders_with_relations(conn, std::move(rows), now);
}

}  // namespace dorvant::usecases
