/*
 * Adds and removes single payment rows, each change in one transaction of the store. The two calls
 * that answer an order reload it through the store once that transaction has succeeded, so the
 * answer shows committed rows. A removal queues the deletion and deletes the row on the same
 * transaction, so neither is kept without the other.
 */
#include "usecases/orders/order_payments.hpp"

#include <SQLiteCpp/Database.h>

#include "repositories/orders/order_errors.hpp"
#include "usecases/orders/order_sync.hpp"
#include "repositories/orders/order_manage_repository.hpp"
#include "repositories/orders/order_repository.hpp"
#include "repositories/orders/payment_repository.hpp"
#include "shared/types/ids.hpp"

namespace dorvant::usecases {

namespace repo = repositories;
using types::AppError;
template <class T>
using Result = types::Result<T>;

Result<std::pair<records::PaymentEntity, records::OrderEntity>> add_payment_to_order(
    const database::DataStore& store, const records::CreatePaymentDTO& dto, const types::UtcTime& now) {
  const auto row_now = database::datetime_to_text(now);
  records::PaymentEntity payment;
  payment.id = types::uuid_v4();
  payment.payment_type = dto.payment_type;
  payment.summ = dto.summ;
  payment.delivery = dto.delivery;
  payment.transaction = dto.transaction;
  payment.ticket = dto.ticket;
  payment.data = dto.data;
  payment.created_at = row_now;
  payment.updated_at = row_now;
  payment.version = 1;
  DORVANT_TRY(store.in_transaction([&](SQLite::Database& tx) -> Result<void> {
    const database::Conn conn(tx);
    // Looked up on the same transaction as the insert, so both see the same state of the order.
    if (!DORVANT_TRY(repo::find_order_row(conn, dto.order_id))) return std::unexpected(repo::err_order_not_found());
    DORVANT_TRY(repo::insert_payment(conn, dto.order_id, payment, row_now));
    return {};
  }));
  auto order = DORVANT_TRY(repo::find_order_by_id(store, dto.order_id, now));
  for (const auto& stored : order.payments) {
    // The pair copies stored into its first member before order is moved into the second, so the
    // reference into order.payments is still valid when it is read.
    if (stored.payment_type == payment.payment_type && stored.summ == payment.summ)
      return std::pair{stored, std::move(order)};
  }
  return std::unexpected(AppError::Dispenser(error_codes::kPaymentNotCreated));
}

Result<records::OrderEntity> remove_payment_from_order(const database::DataStore& store, const std::string& order_id,
                                                       const std::string& payment_id, const types::UtcTime& now) {
  DORVANT_TRY(store.in_transaction([&](SQLite::Database& tx) -> Result<void> {
    const database::Conn conn(tx);
    const auto row = DORVANT_TRY(repo::find_payment_row(conn, payment_id));
    if (!row) return std::unexpected(AppError::Dispenser(error_codes::kPaymentNotFound));
    // A payment of another order is refused before anything is queued or deleted, so a mixed-up
    // pair of ids changes nothing.
    if (row->order_id != order_id) return std::unexpected(AppError::Dispenser(error_codes::kPaymentOrderMismatch));
    DORVANT_TRY(push_removed_payment(tx, payment_id, now));
    DORVANT_TRY(repo::delete_payment_row(conn, payment_id));
    return {};
  }));
  return repo::find_order_by_id(store, order_id, now);
}

// Goes by the payment id alone: no order is checked or reloaded, and the count comes straight from
// the row delete.
Result<std::uint64_t> delete_payment(const database::DataStore& store, const std::string& id,
                                     const types::UtcTime& now) {
  return store.in_transaction([&](SQLite::Database& tx) -> Result<std::uint64_t> {
    DORVANT_TRY(push_removed_payment(tx, id, now));
    return static_cast<std::uint64_t>(DORVANT_TRY(repo::delete_payment_row(database::Conn(tx), id)));
  });
}

}  // namespace dorvant::usecases
