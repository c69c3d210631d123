#include "usecases/orders/order_item_usecases.hpp"

#include "database/statement_exec.hpp"
#include "repositories/orders/order_errors.hpp"

namespace dorvant::usecases {

template <class T>
using Result = types::Result<T>;

Result<repositories::OrderItemListPage> list_order_items_paged(const database::DataStore& store,
                                                               const records::OrderItemTableRequest& request,
                                                               const types::UtcTime& now) {
  if (request.rows == 0) return std::unexpected(types::AppError::Validation(error_codes::kRowsMustBePositive));
  auto lease = DORVANT_TRY(store.acquire());
  return repositories::list_order_items_page(database::Conn(lease.db()), request, now);
}

}  // namespace dorvant::usecases
