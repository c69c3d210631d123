/*
 * Ends a pour in dependent steps: the fuel line is settled first, then the product's balance and
 * the order's totals are recomputed on the same transaction, where the settled line is already
 * visible. complete_fueling_on does the writes; complete_fueling adds the transaction and the
 * reload.
 */
#include "usecases/orders/order_store_fuelling.hpp"

#include "usecases/orders/order_readings.hpp"

#include <SQLiteCpp/Database.h>

#include "repositories/orders/order_errors.hpp"
#include "repositories/orders/order_repository.hpp"

namespace dorvant::usecases {

namespace repo = repositories;
using records::OrderEntity;
template <class T>
using Result = types::Result<T>;

Result<OrderEntity> complete_fueling(const database::DataStore& store, const OrderEntity& order,
                                     const LinePricing& pricing, const ProductBalance& balance,
                                     const types::UtcTime& now) {
  if (!order.id) return std::unexpected(types::AppError::Dispenser(error_codes::kOrderIdNotFound));
  DORVANT_TRY(store.in_transaction(
      [&](SQLite::Database& tx) -> Result<void> { return complete_fueling_on(tx, order, pricing, balance, now); }));
  // Read after the commit, so an error here does not undo the completion.
  return repo::find_order_by_id(store, *order.id, now);
}

Result<void> complete_fueling_on(SQLite::Database& tx, const OrderEntity& order, const LinePricing& pricing,
                                 const ProductBalance& balance, const types::UtcTime& now) {
  // Checked here as well, since a caller with its own transaction enters at this point.
  if (!order.id) return std::unexpected(types::AppError::Dispenser(error_codes::kOrderIdNotFound));
  const database::Conn conn(tx);
  // Points into the caller's order, which is not updated by the settling.
  const auto* line = find_order_line(order);
  if (!line) return std::unexpected(types::AppError::Dispenser(error_codes::kOrderItemNotFound));
  const auto settled = DORVANT_TRY(settle_fueling_line(*line, order.order_type, conn, pricing, now));
  // A settled line without a product id, or an empty balance function, skips only the balance; the
  // totals are still recomputed.
  if (settled.product && settled.product->id && balance) DORVANT_TRY(balance(tx, *settled.product->id));
  auto form = DORVANT_TRY(repo::find_order_active_model(conn, *order.id));
  DORVANT_TRY(repo::recalc_order_totals(conn, form));
  DORVANT_TRY(repo::update_order_row(conn, form));
  return {};
}

}  // namespace dorvant::usecases
